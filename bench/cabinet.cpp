// Cost of the cabinet's zero-latency convolution per second of stereo audio, next to two
// reference convolvers running the same response:
//  - zita-convolver with its smallest partition (64 samples; 64 samples of latency), the
//    non-uniform partitioned convolver of many Linux audio programs;
//  - JUCE's juce::dsp::Convolution in its zero-latency uniform mode (the default constructor).
//
// Each benchmark iteration processes one second of stereo audio in host blocks; the reported
// CPU time is the process's CPU time (all threads: zita computes its longer partitions on worker
// threads). A table of ratios follows the usual output.

#include "dsp/cabinet/BasaltCabinet.h"

#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float typeFourByTwelve = 1.0f / 3.0f;

struct Signal
{
    std::vector<float> left, right;
};

// One second of noise per channel, different on the two sides.
Signal noise(int rate)
{
    Signal s{std::vector<float>(static_cast<size_t>(rate)), std::vector<float>(static_cast<size_t>(rate))};
    std::mt19937 generator(1u);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        s.left[i] = distribution(generator);
        s.right[i] = distribution(generator);
    }
    return s;
}

std::unique_ptr<BasaltCabinet> preparedCabinet(int rate, int blockSize)
{
    auto cabinet = std::make_unique<BasaltCabinet>();
    cabinet->setSampleRate(static_cast<float>(rate));
    cabinet->setExpectedSampleFrame(blockSize, true);
    cabinet->reset();
    cabinet->setParameter(0, 1.0f);
    cabinet->setParameter(1, typeFourByTwelve);
    cabinet->forceCalcParams();
    return cabinet;
}

// The response the cabinet runs at this rate (its converted "4 x 12" taps, with the 0.2 output
// scale folded in), for the reference convolvers.
std::vector<float> cabinetResponse(int rate)
{
    auto cabinet = preparedCabinet(rate, 512);
    const size_t taps = cabinet->lowRate ? 4096 : 8192;
    auto turn = cabinet->gate.takeTurn(); // the response side is the turn holder's
    const float* impulse = cabinet->response().impulse.get();
    std::vector<float> response(impulse, impulse + taps);
    for (auto& v : response)
        v *= 0.2f;
    return response;
}

void BM_BasaltCabinet(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    auto cabinet = preparedCabinet(rate, block);
    const auto input = noise(rate);
    auto work = input;

    for (auto _ : state)
    {
        for (int start = 0; start + block <= rate; start += block)
            cabinet->process(work.left.data() + start, work.right.data() + start, block);
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
        work = input;
    }
}

// Partitions from 64 samples (computed in the calling thread) growing up to maxPartition (on
// zita's worker threads). process(true) waits for the workers' share of every cycle, as offline
// processing must; the process CPU time counts their work.
void zita(benchmark::State& state, unsigned maxPartition)
{
    const int rate = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const unsigned quantum = Convproc::MINPART; // 64: the smallest partition
    auto response = cabinetResponse(rate);

    Convproc convolver;
    if (convolver.configure(2, 2, static_cast<uint32_t>(response.size()), quantum, quantum, maxPartition, 0.5f) != 0)
    {
        state.SkipWithError("zita-convolver configure failed");
        return;
    }
    convolver.impdata_create(0, 0, 1, response.data(), 0, static_cast<int32_t>(response.size()));
    convolver.impdata_create(1, 1, 1, response.data(), 0, static_cast<int32_t>(response.size()));
    convolver.start_process(0, SCHED_OTHER);

    const auto input = noise(rate);
    auto work = input;
    for (auto _ : state)
    {
        for (int start = 0; start + block <= rate; start += block)
        {
            for (int part = 0; part < block; part += static_cast<int>(quantum))
            {
                float* l = work.left.data() + start + part;
                float* r = work.right.data() + start + part;
                std::copy(l, l + quantum, convolver.inpdata(0));
                std::copy(r, r + quantum, convolver.inpdata(1));
                convolver.process(true);
                std::copy(convolver.outdata(0), convolver.outdata(0) + quantum, l);
                std::copy(convolver.outdata(1), convolver.outdata(1) + quantum, r);
            }
        }
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
        work = input;
    }

    convolver.stop_process();
    while (!convolver.check_stop())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    convolver.cleanup();
}

void BM_ZitaConvolver(benchmark::State& state)
{
    zita(state, Convproc::MAXPART);
}

void BM_JuceConvolution(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto response = cabinetResponse(rate);

    juce::dsp::Convolution convolution; // zero latency, uniform partitions
    convolution.prepare({static_cast<double>(rate), static_cast<juce::uint32>(block), 2});
    juce::AudioBuffer<float> ir(2, static_cast<int>(response.size()));
    for (int channel = 0; channel < 2; ++channel)
        ir.copyFrom(channel, 0, response.data(), static_cast<int>(response.size()));
    convolution.loadImpulseResponse(std::move(ir), static_cast<double>(rate), juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> buffer(2, block);
    auto runBlock = [&] {
        juce::dsp::AudioBlock<float> audioBlock(buffer);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(audioBlock));
    };
    // The response is loaded on JUCE's background thread and swapped in (with a short
    // cross-fade) by process(): run until it is in place.
    for (int i = 0; i < 2000 && convolution.getCurrentIRSize() != static_cast<int>(response.size()); ++i)
    {
        runBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (convolution.getCurrentIRSize() != static_cast<int>(response.size()))
    {
        state.SkipWithError("JUCE convolution did not load the response");
        return;
    }
    for (int i = 0; i < 64; ++i)
        runBlock();

    const auto input = noise(rate);
    auto work = input;
    for (auto _ : state)
    {
        for (int start = 0; start + block <= rate; start += block)
        {
            float* channels[2] = {work.left.data() + start, work.right.data() + start};
            juce::dsp::AudioBlock<float> audioBlock(channels, 2, static_cast<size_t>(block));
            convolution.process(juce::dsp::ProcessContextReplacing<float>(audioBlock));
        }
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
        work = input;
    }
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int rate : {48000, 96000})
        for (int block : {128, 512})
            b->Args({rate, block});
    b->ArgNames({"rate", "block"})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BasaltCabinet)->Apply(arguments);
BENCHMARK(BM_ZitaConvolver)->Apply(arguments);
BENCHMARK(BM_JuceConvolution)->Apply(arguments);

// Collects the CPU time per iteration (= per second of audio) of every run and prints the
// cabinet's cost relative to the two references.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                cpuSeconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time per second of stereo audio (ms) and the cabinet's ratio to each reference\n");
        std::printf("%-20s %10s %10s %10s %14s %14s\n", "rate/block", "cabinet", "JUCE", "zita", "cabinet/JUCE",
                    "cabinet/zita");
        for (int rate : {48000, 96000})
            for (int block : {128, 512})
            {
                const std::string suffix = "/rate:" + std::to_string(rate) + "/block:" + std::to_string(block)
                                         + "/process_time";
                const double ours = lookup("BM_BasaltCabinet" + suffix);
                const double juceTime = lookup("BM_JuceConvolution" + suffix);
                const double zita = lookup("BM_ZitaConvolver" + suffix);
                if (ours <= 0.0)
                    continue;
                std::printf("%-20s %10.2f %10.2f %10.2f %14.2f %14.2f\n",
                            (std::to_string(rate) + " / " + std::to_string(block)).c_str(), 1e3 * ours,
                            1e3 * juceTime, 1e3 * zita, juceTime > 0.0 ? ours / juceTime : 0.0,
                            zita > 0.0 ? ours / zita : 0.0);
            }
    }

private:
    double lookup(const std::string& name) const
    {
        const auto it = cpuSeconds.find(name);
        return it == cpuSeconds.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> cpuSeconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
