#include "dsp/poweramp/TransformerSS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double chainZsZp = 0.0020000000949949026; // the stage chain's ratio, float 0.002 widened
constexpr double fluxWeight = 2.004166666666667;    // M
const double initialSlope = 125.0 / pi;             // K of the magnetising law
constexpr double saturationFlux = 1.30925785104798;

std::unique_ptr<TransformerSS> makeTransformer(float hostRate, int oversampling, double zsZp = chainZsZp)
{
    auto t = std::make_unique<TransformerSS>();
    t->setSampleRate(hostRate);
    t->setZsZp(zsZp);
    t->setOversampling(oversampling);
    t->calc();
    return t;
}

int tableIndexOf(const TransformerSS& t)
{
    for (int k = 0; k < transformerTableCount; ++k)
        if (t.curTable == t.tables[k].get())
            return k;
    return -1;
}

// Runs a sine of the given amplitude and frequency through a fresh transformer at 44100 Hz (1x)
// and returns the output after `settle` seconds, `measure` seconds long.
std::vector<double> runSine(double amplitude, double frequency, double settle, double measure)
{
    auto t = makeTransformer(44100.0f, 0);
    const int skip = static_cast<int>(std::lround(settle * 44100.0));
    const int keep = static_cast<int>(std::lround(measure * 44100.0));
    std::vector<double> out;
    out.reserve(static_cast<size_t>(keep));
    for (int n = 0; n < skip + keep; ++n)
    {
        double x = amplitude * std::sin(2.0 * pi * frequency * n / 44100.0);
        t->process(x);
        if (n >= skip)
            out.push_back(x);
    }
    return out;
}

// Amplitude of the harmonic h of `frequency` in a block of whole periods at 44100 Hz, by projection.
double harmonicAmplitude(const std::vector<double>& y, double frequency, int h)
{
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double phase = 2.0 * pi * h * frequency * static_cast<double>(i) / 44100.0;
        s += y[i] * std::sin(phase);
        c += y[i] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(y.size());
}

// Passband gain of the linear model: outGain * zsZp * 0.13 * (20/3) / M, about 0.0020042.
const double passbandGain = 2.31739506256 * chainZsZp * 0.13 * (20.0 / 3.0) / fluxWeight;
} // namespace

TEST(TransformerSS, ConstructionCopiesTablesAndIsSilentUntilCalculated)
{
    TransformerSS t;
    EXPECT_STREQ(t.getName(), "DspBase");
    EXPECT_EQ(t.inGain, 1.0);
    EXPECT_EQ(t.outGain, 2.31739506256);
    EXPECT_EQ(t.zsZp, 1.0);
    EXPECT_EQ(t.processRate, -1.0f);
    EXPECT_EQ(t.range, 132863.0);
    EXPECT_EQ(t.tableSize, 2048);
    EXPECT_EQ(tableIndexOf(t), 0);
    for (int k = 0; k < transformerTableCount; ++k)
    {
        ASSERT_NE(t.tables[k].get(), transformerTables[k].data) << "must own a copy";
        EXPECT_TRUE(std::equal(t.tables[k].get(), t.tables[k].get() + 2048, transformerTables[k].data));
    }

    double l = 5.0, r = -300.0;
    t.process(l, r);
    double m = 1000.0;
    t.process(m);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(m, 0.0);
}

TEST(TransformerSS, CalcSelectsTheTableByProcessingRate)
{
    const struct
    {
        float hostRate;
        int oversampling;
        float processRate;
        int table; // index into transformerTables
    } cases[] = {
        { 44100.0f, 0, 44100.0f, 0 },
        { 48000.0f, 0, 48000.0f, 1 },
        { 44100.0f, 1, 88200.0f, 2 },
        { 48000.0f, 1, 96000.0f, 3 },
        { 44100.0f, 2, 176400.0f, 4 },
        { 96000.0f, 1, 192000.0f, 5 },
        { 44100.0f, 3, 352800.0f, 6 },
        { 96000.0f, 3, 384000.0f, 7 },   // factor limited to 4
        { 192000.0f, 3, 384000.0f, 7 },  // factor limited to 2
        // Rates without a table of their own take the nearest table; below 44.1 kHz the chain
        // never runs at 1x.
        { 22050.0f, 0, 44100.0f, 0 },
        { 32000.0f, 0, 64000.0f, 1 },
        { 32000.0f, 1, 64000.0f, 1 },
        { 32000.0f, 3, 256000.0f, 5 },
        { 68100.0f, 3, 544800.0f, 7 },   // 68100 Hz itself keeps 8x
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hostRate << " Hz, index " << c.oversampling);
        auto t = makeTransformer(c.hostRate, c.oversampling);
        EXPECT_EQ(t->processRate, c.processRate);
        EXPECT_EQ(tableIndexOf(*t), c.table);
        EXPECT_EQ(t->range, transformerTables[c.table].range);
        EXPECT_EQ(t->tableSize, 2048);

        // The gains are those of the table's rate: the flux step and its table belong together.
        const double T = 1.0 / static_cast<double>(transformerTables[c.table].nominalRate);
        EXPECT_EQ(t->fluxGain, 2.004166666666667 / T);
        EXPECT_EQ(t->driveGain1, 3.3333333333333335);
        EXPECT_EQ(t->driveGain2, 3.3333333333333335);
        EXPECT_EQ(t->outPrevGain, -0.13 / T);
        EXPECT_EQ(t->outCurGain, 0.13 / T);
    }
}

TEST(TransformerSS, UnchangedRateRecalculatesNothing)
{
    auto t = makeTransformer(32000.0f, 3);
    ASSERT_EQ(tableIndexOf(*t), 5);

    // Same rate again (here reached through another host rate and index): nothing is touched.
    t->fluxGain = 1.0;
    t->outCurGain = 2.0;
    t->range = 3.0;
    t->setSampleRate(64000.0f);
    t->setOversampling(2);
    t->calc();
    EXPECT_EQ(t->fluxGain, 1.0);
    EXPECT_EQ(t->outCurGain, 2.0);
    EXPECT_EQ(t->range, 3.0);
    EXPECT_EQ(tableIndexOf(*t), 5);
}

// A table only solves the flux step for its own rate. Run at a rate without a table, the
// transformer must still pass the audio band with its passband gain: with the gains of the actual
// rate the flux would run off into saturation above the table's rate (silence) and leak below it
// (a high-pass in the kilohertz range).
TEST(TransformerSS, RatesWithoutTheirOwnTablePassTheAudioBand)
{
    for (const auto& [host, index] : { std::pair { 22050.0f, 0 }, std::pair { 32000.0f, 0 }, std::pair { 32000.0f, 1 },
                                       std::pair { 32000.0f, 3 }, std::pair { 24000.0f, 2 } })
    {
        auto t = makeTransformer(host, index);
        const double rate = static_cast<double>(t->processRate);
        SCOPED_TRACE(testing::Message() << host << " Hz, index " << index << ", " << rate << " Hz");
        for (const double f : { 100.0, 1000.0 })
        {
            // One second to settle, then 0.1 s: whole periods of f.
            const int skip = static_cast<int>(rate);
            const int keep = static_cast<int>(rate / 10.0);
            double s = 0.0, c = 0.0;
            for (int n = 0; n < skip + keep; ++n)
            {
                const double phase = 2.0 * pi * f * n / rate;
                double x = std::sin(phase);
                t->process(x);
                if (n >= skip)
                {
                    s += x * std::sin(phase);
                    c += x * std::cos(phase);
                }
            }
            const double gain = 2.0 * std::hypot(s, c) / keep;
            EXPECT_NEAR(gain, passbandGain, 0.01 * passbandGain) << f << " Hz";
        }
    }
}

TEST(TransformerSS, SilenceFromRestStaysExactlyZero)
{
    for (const auto& [rate, index] : { std::pair { 44100.0f, 0 }, { 44100.0f, 3 }, { 48000.0f, 2 }, { 32000.0f, 3 } })
    {
        auto t = makeTransformer(rate, index);
        auto mono = makeTransformer(rate, index);
        int nonZero = 0;
        for (int n = 0; n < 4096; ++n)
        {
            double l = 0.0, r = 0.0, m = 0.0;
            t->process(l, r);
            mono->process(m);
            nonZero += l != 0.0 || r != 0.0 || m != 0.0;
        }
        EXPECT_EQ(nonZero, 0) << rate << " Hz, index " << index;
        EXPECT_EQ(t->fluxL, 0.0);
        EXPECT_EQ(t->fluxR, 0.0);
    }
}

// A constant drive u0 charges the core to the flux where h(Phi) = (20/3) u0 and then passes nothing.
TEST(TransformerSS, ConstantDriveSettlesOnTheMagnetisingLawAndPassesNoDc)
{
    for (double u0 : { 1.0, -5.0, 40.0 })
    {
        SCOPED_TRACE(u0);
        auto t = makeTransformer(44100.0f, 0);
        double first = u0;
        t->process(first);
        double y = 0.0;
        for (int n = 1; n < 2 * 44100; ++n) // 2 s, 40 time constants M / K
        {
            y = u0;
            t->process(y);
        }
        EXPECT_GT(std::abs(first), 1e-4);
        EXPECT_LT(std::abs(y), 1e-12 * std::abs(first));

        // h(Phi) = (20/3) u0 solved for Phi: Phi = v / (1 + |v| / Phi_sat), v = (20/3) u0 / K.
        const double v = (20.0 / 3.0) * u0 / initialSlope;
        const double expectedFlux = v / (1.0 + std::abs(v) / saturationFlux);
        EXPECT_NEAR(t->fluxL, expectedFlux, 1e-5 * std::abs(expectedFlux)); // table interpolation
    }
}

// Small-signal response at 44100 Hz: gain about 0.0020042 in the passband, first-order high-pass at
// (125/pi) / (2 pi M) = 3.16 Hz. Every measurement spans whole periods.
TEST(TransformerSS, SmallSignalGainAndHighPassCorner)
{
    EXPECT_NEAR(passbandGain, 0.0020042, 1e-7);

    // 1 kHz at amplitude 1: close to 0.0020042. The backward-Euler step of the high-pass,
    // H = H0 * D / (D + K/M) with D = r (1 - 1/z), costs 2.3e-4 of that at 1 kHz.
    const auto kiloHertz = runSine(1.0, 1000.0, 1.0, 1.0);
    const double g1k = harmonicAmplitude(kiloHertz, 1000.0, 1);
    EXPECT_NEAR(g1k, 0.0020042, 0.0020042 * 5e-4);
    const std::complex<double> D = 44100.0 * (1.0 - std::polar(1.0, -2.0 * pi * 1000.0 / 44100.0));
    EXPECT_NEAR(g1k, passbandGain * std::abs(D / (D + initialSlope / fluxWeight)), passbandGain * 1e-6);

    // The corner, estimated from the gain at low frequencies with a first-order model:
    // |H| / H0 = f / sqrt(f^2 + fc^2). Amplitude 0.01 keeps the core in its linear region.
    const double expectedCorner = initialSlope / (2.0 * pi * fluxWeight);
    EXPECT_NEAR(expectedCorner, 3.16, 0.01);
    for (double f : { 1.0, 3.0, 10.0 })
    {
        const auto y = runSine(0.01, f, 2.0, 2.0);
        const double ratio = harmonicAmplitude(y, f, 1) / (0.01 * g1k);
        const double corner = f * std::sqrt(1.0 / (ratio * ratio) - 1.0);
        EXPECT_NEAR(corner, expectedCorner, 0.005 * expectedCorner) << f << " Hz, gain ratio " << ratio;
    }
}

// 20 Hz at amplitude 200 drives the core far into saturation (it starts near 49 V): the flux
// flattens out near 1.26 of the 1.309 saturation flux, the output collapses for most of each half
// period, the fundamental drops and odd harmonics appear; at amplitude 2 the same frequency passes
// cleanly.
TEST(TransformerSS, LowLoudSineSaturatesTheCore)
{
    const double linearGain20 = passbandGain * 20.0 / std::hypot(20.0, initialSlope / (2.0 * pi * fluxWeight));
    const struct
    {
        double amplitude;
        double minRatio, maxRatio; // fundamental out / (linear gain * amplitude)
        double minThd, maxThd;     // (3rd + 5th harmonic) / fundamental
    } cases[] = {
        { 2.0, 0.995, 1.005, 0.0, 0.005 }, // measured: ratio 0.9989, harmonics 0.0011
        { 200.0, 0.0, 0.4, 0.5, 10.0 },  // measured: ratio 0.29, harmonics 0.77
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amplitude);
        const auto y = runSine(c.amplitude, 20.0, 1.0, 1.0);
        const double fundamental = harmonicAmplitude(y, 20.0, 1);
        const double odd = std::hypot(harmonicAmplitude(y, 20.0, 3), harmonicAmplitude(y, 20.0, 5));
        const double ratio = fundamental / (linearGain20 * c.amplitude);
        EXPECT_GE(ratio, c.minRatio);
        EXPECT_LE(ratio, c.maxRatio);
        EXPECT_GE(odd / fundamental, c.minThd);
        EXPECT_LE(odd / fundamental, c.maxThd);
    }
}

// A table position that lands exactly on an entry reads that entry alone; drives beyond the table
// (and a NaN drive) land on the end entries.
TEST(TransformerSS, PositionOnAnEntryAndBeyondTheTable)
{
    auto probe = makeTransformer(44100.0f, 0);
    const double* table = probe->curTable;

    // Finds a drive whose table position, computed as the transformer does from rest, is exactly
    // the entry i.
    auto driveOnEntry = [&](int i) {
        double u = (2.0 * i / 2047.0 - 1.0) * probe->range / (20.0 / 3.0);
        for (int tries = 0; tries < 10000; ++tries)
        {
            const double t = probe->driveGain2 * u + (probe->fluxGain * 0.0 + probe->driveGain1 * u);
            const double pos = ((t * 0.5) / probe->range + 0.5) * 2047.0;
            if (pos == static_cast<double>(i))
                return u;
            u = std::nextafter(u, pos < i ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
        }
        ADD_FAILURE() << "no drive lands exactly on entry " << i;
        return 0.0;
    };

    const struct
    {
        double drive;
        int entry;
    } cases[] = {
        { driveOnEntry(1024), 1024 },
        { driveOnEntry(512), 512 },
        { driveOnEntry(1536), 1536 },
        { driveOnEntry(2046), 2046 },
        { 1.0e9, 2047 },
        { -1.0e9, 0 },
        { std::numeric_limits<double>::infinity(), 2047 },
        { -std::numeric_limits<double>::infinity(), 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        auto t = makeTransformer(44100.0f, 0);
        double x = c.drive;
        t->process(x);
        EXPECT_EQ(t->fluxL, table[c.entry]);
        EXPECT_EQ(x, (t->outGain * t->zsZp) * (t->outCurGain * table[c.entry] + t->outPrevGain * 0.0));
    }
}

TEST(TransformerSS, StereoEqualsMonoPerChannel)
{
    auto stereo = makeTransformer(48000.0f, 2);
    auto left = makeTransformer(48000.0f, 2);
    auto right = makeTransformer(48000.0f, 2);
    int mismatches = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const double a = 150.0 * std::sin(2.0 * pi * 30.0 * n / 192000.0);
        const double b = 3.0 * std::sin(2.0 * pi * 1000.0 * n / 192000.0) - 20.0;
        double l = a, r = b, ml = a, mr = b;
        stereo->process(l, r);
        left->process(ml);
        right->process(mr);
        mismatches += l != ml || r != mr;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(stereo->fluxL, left->fluxL);
    EXPECT_EQ(stereo->fluxR, right->fluxL);

    stereo->resetBuffer();
    EXPECT_EQ(stereo->fluxL, 0.0);
    EXPECT_EQ(stereo->fluxR, 0.0);
}

// The flux step as first written (floor and ceil of the table position, the weight divided by
// hi - lo, the argument halved before the division by the range). The one-channel step, the lane
// step with each lane on its own, and the step that takes 2 x for the sum x + x must all give
// exactly this, at the chain's input gain of 1 and at another one.
TEST(TransformerSS, StepsGiveTheWrittenOutFluxUpdate)
{
    for (const double inGain : { 1.0, 0.7 })
    {
        SCOPED_TRACE(inGain);
        auto t = makeTransformer(48000.0f, 3);
        t->inGain = inGain;
        auto reference = [&t](double x, double& fluxPrev) {
            const double u = t->inGain * x;
            const double arg = t->driveGain2 * u + (t->fluxGain * fluxPrev + t->driveGain1 * u);
            const double last = static_cast<double>(t->tableSize - 1);
            double pos = ((arg * 0.5) / t->range + 0.5) * last;
            if (!(pos >= 0.0))
                pos = 0.0;
            else if (pos >= last)
                pos = last;
            const int lo = static_cast<int>(std::floor(pos));
            const int hi = static_cast<int>(std::ceil(pos));
            double flux = t->curTable[lo];
            if (hi != lo)
            {
                const double w = (pos - lo) / (hi - lo);
                flux = t->curTable[lo] * (1.0 - w) + t->curTable[hi] * w;
            }
            const double y = t->outCurGain * flux + t->outPrevGain * fluxPrev;
            fluxPrev = flux;
            return y;
        };

        double refA = 0.0, refB = 0.0, refD = 0.0; // the reference's previous fluxes
        double fluxA = 0.0, fluxD = 0.0;
        StereoLanes lanes(0.0, 0.0);
        for (int n = 0; n < 30000; ++n)
        {
            // Left: a loud low sine that saturates the core; right: now and then outside the table
            // or not a number, so that the lanes part.
            const double a = 180.0 * std::sin(2.0 * pi * 25.0 * n / 384000.0) + 3.0 * std::sin(0.37 * n);
            double b = 40.0 * std::sin(2.0 * pi * 900.0 * n / 384000.0);
            if (n % 1000 == 999)
                b = 1e12;
            if (n % 1500 == 1499)
                b = std::numeric_limits<double>::quiet_NaN();

            const double expectA = reference(a, refA);
            const double expectB = reference(b, refB);
            ASSERT_EQ(t->step(a, fluxA), expectA) << n;
            const StereoLanes y = t->step(StereoLanes(a, b), lanes);
            ASSERT_EQ(y.left(), expectA) << n;
            ASSERT_EQ(y.right(), expectB) << n; // a NaN drive lands on entry 0
            const double doubled = t->step<double, true>(a, fluxD);
            ASSERT_EQ(doubled, reference(a + a, refD)) << n;
        }
        EXPECT_EQ(fluxA, refA);
    }
}
