/*
 * Checks two one-pole filters. OnePole is tested for its state before calc(), its coefficients
 * against exp(-2 pi f / fs), DC and Nyquist gains, frequency zero, and stereo against mono.
 * OnePoleLowpass is tested for silence before calc() and after resetCoeffs(), step response, -3 dB
 * cutoff, Nyquist zero and stereo. Both are set up as setSampleRate, setFrequency, calc, and two
 * helpers measure steady-state amplitude through any step lambda.
 */
#include "dsp/OnePole.h"
#include "dsp/OnePoleLowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Steady-state amplitude of a sine of `hz` through `step`: after `settle` samples, the output is
// projected onto sine and cosine over `measure` samples.
template <typename Filter, typename Step>
double sineGain(Filter& filter, Step step, double hz, double rate, int settle, int measure)
{
    // For a settled output A sin(w + phi) over whole periods, s sums to A cos(phi) M / 2 and c to
    // A sin(phi) M / 2, so 2 hypot(s, c) / M gives A whatever the phase.
    double s = 0.0, c = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double w = 2.0 * pi * hz * n / rate;
        double x = std::sin(w);
        step(filter, x);
        if (n >= settle)
        {
            s += x * std::sin(w);
            c += x * std::cos(w);
        }
    }
    return 2.0 * std::hypot(s, c) / measure;
}

// Steady-state amplitude of the alternating sequence +1, -1, ... (the Nyquist frequency).
template <typename Filter, typename Step>
double nyquistGain(Filter& filter, Step step, int settle)
{
    double x = 0.0;
    for (int n = 0; n < settle; ++n)
    {
        x = (n & 1) != 0 ? -1.0 : 1.0;
        step(filter, x);
    }
    // The input alternates, so once settled the output alternates with fixed amplitude, and the
    // last sample's magnitude is that amplitude.
    return std::abs(x);
}

// Filters are not copyable: a small holder that builds one calculated in place.
struct CalculatedOnePole : OnePole
{
    CalculatedOnePole(float hz, float rate)
    {
        setSampleRate(rate);
        setFrequency(hz);
        calc();
    }
};
} // namespace

TEST(OnePole, SilentLowpassAndTransparentHighpassBeforeCalc)
{
    for (const double x : { 1.0, -0.25, 1e6 })
    {
        OnePole f;
        double lp = x, hp = x;
        f.process(lp);
        EXPECT_EQ(lp, 0.0);
        f.processHP(hp);
        EXPECT_EQ(hp, x);

        // resetCoeffs() brings the same state back but keeps the frequency for the next calc().
        CalculatedOnePole g(16000.0f, 44100.0f);
        // After resetCoeffs the lowpass outputs 0 again, yet calc() restores the exact a0 because
        // both frequency and rate survive.
        g.resetCoeffs();
        EXPECT_EQ(g.frequency, 16000.0f);
        double y = x;
        g.process(y);
        EXPECT_EQ(y, 0.0);
        g.calc();
        EXPECT_EQ(g.a0, CalculatedOnePole(16000.0f, 44100.0f).a0);
    }
}

TEST(OnePole, CoefficientsFollowTheExponentialPole)
{
    struct Case { float hz, rate; };
    for (const auto c : { Case { 7.23f, 44100.0f }, Case { 16000.0f, 352800.0f }, Case { 10.0f, 384000.0f } })
    {
        const CalculatedOnePole f(c.hz, c.rate);
        // Compared with exact equality, so the coefficients must come out of this same double
        // expression; 7.23 Hz at 44100 Hz gives p about 0.99897 and a0 about 0.00103.
        const double p = std::exp(static_cast<double>(c.hz) * -6.283185307179586 / static_cast<double>(c.rate));
        EXPECT_EQ(f.a0, 1.0 - p);
        EXPECT_EQ(f.b1, -p);
    }
}

TEST(OnePole, DcConvergesToOneLowpassAndZeroHighpass)
{
    CalculatedOnePole lp(16000.0f, 44100.0f);
    CalculatedOnePole hp(7.23f, 44100.0f);
    double y = 0.0, h = 0.0;
    for (int n = 0; n < 100000; ++n) // over a hundred time constants of the 7.23 Hz pole
    {
        y = 1.0;
        lp.process(y);
        h = 1.0;
        hp.processHP(h);
    }
    // The lowpass DC gain is a0 / (1 + b1) = (1 - p) / (1 - p) = 1.
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_NEAR(h, 0.0, 1e-6);
}

TEST(OnePole, HighpassGainAtNyquistIsTwoPOverOnePlusP)
{
    CalculatedOnePole hp(1000.0f, 44100.0f);
    const double p = -hp.b1;
    const double gain = nyquistGain(hp, [](OnePole& f, double& x) { f.processHP(x); }, 2000);
    // 2p / (1 + p) is 1 minus the lowpass Nyquist gain (1 - p) / (1 + p); at 1000 Hz and 44100 Hz,
    // p is about 0.867 and the gain about 0.929.
    EXPECT_NEAR(gain, 2.0 * p / (1.0 + p), 1e-9);
}

TEST(OnePole, ZeroFrequencyHoldsLowpassAndPassesHighpass)
{
    CalculatedOnePole f(1000.0f, 44100.0f);
    double x = 0.75;
    f.process(x); // some history
    const double held = f.zL;
    // At 0 Hz, p = exp(0) = 1, so a0 = 0 and b1 = -1. The state zL keeps its last value: the
    // lowpass outputs it, and the highpass outputs the input minus it.
    f.setFrequency(0.0f);
    f.calc();
    for (const double in : { 1.0, -3.0, 0.0 })
    {
        double lp = in;
        f.process(lp);
        EXPECT_EQ(lp, held);
        double hp = in;
        f.processHP(hp);
        EXPECT_EQ(hp, in - held);
    }
}

TEST(OnePole, StereoChannelsAreIndependentAndEqualToMono)
{
    CalculatedOnePole mono(16000.0f, 44100.0f);
    CalculatedOnePole stereo(16000.0f, 44100.0f);
    CalculatedOnePole other(16000.0f, 44100.0f);
    for (int n = 0; n < 64; ++n)
    {
        const double x = std::sin(0.3 * n) + (n == 0 ? 1.0 : 0.0);
        double m = x, l = x, r = x, l2 = x, r2 = -5.0 * x;
        mono.processHP(m);
        stereo.processHP(l, r);
        // The right input is -5 times the left, so a left output equal to mono shows that the
        // channels share no state.
        other.processHP(l2, r2);
        EXPECT_EQ(l, m);
        EXPECT_EQ(r, m);
        EXPECT_EQ(l2, m); // the right input never reaches the left output
    }
}

TEST(OnePoleLowpass, SilentBeforeCalcAndAfterResetCoeffs)
{
    OnePoleLowpass f;
    double x = 1.0;
    f.process(x);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(f.sL, 0.0);

    f.setSampleRate(44100.0f);
    f.setFrequency(10.0f);
    f.calc();
    f.resetCoeffs();
    EXPECT_EQ(f.frequency, 0.0f); // cleared, unlike OnePole
    f.calc();                     // with frequency 0 the integrator never moves
    for (int n = 0; n < 4; ++n)
    {
        double y = 1.0;
        f.process(y);
        EXPECT_EQ(y, 0.0);
    }
}

TEST(OnePoleLowpass, StepReachesOneMinusOneOverEAfterOneTimeConstant)
{
    OnePoleLowpass f;
    f.setSampleRate(44100.0f);
    f.setFrequency(10.0f);
    f.calc();
    const double tau = 44100.0 / (2.0 * pi * 10.0); // samples, about 701.9
    std::vector<double> y;
    for (int n = 0; n < 100000; ++n)
    {
        double x = 1.0;
        f.process(x);
        y.push_back(x);
    }
    const int n = static_cast<int>(std::lround(tau));
    // y[n] is the output after n + 1 steps, hence the n + 1 in the exponent. With n = 702 the
    // target is about 0.633, and 1e-3 allows for the gap between the discrete step and the
    // continuous curve.
    EXPECT_NEAR(y[static_cast<size_t>(n)], 1.0 - std::exp(-(n + 1) / tau), 1e-3);
    EXPECT_NEAR(y.back(), 1.0, 1e-12);
}

TEST(OnePoleLowpass, MinusThreeDecibelsAtTheCutoffAndZeroAtNyquist)
{
    struct Case { float hz, rate; };
    for (const auto c : { Case { 1000.0f, 44100.0f }, Case { 10.0f, 44100.0f }, Case { 16000.0f, 352800.0f } })
    {
        OnePoleLowpass f;
        f.setSampleRate(c.rate);
        f.setFrequency(c.hz);
        f.calc();
        const auto step = [](OnePoleLowpass& g, double& x) { g.process(x); };
        // Truncated samples per period are 44, 4410 and 22 (from 22.05) for the three cases; they
        // only size the settling time of 20 periods.
        const int period = static_cast<int>(c.rate / c.hz);
        // 44100 samples hold a whole number of periods at each of these rates and frequencies.
        EXPECT_NEAR(sineGain(f, step, c.hz, c.rate, 20 * period, 44100), std::sqrt(0.5), 1e-6) << c.hz;
        // Clears the sine history so the Nyquist measurement starts from rest.
        f.resetBuffer();
        EXPECT_NEAR(nyquistGain(f, step, 20 * period), 0.0, 1e-9) << c.hz;
    }
}

TEST(OnePoleLowpass, StereoChannelsAreIndependentAndEqualToMono)
{
    OnePoleLowpass mono, stereo;
    for (auto* f : { &mono, &stereo })
    {
        f->setSampleRate(44100.0f);
        f->setFrequency(100.0f);
        f->calc();
    }
    for (int n = 0; n < 64; ++n)
    {
        const double x = std::cos(0.1 * n);
        double m = x, l = x, r = 3.0 - x;
        mono.process(m);
        stereo.process(l, r);
        EXPECT_EQ(l, m);
    }
    // The right state differs from the left because the right input was 3 - x, which shows that
    // each channel keeps its own state.
    EXPECT_NE(stereo.sR, stereo.sL);
}
