// Per-sample cost of the power amp's building blocks, as the stage chain calls them (on the
// concrete classes, stereo). At 8x and 48 kHz the chain runs each of them 384000 times a second
// per channel pair.

#include "data/TubeTables.h"
#include "dsp/OnePole.h"
#include "dsp/OversamplingBase2.h"
#include "dsp/poweramp/BasaltFeedbackStage.h"
#include "dsp/poweramp/Tube1TableReader.h"
#include "support/ReferenceEllipticFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A test signal with some movement, so that table positions and filter states vary; computed
// once, so that the loops time the blocks and not the sine.
struct Signal
{
    static constexpr int length = 4096;
    double x[length];
    Signal()
    {
        for (int n = 0; n < length; ++n)
            x[n] = 20.0 * std::sin(0.0015339807878856412 * n) + 5.0 * std::sin(0.37 * n);
    }
};
const Signal testSignal;
double signal(int n) { return testSignal.x[n & (Signal::length - 1)]; }

struct EighthBand : OversamplingBase2
{
    EighthBand()
    {
        setOversamplingSampleRate(48000.0f);
        setNumOfOversampling(3);
        calcOversampling();
        recalcOversamplingCoeffs();
    }
};

// The same filter with histories shifted sample by sample, for comparison with the ring.
using ShiftingFilter = BasaltTest::ReferenceEllipticFilter;
} // namespace

static void OversamplingPrePostStereo(benchmark::State& state)
{
    EighthBand os;
    int n = 0;
    for (auto _ : state)
    {
        double l = signal(n), r = -l;
        os.preProcessFilter(l, r);
        os.postProcessFilter(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OversamplingPrePostStereo);

static void OversamplingPrePostStereoShifting(benchmark::State& state)
{
    EighthBand os;
    ShiftingFilter f[4];
    int n = 0;
    for (auto _ : state)
    {
        double l = signal(n), r = -l;
        l = f[0].run(os.bCoeffs, os.aCoeffs, l);
        r = f[1].run(os.bCoeffs, os.aCoeffs, r);
        l = f[2].run(os.bCoeffs, os.aCoeffs, l);
        r = f[3].run(os.bCoeffs, os.aCoeffs, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OversamplingPrePostStereoShifting);

static void TubeLookupStereo(benchmark::State& state)
{
    Tube1TableReader reader;
    reader.setMeta(-300.0f, 300.0f, tubeTableSize);
    reader.setTable(tablePowerTubeData);
    int n = 0;
    for (auto _ : state)
    {
        double l = signal(n) - 50.0, r = -signal(n) - 50.0;
        reader.processTube(l);
        reader.processTube(r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TubeLookupStereo);

static void OnePoleHighpassStereo(benchmark::State& state)
{
    OnePole f;
    f.setSampleRate(384000.0f);
    f.setFrequency(7.23f);
    f.calc();
    int n = 0;
    for (auto _ : state)
    {
        double l = signal(n), r = -l;
        f.processHP(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OnePoleHighpassStereo);

static void FeedbackStereo(benchmark::State& state)
{
    BasaltFeedbackStage f;
    f.setSampleRate(384000.0f);
    f.calc();
    int n = 0;
    for (auto _ : state)
    {
        double l = signal(n), r = -l;
        f.process(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FeedbackStereo);
