#include "data/TubeTables.h"
#include "dsp/poweramp/Tube1TableReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Readers with the meta values and tables the power amp installs.
struct PowerTube : Tube1TableReader
{
    PowerTube()
    {
        setMeta(-300.0f, 300.0f, tubeTableSize);
        setTable(tablePowerTubeData);
    }
};

struct PhaseInverter : Tube1TableReader
{
    PhaseInverter()
    {
        setMeta(-200.0f, 200.0f, tubeTableSize);
        setTable(tablePhaseInverterData);
    }
};

double read(Tube1TableReader& r, double x)
{
    r.process(x);
    return x;
}
} // namespace

TEST(Tube1TableReader, MetaInSinglePrecision)
{
    const PowerTube r;
    EXPECT_EQ(r.lastIndex, 2048);
    EXPECT_EQ(r.inRange, 600.0f);
    EXPECT_EQ(r.offset, 300.0f);
    EXPECT_EQ(r.scale, 3.4133334f);
    EXPECT_EQ(r.scale, 2048.0f / 600.0f);
}

TEST(Tube1TableReader, BuiltInCurvesAtTheBiasAndZeroVolts)
{
    PowerTube pt;
    PhaseInverter pi;

    // 0 V sits 2.5e-5 of a step past entry 1024 (single-precision scale).
    const double at0 = read(pt, 0.0);
    EXPECT_NEAR(at0, 66.094, 5e-4);
    const double frac = static_cast<double>(pt.scale) * 300.0 - 1024.0;
    EXPECT_NEAR(frac, 2.5e-5, 1e-6);
    EXPECT_NEAR(at0, tablePowerTubeData[1024] + frac * (tablePowerTubeData[1025] - tablePowerTubeData[1024]), 1e-12);

    EXPECT_NEAR(read(pt, -50.0), 413.422, 5e-4); // the output tubes' quiescent grid bias

    // 0 V lands just below entry 1024 of the phase inverter.
    EXPECT_NEAR(read(pi, 0.0), 144.014447, 1e-6);
    EXPECT_EQ(read(pi, -50.0), 428.0);
    for (const double v : { -200.0, -150.0, -100.0, -75.0, -40.0, -30.0, -25.0 })
        EXPECT_NEAR(read(pi, v), 428.0, 3.1e-5) << v; // cut off: the supply voltage
}

TEST(Tube1TableReader, ClampsAtBothEnds)
{
    PowerTube pt;
    const double first = tablePowerTubeData[0];
    const double last = tablePowerTubeData[2048];
    struct Case { double in, out; };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { -300.0, first }, { -300.1, first }, { -1e4, first }, { -1e300, first }, { -inf, first },
        { 300.0, last },   { 300.1, last },   { 1e4, last },   { 1e300, last },   { inf, last },
        { std::nan(""), first },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(pt, c.in), c.out) << c.in;
    // maxIn itself lands a hair beyond the last entry (position 2048.00005).
    EXPECT_GT(static_cast<double>(pt.scale) * (static_cast<double>(pt.offset) + 300.0), 2048.0);
}

TEST(Tube1TableReader, InterpolatesLinearlyBetweenEntries)
{
    // A small table on an exactly representable grid: entry i at i volts.
    const float table[] = { 10.0f, 20.0f, 40.0f, 80.0f, 160.0f };
    Tube1TableReader r;
    r.setMeta(0.0f, 4.0f, 5);
    r.setTable(table);
    struct Case { double in, out; };
    const Case cases[] = { { 0.0, 10.0 }, { 0.25, 12.5 }, { 1.0, 20.0 }, { 1.5, 30.0 }, { 3.75, 140.0 },
                           { 3.999, 159.92 }, { 4.0, 160.0 }, { -0.001, 10.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(read(r, c.in), c.out, 1e-9) << c.in;

    double l = 2.5, rr = 2.5, t = 2.5;
    r.process(l, rr);
    r.processTube(t);
    EXPECT_EQ(l, 60.0);
    EXPECT_EQ(rr, l);
    EXPECT_EQ(t, l);
}

TEST(Tube1TableReader, ProcessRateFollowsTheEffectiveFactor)
{
    struct Case { float rate; int index; float processRate; };
    const Case cases[] = {
        { 44100.0f, 3, 352800.0f }, { 48000.0f, 2, 192000.0f }, { 44100.0f, 0, 44100.0f },
        { 96000.0f, 3, 384000.0f }, { 192000.0f, 3, 384000.0f }, { 68100.0f, 3, 544800.0f }, // strict: 68100 keeps 8x
        { 68101.0f, 3, 272404.0f },
    };
    for (const auto& c : cases)
    {
        PowerTube r;
        EXPECT_EQ(r.processRate, -1.0f);
        r.setSampleRate(c.rate);
        r.setOversampling(c.index);
        r.calc();
        EXPECT_EQ(r.processRate, c.processRate) << c.rate << " " << c.index;
    }
}

// The lookup as first written: position in double, ends tested before the conversion, then
// (1 - frac) t[i] + t[i + 1] frac. Both the one-channel and the lane lookup must give exactly this,
// with each lane on its own (one lane inside the table, the other outside or not a number).
TEST(Tube1TableReader, LanesAndScalarGiveTheWrittenOutInterpolation)
{
    const PowerTube r;
    auto reference = [&r](double x) {
        const double pos = static_cast<double>(r.scale) * (static_cast<double>(r.offset) + x);
        if (pos >= static_cast<double>(r.lastIndex))
            return static_cast<double>(r.table[r.lastIndex]);
        if (!(pos >= 0.0))
            return static_cast<double>(r.table[0]);
        const int i = static_cast<int>(pos);
        const double frac = pos - static_cast<double>(i);
        return (1.0 - frac) * static_cast<double>(r.table[i]) + static_cast<double>(r.table[i + 1]) * frac;
    };

    std::vector<double> inputs = { -1e9, -300.0, -299.99, -50.0, 0.0, -0.0, 0.1, 299.9, 300.0, 1e9,
                                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    for (int n = 0; n < 4000; ++n)
        inputs.push_back(-320.0 + 0.16 * n + 1e-3 * std::sin(n));
    for (size_t k = 0; k + 1 < inputs.size(); ++k)
    {
        const double a = inputs[k], b = inputs[(k * 7919) % inputs.size()];
        const double expectA = reference(a), expectB = reference(b);
        EXPECT_EQ(r.lookup(a), expectA) << a;
        const StereoLanes both = r.lookup(StereoLanes(a, b));
        ASSERT_EQ(both.left(), expectA) << a << " with " << b;
        ASSERT_EQ(both.right(), expectB) << b << " with " << a;
    }
}
