#include "data/TubeTables.h"
#include "dsp/poweramp/TubePP1SagBias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// A pair configured as the stage chain configures it, with the built-in output-tube curve.
std::unique_ptr<TubePP1SagBias> makeChainPair(float hostRate = 48000.0f, int oversampling = 0)
{
    auto p = std::make_unique<TubePP1SagBias>();
    p->setMeta(-300.0f, 300.0f, tubeTableSize);
    p->setTable(tablePowerTubeData);
    p->setFixedBias(-50.0f);
    p->setBiasRange(10.0f);
    p->setMaxRect(4.0f);
    p->setBias(0.5f);
    p->setSag(0.25f);
    p->setSampleRate(hostRate);
    p->setOversampling(oversampling);
    p->calc();
    return p;
}

// The plain curve, as a reference for the grid voltages.
double plate(double grid)
{
    Tube1TableReader reader;
    reader.setMeta(-300.0f, 300.0f, tubeTableSize);
    reader.setTable(tablePowerTubeData);
    reader.process(grid);
    return grid;
}

double run(TubePP1SagBias& p, double x)
{
    p.process(x);
    return x;
}
} // namespace

TEST(TubePP1SagBias, ConstructionValues)
{
    TubePP1SagBias p;
    EXPECT_EQ(p.sag, 0.0f);
    EXPECT_EQ(p.bias, 0.5f);
    EXPECT_EQ(p.fixedBias, 0.0f);
    EXPECT_EQ(p.biasOffset, -40.0f);
    EXPECT_EQ(p.biasRange, 80.0f);
    EXPECT_EQ(p.maxRect, 50.0f);
    EXPECT_EQ(p.sagFilter.frequency, 10.0f);
    EXPECT_EQ(p.sagFilter.g, 0.0); // coefficients cleared by the constructor's reset()
    EXPECT_EQ(p.envL, 0.0);
    EXPECT_EQ(p.smoothR, 0.0);
}

TEST(TubePP1SagBias, AtRestZeroInputGivesZeroWhateverTheBias)
{
    auto p = makeChainPair();
    EXPECT_NEAR(plate(-50.0), 413.422, 5e-4); // both grids at the quiescent bias
    for (const float bias : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        p->setBias(bias);
        EXPECT_EQ(run(*p, 0.0), 0.0) << bias;
    }
}

TEST(TubePP1SagBias, FirstSampleFollowsTheGridFormula)
{
    auto p = makeChainPair(48000.0f, 0);

    // x = 10 V from rest: d = 2.5, env = 2.5, smooth = 2.5 * attackCoeff, v = the sag lowpass of it.
    const double x = 10.0;
    const double smooth = 2.5 * static_cast<double>(p->attackCoeff);
    OnePoleLowpass lp;
    lp.setSampleRate(48000.0f);
    lp.setFrequency(10.0f);
    lp.calc();
    double v = smooth;
    lp.process(v);

    const double out = run(*p, x);
    EXPECT_EQ(p->envL, 2.5);
    EXPECT_EQ(p->smoothL, smooth);
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 1e-3);
    EXPECT_EQ(out, plate(((x + v) - 50.0) + 0.0) - plate(((v - x) - 50.0) + 0.0));
    EXPECT_LT(out, 0.0); // the +x tube conducts more: its plate voltage is lower
}

TEST(TubePP1SagBias, BiasRangeCentredOnZero)
{
    auto p = makeChainPair();
    p->setBiasRange(10.0f);
    EXPECT_EQ(p->biasOffset, -5.0f);

    // Without sag the grids are exactly +-x + fixed bias + (bias * 10 - 5).
    p->setSag(0.0f);
    struct Case
    {
        float bias;
        double shift;
    };
    for (const Case c : { Case { 0.0f, -5.0 }, Case { 0.5f, 0.0 }, Case { 1.0f, 5.0 } })
    {
        p->setBias(c.bias);
        EXPECT_EQ(run(*p, 10.0), plate(10.0 - 50.0 + c.shift) - plate(-10.0 - 50.0 + c.shift)) << c.bias;
    }
}

TEST(TubePP1SagBias, OddSymmetricForEqualDetectorState)
{
    auto a = makeChainPair();
    auto b = makeChainPair();
    for (int n = 0; n < 2000; ++n)
    {
        const double x = 30.0 * std::sin(0.05 * n) + 3.0 * std::sin(0.71 * n);
        const double ya = run(*a, x);
        const double yb = run(*b, -x);
        ASSERT_EQ(ya, -yb) << n;
    }
}

TEST(TubePP1SagBias, DetectorSaturatesAndReleasesIn20ms)
{
    const float host = 48000.0f;
    auto p = makeChainPair(host, 1); // processing at 96 kHz
    ASSERT_EQ(p->processRate, 96000.0f);

    for (const double x : { 16.0, -20.0, 100.0 })
    {
        run(*p, x);
        EXPECT_EQ(p->envL, 4.0) << x; // |sag * x| capped at maxRect
    }

    // Then silence: the peak hold decays by (1 - releaseCoeff) per sample, to 1/e after 20 ms at
    // the processing rate (1920 samples).
    double expected = 4.0;
    for (int n = 0; n < 1920; ++n)
    {
        run(*p, 0.0);
        expected = expected - static_cast<double>(p->releaseCoeff) * expected;
        ASSERT_EQ(p->envL, expected) << n;
    }
    // (The coefficient is single precision: about 1e-4 relative off the exact exponential.)
    EXPECT_NEAR(p->envL, 4.0 / std::exp(1.0), 4.0 / std::exp(1.0) * 1e-3);
}

TEST(TubePP1SagBias, LoudSignalSagsTheGridsTowardsMinus46Volts)
{
    auto p = makeChainPair(48000.0f, 0);
    // A second at 20 V: the detector sits at maxRect and the sag shift reaches 4 V.
    double out = 0.0;
    for (int n = 0; n < 48000; ++n)
        out = run(*p, 20.0);
    EXPECT_NEAR(p->smoothL, 4.0, 1e-12);
    EXPECT_NEAR(out, plate(20.0 + 4.0 - 50.0) - plate(-20.0 + 4.0 - 50.0), 1e-6);
    // The quiescent point moved up the curve: the same drive gives more swing than without sag.
    EXPECT_GT(std::abs(out), std::abs(plate(20.0 - 50.0) - plate(-20.0 - 50.0)));
}

TEST(TubePP1SagBias, CoefficientsForHostAndProcessingRates)
{
    TubePP1SagBias p;
    p.setSampleRate(48000.0f);
    // Provisional: 10 ms at the host rate for both.
    EXPECT_EQ(p.attackCoeff, 1.0f - std::exp(-1.0f / (48000.0f * 10.0f * 0.001f)));
    EXPECT_EQ(p.releaseCoeff, p.attackCoeff);
    EXPECT_EQ(p.sagFilter.sampleRate, 48000.0f);

    struct Case
    {
        float host;
        int index;
        float rate;
    };
    const Case cases[] = {
        { 48000.0f, 2, 192000.0f },
        { 44100.0f, 3, 352800.0f },
        { 96000.0f, 3, 384000.0f },  // factor limited to 4
        { 192000.0f, 3, 384000.0f }, // factor limited to 2
        { 22050.0f, 0, 44100.0f },   // below 44.1 kHz never 1x
        { 44100.0f, 0, 44100.0f },
    };
    for (const auto& c : cases)
    {
        p.setSampleRate(c.host);
        p.setOversampling(c.index);
        p.calc();
        EXPECT_EQ(p.processRate, c.rate) << c.host << " " << c.index;
        EXPECT_EQ(p.sagFilter.sampleRate, c.rate);
        EXPECT_EQ(p.sagFilter.frequency, 10.0f);
        const double r = c.rate;
        // Single precision: 1 - e^(-1/n) is good to about 6e-8 absolute.
        EXPECT_NEAR(p.attackCoeff, 1.0 - std::exp(-1.0 / (0.010 * r)), 1e-7);
        EXPECT_NEAR(p.releaseCoeff, 1.0 - std::exp(-1.0 / (0.020 * r)), 1e-7);
    }
    // The example figure: 48 kHz at 4x, release 1 - e^(-1/3840).
    p.setSampleRate(48000.0f);
    p.setOversampling(2);
    p.calc();
    EXPECT_NEAR(p.releaseCoeff, 1.0 - std::exp(-1.0 / 3840.0), 1e-7);
}

TEST(TubePP1SagBias, StereoEqualsTwoMonoPairs)
{
    auto stereo = makeChainPair();
    auto left = makeChainPair();
    auto right = makeChainPair();
    for (int n = 0; n < 4000; ++n)
    {
        const double xl = 25.0 * std::sin(0.013 * n);
        const double xr = (n & 1) != 0 ? 12.0 : -3.0;
        double l = xl, r = xr;
        stereo->process(l, r);
        ASSERT_EQ(l, run(*left, xl)) << n;
        ASSERT_EQ(r, run(*right, xr)) << n;
    }

    // Identical inputs and states give identical channels.
    auto same = makeChainPair();
    for (int n = 0; n < 100; ++n)
    {
        double l = 7.0 * n, r = 7.0 * n;
        same->process(l, r);
        ASSERT_EQ(l, r);
    }
}

TEST(TubePP1SagBias, ResetsClearStateAndKeepSettings)
{
    auto p = makeChainPair();
    double l = 30.0, r = -30.0;
    for (int n = 0; n < 100; ++n)
        p->process(l, r);

    p->resetBuffer();
    EXPECT_EQ(p->envL, 0.0);
    EXPECT_EQ(p->envR, 0.0);
    EXPECT_EQ(p->smoothL, 0.0);
    EXPECT_EQ(p->smoothR, 0.0);
    EXPECT_EQ(p->sagFilter.sL, 0.0);
    EXPECT_EQ(p->sagFilter.sR, 0.0);
    EXPECT_NE(p->attackCoeff, 0.0f);

    p->resetCoeffs();
    EXPECT_EQ(p->sagFilter.g, 0.0);
    EXPECT_EQ(p->sagFilter.frequency, 10.0f);
    EXPECT_EQ(p->fixedBias, -50.0f);
    EXPECT_EQ(p->biasOffset, -5.0f);
    EXPECT_EQ(p->sag, 0.25f);
}

// The pair as first written: rectifier in single precision, std::max of the peak hold, smoother,
// sag lowpass, both grids with the common bias added. The one-channel step and the lane step (each
// lane on its own) must give exactly this, with the bias at its centre (a common bias of zero,
// whose addition the step leaves out) and off it, and with the detector both catching peaks and
// releasing.
TEST(TubePP1SagBias, StepsGiveTheWrittenOutDetectorAndGrids)
{
    for (const float bias : { 0.5f, 0.8f })
    {
        SCOPED_TRACE(bias);
        auto p = makeChainPair(48000.0f, 2);
        p->setBias(bias);
        auto reference = [&p](double x, double& env, double& smooth, double& s, int& peaks) {
            float d = static_cast<float>(std::fabs(static_cast<double>(p->sag) * x));
            d = std::min(p->maxRect, d);
            const double rect = static_cast<double>(d);
            const double released = env - static_cast<double>(p->releaseCoeff) * env;
            peaks += rect >= released;
            env = std::max(rect, released);
            smooth = (env - smooth) * static_cast<double>(p->attackCoeff) + smooth;
            const double v = (p->sagFilter.g * smooth + s) * p->sagFilter.norm;
            s = (smooth - v) * p->sagFilter.g + v;
            const float common = p->bias * p->biasRange + p->biasOffset;
            const double gridA = ((x + v) + static_cast<double>(p->fixedBias)) + static_cast<double>(common);
            const double gridB = ((v - x) + static_cast<double>(p->fixedBias)) + static_cast<double>(common);
            return plate(gridA) - plate(gridB);
        };

        double envA = 0, smoothA = 0, sA = 0, envB = 0, smoothB = 0, sB = 0;
        int peaksA = 0, peaksB = 0;
        double env = 0, smooth = 0, s = 0;
        StereoLanes laneEnv(0, 0), laneSmooth(0, 0), laneS(0, 0);
        for (int n = 0; n < 40000; ++n)
        {
            const double envelope = std::exp(-3.0 * std::fmod(n / 192000.0, 0.05) / 0.05);
            const double a = 40.0 * envelope * std::sin(2.0 * pi * 110.0 * n / 192000.0);
            const double b = (n / 3000) % 2 == 0 ? 9.0 * std::sin(0.002 * n * n) : -0.0;
            const double expectA = reference(a, envA, smoothA, sA, peaksA);
            const double expectB = reference(b, envB, smoothB, sB, peaksB);
            ASSERT_EQ(p->step(a, env, smooth, s), expectA) << n;
            const StereoLanes y = p->step(StereoLanes(a, b), laneEnv, laneSmooth, laneS);
            ASSERT_EQ(y.left(), expectA) << n;
            ASSERT_EQ(y.right(), expectB) << n;
        }
        EXPECT_EQ(env, envA);
        EXPECT_EQ(laneSmooth.right(), smoothB);
        // Both ways through the peak hold were taken, in both lanes.
        EXPECT_GT(peaksA, 100);
        EXPECT_LT(peaksA, 30000);
        EXPECT_GT(peaksB, 100);
        EXPECT_LT(peaksB, 30000);
    }
}
