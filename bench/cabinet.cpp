// Cost of the cabinet's convolution per second of stereo audio, next to reference convolvers
// running the same response, each at its best setting for its latency class:
//
//  - BM_BasaltCabinet: the cabinet module itself (zero latency);
//  - BM_JuceConvolution: JUCE's juce::dsp::Convolution, zero latency, uniform partitions (head:0,
//    the default constructor) or its non-uniform form with a zero-latency head of `head` samples
//    (Convolution::NonUniform); the fastest of them at each block is the one to compare with.
//    JUCE's FFT runs on FFTW here (JUCE_DSP_USE_STATIC_FFTW, see CMakeLists.txt), the library the
//    cabinet uses: with JUCE's built-in FFT it is two to three times slower;
//  - BM_ZitaOneBlock: zita-convolver with one partition size equal to the host block, in the
//    calling thread (quantum = smallest = largest partition = block): its cheapest set-up in one
//    thread;
//  - BM_ZitaAsync: zita-convolver with its smallest partition (64 samples) and larger ones up to
//    its maximum computed on its worker threads, run as a real-time host runs it: process(false)
//    once per 64-sample quantum, never waiting for the workers, with the host blocks paced at
//    real time (see ZitaHostPacing).
// Both zita set-ups use its vector mode and FFTW's measured plans (two to three times faster than
// its defaults).
//
// Every benchmark takes rate, block and identical (1: the same noise on both channels, a mono DI
// on a stereo track; 0: different noise on each). One iteration processes one second of stereo
// audio in host blocks. The figure is the CPU time of every thread of the process: Google
// Benchmark's process CPU time for the convolvers that run in the calling thread, and for
// BM_ZitaAsync a count of its own that leaves out the paced host's sleeping (see there); both
// give the counter x_realtime, seconds of audio per CPU second. The counter latency is the delay
// in samples, measured with an impulse through the convolver, which must reproduce the response
// (the set-up fails otherwise). A table of the best runs follows the usual output.

#include "dsp/cabinet/BasaltCabinet.h"

#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace
{
constexpr float typeFourByTwelve = 1.0f / 3.0f;
constexpr int rates[] = {48000, 96000};
constexpr int blocks[] = {64, 128, 512};
constexpr int juceHeads[] = {0, 64, 128, 256, 512}; // 0: uniform partitions

struct Signal
{
    std::vector<float> left, right;
};

// One second of noise per channel; with `identical` the same noise on both.
Signal noise(int rate, bool identical)
{
    Signal s{std::vector<float>(static_cast<size_t>(rate)), std::vector<float>(static_cast<size_t>(rate))};
    std::mt19937 generator(1u);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        s.left[i] = distribution(generator);
        s.right[i] = distribution(generator);
    }
    if (identical)
        s.right = s.left;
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

// The response the cabinet runs at this rate: its "4 x 12" taps at the host rate, with the 0.2
// output scale folded in, up to the last tap that is not zero (the converted response fills
// half of its buffer at 48 kHz).
std::vector<float> cabinetResponse(int rate)
{
    auto cabinet = preparedCabinet(rate, 512);
    auto turn = cabinet->gate.takeTurn(); // the response side is the turn holder's
    const float* impulse = cabinet->response().impulse.get();
    std::vector<float> response(impulse, impulse + BasaltCabinet::impulseLength);
    while (!response.empty() && response.back() == 0.0f)
        response.pop_back();
    for (auto& v : response)
        v *= 0.2f;
    return response;
}

// One host block through a convolver, in place.
using BlockProcess = std::function<void(float* left, float* right, int count)>;

struct Delay
{
    int samples = -1;   // -1: no output
    double error = 1.0; // largest difference from the response, relative to its peak
};

// Sends an impulse on both channels through `process` in host blocks and finds the delay of the
// response in the output (from the first tap above 1/1000 of the peak), and how far the delayed
// output is from the response. Leaves the convolver with the impulse's tail in its history.
Delay measureDelay(const std::vector<float>& response, int block, const BlockProcess& process)
{
    const int length = static_cast<int>(response.size()) + 4096;
    const int padded = (length + block - 1) / block * block;
    std::vector<float> left(static_cast<size_t>(padded)), right(static_cast<size_t>(padded));
    left[0] = right[0] = 1.0f;
    for (int start = 0; start < padded; start += block)
        process(left.data() + start, right.data() + start, block);

    float peak = 0.0f;
    for (float v : response)
        peak = std::max(peak, std::abs(v));
    auto onset = [peak](const std::vector<float>& x) {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::abs(x[i]) > 1e-3f * peak)
                return static_cast<int>(i);
        return -1;
    };
    Delay delay;
    const int first = onset(left);
    if (first < 0)
        return delay;
    delay.samples = first - onset(response);
    if (delay.samples < 0)
        return delay;
    double worst = 0.0;
    for (int i = 0; i < padded; ++i)
    {
        const int k = i - delay.samples;
        const float expected = k >= 0 && k < static_cast<int>(response.size()) ? response[static_cast<size_t>(k)] : 0.0f;
        worst = std::max({worst, static_cast<double>(std::abs(left[static_cast<size_t>(i)] - expected)),
                          static_cast<double>(std::abs(right[static_cast<size_t>(i)] - expected))});
    }
    delay.error = worst / peak;
    return delay;
}

// Publishes the delay; a convolver that does not reproduce the response is not timed.
bool checkDelay(benchmark::State& state, const Delay& delay)
{
    if (delay.samples < 0 || delay.error > 1e-4)
    {
        state.SkipWithError(("does not reproduce the response (delay " + std::to_string(delay.samples)
                             + ", relative error " + std::to_string(delay.error) + ")")
                                .c_str());
        return false;
    }
    state.counters["latency"] = delay.samples;
    return true;
}

// Seconds of audio per CPU second, from the timing Google Benchmark divides by (the process CPU
// time, or the manual time where the benchmark measures its own).
void countRealTime(benchmark::State& state, int rate, int block)
{
    const double seconds = static_cast<double>(rate / block * block) / rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The common loop: one second of audio per iteration, in host blocks, restored afterwards.
void runSeconds(benchmark::State& state, const Signal& input, int block, const BlockProcess& process)
{
    auto work = input;
    const int length = static_cast<int>(input.left.size());
    for (auto _ : state)
    {
        for (int start = 0; start + block <= length; start += block)
            process(work.left.data() + start, work.right.data() + start, block);
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
    }
}

struct Arguments
{
    int rate, block;
    bool identical;
    explicit Arguments(const benchmark::State& state)
        : rate(static_cast<int>(state.range(0))), block(static_cast<int>(state.range(1))), identical(state.range(2) != 0)
    {
    }
};

//==================================================================================================
void BM_BasaltCabinet(benchmark::State& state)
{
    const Arguments a(state);
    const auto response = cabinetResponse(a.rate);
    auto cabinet = preparedCabinet(a.rate, a.block);
    const BlockProcess process = [&](float* l, float* r, int n) { cabinet->process(l, r, n); };
    if (!checkDelay(state, measureDelay(response, a.block, process)))
        return;
    runSeconds(state, noise(a.rate, a.identical), a.block, process);
    countRealTime(state, a.rate, a.block);
}

//==================================================================================================
// zita-convolver. The two channels are two inputs and two outputs with the response on the
// diagonal (density 1/2); the second path shares the first one's partitions (impdata_link).
// process() is called once per quantum, after the quantum's input is written; the output it
// leaves holds that same quantum's result, so a smallest partition equal to the quantum adds no
// delay (measured: latency 0). The quantum is fixed and a power of two: a host whose blocks vary
// in size would have to buffer up to one quantum, which then is the latency.
//
// process(true), which waits for late workers instead of skipping them, is not used: with the
// Debian 12 build (4.0.3) it now and then plays a wrong partition level right after
// start_process() and can fail with a futex error at stop_process().

// Threads of this process, counted before and after start_process(): the workers zita started.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Real-time priority of the paced host thread (SCHED_FIFO). zita runs each worker level at this
// base priority minus the level's offset, so below the host, as in a real-time host.
constexpr int hostPriority = 50;

class Zita
{
public:
    // Returns an empty string on success, otherwise what failed. The workers run at real-time
    // priority below hostPriority where that is allowed, otherwise at normal priority.
    std::string start(std::vector<float>& response, unsigned quantumSize, unsigned minPart, unsigned maxPart)
    {
        quantum = quantumSize;
        // Its vector mode and FFTW's measured plans: its fastest. Late cycles must not stop the
        // convolver (its default after five in a row): they are counted instead.
        convolver.set_options(Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE | Convproc::OPT_LATE_CONTIN);
        const auto size = static_cast<uint32_t>(response.size());
        if (convolver.configure(2, 2, size, quantum, minPart, maxPart, 0.5f) != 0)
            return "configure failed";
        convolver.impdata_create(0, 0, 1, response.data(), 0, static_cast<int32_t>(size));
        convolver.impdata_link(0, 0, 1, 1);
        const int before = threadCount();
        realTimePriority = convolver.start_process(hostPriority, SCHED_FIFO) == 0;
        if (!realTimePriority && convolver.start_process(0, SCHED_OTHER) != 0)
            return "start_process failed";
        workers = threadCount() - before;
        return {};
    }

    ~Zita()
    {
        if (convolver.state() == Convproc::ST_PROC)
            convolver.stop_process();
        while (!convolver.check_stop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        convolver.cleanup();
    }

    // One host block: process(false) once per quantum, as a real-time host calls it. Returns the
    // number of quanta in which a level's worker was late (its output then is not the response's).
    int process(float* left, float* right, int count)
    {
        int late = 0;
        for (int part = 0; part < count; part += static_cast<int>(quantum))
        {
            std::copy(left + part, left + part + quantum, convolver.inpdata(0));
            std::copy(right + part, right + part + quantum, convolver.inpdata(1));
            if ((convolver.process(false) & Convproc::FL_LATE) != 0)
                ++late;
            std::copy(convolver.outdata(0), convolver.outdata(0) + quantum, left + part);
            std::copy(convolver.outdata(1), convolver.outdata(1) + quantum, right + part);
        }
        return late;
    }

    Convproc convolver;
    unsigned quantum = 0;
    int workers = 0;
    bool realTimePriority = false;
};

bool startOrSkip(benchmark::State& state, Zita& zita, std::vector<float>& response, unsigned quantum, unsigned minPart,
                 unsigned maxPart)
{
    const auto failed = zita.start(response, quantum, minPart, maxPart);
    if (!failed.empty())
        state.SkipWithError(failed.c_str());
    return failed.empty();
}

// One partition size, the host block: zita's fastest set-up, all in the calling thread.
void BM_ZitaOneBlock(benchmark::State& state)
{
    const Arguments a(state);
    auto response = cabinetResponse(a.rate);
    const auto block = static_cast<unsigned>(a.block);
    Zita zita;
    if (!startOrSkip(state, zita, response, block, block, block))
        return;
    if (zita.workers != 0)
    {
        state.SkipWithError("a worker thread was started");
        return;
    }
    const BlockProcess process = [&](float* l, float* r, int n) { zita.process(l, r, n); };
    if (!checkDelay(state, measureDelay(response, a.block, process)))
        return;
    runSeconds(state, noise(a.rate, a.identical), a.block, process);
    countRealTime(state, a.rate, a.block);
}

// A real-time host calls the convolver once per host block, at the pace of the audio, and so does
// this host: it sleeps until each block is due. Run as fast as possible instead, zita's workers
// could not keep up with the calling thread (a worker has one period of its partition size to
// finish a cycle), and process(false) would play their unfinished output. Faster pacing than real
// time would also make zita look cheaper than it is: its cost here is largely waking its workers
// (a futex wake per cycle of each level, which on this kind of virtual machine wakes an idle
// virtual core), and the more of the time the cores are idle, the more that costs. Measured at
// 48 kHz, block 64: about 25 ms of CPU per second of audio at real time, 19 ms at five times.
//
// Like a real-time host's audio thread, the host thread runs at real-time priority above the
// workers while it is paced, so that a worker cannot interrupt it: with a host thread of normal
// priority, a woken worker would take its core at once and never be late, which a real host does
// not allow.
//
// CPU time counted: every thread of the process except the host's, over the whole second, plus
// the host thread's time inside the block calls. The host thread's sleeping and waking is left
// out: a real host pays it for every plug-in alike.
class ZitaHostPacing
{
public:
    ZitaHostPacing(int rate, int block) : period(std::chrono::nanoseconds(1'000'000'000LL * block / rate))
    {
        prctl(PR_SET_TIMERSLACK, 1UL); // wake on time, not up to 50 us late
        pthread_getschedparam(pthread_self(), &normalPolicy, &normalParameters);
        sched_param realTime{};
        realTime.sched_priority = hostPriority;
        realTimePriority = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
        startSecond();
    }

    ~ZitaHostPacing() { pthread_setschedparam(pthread_self(), normalPolicy, &normalParameters); }

    ZitaHostPacing(const ZitaHostPacing&) = delete;
    ZitaHostPacing& operator=(const ZitaHostPacing&) = delete;

    void startSecond()
    {
        due = std::chrono::steady_clock::now();
        processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        hostStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        inBlocks = 0.0;
    }

    template <typename Block>
    void runBlock(Block&& block)
    {
        due += period;
        std::this_thread::sleep_until(due);
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        block();
        inBlocks += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    }

    // CPU seconds of the convolver since startSecond().
    double endSecond() const
    {
        const double others = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart)
                            - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - hostStart);
        return others + inBlocks;
    }

private:
    static double cpuSeconds(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }

public:
    bool realTimePriority = false;

private:
    std::chrono::nanoseconds period;
    std::chrono::steady_clock::time_point due;
    double processStart = 0.0, hostStart = 0.0, inBlocks = 0.0;
    int normalPolicy = SCHED_OTHER;
    sched_param normalParameters{};
};

void BM_ZitaAsync(benchmark::State& state)
{
    const Arguments a(state);
    auto response = cabinetResponse(a.rate);
    const auto input = noise(a.rate, a.identical);
    const unsigned quantum = Convproc::MINPART;

    // What the convolver plays when on time: the same response through one 64-sample partition
    // size in the calling thread (also without delay). Two seconds of the input, the first from
    // silence, the second after the first, as the timed iterations see them.
    std::vector<float> expected[2][2];
    {
        Zita reference;
        if (!startOrSkip(state, reference, response, quantum, quantum, quantum))
            return;
        for (auto& second : expected)
        {
            auto work = input;
            for (int offset = 0; offset + a.block <= a.rate; offset += a.block)
                reference.process(work.left.data() + offset, work.right.data() + offset, a.block);
            second[0] = std::move(work.left);
            second[1] = std::move(work.right);
        }
    }

    ZitaHostPacing host(a.rate, a.block);

    // The delay, from a fresh convolver run as timed; a run with a late cycle is repeated. Where
    // the workers are late every time (host blocks longer than a worker's partition: it gets
    // several cycles within one block call), the output is not the response; the delay of its
    // onset is published, and the late cycles of the timed runs tell the rest.
    {
        Delay delay;
        int late = 0;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            Zita probe;
            if (!startOrSkip(state, probe, response, quantum, quantum, Convproc::MAXPART))
                return;
            late = 0;
            delay = measureDelay(response, a.block, [&](float* l, float* r, int n) {
                host.runBlock([&] { late += probe.process(l, r, n); });
            });
            if (late == 0)
                break;
        }
        if (late == 0 && !checkDelay(state, delay))
            return;
        if (late != 0)
            state.counters["latency"] = delay.samples;
    }

    Zita zita;
    if (!startOrSkip(state, zita, response, quantum, quantum, Convproc::MAXPART))
        return;
    auto priority = [](bool realTime) { return realTime ? "real-time" : "normal"; };
    state.SetLabel(std::to_string(zita.workers) + " workers at " + priority(zita.realTimePriority) + " priority, host at "
                   + priority(host.realTimePriority));

    auto work = input;
    long lateQuanta = 0;
    double worstError = 0.0;
    int second = 0;
    for (auto _ : state)
    {
        work = input;
        host.startSecond();
        for (int offset = 0; offset + a.block <= a.rate; offset += a.block)
            host.runBlock([&] {
                lateQuanta += zita.process(work.left.data() + offset, work.right.data() + offset, a.block);
            });
        state.SetIterationTime(host.endSecond());

        const auto& reference = expected[std::min(second++, 1)];
        for (size_t i = 0; i < work.left.size(); ++i)
            worstError = std::max({worstError, static_cast<double>(std::abs(work.left[i] - reference[0][i])),
                                   static_cast<double>(std::abs(work.right[i] - reference[1][i]))});
    }
    // Quanta with a late level per second of audio, and the largest difference from what the
    // convolver plays when on time (rounding only: about 1e-6).
    state.counters["late_per_s"] = benchmark::Counter(static_cast<double>(lateQuanta), benchmark::Counter::kAvgIterations);
    state.counters["audio_error"] = worstError;
    countRealTime(state, a.rate, a.block);
}

//==================================================================================================
void BM_JuceConvolution(benchmark::State& state)
{
    const Arguments a(state);
    const int head = static_cast<int>(state.range(3));
    const auto response = cabinetResponse(a.rate);

    auto convolution = head == 0 ? std::make_unique<juce::dsp::Convolution>()
                                 : std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform{head});
    juce::AudioBuffer<float> ir(2, static_cast<int>(response.size()));
    for (int channel = 0; channel < 2; ++channel)
        ir.copyFrom(channel, 0, response.data(), static_cast<int>(response.size()));
    // Loaded before prepare(), which puts it in place for the first block.
    convolution->loadImpulseResponse(std::move(ir), static_cast<double>(a.rate), juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution->prepare({static_cast<double>(a.rate), static_cast<juce::uint32>(a.block), 2});
    if (convolution->getCurrentIRSize() != static_cast<int>(response.size()))
    {
        state.SkipWithError("JUCE convolution did not load the response");
        return;
    }

    const BlockProcess process = [&](float* l, float* r, int n) {
        float* channels[2] = {l, r};
        juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(n));
        convolution->process(juce::dsp::ProcessContextReplacing<float>(block));
    };
    if (!checkDelay(state, measureDelay(response, a.block, process)))
        return;
    runSeconds(state, noise(a.rate, a.identical), a.block, process);
    countRealTime(state, a.rate, a.block);
}

//==================================================================================================
void arguments(benchmark::internal::Benchmark* b)
{
    for (int rate : rates)
        for (int block : blocks)
            for (int identical : {1, 0})
                b->Args({rate, block, identical});
    b->ArgNames({"rate", "block", "identical"})->Unit(benchmark::kMillisecond);
}

void juceArguments(benchmark::internal::Benchmark* b)
{
    for (int rate : rates)
        for (int block : blocks)
            for (int identical : {1, 0})
                for (int head : juceHeads)
                    b->Args({rate, block, identical, head});
    b->ArgNames({"rate", "block", "identical", "head"})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BasaltCabinet)->Apply(arguments)->MeasureProcessCPUTime();
BENCHMARK(BM_ZitaOneBlock)->Apply(arguments)->MeasureProcessCPUTime();
// A second of audio takes a second here: two of them per run.
BENCHMARK(BM_ZitaAsync)->Apply(arguments)->UseManualTime()->Iterations(2);
BENCHMARK(BM_JuceConvolution)->Apply(juceArguments);

//==================================================================================================
// Collects the best x_realtime of every case (over --benchmark_repetitions) and prints it per
// convolver setting, with the latency, after the usual output.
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
            const auto speed = run.counters.find("x_realtime");
            const auto latency = run.counters.find("latency");
            if (speed == run.counters.end() || latency == run.counters.end())
                continue;
            const auto late = run.counters.find("late_per_s");
            const Result result{static_cast<double>(speed->second.value), static_cast<int>(latency->second.value),
                                late != run.counters.end() ? static_cast<double>(late->second.value) : 0.0};
            // By the name without its timing suffix ("/process_time", "/manual_time"); the best is
            // the fastest run without late cycles, if there is one.
            auto [best, added] = results.try_emplace(run.run_name.function_name + "/" + run.run_name.args, result);
            auto rank = [](const Result& r) { return std::make_pair(r.late == 0.0, r.speed); };
            if (!added && rank(result) > rank(best->second))
                best->second = result;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (int rate : rates)
        {
            std::printf("\n\"4 x 12\", %d Hz stereo: seconds of audio per CPU second (x real time), best run; "
                        "latency in samples\n",
                        rate);
            std::printf("%-34s", "convolver");
            for (int block : blocks)
                std::printf(" %9s %4d %-4s %9s", "block", block, "", "");
            std::printf("\n%-34s", "");
            for ([[maybe_unused]] int block : blocks)
                std::printf(" %7s %9s %9s", "latency", "identical", "different");
            std::printf("\n");
            row(rate, "Basalt cabinet", "BM_BasaltCabinet", "");
            for (int head : juceHeads)
                row(rate, head == 0 ? "JUCE, uniform" : "JUCE, non-uniform head " + std::to_string(head),
                    "BM_JuceConvolution", "/head:" + std::to_string(head));
            row(rate, "zita, one partition = block", "BM_ZitaOneBlock", "");
            row(rate, "zita, 64 up, workers, async", "BM_ZitaAsync", "");
        }
    }

private:
    struct Result
    {
        double speed = 0.0;
        int latency = 0;
        double late = 0.0;
    };

    void row(int rate, const std::string& title, const std::string& benchmark, const std::string& suffix) const
    {
        std::printf("%-34s", title.c_str());
        for (int block : blocks)
        {
            const Result* cells[2] = {};
            for (int identical : {1, 0})
            {
                const std::string name = benchmark + "/rate:" + std::to_string(rate) + "/block:" + std::to_string(block)
                                       + "/identical:" + std::to_string(identical) + suffix;
                const auto it = results.find(name);
                cells[1 - identical] = it == results.end() ? nullptr : &it->second;
            }
            const Result* any = cells[0] != nullptr ? cells[0] : cells[1];
            std::printf(" %7s", any != nullptr ? std::to_string(any->latency).c_str() : "-");
            for (const Result* cell : cells)
            {
                char text[32] = "-";
                if (cell != nullptr)
                    std::snprintf(text, sizeof text, "%.0f%s", cell->speed, cell->late > 0.0 ? " late" : "");
                std::printf(" %9s", text);
            }
        }
        std::printf("\n");
    }

    std::map<std::string, Result> results;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
