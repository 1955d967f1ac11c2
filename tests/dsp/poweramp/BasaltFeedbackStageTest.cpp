/*
 * Tests a second-order feedback stage: its output stays zero before calc() runs, calc() gives
 * fixed biquad coefficients at 44.1 kHz and 352.8 kHz, its response matches a gain table, the
 * running stage rejects DC, and recalculating leaves the history alone. Gains are found two ways:
 * from the coefficients through the transfer function on the unit circle, and by running a sine
 * through process() and correlating the output.
 */
#include "dsp/poweramp/BasaltFeedbackStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793;

// Sets the rate before calc() so the coefficients belong to that rate.
struct CalculatedAt : BasaltFeedbackStage
{
    explicit CalculatedAt(float rate)
    {
        setSampleRate(rate);
        calc();
    }
};

double gainAt(const BasaltFeedbackStage& s, double hz)
{
    // Evaluates H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at z^-1 = e^-jw, taking
    // a0 as 1.
    const double w = 2.0 * pi * hz / static_cast<double>(s.sampleRate);
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

// Steady-state amplitude of a unit sine through the running stage.
double measuredGain(BasaltFeedbackStage& s, double hz)
{
    const double rate = static_cast<double>(s.sampleRate);
    const int settle = static_cast<int>(2.0 * rate); // many times the 0.1 s of the 1.6 Hz pole
    const int measure = static_cast<int>(rate / 10.0); // a whole number of 1 kHz periods at both rates
    // For an output A sin(phase + p) over whole periods, sn sums to A cos(p) measure/2 and cs to A
    // sin(p) measure/2, so the returned 2 hypot/measure is A; at 44.1 kHz measure is 4410 samples.
    double sn = 0.0, cs = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * pi * hz * n / rate;
        double x = std::sin(phase);
        s.process(x);
        if (n >= settle)
        {
            sn += x * std::sin(phase);
            cs += x * std::cos(phase);
        }
    }
    return 2.0 * std::hypot(sn, cs) / measure;
}
} // namespace

TEST(BasaltFeedbackStage, SilentUntilCalculated)
{
    BasaltFeedbackStage stage;
    EXPECT_EQ(stage.a0, 1.0);
    for (const double x : { 1.0, -40.0, 1e3 })
    {
        // The same input goes through the mono and the stereo path.
        double m = x, l = x, r = x;
        stage.process(m);
        stage.process(l, r);
        EXPECT_EQ(m, 0.0);
        EXPECT_EQ(l, 0.0);
        EXPECT_EQ(r, 0.0);
    }
}

TEST(BasaltFeedbackStage, CoefficientsAtTheHostAndTheOversampledRate)
{
    struct Row { float rate; double a1, a2, b0, b1, b2; };
    const Row rows[] = {
        { 44100.0f, -0.022987344245122224, -0.9765644955692759, 0.11858460501192361, -0.02321142433792316,
          -0.09537318067400044 },
        { 352800.0f, -0.17172896183278913, -0.8282192225631703, 0.18482733943344357, -0.17175486963480943,
          -0.013072469798634103 },
    };
    for (const auto& row : rows)
    {
        CalculatedAt s(row.rate);
        // The tolerance is relative: 1e-12 of each expected value.
        EXPECT_NEAR(s.a1, row.a1, 1e-12 * std::abs(row.a1)) << row.rate;
        EXPECT_NEAR(s.a2, row.a2, 1e-12 * std::abs(row.a2)) << row.rate;
        EXPECT_NEAR(s.b0, row.b0, 1e-12 * std::abs(row.b0)) << row.rate;
        EXPECT_NEAR(s.b1, row.b1, 1e-12 * std::abs(row.b1)) << row.rate;
        EXPECT_NEAR(s.b2, row.b2, 1e-12 * std::abs(row.b2)) << row.rate;
    }
}

TEST(BasaltFeedbackStage, GainTable)
{
    // Gains to 4 or 5 digits; the tolerance is half a unit of the last digit.
    struct Row { double hz, at44k, at352k, halfDigit; };
    const Row rows[] = {
        { 0.5, 0.0324, 0.0324, 5e-5 },    { 1.59, 0.0765, 0.0765, 5e-5 }, { 10.0, 0.1069, 0.1069, 5e-5 },
        { 1000.0, 0.10825, 0.10825, 5e-6 }, { 10000.0, 0.1087, 0.1086, 5e-5 }, { 20000.0, 0.1341, 0.1095, 5e-5 },
    };
    CalculatedAt host(44100.0f);
    CalculatedAt over(352800.0f);
    for (const auto& row : rows)
    {
        EXPECT_NEAR(gainAt(host, row.hz), row.at44k, row.halfDigit) << row.hz;
        EXPECT_NEAR(gainAt(over, row.hz), row.at352k, row.halfDigit) << row.hz;
    }
}

TEST(BasaltFeedbackStage, RunningStageBlocksDcAndPassesTheBand)
{
    for (const float rate : { 44100.0f, 352800.0f })
    {
        CalculatedAt s(rate);
        EXPECT_NEAR(measuredGain(s, 1000.0), 0.10825, 5e-6) << rate;

        // Keeps the sine's history out of the DC run.
        s.resetBuffer();
        double y = 1.0;
        for (int n = 0; n < static_cast<int>(rate) * 3; ++n) // 3 s: 30 time constants of the DC block
        {
            // process() works in place, so the input is set again before every call.
            y = 1.0;
            s.process(y);
        }
        EXPECT_NEAR(y, 0.0, 1e-10) << rate;
    }
}

TEST(BasaltFeedbackStage, CalcDependsOnlyOnTheRateAndKeepsTheHistory)
{
    CalculatedAt s(88200.0f);
    double x = 2.0;
    s.process(x);
    // Snapshot of coefficients and left history after one sample, to compare after a second
    // calc().
    const double x1 = s.x1L, y1 = s.y1L, b0 = s.b0, a1 = s.a1;
    s.calc();
    EXPECT_EQ(s.b0, b0);
    EXPECT_EQ(s.a1, a1);
    EXPECT_EQ(s.x1L, x1);
    EXPECT_EQ(s.y1L, y1);
}
