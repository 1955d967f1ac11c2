// Cost of the tube power stage (BasaltAllStages, the plug-in's main cost) per second of stereo
// audio at 48 kHz, for 1x, 2x, 4x and 8x oversampling. One iteration processes 48000 frames in
// blocks of 512, so the reported time per iteration is the time per second of audio (divide by
// 1 s for the share of one core).

#include "data/TubeTables.h"
#include "dsp/poweramp/BasaltAllStages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{
// Denormals flushed to zero, as on the audio thread and in the power amp's settling run.
struct FlushDenormals
{
#if defined(__SSE2__)
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    unsigned saved;
#endif
};

constexpr float rate = 48000.0f;
constexpr int block = 512;
constexpr int framesPerSecond = 48000;

std::unique_ptr<BasaltAllStages> makeChain(int index)
{
    auto c = std::make_unique<BasaltAllStages>();
    c->installTubeTables(tablePhaseInverterData, tablePowerTubeData);
    c->setSampleRate(rate);
    c->setNumOfOversampling(index);
    c->recalcOversamplingCoeffs();
    return c;
}

// A second of a driven guitar-like signal (volts at the phase inverter's grid): a decaying low note
// with an upper partial, loud enough for the pairs to work in their curved region.
std::vector<float> testSecond(float scale)
{
    std::vector<float> x(framesPerSecond);
    for (int n = 0; n < framesPerSecond; ++n)
    {
        const double t = n / static_cast<double>(rate);
        const double env = std::exp(-3.0 * std::fmod(t, 0.5));
        x[static_cast<size_t>(n)] = scale * static_cast<float>(env * (std::sin(2.0 * 3.141592653589793 * 110.0 * t)
                                                                      + 0.3 * std::sin(2.0 * 3.141592653589793 * 1234.0 * t)));
    }
    return x;
}
} // namespace

static void StageChainStereoSecond(benchmark::State& state)
{
    FlushDenormals flush;
    const int index = static_cast<int>(state.range(0));
    const float drive = static_cast<float>(state.range(1));
    const bool identical = state.range(2) != 0;
    auto chain = makeChain(index);
    const auto source = testSecond(drive);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    for (auto _ : state)
    {
        for (int pos = 0; pos < framesPerSecond; pos += block)
        {
            for (int i = 0; i < block; ++i)
            {
                left[static_cast<size_t>(i)] = source[static_cast<size_t>(pos + i)];
                right[static_cast<size_t>(i)] = identical ? left[static_cast<size_t>(i)]
                                                          : -0.5f * source[static_cast<size_t>(pos + i)];
            }
            chain->process(left.data(), right.data(), block);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
    }
    state.counters["oversampling"] = static_cast<double>(1 << index);
}
// Arguments: oversampling index, drive in volts (1: clean, 16: cranked with boost), identical
// channels (1) or different ones (0).
BENCHMARK(StageChainStereoSecond)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 1, 16 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

// The settling run after a rebuild: 0.35 s of silent frames through dummyProcess, frame by frame
// as the power amp runs it on the message thread, and the same run through processSilence.
static void SettlingRun(benchmark::State& state)
{
    FlushDenormals flush;
    const int index = static_cast<int>(state.range(0));
    const bool inBlocks = state.range(1) != 0;
    const int frames = static_cast<int>(0.35f * rate);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto chain = makeChain(index);
        state.ResumeTiming();
        if (inBlocks)
        {
            chain->processSilence(frames);
        }
        else
        {
            for (int i = 0; i < frames; ++i)
            {
                double l = 0.0, r = 0.0;
                chain->dummyProcess(l, r);
                benchmark::DoNotOptimize(l);
            }
        }
        benchmark::DoNotOptimize(chain->feedbackL);
    }
}
BENCHMARK(SettlingRun)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);
