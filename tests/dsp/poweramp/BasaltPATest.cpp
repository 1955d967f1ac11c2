#include "data/TubeTables.h"
#include "dsp/poweramp/BasaltPA.h"
#include "dsp/poweramp/BasaltPASetup.h"

#include "MessageLoop.h"
#include "support/ModuleAccess.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using BasaltTest::chainOf;
using BasaltTest::pumpUntil;

namespace
{
constexpr double pi = 3.141592653589793;

using Settings = BasaltPASettings;

// Prepared the way the processor prepares it; the volume at 0.5 (unity gain) unless given.
std::unique_ptr<BasaltPA> makeModule(float rate, int block, const Settings& s = { true, 0, 0.5f, 0.0f, 0 })
{
    return makePreparedPowerAmp(rate, block, s);
}

void change(BasaltPA& pa, int number, float value)
{
    pa.setParameter(number, value);
    pa.calcParameter(number);
}

// A stage chain set up as the module sets up its own, rebuilt and settled for `frames` frames.
std::unique_ptr<BasaltAllStages> makeReferenceChain(float rate, int index, int frames)
{
    auto c = std::make_unique<BasaltAllStages>();
    c->installTubeTables(tablePhaseInverterData, tablePowerTubeData);
    c->setSampleRate(rate);
    c->setNumOfOversampling(index);
    c->recalcOversamplingCoeffs();
    for (int i = 0; i < frames; ++i)
    {
        double l = 0.0, r = 0.0;
        c->dummyProcess(l, r);
    }
    return c;
}

// A DI-like test signal: decaying plucks with some noise.
std::vector<float> pluckedSignal(int length, float rate, float level = 0.5f, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(length));
    const int period = static_cast<int>(rate * 0.25f);
    for (int n = 0; n < length; ++n)
    {
        const int t = n % period;
        const double env = std::exp(-static_cast<double>(t) / (0.08 * rate));
        const double tone = std::sin(2.0 * pi * 110.0 * t / rate) + 0.4 * std::sin(2.0 * pi * 330.0 * t / rate);
        x[static_cast<size_t>(n)] = level * static_cast<float>(env * tone) + 0.002f * noise(rng);
    }
    return x;
}

float peak(const float* y, int count)
{
    float m = 0.0f;
    for (int i = 0; i < count; ++i)
        m = std::max(m, std::abs(y[i]));
    return m;
}

// Holds the module's turn. The service thread takes the turn for every rebuild and settling run,
// so it waits meanwhile: a test can look at a request before it is served, whatever the timing.
ProcessingGate::Turn pauseService(BasaltPA& pa)
{
    return pa.gate.takeTurn();
}

bool allFinite(const std::vector<float>& y)
{
    return std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); });
}
} // namespace

TEST(BasaltPA, ParameterTable)
{
    BasaltPA pa;
    EXPECT_STREQ(pa.getName(), "BasaltPA");
    EXPECT_EQ(pa.getParameterNum(), 5);
    const char* names[] = { "OnBypass", "Input Boost", "Volume", "Attenuation", "Oversampling" };
    const float defaults[] = { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(pa.getParameterName(i), names[i]);
        EXPECT_EQ(pa.getDefaultParameter(i), defaults[i]);
        EXPECT_EQ(pa.getParameter(i), defaults[i]); // the constructor stores the defaults
    }
    for (const int bad : { -1, 5, 100 })
    {
        EXPECT_STREQ(pa.getParameterName(bad), "");
        EXPECT_EQ(pa.getDefaultParameter(bad), 0.0f);
    }
    EXPECT_FALSE(pa.isReady.load());
    EXPECT_FALSE(pa.hasProcessed.load());
    EXPECT_EQ(chainOf(pa)->appliedOversampling, -1);
    EXPECT_EQ(chainOf(pa)->dryL, nullptr);

    // Both pairs read the module's one copy of the output-tube curve.
    EXPECT_EQ(chainOf(pa)->stages.tubesA.table, pa.powerTubeTable.get());
    EXPECT_EQ(chainOf(pa)->stages.tubesB.table, pa.powerTubeTable.get());
    EXPECT_EQ(chainOf(pa)->stages.piReader.table, pa.phaseInverterTable.get());
    EXPECT_EQ(chainOf(pa)->stages.piReader.minIn, -200.0f);
    EXPECT_EQ(chainOf(pa)->stages.tubesB.maxIn, 300.0f);
    EXPECT_EQ(chainOf(pa)->stages.tubesA.size, 2049);
    EXPECT_TRUE(std::equal(tablePowerTubeData, tablePowerTubeData + tubeTableSize, pa.powerTubeTable.get()));
}

TEST(BasaltPA, SetParameterDerivesTargetsOnly)
{
    BasaltPA pa;
    struct Case
    {
        int number;
        float value;
        float target; // the derived gain target, or the factor index for oversampling
    };
    const Case cases[] = {
        { 1, 0.0f, 1.0f }, { 1, 1.0f / 3.0f, 2.0f }, { 1, 2.0f / 3.0f, 4.0f }, { 1, 1.0f, 8.0f },
        { 1, 2.0f / 3.000001f, 4.0f }, // a choice as stored in a program slot
        { 2, 0.0f, 0.0f }, { 2, 0.483f, 0.966f }, { 2, 1.0f, 2.0f },
        { 3, 0.0f, 1.0f }, { 3, 0.25f, 0.75f }, { 3, 1.0f, 0.0f },
        { 4, 0.0f, 0.0f }, { 4, 1.0f / 3.0f, 1.0f }, { 4, 2.0f / 3.000001f, 2.0f }, { 4, 1.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        pa.setParameter(c.number, c.value);
        EXPECT_EQ(pa.getParameter(c.number), c.value);
        switch (c.number)
        {
            case 1:
                EXPECT_EQ(chainOf(pa)->boostGain.targetGain, c.target) << c.value;
                EXPECT_EQ(pa.boostFactor, static_cast<int>(c.target));
                break;
            case 2: EXPECT_FLOAT_EQ(chainOf(pa)->volumeGain.targetGain, c.target) << c.value; break;
            case 3: EXPECT_FLOAT_EQ(chainOf(pa)->attenGain.targetGain, c.target) << c.value; break;
            default: EXPECT_EQ(pa.requestedOversampling.load(), static_cast<int>(c.target)) << c.value; break;
        }
    }
    // On from 0.5 up, as the host shows the switch.
    for (const auto& [value, on] : { std::pair { 0.0f, false }, std::pair { 0.33f, false }, std::pair { 0.4999f, false },
                                     std::pair { 0.5f, true }, std::pair { 1.0f, true } })
    {
        pa.setParameter(0, value);
        EXPECT_EQ(pa.isOn.load(), on) << value;
    }
    // Nothing was recalculated: no ramp started, no fade, the chain untouched.
    EXPECT_EQ(chainOf(pa)->boostGain.rampCounter, 0);
    EXPECT_EQ(pa.fadeState.load(), FadeState::bypassed);
    EXPECT_EQ(chainOf(pa)->stages.numOfOversampling, 0);

    // Numbers outside 0..4 are ignored: every stored value and target stays.
    float before[BasaltPA::numParams];
    for (int i = 0; i < BasaltPA::numParams; ++i)
        before[i] = pa.getParameter(i);
    const float volumeTarget = chainOf(pa)->volumeGain.targetGain.load();
    for (const int bad : { 7, 5, -1 })
    {
        pa.setParameter(bad, 0.3f);
        pa.calcParameter(bad);
    }
    for (int i = 0; i < BasaltPA::numParams; ++i)
        EXPECT_EQ(pa.getParameter(i), before[i]) << i;
    EXPECT_EQ(chainOf(pa)->volumeGain.targetGain.load(), volumeTarget);
    EXPECT_EQ(pa.pendingCalcs.load(), 0u);
}

TEST(BasaltPA, BlocksBeforeTheFirstFullCalculationPassUntouched)
{
    BasaltPA pa;
    pa.setSampleRate(48000.0f);
    auto x = pluckedSignal(512, 48000.0f);
    auto y = x;
    pa.process(y.data(), 512);
    EXPECT_EQ(x, y);
    EXPECT_TRUE(pa.hasProcessed.load());
}

TEST(BasaltPA, GainStagingAroundTheChain)
{
    // Output = attenuation x chain(boost x volume x input), with the boost of the fourth choice
    // exactly 8 and the volume knob spanning 0..2.
    const float rate = 48000.0f;
    const int frames = static_cast<int>(0.35f * rate);
    for (const int boost : { 0, 1, 2, 3 })
        for (const int index : { 0, 2 })
        {
            const Settings s { true, boost, 0.7f, 0.25f, index };
            auto pa = makeModule(rate, 1024, s);
            auto ref = makeReferenceChain(rate, index, frames);

            auto x = pluckedSignal(1024, rate, 0.3f);
            auto y = x;
            pa->process(y.data(), 1024);

            auto expected = x;
            const float boostGain = static_cast<float>(1 << boost);
            for (auto& v : expected)
                v = (v * boostGain) * (2.0f * 0.7f);
            ref->process(expected.data(), 1024);
            for (auto& v : expected)
                v *= 1.0f - 0.25f;
            EXPECT_EQ(y, expected) << "boost " << boost << ", index " << index;
        }
}

TEST(BasaltPA, FadeAndSettlingLengthsByRate)
{
    struct Case
    {
        float rate;
        int onOffFade;
        int cycleFade;
        int settleFrames;
    };
    const Case cases[] = {
        { 44100.0f, 198, 11025, 15435 },
        { 48000.0f, 215, 12000, 16800 }, // 48000 * 0.0045 in single precision is 215.99998
        { 96000.0f, 431, 24000, 33600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto pa = makeModule(c.rate, 64);

        // The full recalculation ran exactly the settling length of silence through the chain.
        auto ref = makeReferenceChain(c.rate, 0, c.settleFrames);
        EXPECT_EQ(chainOf(*pa)->stages.feedbackL, ref->feedbackL);
        EXPECT_EQ(chainOf(*pa)->stages.piHighpass.zL, ref->piHighpass.zL);
        double l = 0.0, r = 0.0;
        ref->dummyProcess(l, r);
        EXPECT_NE(chainOf(*pa)->stages.piHighpass.zL, ref->piHighpass.zL); // one frame more is told apart

        std::vector<float> block(64, 0.0f);
        change(*pa, 4, 1.0f / 3.0f);
        pa->process(block.data(), 64);
        EXPECT_EQ(chainOf(*pa)->fadeLength, c.cycleFade);
        EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToSilence);

        change(*pa, 0, 0.0f);
        pa->process(block.data(), 64);
        EXPECT_EQ(chainOf(*pa)->fadeLength, c.onOffFade);
        EXPECT_EQ(chainOf(*pa)->fadeStep, 1.0f / static_cast<float>(c.onOffFade));
        EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToDry);
    }
}

TEST(BasaltPA, OnOffCrossFadeAndSettlingRun)
{
    const float rate = 48000.0f;
    const int block = 64;
    auto pa = makeModule(rate, block);
    auto ref = makeModule(rate, block); // stays on: the processed signal
    auto x = pluckedSignal(48000, rate, 0.4f);
    auto y = x;
    auto wet = x;

    int pos = 0;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b, pos += block)
        {
            pa->process(y.data() + pos, block);
            ref->process(wet.data() + pos, block);
        }
    };
    run(10);
    const int fadeStart = pos;
    auto paused = pauseService(*pa);
    change(*pa, 0, 0.0f);
    run(5); // 320 samples, more than the 215 of the fade

    // During the fade: wet and dry mixed with gains stepping by 1/215; afterwards the dry signal.
    float w = 1.0f, d = 0.0f;
    const float step = 1.0f / 215.0f;
    for (int i = fadeStart; i < pos; ++i)
    {
        const size_t n = static_cast<size_t>(i);
        EXPECT_NEAR(y[n], w * wet[n] + d * x[n], 1e-6f) << i - fadeStart;
        if (d < 1.0f)
        {
            d += step;
            w -= step;
        }
        else
        {
            w = 0.0f;
            d = 1.0f;
        }
    }
    // From the end of the fade (215 or 216 steps, as the float sum falls) the dry signal exactly.
    for (int i = fadeStart + 217; i < pos; ++i)
        ASSERT_EQ(y[static_cast<size_t>(i)], x[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(pa->fadeState.load(), FadeState::bypassed);

    // Bypass reached: the chain was handed over for a settling run, which the service does.
    EXPECT_FALSE(pa->isReady.load());
    EXPECT_TRUE(pa->settlePending.load());
    run(3);
    paused.unlock();
    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    EXPECT_FALSE(pa->settlePending.load());
    run(20);
    for (int i = fadeStart + 217; i < pos; ++i)
        ASSERT_EQ(y[static_cast<size_t>(i)], x[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(pa->fadeState.load(), FadeState::bypassed);
}

TEST(BasaltPA, ReversedFadeContinuesFromTheGainsReached)
{
    const float rate = 48000.0f;
    auto pa = makeModule(rate, 256);
    auto ref = makeModule(rate, 256);
    auto x = pluckedSignal(4096, rate, 0.4f);
    auto y = x, wet = x;
    pa->process(y.data(), 1000);
    ref->process(wet.data(), 1000);

    change(*pa, 0, 0.0f);
    pa->process(y.data() + 1000, 100);
    ref->process(wet.data() + 1000, 100);
    const float reached = chainOf(*pa)->wetGain;
    EXPECT_NEAR(reached, 1.0f - 100.0f / 215.0f, 1e-5f);

    change(*pa, 0, 1.0f);
    pa->process(y.data() + 1100, 50);
    ref->process(wet.data() + 1100, 50);
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingInFromDry);
    EXPECT_NEAR(chainOf(*pa)->wetGain, reached + 50.0f / 215.0f, 1e-5f);
    // The first sample of the reversed fade uses the gains reached: no jump.
    EXPECT_NEAR(y[1100], reached * wet[1100] + (1.0f - reached) * x[1100], 1e-6f);

    pa->process(y.data() + 1150, 2946);
    ref->process(wet.data() + 1150, 2946);
    EXPECT_EQ(pa->fadeState.load(), FadeState::on);
    EXPECT_EQ(chainOf(*pa)->wetGain, 1.0f);
    EXPECT_EQ(chainOf(*pa)->dryGain, 0.0f);
    // Fully on again: identical to a module that never went off (the chain kept running).
    for (int i = 1500; i < 4096; ++i)
        ASSERT_EQ(y[static_cast<size_t>(i)], wet[static_cast<size_t>(i)]) << i;
}

TEST(BasaltPA, OversamplingChangeWhileOnFadesOutRebuildsOffTheAudioThreadAndFadesIn)
{
    const float rate = 48000.0f;
    const int block = 480;
    auto pa = makeModule(rate, block);
    auto ref = makeModule(rate, block);
    std::vector<float> x = pluckedSignal(block * 400, rate, 0.4f);
    std::vector<float> y = x, wet = x;
    int pos = 0;
    auto step = [&] {
        pa->process(y.data() + pos, block);
        ref->process(wet.data() + pos, block);
        pos += block;
    };

    for (int b = 0; b < 10; ++b)
        step();
    auto paused = pauseService(*pa);
    change(*pa, 4, 1.0f); // 8x

    // Fade to silence: 12000 samples (25 blocks) at 1x, the gain falling from 1 by 1/12000.
    const int fadeStart = pos;
    for (int b = 0; b < 25; ++b)
    {
        step();
        EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToSilence) << b;
    }
    float g = 1.0f, d = 0.0f;
    for (int i = fadeStart; i < pos; ++i)
    {
        ASSERT_NEAR(y[static_cast<size_t>(i)], g * wet[static_cast<size_t>(i)], 1e-6f) << i - fadeStart;
        d += 1.0f / 12000.0f;
        g -= 1.0f / 12000.0f;
    }
    EXPECT_NEAR(g, 0.0f, 1e-3f);
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 0);
    step(); // the last fade sample, then silence
    EXPECT_EQ(pa->fadeState.load(), FadeState::silent);

    // Silence until the service has rebuilt (here it waits for the turn the test holds).
    const int silentStart = pos;
    for (int b = 0; b < 20; ++b)
        step();
    EXPECT_EQ(peak(y.data() + silentStart, pos - silentStart), 0.0f);
    EXPECT_TRUE(pa->recalcRequested.load());
    EXPECT_FALSE(pa->isReady.load());
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 0);
    paused.unlock(); // the service rebuilds on its own thread, no message loop needed

    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 3);
    EXPECT_EQ(chainOf(*pa)->stages.oversampledRate, 384000.0f);
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingInFromSilence);
    EXPECT_FALSE(pa->recalcRequested.load());
    EXPECT_EQ(chainOf(*pa)->appliedOversampling, 3);

    // Fade in from silence over 12000 samples, then on.
    const int fadeInStart = pos;
    for (int b = 0; b < 26; ++b)
        step();
    EXPECT_EQ(pa->fadeState.load(), FadeState::on);
    EXPECT_EQ(y[static_cast<size_t>(fadeInStart)], 0.0f); // starts from silence
    const float firstQuarter = peak(y.data() + fadeInStart, 3000);
    const float lastQuarter = peak(y.data() + fadeInStart + 9000, 3000);
    EXPECT_LT(firstQuarter, lastQuarter);
    EXPECT_TRUE(allFinite(y));
}

TEST(BasaltPA, OversamplingChangeWhileOffLeavesTheSignalUntouched)
{
    const float rate = 44100.0f;
    auto pa = makeModule(rate, 256, Settings { false, 0, 0.5f, 0.0f, 0 });
    auto x = pluckedSignal(256 * 40, rate);
    auto y = x;
    auto paused = pauseService(*pa);
    change(*pa, 4, 2.0f / 3.0f);
    int pos = 0;
    for (; pos < 256 * 10; pos += 256)
        pa->process(y.data() + pos, 256);
    EXPECT_TRUE(pa->recalcRequested.load()); // asked for at once: the chain is not running
    paused.unlock();
    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 2);
    for (; pos < 256 * 40; pos += 256)
        pa->process(y.data() + pos, 256);
    EXPECT_EQ(x, y);
    EXPECT_EQ(pa->fadeState.load(), FadeState::bypassed);
}

TEST(BasaltPA, ChangeWhileFadingOutToBypassIsBuiltOnceBypassed)
{
    // Off while an oversampling change fades out: the fade goes to the dry signal, and the change
    // is still built once the module is bypassed.
    const float rate = 48000.0f;
    auto pa = makeModule(rate, 256);
    std::vector<float> block(256, 0.1f);
    auto paused = pauseService(*pa);
    change(*pa, 4, 1.0f);
    pa->process(block.data(), 256);
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToSilence);
    change(*pa, 0, 0.0f);
    for (int b = 0; b < 60 && pa->fadeState.load() != FadeState::bypassed; ++b)
    {
        std::fill(block.begin(), block.end(), 0.1f);
        pa->process(block.data(), 256);
    }
    ASSERT_EQ(pa->fadeState.load(), FadeState::bypassed);
    EXPECT_TRUE(pa->recalcRequested.load());
    paused.unlock();
    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 3);
}

TEST(BasaltPA, ChangeDuringAnOnFadeGoesThroughTheDrySignal)
{
    // Switched on and, 2 ms later, a new factor: the output already holds the dry signal, so the
    // module fades back to it, builds while bypassed and fades in from it. The dry part never
    // drops out: no sample-to-sample step beyond what the signal itself makes.
    const float rate = 48000.0f;
    const int block = 96;
    auto pa = makeModule(rate, block, Settings { false, 0, 0.5f, 0.0f, 0 });
    std::vector<float> x(block * 200);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.3f * static_cast<float>(std::sin(2.0 * pi * 200.0 * static_cast<double>(n) / rate));
    auto y = x;
    int pos = 0;
    auto step = [&] {
        pa->process(y.data() + pos, block);
        pos += block;
    };
    step();
    auto paused = pauseService(*pa);
    change(*pa, 0, 1.0f);
    step();
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingInFromDry);
    change(*pa, 4, 2.0f / 3.0f);
    step();
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToDry);
    EXPECT_TRUE(chainOf(*pa)->rebuildDue);
    while (pa->fadeState.load() == FadeState::fadingOutToDry && pos < block * 150)
        step();
    EXPECT_EQ(pa->fadeState.load(), FadeState::bypassed);
    EXPECT_TRUE(pa->recalcRequested.load());
    step(); // handed over from bypass: the block passes untouched
    paused.unlock();
    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 2);
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingInFromDry);
    EXPECT_EQ(chainOf(*pa)->fadeLength, 215);
    while (pos < block * 200)
        step();
    EXPECT_EQ(pa->fadeState.load(), FadeState::on);

    float largestStep = 0.0f;
    for (size_t n = 1; n < y.size(); ++n)
        largestStep = std::max(largestStep, std::abs(y[n] - y[n - 1]));
    const float sineStep = 0.3f * static_cast<float>(2.0 * pi * 200.0 / rate); // 0.0079
    EXPECT_LT(largestStep, 3.0f * sineStep);
}

TEST(BasaltPA, SameFactorAfterAFullRecalculationStillRunsOneCycle)
{
    auto pa = makeModule(48000.0f, 512, Settings { true, 0, 0.5f, 0.0f, 1 });
    EXPECT_EQ(chainOf(*pa)->appliedOversampling, -1);
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 1);
    std::vector<float> block(512, 0.0f);

    auto paused = pauseService(*pa);
    change(*pa, 4, 1.0f / 3.0f);
    pa->process(block.data(), 512);
    EXPECT_EQ(pa->fadeState.load(), FadeState::fadingOutToSilence);
    EXPECT_EQ(chainOf(*pa)->appliedOversampling, 1);

    for (int b = 0; b < 30; ++b)
        pa->process(block.data(), 512);
    EXPECT_EQ(pa->fadeState.load(), FadeState::silent);
    paused.unlock();
    EXPECT_TRUE(pumpUntil([&] { return pa->isReady.load(); }));
    for (int b = 0; b < 30; ++b)
        pa->process(block.data(), 512);
    EXPECT_EQ(pa->fadeState.load(), FadeState::on);

    // Now the factor is the applied one: choosing it again does nothing.
    change(*pa, 4, 1.0f / 3.0f);
    pa->process(block.data(), 512);
    EXPECT_EQ(pa->fadeState.load(), FadeState::on);
}

// Automation goes on while the service rebuilds for a change: the rebuild takes the newest
// request, and a later change back to the factor the cycle was started for is still a change (it
// was once lost: the chain stayed at the factor the rebuild had taken).
TEST(BasaltPA, ChangesArrivingDuringARebuildAreNotLost)
{
    for (const bool on : { false, true })
    {
        SCOPED_TRACE(on ? "on" : "off");
        auto pa = makeModule(48000.0f, 512, Settings { on, 0, 0.5f, 0.0f, 0 });
        std::vector<float> block(512, 0.0f);
        auto run = [&] {
            std::fill(block.begin(), block.end(), 0.0f);
            pa->process(block.data(), 512);
        };
        // This thread stands in for the service, so that every step happens in this order.
        auto paused = pauseService(*pa);

        change(*pa, 4, 1.0f / 3.0f); // 2x: fade out (on) or at once (off), then handed over
        for (int b = 0; b < 40 && pa->isReady.load(); ++b)
            run();
        ASSERT_FALSE(pa->isReady.load());
        ASSERT_TRUE(pa->recalcRequested.load());

        change(*pa, 4, 2.0f / 3.0f); // 4x, while the chain is with the service
        pa->timerCallback();         // the rebuild takes the newest request
        EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 2);

        change(*pa, 4, 1.0f / 3.0f); // back to 2x
        for (int b = 0; b < 120; ++b)
        {
            run();
            pa->timerCallback();
        }
        EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 1);
        EXPECT_EQ(pa->fadeState.load(), on ? FadeState::on : FadeState::bypassed);
    }
}

TEST(BasaltPA, OversizedBlockGrowsTheDryBuffersFirst)
{
    const float rate = 48000.0f;
    auto big = makeModule(rate, 512);
    auto small = makeModule(rate, 512);
    auto x = pluckedSignal(8192, rate, 0.5f);
    auto a = x, b = x;

    // Switch off so that the block needs the dry copy, then one 4096 block against eight of 512.
    change(*big, 0, 0.0f);
    change(*small, 0, 0.0f);
    big->process(a.data(), a.data() + 4096, 4096);
    for (int i = 0; i < 4096; i += 512)
        small->process(b.data() + i, b.data() + 4096 + i, 512);
    EXPECT_EQ(big->expectedSampleFrame, 4096);
    EXPECT_EQ(chainOf(*big)->dryCapacity, 4096);
    EXPECT_EQ(small->expectedSampleFrame, 512);
    EXPECT_EQ(a, b);
}

TEST(BasaltPA, WholeChainIsNonInvertingSilentWithoutDcAndMonoEqualsStereo)
{
    const float rate = 48000.0f;
    for (const int index : { 0, 3 })
    {
        SCOPED_TRACE(index);
        auto mono = makeModule(rate, 4800, Settings { true, 0, 0.483f, 0.0f, index });
        auto stereo = makeModule(rate, 4800, Settings { true, 0, 0.483f, 0.0f, index });

        // Silence stays (nearly) silent after the settling run.
        std::vector<float> silence(48000, 0.0f), silenceR(48000, 0.0f);
        for (int i = 0; i < 48000; i += 4800)
            mono->process(silence.data() + i, 4800);
        EXPECT_LT(peak(silence.data(), 48000), 1e-4f);
        silence.assign(48000, 0.0f);
        for (int i = 0; i < 48000; i += 4800)
            stereo->process(silence.data() + i, silenceR.data() + i, 4800);

        // A small 1 kHz sine on a DC offset: same polarity out, no DC.
        std::vector<float> x(96000);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = 0.3f + 0.02f * static_cast<float>(std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / rate));
        auto m = x, l = x, r = x;
        for (int i = 0; i < 96000; i += 4800)
        {
            mono->process(m.data() + i, 4800);
            stereo->process(l.data() + i, r.data() + i, 4800);
        }
        double mean = 0.0, correlation = 0.0;
        for (size_t n = 48000; n < 96000; ++n)
        {
            mean += m[n];
            correlation += static_cast<double>(m[n]) * (x[n] - 0.3f);
        }
        EXPECT_LT(std::abs(mean / 48000.0), 1e-4);
        EXPECT_GT(correlation, 0.0);
        EXPECT_EQ(m, l);
        EXPECT_EQ(m, r);
    }
}

TEST(BasaltPA, FiniteAtEveryRateAndFactorWhenDrivenHard)
{
    // Full-scale input, boost x8, volume at maximum (128 V at the phase inverter's grid).
    const float rates[] = { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f,
                            176400.0f, 192000.0f, 352800.0f, 384000.0f };
    for (const float rate : rates)
        for (int index = 0; index < 4; ++index)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, index " << index);
            auto pa = makeModule(rate, 1024, Settings { true, 3, 1.0f, 0.0f, index });
            const int length = static_cast<int>(rate * 0.2f) / 1024 * 1024;
            std::vector<float> y(static_cast<size_t>(length));
            for (int n = 0; n < length; ++n)
                y[static_cast<size_t>(n)] = (n / 97) % 2 == 0 ? 1.0f : -1.0f; // a harsh square wave
            for (int i = 0; i < length; i += 1024)
                pa->process(y.data() + i, 1024);
            EXPECT_TRUE(allFinite(y));
            EXPECT_LT(peak(y.data(), length), 50.0f);
            EXPECT_GT(peak(y.data() + length / 2, length / 2), 0.1f);
        }
}

TEST(BasaltPA, AudioThreadNeverWaitsForTheRebuild)
{
    // The audio thread runs blocks continuously while the message thread changes the factor and
    // the on/off state and runs the timer. Every block returns promptly with finite samples, and
    // the module ends on, settled, with the last factor built.
    const float rate = 48000.0f;
    auto pa = makeModule(rate, 128);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        auto x = pluckedSignal(128 * 64, rate, 0.5f, 7);
        std::vector<float> l(128), r(128);
        for (int k = 0; !stop.load(); ++k)
        {
            const float* src = x.data() + (k % 64) * 128;
            std::copy(src, src + 128, l.begin());
            std::copy(src, src + 128, r.begin());
            pa->process(l.data(), r.data(), 128);
            for (int i = 0; i < 128; ++i)
                if (!std::isfinite(l[static_cast<size_t>(i)]) || !std::isfinite(r[static_cast<size_t>(i)]))
                    finite = false;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    auto waitBlocks = [&](int n) {
        const int target = blocks.load() + n;
        return pumpUntil([&] { return blocks.load() >= target; }, 10000);
    };
    const float factors[] = { 1.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0.0f, 1.0f };
    for (const float f : factors)
    {
        change(*pa, 4, f);
        ASSERT_TRUE(waitBlocks(40));
        change(*pa, 0, 0.0f);
        ASSERT_TRUE(waitBlocks(5));
        change(*pa, 0, 1.0f);
        ASSERT_TRUE(waitBlocks(60));
    }
    const bool settled = pumpUntil([&] {
        return pa->isReady.load() && pa->fadeState.load() == FadeState::on && !pa->recalcRequested.load()
               && pa->pendingCalcs.load() == 0;
    }, 10000);
    stop = true;
    audio.join();
    EXPECT_TRUE(settled);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(chainOf(*pa)->appliedOversampling, 3);
    EXPECT_EQ(chainOf(*pa)->stages.currentOversampling, 3);
}

// Every host rate sounds alike: a 1 kHz tone comes out within 1 dB of its level at 48 kHz, at 1x
// and at 8x, and silence in gives silence out (the feedback loop never rings by itself). Below
// 44.1 kHz the chain runs at least at 2x, whatever the choice: at 1x the feedback network's gain
// reaches the one-sample loop delay's phase turn near half such a low rate.
TEST(BasaltPA, HostRatesSoundAlike)
{
    const auto toneLevel = [](float rate, int index) {
        auto pa = makeModule(rate, 512, Settings { true, 0, 0.5f, 0.0f, index });
        const int length = static_cast<int>(rate * 0.6f) / 512 * 512;
        std::vector<float> y(static_cast<size_t>(length));
        for (int n = 0; n < length; ++n)
            y[static_cast<size_t>(n)] = 0.5f * static_cast<float>(std::sin(2.0 * pi * 1000.0 * n / rate));
        for (int i = 0; i < length; i += 512)
            pa->process(y.data() + i, 512);
        // The fundamental's amplitude over the last 0.4 s (whole periods at every rate here).
        const int start = length - static_cast<int>(rate * 0.4f);
        double s = 0.0, c = 0.0;
        for (int n = start; n < length; ++n)
        {
            s += y[static_cast<size_t>(n)] * std::sin(2.0 * pi * 1000.0 * n / rate);
            c += y[static_cast<size_t>(n)] * std::cos(2.0 * pi * 1000.0 * n / rate);
        }
        return 2.0 * std::sqrt(s * s + c * c) / (length - start);
    };
    const auto silenceRms = [](float rate, int index) {
        auto pa = makeModule(rate, 512, Settings { true, 0, 0.5f, 0.0f, index });
        const int length = static_cast<int>(rate) / 512 * 512;
        std::vector<float> y(static_cast<size_t>(length), 0.0f);
        for (int i = 0; i < length; i += 512)
            pa->process(y.data() + i, 512);
        double sum = 0.0;
        for (int n = length / 2; n < length; ++n)
            sum += static_cast<double>(y[static_cast<size_t>(n)]) * y[static_cast<size_t>(n)];
        return std::sqrt(sum / (length - length / 2));
    };

    for (const int index : { 0, 3 })
    {
        const double reference = toneLevel(48000.0f, index);
        ASSERT_GT(reference, 0.01);
        for (const float rate : { 22050.0f, 32000.0f, 44100.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, index " << index);
            EXPECT_NEAR(20.0 * std::log10(toneLevel(rate, index) / reference), 0.0, 1.0);
            EXPECT_LT(silenceRms(rate, index), 1e-6);
        }
    }

    // The settings keep the user's choice: only the chain runs faster.
    auto low = makeModule(32000.0f, 512, Settings { true, 0, 0.5f, 0.0f, 0 });
    EXPECT_EQ(low->requestedOversampling.load(), 0);
    EXPECT_EQ(chainOf(*low)->stages.currentOversampling, 1);
}
