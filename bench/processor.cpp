// Cost of the whole plug-in: the processor exactly as a host runs it (power amp with its default
// settings, cabinet "4 x 12"), 48 kHz stereo, at 1x, 2x, 4x and 8x oversampling, in host blocks of
// 64 and 512 frames, once with identical channels (a mono DI on a stereo track) and once with
// different ones. At 1x the same again with the cabinet type "Off": the difference is what the
// cabinet costs.
//
// One iteration processes one second of audio, so "x_realtime" (seconds of audio per CPU second)
// is the figure of the README's performance table. A summary table of it follows the usual output;
// with --benchmark_repetitions=N it shows the best of the N runs (the machine's speed with the
// least interference from anything else running).

#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr double pi = 3.141592653589793;

// A second of a guitar-like DI signal at about -12 dBFS peak: decaying plucks of a low note with
// two partials and a little noise, a new pluck every 250 ms. The other channel of the "different"
// case is a second player: another note, plucked 60 ms later.
std::vector<float> plucks(double hz, double delaySeconds, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(rate));
    const int period = rate / 4;
    const int delay = static_cast<int>(delaySeconds * rate);
    for (int n = 0; n < rate; ++n)
    {
        const int t = (n + period - delay) % period;
        const double env = std::exp(-static_cast<double>(t) / (0.08 * rate));
        const double tone = std::sin(2.0 * pi * hz * t / rate) + 0.4 * std::sin(2.0 * pi * 3.0 * hz * t / rate);
        x[static_cast<size_t>(n)] = 0.18f * static_cast<float>(env * tone) + 0.001f * noise(generator);
    }
    return x;
}

// The cabinet types of the benchmark (the type parameter's choice index).
constexpr int fourByTwelve = 1;
constexpr int cabinetOff = 3;

const char* factorName(int index)
{
    static const char* const names[] = { "1x", "2x", "4x", "8x" };
    return names[index];
}

void WholeProcessor(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const bool identical = state.range(2) != 0;
    const int cabinet = static_cast<int>(state.range(3));

    // Set up as a host does: parameters first (the defaults, the cabinet type, the oversampling
    // factor), then the rate and block size; prepareToPlay makes the full calculation and settling
    // run.
    auto processor = std::make_unique<BasaltPowerAmpAudioProcessor>();
    processor->getParameterObject(BasaltPowerAmpAudioProcessor::cabTypeIndex)
        ->setValueNotifyingHost(static_cast<float>(cabinet) / 3.0f);
    processor->getParameterObject(BasaltPowerAmpAudioProcessor::oversamplingIndex)
        ->setValueNotifyingHost(static_cast<float>(index) / 3.0f);
    processor->setRateAndBufferSizeDetails(rate, block);
    processor->prepareToPlay(rate, block);

    const auto left = plucks(82.41, 0.0, 1u);
    const auto right = identical ? left : plucks(110.0, 0.06, 2u);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int start = 0; start + block <= rate; start += block)
        {
            buffer.copyFrom(0, 0, left.data() + start, block);
            buffer.copyFrom(1, 0, right.data() + start, block);
            processor->processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
            benchmark::DoNotOptimize(buffer.getReadPointer(1));
        }
    }
    // Seconds of audio per CPU second. The last partial block of the second is left out, so the
    // audio actually processed is counted.
    const double seconds = static_cast<double>(rate / block * block) / rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::string(factorName(index)) + (identical ? " identical" : " different")
                   + (cabinet == cabinetOff ? ", cabinet off" : ""));
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int index = 0; index < 4; ++index)
        for (int block : { 64, 512 })
            for (int identical : { 1, 0 })
                b->Args({ index, block, identical, fourByTwelve });
    for (int block : { 64, 512 })
        for (int identical : { 1, 0 })
            b->Args({ 0, block, identical, cabinetOff });
    b->ArgNames({ "oversampling", "block", "identical", "cabinet" })->Unit(benchmark::kMillisecond);
}

BENCHMARK(WholeProcessor)->Apply(arguments);

// Prints the x real time figures as one table (the best run of each case).
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto counter = run.counters.find("x_realtime");
            if (counter == run.counters.end())
                continue;
            double& best = bestRun[run.run_name.str()];
            best = std::max(best, static_cast<double>(counter->second.value));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nWhole processor, 48 kHz stereo, \"4 x 12\": seconds of audio per CPU second (x real time)\n");
        std::printf("%-14s %16s %16s %16s %16s\n", "factor", "64 identical", "64 different", "512 identical",
                    "512 different");
        auto row = [this](const char* title, int index, int cabinet) {
            std::printf("%-14s", title);
            for (int block : { 64, 512 })
                for (int identical : { 1, 0 })
                    std::printf(" %16.1f", lookup(index, block, identical, cabinet));
            std::printf("\n");
        };
        for (int index = 0; index < 4; ++index)
            row(factorName(index), index, fourByTwelve);
        row("1x, cab off", 0, cabinetOff);
    }

private:
    double lookup(int index, int block, int identical, int cabinet) const
    {
        const std::string name = "WholeProcessor/oversampling:" + std::to_string(index) + "/block:"
                               + std::to_string(block) + "/identical:" + std::to_string(identical)
                               + "/cabinet:" + std::to_string(cabinet);
        const auto it = bestRun.find(name);
        return it != bestRun.end() ? it->second : 0.0;
    }

    std::map<std::string, double> bestRun;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
