#include "dsp/OversamplingBase2.h"

#include "support/ReferenceEllipticFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
struct Oversampler : OversamplingBase2
{
    Oversampler(float hostRate, int index)
    {
        setOversamplingSampleRate(hostRate);
        setNumOfOversampling(index);
        calcOversampling();
        recalcOversamplingCoeffs();
    }
};

// |H| of the loaded set at `ratio` times the host's Nyquist frequency, for factor N. The sets'
// poles crowd towards z = 1 and their coefficients reach 1700 while summing to 1.6e-8 (eighth
// band), so the polynomials are evaluated in long double to keep rounding out of the figures.
long double magnitude(const OversamplingBase2& os, int N, double ratio)
{
    const long double w = 3.14159265358979323846264338327950288L * static_cast<long double>(ratio) / N;
    const std::complex<long double> step(std::cos(w), -std::sin(w)); // z^-1 on the unit circle
    std::complex<long double> z = 1.0L, num = 0.0L, den = 0.0L;
    for (int m = 0; m < OversamplingBase2::numCoeffs; ++m)
    {
        num += static_cast<long double>(os.bCoeffs[m]) * z;
        den += static_cast<long double>(os.aCoeffs[m]) * z;
        z *= step;
    }
    return std::abs(num / den);
}

double decibels(long double gain) { return 20.0 * std::log10(static_cast<double>(gain)); }

// The filter as written out: shifting histories, symmetric numerator, flush.
struct ReferenceFilter : BasaltTest::ReferenceEllipticFilter
{
    double run(const OversamplingBase2& os, double x) { return ReferenceEllipticFilter::run(os.bCoeffs, os.aCoeffs, x); }
};

struct SetFigures
{
    int index;
    double firstB;       // b[0], the first sample of the impulse response
    double flatness;     // dB, passband up to 0.85 of the host's Nyquist frequency
    double minus3dB;     // ratio of the host's Nyquist frequency, to 3 decimals
    double stopbandFrom; // ratio from which the gain stays below -89 dB, to 3 decimals
};

const SetFigures sets[] = {
    { 1, 0.0028462845327064832, 0.001, 0.909, 0.961 },
    { 2, 0.00021791096865603215, 0.001, 0.909, 0.980 },
    { 3, 2.7041144637563127e-05, 0.03, 0.908, 1.005 },
};
} // namespace

TEST(OversamplingBase2, HostRateLimitsTheFactor)
{
    struct Case { float hostRate; int requested, allowed; float oversampledRate; };
    const Case cases[] = {
        { 44100.0f, 3, 3, 352800.0f },   { 48000.0f, 3, 3, 384000.0f },  { 44100.0f, 0, 0, 44100.0f },
        { 96000.0f, 3, 2, 384000.0f },   { 88200.0f, 2, 2, 352800.0f },  { 96000.0f, 1, 1, 192000.0f },
        { 192000.0f, 3, 1, 384000.0f },  { 176400.0f, 2, 1, 352800.0f }, { 384000.0f, 2, 0, 384000.0f },
        { 352800.0f, 3, 0, 352800.0f },  { 68100.0f, 3, 2, 272400.0f },  // lower bound inclusive
        { 68099.0f, 3, 3, 544792.0f },   { 136200.0f, 3, 1, 272400.0f }, { 136199.0f, 3, 2, 544796.0f },
        { 272400.0f, 1, 0, 272400.0f },  { 272399.0f, 1, 1, 544798.0f },
    };
    for (const auto& c : cases)
    {
        Oversampler os(c.hostRate, c.requested);
        EXPECT_EQ(os.numOfOversampling, c.allowed) << c.hostRate << " " << c.requested;
        EXPECT_EQ(os.currentOversampling, c.allowed) << c.hostRate;
        EXPECT_EQ(os.oversamplingActive, c.allowed != 0) << c.hostRate;
        EXPECT_EQ(os.oversampledRate, c.oversampledRate) << c.hostRate << " " << c.requested;
    }
}

TEST(OversamplingBase2, IndexZeroPassesMonoAndStereoUnchanged)
{
    Oversampler os(44100.0f, 0);
    for (const double x : { 1.0, -0.3, 123.0, 0.0 })
    {
        double m = x, l = x, r = -2.0 * x;
        os.preProcessFilter(m);
        os.postProcessFilter(m);
        os.preProcessFilter(l, r);
        os.postProcessFilter(l, r);
        EXPECT_EQ(m, x);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, -2.0 * x);
    }
    for (int m = 0; m < OversamplingBase2::numCoeffs; ++m)
        EXPECT_EQ(os.bCoeffs[m], 0.0);
}

TEST(OversamplingBase2, FilterFollowsTheDifferenceEquationExactly)
{
    for (const auto& set : sets)
    {
        Oversampler os(44100.0f, set.index);
        EXPECT_EQ(os.aCoeffs[0], 1.0);
        ReferenceFilter ref;
        for (int n = 0; n < 400; ++n)
        {
            const double x = n == 0 ? 1.0 : std::sin(0.05 * n) * (n % 3 == 0 ? 1.0 : 0.0);
            double y = x;
            os.preProcessFilter(y);
            if (n == 0)
            {
                EXPECT_EQ(y, set.firstB) << set.index;
            }
            ASSERT_EQ(y, ref.run(os, x)) << "set " << set.index << ", sample " << n;
        }
    }
}

TEST(OversamplingBase2, ResponseOfTheLoadedSets)
{
    for (const auto& set : sets)
    {
        Oversampler os(44100.0f, set.index);
        const int N = 1 << set.index;

        EXPECT_NEAR(static_cast<double>(magnitude(os, N, 0.0)), 1.0, 6e-6) << set.index;

        double worst = 0.0;
        for (int k = 0; k <= 8500; ++k)
            worst = std::max(worst, std::abs(decibels(magnitude(os, N, 0.85 * k / 8500.0))));
        EXPECT_LE(worst, set.flatness) << set.index;

        // -3 dB point by bisection between the passband edge and the host's Nyquist frequency.
        double lo = 0.85, hi = 1.0;
        for (int i = 0; i < 50; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (decibels(magnitude(os, N, mid)) > -3.0 ? lo : hi) = mid;
        }
        EXPECT_NEAR(lo, set.minus3dB, 5e-4) << set.index;
        EXPECT_NEAR(lo * 22050.0, 20050.0, 50.0) << set.index; // at a 44.1 kHz host

        // Stopband: everything from the stated edge (rounded up by half a digit) to the
        // oversampled Nyquist frequency stays below -89 dB, and the last point above -89 dB
        // rounds to the stated edge.
        double lastAbove = 0.0, highest = -1000.0;
        const int points = 100000 * N;
        for (int k = 0; k <= points; ++k)
        {
            const double ratio = 0.9 + (N - 0.9) * k / points;
            const double db = decibels(magnitude(os, N, ratio));
            if (db > -89.0)
                lastAbove = ratio;
            if (ratio >= set.stopbandFrom + 5e-4)
                highest = std::max(highest, db);
        }
        EXPECT_LT(highest, -89.0) << set.index;
        EXPECT_NEAR(lastAbove, set.stopbandFrom, 5e-4) << set.index;
    }
}

TEST(OversamplingBase2, DcSettlesAtOne)
{
    // The eighth-band recursion sums terms up to 1700 into an output near 1, and its poles leave a
    // DC margin of only 1.6e-8: rounding in the recursion itself puts the settled value 6.8e-5
    // above 1 (the coefficients' own DC gain is within 6e-6, see above).
    const double tolerance[] = { 0.0, 1e-10, 1e-7, 1e-4 };
    for (const auto& set : sets)
    {
        Oversampler os(44100.0f, set.index);
        double y = 0.0;
        for (int n = 0; n < 200000; ++n)
        {
            y = 1.0;
            os.postProcessFilter(y);
        }
        EXPECT_NEAR(y, 1.0, tolerance[set.index]) << set.index;
    }
}

TEST(OversamplingBase2, StereoEqualsMonoAndChannelsStaySeparate)
{
    Oversampler mono(48000.0f, 3), stereo(48000.0f, 3);
    for (int n = 0; n < 300; ++n)
    {
        const double x = std::sin(0.01 * n * n);
        double m = x, l = x, r = 0.5 - x;
        mono.preProcessFilter(m);
        mono.postProcessFilter(m);
        stereo.preProcessFilter(l, r);
        stereo.postProcessFilter(l, r);
        ASSERT_EQ(l, m) << n;
    }
    double l = 0.0, r = 0.0;
    Oversampler both(48000.0f, 3);
    both.preProcessFilter(l, r);
    EXPECT_EQ(l, 0.0);
}

TEST(OversamplingBase2, ResetsClearHistoriesButKeepCoefficients)
{
    Oversampler os(44100.0f, 2);
    double x = 1.0;
    os.preProcessFilter(x);
    double y = 1.0;
    os.postProcessFilter(y);

    os.resetOversamplingCoeffs();
    EXPECT_EQ(os.bCoeffs[0], OversamplingBase2::BQuarterBand[14]);
    EXPECT_EQ(os.aCoeffs[14], OversamplingBase2::AQuarterBand[0]);

    os.resetOversampling();
    EXPECT_EQ(os.bCoeffs[0], OversamplingBase2::BQuarterBand[14]);
    // Like a freshly loaded filter: the impulse starts again with b[0].
    double again = 1.0;
    os.preProcessFilter(again);
    EXPECT_EQ(again, OversamplingBase2::BQuarterBand[14]);
    double silent = 0.0;
    os.postProcessFilter(silent);
    EXPECT_EQ(silent, 0.0);
}

TEST(OversamplingBase2, IndexOutsideTheSetsLoadsZerosAndSilences)
{
    OversamplingBase2 os;
    os.setOversamplingSampleRate(44100.0f);
    os.setNumOfOversampling(5);
    os.recalcOversamplingCoeffs();
    EXPECT_TRUE(os.oversamplingActive);
    double x = 1.0;
    os.preProcessFilter(x);
    EXPECT_EQ(x, 0.0);
}

// The chain feeds the interpolation filter one frame input followed by N - 1 zeros and computes
// the numerators from the frame inputs alone (stuffedNumerators, then recursion). That must be
// filter() exactly, sample for sample, in one channel and in lanes, zeros and signed zeros in the
// input included.
TEST(OversamplingBase2, NumeratorsOfZeroStuffedFramesAreTheFullSums)
{
    for (const int index : { 1, 2, 3 })
    {
        SCOPED_TRACE(index);
        const int N = 1 << index;
        Oversampler os(48000.0f, index);
        OversamplingBase2::History full, stuffed;
        OversamplingBase2::Ring<StereoLanes> lanes;
        lanes.clear();
        std::mt19937 rng(static_cast<unsigned>(index));
        std::uniform_real_distribution<double> d(-3.0, 3.0);
        for (int frame = 0; frame < 400; ++frame)
        {
            double u = d(rng) * N;
            if (frame % 17 == 0)
                u = 0.0;
            if (frame % 23 == 0)
                u = -0.0;
            const double v = frame % 5 == 0 ? -u : 0.5 * u; // the right lane

            double numerators[8];
            StereoLanes laneNumerators[8];
            switch (N)
            {
                case 2:
                    os.stuffedNumerators<2>(u, stuffed, numerators);
                    os.stuffedNumerators<2>(StereoLanes(u, v), lanes, laneNumerators);
                    break;
                case 4:
                    os.stuffedNumerators<4>(u, stuffed, numerators);
                    os.stuffedNumerators<4>(StereoLanes(u, v), lanes, laneNumerators);
                    break;
                default:
                    os.stuffedNumerators<8>(u, stuffed, numerators);
                    os.stuffedNumerators<8>(StereoLanes(u, v), lanes, laneNumerators);
                    break;
            }
            for (int k = 0; k < N; ++k)
            {
                const double in = k == 0 ? u : 0.0;
                double reference = in;
                os.preProcessFilter(reference); // filter() on preL
                const double y = os.recursion(numerators[k], in, stuffed);
                const StereoLanes yl = os.recursion(laneNumerators[k], StereoLanes(in, k == 0 ? v : 0.0), lanes);
                ASSERT_EQ(y, reference) << "frame " << frame << " sample " << k;
                ASSERT_EQ(yl.left(), reference) << "frame " << frame << " sample " << k;
                ASSERT_FALSE(std::signbit(y) && y == 0.0);
            }
        }
    }
}
