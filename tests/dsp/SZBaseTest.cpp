/*
 * Tests for the s-to-z expansion `s_to_z`, the factorial helper `f`, and SZBase2s's coefficients,
 * difference equation, denormal flush and stereo and lane paths. `Section` takes its s-domain
 * prototype from the public `den` and `num` arrays, lowest power first. Its `calc` hands them to
 * `setCoeffs`, so a test fills the arrays and calls `calc` before reading `a0` to `b2`. The
 * `process` overloads advance the input history in `x1L` and `x2L`, and `resetBuffer` returns it
 * to the zero state the hand-written references start from.
 */
#include "dsp/SZBase2s.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A concrete section with a prototype handed in from outside.
class Section : public SZBase2s
{
public:
    // Denominator first, then numerator. With the defaults, the numerator is all zero and the
    // section outputs silence.
    void calc() override { setCoeffs(den, num); }
    double den[3] = { 1.0, 0.0, 0.0 };
    double num[3] = { 0.0, 0.0, 0.0 };
};

// Reference expansion of sum_j c_j K^j (1 - z^-1)^j (1 + z^-1)^(N - j), by polynomial products.
std::vector<double> bilinearReference(const std::vector<double>& c, double fs)
{
    // For a one-element c, N is 0, the inner loop never runs and p stays {1}, so d[0] is c[0].
    const int N = static_cast<int>(c.size()) - 1;
    const double K = 2.0 * fs;
    std::vector<double> d(static_cast<size_t>(N + 1), 0.0);
    for (int j = 0; j <= N; ++j)
    {
        std::vector<double> p { 1.0 };
        for (int m = 0; m < N; ++m)
        {
            const double sign = m < j ? -1.0 : 1.0; // j factors (1 - z^-1), N - j factors (1 + z^-1)
            std::vector<double> q(p.size() + 1, 0.0);
            for (size_t k = 0; k < p.size(); ++k)
            {
                // Multiplies p by (1 + sign z^-1): each term stays in place and a signed copy
                // moves one power up. For example, p = {1} with sign -1 becomes {1, -1}.
                q[k] += p[k];
                q[k + 1] += sign * p[k];
            }
            p = q;
        }
        // Adds c_j K^j times this product's z^-n coefficient into the n-th result.
        for (int n = 0; n <= N; ++n)
            d[static_cast<size_t>(n)] += c[static_cast<size_t>(j)] * std::pow(K, j) * p[static_cast<size_t>(n)];
    }
    return d;
}
} // namespace

// Case three traced with K = 2000: d0 = 3 - 4000 + 2e7 = 19996003, d1 = 6 - 4e7 = -39999994, and
// d2 = 20004003. Their sum is 12 = 4 * 3 (DC), and d0 - d1 + d2 = 8e7 = 4 * 5 * K^2 (Nyquist).
TEST(SZBase, OrderTwoRowsAndTheirDcAndNyquistIdentities)
{
    Section s;
    struct Case { double c[3]; double fs; };
    const Case cases[] = {
        { { 20322000.0, 2032383.106, 0.2706 }, 44100.0 },
        { { 0.0, 219999.99999999997, 0.2706 }, 352800.0 },
        { { 3.0, -2.0, 5.0 }, 1000.0 },
    };
    for (auto c : cases)
    {
        const double K = 2.0 * c.fs;
        const double d0 = s.s_to_z(c.c, 2, 0, c.fs);
        const double d1 = s.s_to_z(c.c, 2, 1, c.fs);
        const double d2 = s.s_to_z(c.c, 2, 2, c.fs);
        // The tolerance follows the size of the terms, not of the result, because the DC sum
        // cancels terms about 1e7 times larger than itself.
        const double scale = std::abs(c.c[2]) * K * K + std::abs(c.c[1]) * K + std::abs(c.c[0]);
        EXPECT_NEAR(d0, c.c[0] + c.c[1] * K + c.c[2] * K * K, 1e-15 * scale);
        EXPECT_NEAR(d1, 2.0 * c.c[0] - 2.0 * c.c[2] * K * K, 1e-15 * scale);
        EXPECT_NEAR(d2, c.c[0] - c.c[1] * K + c.c[2] * K * K, 1e-15 * scale);
        // z = 1 (DC) and z = -1 (Nyquist) of the image.
        EXPECT_NEAR(d0 + d1 + d2, 4.0 * c.c[0], 1e-15 * scale);
        EXPECT_NEAR(d0 - d1 + d2, 4.0 * c.c[2] * K * K, 1e-15 * scale);
        EXPECT_EQ(s.s_to_z(c.c, 2, 3, c.fs), 0.0); // beyond the order
    }
}

TEST(SZBase, HigherOrdersMatchThePolynomialExpansion)
{
    Section s;
    // The second prototype has a zero in the middle, c[3] = 0, so a vanishing coefficient is
    // expanded too.
    for (const auto& c : { std::vector<double> { 1.0, 2e-4, 3e-8, 4e-13 }, std::vector<double> { 5.0, -1e-3, 2e-8, 0.0, 1e-18 } })
    {
        const auto ref = bilinearReference(c, 48000.0);
        auto coeffs = c;
        for (size_t n = 0; n < ref.size(); ++n)
            EXPECT_NEAR(s.s_to_z(coeffs.data(), static_cast<int>(c.size()) - 1, static_cast<int>(n), 48000.0), ref[n],
                        1e-12 * std::abs(ref[0]))
                << "order " << c.size() - 1 << ", n " << n;
    }
}

TEST(SZBase, OrderZeroNegativeOrderAndFactorials)
{
    Section s;
    double c[] = { 7.5 };
    EXPECT_EQ(s.s_to_z(c, 0, 0, 44100.0), 7.5);
    EXPECT_EQ(s.s_to_z(c, 0, 1, 44100.0), 0.0);
    EXPECT_EQ(s.s_to_z(c, 0, 2, 44100.0), 0.0);
    // At order -1 the result is 0, even with no coefficients to read.
    EXPECT_EQ(s.s_to_z(nullptr, -1, 0, 44100.0), 0.0); // the array is not read
    EXPECT_EQ(s.f(0), 1.0);
    EXPECT_EQ(s.f(1), 1.0);
    EXPECT_EQ(s.f(5), 120.0);
    EXPECT_EQ(s.f(10), 3628800.0);
}

// With only c0, the order-2 rows are c0, 2c0 and c0, giving 4, 8, 4 and 3, 6, 3. The a-row keeps
// a0 = 4 and divides a1 and a2 by it. The b-row is divided by 4 as well: 0.75, 1.5, 0.75.
TEST(SZBase2s, ConstantPrototypeGivesTheTextbookCoefficients)
{
    Section s;
    s.den[0] = 4.0;
    s.num[0] = 3.0;
    s.calc();
    EXPECT_EQ(s.a0, 4.0);
    EXPECT_EQ(s.a1, 2.0);
    EXPECT_EQ(s.a2, 1.0);
    EXPECT_EQ(s.b0, 0.75);
    EXPECT_EQ(s.b1, 1.5);
    EXPECT_EQ(s.b2, 0.75);
}

// At z = 1 each side sums to 4 c0, so the DC gain is 5e6 / 2e7 = 0.25 at any K. The ratio uses 1
// for a0 because a1 and a2 are already divided by it.
TEST(SZBase2s, DcGainDoesNotDependOnTheRate)
{
    for (const float rate : { 44100.0f, 88200.0f, 352800.0f })
    {
        Section s;
        const double den[3] = { 2.0e7, 2.0e6, 0.27 };
        const double num[3] = { 5.0e6, 3.0e5, 0.1 };
        std::copy(den, den + 3, s.den);
        std::copy(num, num + 3, s.num);
        s.setSampleRate(rate);
        s.calc();
        EXPECT_NEAR((s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2), 0.25, 1e-12) << rate;
    }
}

// All b coefficients start at zero, so every output is 0, yet x1L holds the newest input and x2L
// the one before.
TEST(SZBase2s, DifferenceEquationHistoryAndFlush)
{
    Section s;
    // Silent before any coefficients, but the input history advances.
    for (const double x : { 1.0, 2.0, 3.0 })
    {
        double y = x;
        s.process(y);
        EXPECT_EQ(y, 0.0);
    }
    EXPECT_EQ(s.x1L, 3.0);
    EXPECT_EQ(s.x2L, 2.0);

    // Direct form I against a hand-rolled recursion.
    s.resetBuffer();
    // a1 = -0.5 turns into +0.5 y1 in the reference, because the recursion subtracts a1 y1 and a2
    // y2. The input is an impulse followed by -0.5 on every seventh sample.
    s.b0 = 0.5, s.b1 = 0.25, s.b2 = -0.125, s.a1 = -0.5, s.a2 = 0.25;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 40; ++n)
    {
        const double x = n == 0 ? 1.0 : (n % 7 == 0 ? -0.5 : 0.0);
        double y = x;
        s.process(y);
        const double ref = 0.5 * x + 0.25 * x1 - 0.125 * x2 - 0.25 * y2 + 0.5 * y1;
        EXPECT_NEAR(y, ref, 1e-15);
        x2 = x1, x1 = x, y2 = y1, y1 = ref;
    }

    // A decaying tail ends in exact zeros instead of denormals.
    s.resetBuffer();
    // A single pole at 0.3 gives 0.3^n, which falls far below 1e-37 within 200 samples. Each
    // output must therefore be either exactly 0 or above that size.
    s.b0 = 1.0, s.b1 = s.b2 = 0.0, s.a1 = -0.3, s.a2 = 0.0;
    double y = 1.0;
    s.process(y);
    for (int n = 0; n < 200; ++n)
    {
        y = 0.0;
        s.process(y);
        EXPECT_TRUE(y == 0.0 || std::abs(y) > 1e-37) << n;
    }
    EXPECT_EQ(y, 0.0);

    // After `resetCoeffs`, a0 is 1 and b0 and a1 are 0.
    s.resetCoeffs();
    EXPECT_EQ(s.a0, 1.0);
    EXPECT_EQ(s.b0, 0.0);
    EXPECT_EQ(s.a1, 0.0);
}

// The right channel gets an unrelated ramp, so any leak between channels would make the left
// output differ from the mono one.
TEST(SZBase2s, StereoChannelsAreIndependentAndEqualToMono)
{
    Section mono, stereo;
    for (auto* s : { &mono, &stereo })
    {
        s->den[0] = 2.0e7, s->den[1] = 2.0e6, s->den[2] = 0.27;
        s->num[1] = 2.2e5, s->num[2] = 0.27;
        s->calc();
    }
    for (int n = 0; n < 64; ++n)
    {
        const double x = std::sin(0.2 * n);
        double m = x, l = x, r = n * 10.0;
        mono.process(m);
        stereo.process(l, r);
        EXPECT_EQ(l, m);
    }
}

// The flush ((y - 1e-20) + 1e-20) is skipped from |y| = 2^-12 on, where it returns y: the section's
// output must be the flushed value everywhere, around the threshold and across the magnitudes, in
// one channel and in lanes.
TEST(SZBase2s, SkippedFlushGivesTheFlushedValue)
{
    Section s;
    // With an identity section, the output is just x after the flush.
    s.b0 = 1.0, s.b1 = s.b2 = s.a1 = s.a2 = 0.0; // y = x before the flush
    std::vector<double> inputs = { 0.0, -0.0, 1e-40, 1e-36, 1e-21, 1e-20, 3e-20, 1e-18, 1e-10, 0.5, 1.0, 1e300 };
    // For each power of two from 2^-14 to 2^-10, this takes six neighbouring doubles, starting one
    // ulp below it, so the 2^-12 threshold is covered from both sides.
    for (double t = 0x1p-14; t <= 0x1p-10; t *= 2.0)
        for (double x = std::nextafter(t, 0.0), k = 0; k < 6; x = std::nextafter(x, 1.0), ++k)
            inputs.push_back(x);
    for (double e = -30; e <= 2; e += 0.37)
        inputs.push_back(std::pow(2.0, e) * 1.2345);
    // The size is fixed before mirroring, so the loop does not run over the negated values it
    // appends.
    const size_t count = inputs.size();
    for (size_t i = 0; i < count; ++i)
        inputs.push_back(-inputs[i]);

    for (const double x : inputs)
    {
        double y = x;
        s.resetBuffer();
        s.process(y);
        const double flushed = (x + -1e-20) + 1e-20;
        ASSERT_EQ(y, flushed) << x;
        // ASSERT_EQ treats 0.0 and -0.0 as equal, so the sign is checked on its own.
        ASSERT_EQ(std::signbit(y), std::signbit(flushed)) << x;

        // The lane step gets zero histories, matching `resetBuffer` in the scalar path.
        StereoLanes x1(0.0, 0.0), x2 = x1, y1 = x1, y2 = x1;
        const StereoLanes lanes = s.step(StereoLanes(x, -x), x1, x2, y1, y2);
        ASSERT_EQ(lanes.left(), flushed) << x;
        ASSERT_EQ(lanes.right(), (-x + -1e-20) + 1e-20) << x;
    }
}
