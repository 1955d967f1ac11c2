#include "data/TubeTables.h"
#include "dsp/poweramp/BasaltAllStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// A chain with the built-in curves installed as the power amp installs them.
std::unique_ptr<BasaltAllStages> makeChain(float hostRate)
{
    auto c = std::make_unique<BasaltAllStages>();
    c->installTubeTables(tablePhaseInverterData, tablePowerTubeData);
    c->setSampleRate(hostRate);
    return c;
}

// Rebuilt for the index, then run on 0.35 s of silence as the power amp does.
std::unique_ptr<BasaltAllStages> makeSettledChain(float hostRate, int index)
{
    auto c = makeChain(hostRate);
    c->setNumOfOversampling(index);
    c->recalcOversamplingCoeffs();
    const int frames = static_cast<int>(0.35f * hostRate);
    for (int i = 0; i < frames; ++i)
    {
        double l = 0.0, r = 0.0;
        c->dummyProcess(l, r);
    }
    return c;
}

std::vector<float> sine(double amplitude, double hz, double rate, int length, double dc = 0.0)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
        x[static_cast<size_t>(n)] = static_cast<float>(dc + amplitude * std::sin(2.0 * pi * hz * n / rate));
    return x;
}

// Complex amplitude of one frequency over whole periods at the end of the signal.
std::complex<double> component(const std::vector<float>& y, double hz, double rate, int from)
{
    std::complex<double> acc;
    for (int n = from; n < static_cast<int>(y.size()); ++n)
        acc += static_cast<double>(y[static_cast<size_t>(n)]) * std::exp(std::complex<double>(0.0, -2.0 * pi * hz * n / rate));
    return 2.0 * acc / static_cast<double>(static_cast<int>(y.size()) - from);
}

float peak(const std::vector<float>& y, int from, int to)
{
    float m = 0.0f;
    for (int n = from; n < to; ++n)
        m = std::max(m, std::abs(y[static_cast<size_t>(n)]));
    return m;
}
} // namespace

TEST(BasaltAllStages, FixedSettingsOfTheMembers)
{
    BasaltAllStages c;
    for (const TubePP1SagBias* pair : { &c.tubesA, &c.tubesB })
    {
        EXPECT_EQ(pair->fixedBias, -50.0f);
        EXPECT_EQ(pair->biasRange, 10.0f);
        EXPECT_EQ(pair->biasOffset, -5.0f);
        EXPECT_EQ(pair->maxRect, 4.0f);
        EXPECT_EQ(pair->bias, 0.5f);
        EXPECT_EQ(pair->sag, 0.25f);
    }
    EXPECT_EQ(c.transformer.zsZp, 0.0020000000949949026);
    EXPECT_STREQ(c.getName(), "FxModuleBase");

    auto settled = makeSettledChain(44100.0f, 0);
    EXPECT_EQ(settled->hpIn.frequency, 7.23f);
    EXPECT_EQ(static_cast<double>(settled->piHighpass.frequency), 7.230000019073486);
    EXPECT_EQ(settled->piLowpass.frequency, 16000.0f);
    EXPECT_EQ(settled->lowpassA.frequency, 16000.0f);
    EXPECT_EQ(settled->lowpassB.frequency, 16000.0f);
    EXPECT_EQ(settled->dcBlock.frequency, 10.0f);
}

TEST(BasaltAllStages, SilentUntilCalculated)
{
    // Tables and rate set, but no rebuild: every coefficient is still zero.
    for (const int index : { 0, 3 })
    {
        auto c = makeChain(48000.0f);
        c->setNumOfOversampling(index);
        auto x = sine(5.0, 440.0, 48000.0, 2048);
        auto y = x;
        c->process(y.data(), static_cast<int>(y.size()));
        EXPECT_EQ(peak(y, 0, 2048), 0.0f) << index;
    }

    // And again after resetCoeffs() of a working chain.
    auto c = makeSettledChain(48000.0f, 2);
    c->resetCoeffs();
    c->resetBuffer();
    auto y = sine(5.0, 440.0, 48000.0, 2048);
    c->process(y.data(), static_cast<int>(y.size()));
    EXPECT_EQ(peak(y, 0, 2048), 0.0f);
}

TEST(BasaltAllStages, RebuildGivesEveryMemberItsRate)
{
    struct Case
    {
        float host;
        int requested;
        int index;
        float rate;
        double transformerRange;
    };
    const Case cases[] = {
        { 44100.0f, 0, 0, 44100.0f, 132863.0 },
        { 44100.0f, 3, 3, 352800.0f, 1045000.0 },
        { 48000.0f, 1, 1, 96000.0f, 286256.0 },
        { 48000.0f, 2, 2, 192000.0f, 569909.0 },
        { 96000.0f, 3, 2, 384000.0f, 1137182.0 },
        { 192000.0f, 3, 1, 384000.0f, 1137182.0 },
        { 384000.0f, 2, 0, 384000.0f, 1137182.0 },
    };
    for (const auto& c : cases)
    {
        auto chain = makeChain(c.host);
        chain->setNumOfOversampling(c.requested);
        chain->recalcOversamplingCoeffs();
        SCOPED_TRACE(testing::Message() << c.host << " Hz, index " << c.requested);
        EXPECT_EQ(chain->currentOversampling, c.index);
        EXPECT_EQ(chain->oversampledRate, c.rate);
        for (const DspBase* linear : std::initializer_list<const DspBase*> { &chain->hpIn, &chain->piLowpass, &chain->piHighpass,
                                                                              &chain->lowpassA, &chain->lowpassB,
                                                                              &chain->feedback, &chain->dcBlock })
            EXPECT_EQ(linear->sampleRate, c.rate);
        // The tube and transformer stages keep the host rate and derive the processing rate.
        EXPECT_EQ(chain->tubesA.sampleRate, c.host);
        EXPECT_EQ(chain->piReader.processRate, c.rate);
        EXPECT_EQ(chain->tubesA.processRate, c.rate);
        EXPECT_EQ(chain->tubesB.processRate, c.rate);
        EXPECT_EQ(chain->tubesB.sagFilter.sampleRate, c.rate);
        EXPECT_EQ(chain->transformer.processRate, c.rate);
        EXPECT_EQ(chain->transformer.range, c.transformerRange);
        EXPECT_EQ(chain->feedbackL, 0.0);
    }
}

TEST(BasaltAllStages, NonInvertingAndNearlyLinearForSmallSignals)
{
    // A small 1 kHz sine comes out at the same frequency and polarity: the phase inverter and the
    // push-pull pair each invert, and the feedback is negative.
    for (const auto& [rate, index] : { std::pair { 44100.0f, 0 }, std::pair { 44100.0f, 3 }, std::pair { 48000.0f, 1 },
                                       std::pair { 96000.0f, 2 }, std::pair { 22050.0f, 3 } })
    {
        auto c = makeSettledChain(rate, index);
        const int length = static_cast<int>(rate) / 2;
        auto y = sine(0.05, 1000.0, rate, length);
        c->process(y.data(), length);
        const int from = length - static_cast<int>(rate) / 10; // the last 100 periods
        const auto h = component(y, 1000.0, rate, from) / std::complex<double>(0.0, -0.05);
        SCOPED_TRACE(testing::Message() << rate << " Hz, index " << index << ": gain " << std::abs(h)
                                        << ", phase " << std::arg(h) * 180.0 / pi << " deg");
        EXPECT_GT(std::abs(h), 0.5);
        EXPECT_LT(std::abs(h), 4.0);
        EXPECT_LT(std::abs(std::arg(h)), pi / 2.0);
    }
}

TEST(BasaltAllStages, WarmedUpSilenceStaysSilentAndNoDcPasses)
{
    for (const int index : { 0, 3 })
    {
        auto c = makeSettledChain(48000.0f, index);
        std::vector<float> y(48000, 0.0f);
        c->process(y.data(), 48000);
        EXPECT_LT(peak(y, 0, 48000), 1e-4f) << index;

        // A signal riding on a large offset: the output carries no DC.
        auto x = sine(0.5, 110.0, 48000.0, 96000, 2.0);
        c->process(x.data(), 96000);
        double mean = 0.0;
        for (int n = 48000; n < 96000; ++n)
            mean += x[static_cast<size_t>(n)];
        mean /= 48000.0;
        const double amplitude = std::abs(component(x, 110.0, 48000.0, 48000));
        EXPECT_LT(std::abs(mean), 1e-3 * amplitude) << index;
    }
}

TEST(BasaltAllStages, UnsettledChainRingsOutFromThePhaseInvertersStandingVoltage)
{
    // Right after a rebuild the coupling high-passes still have to charge to the phase inverter's
    // 144 V standing output: silence produces a transient, which the warm-up absorbs.
    auto c = makeChain(48000.0f);
    c->recalcOversamplingCoeffs();
    std::vector<float> y(48000, 0.0f);
    c->process(y.data(), 48000);
    const float early = peak(y, 0, 480);
    const float late = peak(y, 16800, 48000);
    EXPECT_GT(early, 1e-2f);
    EXPECT_LT(late, early * 1e-2f);
}

TEST(BasaltAllStages, MonoEqualsStereoWithEqualChannels)
{
    for (const int index : { 0, 3 })
    {
        auto mono = makeSettledChain(44100.0f, index);
        auto stereo = makeSettledChain(44100.0f, index);
        auto x = sine(3.0, 220.0, 44100.0, 8192);
        auto m = x, l = x, r = x;
        mono->process(m.data(), 8192);
        stereo->process(l.data(), r.data(), 8192);
        EXPECT_EQ(m, l) << index;
        EXPECT_EQ(m, r) << index;
    }
}

TEST(BasaltAllStages, DummyProcessIsOneStereoFrame)
{
    auto blocks = makeSettledChain(48000.0f, 2);
    auto frames = makeSettledChain(48000.0f, 2);
    auto l = sine(2.0, 300.0, 48000.0, 1000);
    auto r = sine(1.0, 500.0, 48000.0, 1000);
    auto bl = l, br = r;
    blocks->process(bl.data(), br.data(), 1000);
    for (int n = 0; n < 1000; ++n)
    {
        double dl = l[static_cast<size_t>(n)], dr = r[static_cast<size_t>(n)];
        frames->dummyProcess(dl, dr);
        ASSERT_EQ(static_cast<float>(dl), bl[static_cast<size_t>(n)]) << n;
        ASSERT_EQ(static_cast<float>(dr), br[static_cast<size_t>(n)]) << n;
    }
    EXPECT_EQ(frames->feedbackL, blocks->feedbackL);
    EXPECT_EQ(frames->feedbackR, blocks->feedbackR);
}

TEST(BasaltAllStages, ResetBufferStartsFromAnEmptyHistory)
{
    auto used = makeChain(48000.0f);
    used->setNumOfOversampling(1);
    used->recalcOversamplingCoeffs();
    auto x = sine(20.0, 80.0, 48000.0, 4800);
    used->process(x.data(), 4800);
    EXPECT_NE(used->feedbackL, 0.0);

    used->resetBuffer();
    EXPECT_EQ(used->feedbackL, 0.0);
    EXPECT_EQ(used->feedbackR, 0.0);

    // From here it behaves exactly like a freshly rebuilt chain.
    auto fresh = makeChain(48000.0f);
    fresh->setNumOfOversampling(1);
    fresh->recalcOversamplingCoeffs();
    auto a = sine(1.0, 1000.0, 48000.0, 2000);
    auto b = a;
    used->process(a.data(), 2000);
    fresh->process(b.data(), 2000);
    EXPECT_EQ(a, b);
}

TEST(BasaltAllStages, LoadedIndexOutsideTheSetsPassesTheBlock)
{
    auto c = makeChain(44100.0f);
    c->setNumOfOversampling(5);
    c->recalcOversamplingCoeffs();
    ASSERT_EQ(c->currentOversampling, 5);
    auto x = sine(1.0, 1000.0, 44100.0, 256);
    auto y = x;
    c->process(y.data(), 256);
    EXPECT_EQ(x, y);
}

namespace
{
// The stage chain as first written, one oversampled sample at a time on the members' own scalar
// stages: every step on both channels before the next step, pair B run on its own.
void referenceSample(BasaltAllStages& c, double& l, double& r)
{
    c.preProcessFilter(l, r);
    c.hpIn.processHP(l, r);
    l = l - c.feedbackL;
    r = r - c.feedbackR;
    c.piReader.process(l, r);
    c.piLowpass.process(l, r);
    c.piHighpass.processHP(l, r);
    double cl = l, cr = r;
    c.tubesA.process(l, r);
    c.tubesB.process(cl, cr);
    c.lowpassA.process(l, r);
    c.lowpassB.process(cl, cr);
    l = cl + l;
    r = cr + r;
    c.transformer.process(l, r);
    c.feedbackL = l;
    c.feedbackR = r;
    c.feedback.process(c.feedbackL, c.feedbackR);
    c.dcBlock.processHP(l, r);
    c.postProcessFilter(l, r);
}

void referenceSample(BasaltAllStages& c, double& x)
{
    c.preProcessFilter(x);
    c.hpIn.processHP(x);
    x = x - c.feedbackL;
    c.piReader.processTube(x);
    c.piLowpass.process(x);
    c.piHighpass.processHP(x);
    double k = x;
    c.tubesA.process(x);
    c.tubesB.process(k);
    c.lowpassA.process(x);
    c.lowpassB.process(k);
    x = k + x;
    c.transformer.process(x);
    c.feedbackL = x;
    c.feedback.process(c.feedbackL);
    c.dcBlock.processHP(x);
    c.postProcessFilter(x);
}

// A block as first written: each host sample times N, then N - 1 zeros, the first result kept.
void referenceBlock(BasaltAllStages& c, float* left, float* right, int count)
{
    const int n = 1 << c.currentOversampling;
    for (int i = 0; i < count; ++i)
    {
        double l = static_cast<double>(left[i]) * n;
        if (right == nullptr)
        {
            referenceSample(c, l);
            left[i] = static_cast<float>(l);
            for (int k = 1; k < n; ++k)
            {
                double zero = 0.0;
                referenceSample(c, zero);
            }
        }
        else
        {
            double r = static_cast<double>(right[i]) * n;
            referenceSample(c, l, r);
            left[i] = static_cast<float>(l);
            right[i] = static_cast<float>(r);
            for (int k = 1; k < n; ++k)
            {
                double zl = 0.0, zr = 0.0;
                referenceSample(c, zl, zr);
            }
        }
    }
}

// Decaying plucks with some noise, loud enough to drive the pairs into their curves.
std::vector<float> plucks(double hz, int length, unsigned seed, float level)
{
    std::vector<float> x(static_cast<size_t>(length));
    unsigned state = seed;
    for (int n = 0; n < length; ++n)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        const int t = n % 6000;
        x[static_cast<size_t>(n)] = level * static_cast<float>(std::exp(-t / 2500.0) * std::sin(2.0 * pi * hz * t / 48000.0)
                                                                + 0.01 * noise);
    }
    return x;
}

std::vector<double> stateValues(const BasaltAllStages& c)
{
    BasaltAllStages::SignalState s;
    c.saveSignalState(s);
    std::vector<double> v;
    BasaltAllStages::forEachSignalValue<DoublePair>(c, [&](auto field, double, double) {
        v.insert(v.end(), { (s.values.*field).l, (s.values.*field).r });
    });
    for (const auto* h : { s.pre, s.post })
        for (int m = 1; m <= OversamplingBase2::order; ++m)
            v.insert(v.end(), { h[0].input(m), h[1].input(m), h[0].output(m), h[1].output(m) });
    return v; // pairs of left and right values
}
} // namespace

// The block loop against the chain as first written, sample for sample and bit for bit: every
// factor, mono, stereo with different channels, stereo with identical channels that later part,
// pair B in step with pair A or not (then both pairs run), blocks of varying size.
TEST(BasaltAllStages, BlocksGiveExactlyTheStageByStageChain)
{
    enum Mode
    {
        mono,
        different,
        identicalThenDifferent
    };
    for (const int index : { 0, 1, 2, 3 })
        for (const Mode mode : { mono, different, identicalThenDifferent })
            for (const bool disturbPairB : { false, true })
            {
                SCOPED_TRACE(testing::Message() << "index " << index << ", mode " << mode << ", pair B "
                                                << (disturbPairB ? "disturbed" : "in step"));
                auto fast = makeSettledChain(48000.0f, index);
                auto slow = makeSettledChain(48000.0f, index);
                if (disturbPairB)
                    for (auto* c : { fast.get(), slow.get() })
                    {
                        // Alike in both channels: the chain's state stays that of identical
                        // channels, as the mono-in-stereo flag assumes.
                        c->tubesB.envL = c->tubesB.envR = 1.5;
                        c->lowpassB.zL = c->lowpassB.zR = 0.25;
                    }

                const int length = 9000;
                auto left = plucks(82.4, length, 1u, 6.0f);
                auto right = mode == identicalThenDifferent ? left : plucks(110.0, length, 2u, 3.0f);
                if (mode == identicalThenDifferent)
                    for (int n = 5000; n < length; ++n)
                        right[static_cast<size_t>(n)] *= -0.5f;
                auto l = left, r = right, refL = left, refR = right;

                const int blocks[] = { 512, 1, 64, 333, 7, 1024 };
                for (int pos = 0, b = 0; pos < length; ++b)
                {
                    const int count = std::min(blocks[b % 6], length - pos);
                    if (mode == mono)
                    {
                        fast->process(l.data() + pos, count);
                        referenceBlock(*slow, refL.data() + pos, nullptr, count);
                    }
                    else
                    {
                        fast->process(l.data() + pos, r.data() + pos, count);
                        referenceBlock(*slow, refL.data() + pos, refR.data() + pos, count);
                    }
                    pos += count;
                }
                for (int n = 0; n < length; ++n)
                {
                    ASSERT_EQ(l[static_cast<size_t>(n)], refL[static_cast<size_t>(n)]) << n;
                    if (mode != mono)
                    {
                        ASSERT_EQ(r[static_cast<size_t>(n)], refR[static_cast<size_t>(n)]) << n;
                    }
                }
                const auto a = stateValues(*fast), b = stateValues(*slow);
                for (size_t k = 0; k < a.size(); ++k)
                {
                    if (mode != mono || k % 2 == 0) // mono: the right channel's state is not used
                    {
                        ASSERT_EQ(a[k], b[k]) << "state value " << k;
                    }
                }
                EXPECT_EQ(fast->tubesB.envL, slow->tubesB.envL);
                EXPECT_EQ(fast->lowpassB.zL, slow->lowpassB.zL);
            }
}

// Pair B runs only when it would compute something else than pair A. Each of pair B's settings
// changed alone takes the chain off the shortcut: the blocks still give the stage-by-stage chain.
// (A setting the check left out would let the shortcut compute pair A's values for pair B.)
TEST(BasaltAllStages, EverySettingOfPairBTakesTheChainOffTheShortcut)
{
    const struct
    {
        const char* what;
        void (*change)(BasaltAllStages&);
    } settings[] = {
        { "sag", [](BasaltAllStages& c) { c.tubesB.setSag(0.3f); } },
        { "bias", [](BasaltAllStages& c) { c.tubesB.setBias(0.6f); } },
        { "fixed bias", [](BasaltAllStages& c) { c.tubesB.setFixedBias(-49.0f); } },
        { "bias range", [](BasaltAllStages& c) { c.tubesB.setBiasRange(11.0f); } },
        { "bias offset", [](BasaltAllStages& c) { c.tubesB.biasOffset = -4.0f; } },
        { "detector ceiling", [](BasaltAllStages& c) { c.tubesB.setMaxRect(3.0f); } },
        { "detector smoothing", [](BasaltAllStages& c) { c.tubesB.attackCoeff *= 1.5f; } },
        { "peak release", [](BasaltAllStages& c) { c.tubesB.releaseCoeff *= 1.5f; } },
        { "sag filter", [](BasaltAllStages& c) { c.tubesB.sagFilter.g *= 1.5; } },
        { "sag filter norm", [](BasaltAllStages& c) { c.tubesB.sagFilter.norm *= 0.9; } },
        { "table range", [](BasaltAllStages& c) { c.tubesB.setMeta(-190.0f, 300.0f, tubeTableSize); } },
        { "table", [](BasaltAllStages& c) { c.tubesB.setTable(tablePhaseInverterData); } },
        { "lowpass input gain", [](BasaltAllStages& c) { c.lowpassB.a0 *= 0.9; } },
        { "lowpass feedback", [](BasaltAllStages& c) { c.lowpassB.b1 *= 0.9; } },
    };
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(setting.what);
        auto fast = makeSettledChain(48000.0f, 1);
        auto slow = makeSettledChain(48000.0f, 1);
        setting.change(*fast);
        setting.change(*slow);
        auto l = plucks(82.4, 4000, 1u, 6.0f), r = plucks(110.0, 4000, 2u, 3.0f);
        auto refL = l, refR = r;
        fast->process(l.data(), r.data(), 4000);
        referenceBlock(*slow, refL.data(), refR.data(), 4000);
        ASSERT_EQ(l, refL);
        ASSERT_EQ(r, refR);
    }
}

TEST(BasaltAllStages, IdenticalChannelsRunOnceUntilTheyPartOrTheChainIsReset)
{
    auto c = makeSettledChain(48000.0f, 3);
    EXPECT_TRUE(c->channelsIdentical); // settled on silence, the same in both channels

    auto x = plucks(98.0, 2048, 5u, 4.0f);
    auto l = x, r = x;
    c->process(l.data(), r.data(), 2048);
    EXPECT_TRUE(c->channelsIdentical);
    EXPECT_EQ(l, r);
    const auto v = stateValues(*c);
    for (size_t k = 0; k < v.size(); k += 2)
        ASSERT_EQ(v[k], v[k + 1]) << "state value " << k; // left and right state alike

    // One differing sample ends it; the next identical block runs both channels.
    l = x, r = x;
    r[100] += 0.001f;
    c->process(l.data(), r.data(), 2048);
    EXPECT_FALSE(c->channelsIdentical);
    l = x, r = x;
    c->process(l.data(), r.data(), 2048);
    EXPECT_FALSE(c->channelsIdentical);

    // A reset re-arms it; a mono block (which moves the left channel only) and a stereo frame with
    // different channels end it again.
    c->resetBuffer();
    EXPECT_TRUE(c->channelsIdentical);
    c->process(l.data(), 16);
    EXPECT_FALSE(c->channelsIdentical);
    c->resetBuffer();
    double a = 0.5, b = 0.5;
    c->dummyProcess(a, b);
    EXPECT_TRUE(c->channelsIdentical);
    EXPECT_EQ(a, b);
    b = -0.0;
    a = 0.0;
    c->dummyProcess(a, b); // +0 and -0 are not the same input
    EXPECT_FALSE(c->channelsIdentical);
}

// The lead's snapshot: a state saved from a settled chain and restored later (into the same chain
// or a copy set up the same way) continues exactly as the chain did at the moment of the save.
TEST(BasaltAllStages, RestoredSignalStateContinuesExactlyFromTheSave)
{
    for (const int index : { 0, 3 })
        for (const bool identical : { true, false })
        {
            SCOPED_TRACE(testing::Message() << "index " << index << (identical ? ", identical" : ", different"));
            auto c = makeSettledChain(48000.0f, index);
            auto other = makeSettledChain(48000.0f, index);
            auto x = plucks(82.4, 3000, 3u, 5.0f);
            auto y = plucks(146.8, 3000, 4u, 7.0f);
            auto l = x, r = identical ? x : y;
            c->process(l.data(), r.data(), 3000);

            BasaltAllStages::SignalState saved;
            c->saveSignalState(saved);
            EXPECT_EQ(saved.channelsIdentical, identical);
            auto expectedL = y, expectedR = identical ? y : x;
            c->process(expectedL.data(), expectedR.data(), 3000);

            // Something else in between: noise, different channels, a non-finite sample.
            auto junkL = plucks(300.0, 1000, 9u, 50.0f), junkR = plucks(37.0, 1000, 8u, 20.0f);
            junkL[10] = std::numeric_limits<float>::infinity();
            c->process(junkL.data(), junkR.data(), 1000);

            for (BasaltAllStages* target : { c.get(), other.get() })
            {
                target->restoreSignalState(saved);
                EXPECT_EQ(target->channelsIdentical, identical);
                auto gotL = y, gotR = identical ? y : x;
                target->process(gotL.data(), gotR.data(), 3000);
                EXPECT_EQ(gotL, expectedL);
                EXPECT_EQ(gotR, expectedR);
            }
        }
}

TEST(BasaltAllStages, SilenceInBlocksIsTheFrameByFrameSettlingRun)
{
    for (const int index : { 0, 2, 3 })
    {
        auto frames = makeChain(48000.0f);
        auto blocks = makeChain(48000.0f);
        for (auto* c : { frames.get(), blocks.get() })
        {
            c->setNumOfOversampling(index);
            c->recalcOversamplingCoeffs();
        }
        for (int i = 0; i < 1000; ++i)
        {
            double l = 0.0, r = 0.0;
            frames->dummyProcess(l, r);
        }
        blocks->processSilence(1000);
        EXPECT_EQ(stateValues(*frames), stateValues(*blocks)) << index;

        // The same after the channels have parted.
        double l = 1.0, r = 2.0;
        frames->dummyProcess(l, r);
        l = 1.0, r = 2.0;
        blocks->dummyProcess(l, r);
        for (int i = 0; i < 700; ++i)
        {
            double a = 0.0, b = 0.0;
            frames->dummyProcess(a, b);
        }
        blocks->processSilence(700);
        EXPECT_EQ(stateValues(*frames), stateValues(*blocks)) << index;
    }
}
