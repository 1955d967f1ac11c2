#include "data/ChebySets.h"
#include "dsp/ChebyFilterFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

ChebyFilterFloat makeFilter(float rate, float t)
{
    ChebyFilterFloat filter;
    filter.setSampleRate(rate);
    filter.setTipe(t);
    filter.calc();
    return filter;
}

// A filter loaded directly with set `index` (0-based), histories clear.
ChebyFilterFloat filterWithSet(int index)
{
    ChebyFilterFloat filter;
    const auto& set = BasaltData::chebySets[index];
    for (int k = 0; k < 7; ++k)
        filter.numCoeffs[k] = set.b[k];
    for (int k = 0; k < 6; ++k)
        filter.fbCoeffs[k] = set.c[k];
    return filter;
}

// Steady-state gain of the filter for a sine at normalised frequency f/fs (0 for DC), by
// correlation over a long window after the transient has died away.
double steadyGain(int setIndex, double normalisedFrequency)
{
    auto filter = filterWithSet(setIndex);
    const int settle = 20000;
    const int window = 60000;
    double sinSum = 0.0, cosSum = 0.0, dcSum = 0.0;
    for (int n = 0; n < settle + window; ++n)
    {
        const double phase = 2.0 * pi * normalisedFrequency * n;
        float x = normalisedFrequency == 0.0 ? 1.0f : static_cast<float>(std::sin(phase));
        filter.process(x);
        if (n >= settle)
        {
            sinSum += x * std::sin(phase);
            cosSum += x * std::cos(phase);
            dcSum += x;
        }
    }
    if (normalisedFrequency == 0.0)
        return dcSum / window;
    return 2.0 * std::hypot(sinSum, cosSum) / window;
}
} // namespace

// The two sets whose values are fixed: W1 (10 kHz at 44.1 kHz) and W3 (20 kHz at 44.1 kHz).
TEST(ChebyFilterFloat, SetsW1AndW3HoldTheirCheckValues)
{
    struct Case
    {
        int set;
        float b0;
        float c[6];
    };
    const Case cases[] = {
        {1, 0.0186798666f, {0.551767826f, -0.891362309f, 0.271870852f, -0.144222707f, 0.0188094527f, -0.00237451075f}},
        {3, 0.567334414f, {-4.87227583f, -9.97981262f, -10.9880533f, -6.85320473f, -2.29418874f, -0.32186836f}},
    };
    const float binomial[7] = {1, 6, 15, 20, 15, 6, 1};

    for (const auto& c : cases)
    {
        SCOPED_TRACE("W" + std::to_string(c.set));
        const auto& set = BasaltData::chebySets[c.set - 1];
        for (int k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ(set.b[k], c.b0 * binomial[k]) << "b" << k;
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(set.c[k], c.c[k]) << "c" << (k + 1);
    }
}

// Every set: unity gain at DC and -3 dB at its design cutoff (Butterworth), measured through the
// filter's own single-precision recursion. Storing a sixth-order direct form in floats costs the
// sharpest set (W15, cutoff at 2.6 % of the rate) about 0.12 dB at DC; the others stay within
// 0.01 dB.
TEST(ChebyFilterFloat, EverySetHasUnityDcGainAndMinus3dBAtItsCutoff)
{
    const double design[16][2] = {
        {10000, 44100}, {15000, 44100}, {20000, 44100}, {10000, 48000}, {15000, 48000}, {20000, 48000},
        {10000, 88200}, {15000, 88200}, {10000, 96000}, {15000, 96000}, {10000, 176400}, {15000, 176400},
        {10000, 192000}, {15000, 192000}, {10000, 384000}, {15000, 384000},
    };
    for (int i = 0; i < BasaltData::numChebySets; ++i)
    {
        SCOPED_TRACE("W" + std::to_string(i + 1));
        const double dcDb = 20.0 * std::log10(steadyGain(i, 0.0));
        EXPECT_NEAR(dcDb, 0.0, i == 14 ? 0.15 : 0.01);
        const double cutoffDb = 20.0 * std::log10(steadyGain(i, design[i][0] / design[i][1]));
        EXPECT_NEAR(cutoffDb, -3.0103, 0.05);
        // Well into the stop band (1.6 x the cutoff, below Nyquist for every set): steep.
        const double stopDb = 20.0 * std::log10(steadyGain(i, std::min(0.49, 1.6 * design[i][0] / design[i][1])));
        EXPECT_LT(stopDb, -20.0);
    }
}

TEST(ChebyFilterFloat, SetTipeRoundsHalfUp)
{
    const struct
    {
        float t;
        int tipe;
    } cases[] = {{0.0f, 1}, {0.2f, 1}, {0.25f, 2}, {0.5f, 2}, {0.74f, 2}, {0.75f, 3}, {1.0f, 3}};
    for (const auto& c : cases)
    {
        ChebyFilterFloat filter;
        filter.setTipe(c.t);
        EXPECT_EQ(filter.tipe, c.tipe) << "t = " << c.t;
    }
}

// Rate bands (lower bound inclusive) and type columns; sets numbered from 1.
TEST(ChebyFilterFloat, SelectionTableByRateAndType)
{
    const struct
    {
        float rate;
        int sets[3]; // tipe 1, 2, 3
    } cases[] = {
        {8000.0f, {3, 3, 3}},     {22050.0f, {3, 3, 3}},    {23024.9f, {3, 3, 3}},
        {23025.0f, {6, 6, 6}},    {32000.0f, {6, 6, 6}},    {34049.9f, {6, 6, 6}},
        {34050.0f, {1, 2, 3}},    {44100.0f, {1, 2, 3}},    {46000.0f, {4, 5, 6}},
        {48000.0f, {4, 5, 6}},    {64000.0f, {4, 5, 6}},    {68000.0f, {7, 8, 1}},
        {88200.0f, {7, 8, 1}},    {92000.0f, {9, 10, 4}},   {96000.0f, {9, 10, 4}},
        {135999.0f, {9, 10, 4}},  {136000.0f, {11, 12, 7}}, {176400.0f, {11, 12, 7}},
        {184200.0f, {13, 14, 9}}, {192000.0f, {13, 14, 9}}, {272400.0f, {15, 16, 13}},
        {384000.0f, {15, 16, 13}},
    };
    const float tipeValues[3] = {0.0f, 0.5f, 1.0f};

    for (const auto& c : cases)
    {
        for (int column = 0; column < 3; ++column)
        {
            const auto filter = makeFilter(c.rate, tipeValues[column]);
            const int expected = c.sets[column] - 1;
            EXPECT_EQ(ChebyFilterFloat::selectSet(c.rate, filter.tipe), expected)
                << c.rate << " Hz, tipe " << filter.tipe;
            const auto& set = BasaltData::chebySets[expected];
            EXPECT_EQ(filter.numCoeffs[0], set.b[0]) << c.rate << " Hz, tipe " << filter.tipe;
            EXPECT_EQ(filter.fbCoeffs[5], set.c[5]) << c.rate << " Hz, tipe " << filter.tipe;
        }
    }
}

TEST(ChebyFilterFloat, ImpulseResponseStartsWithB0AndUncalculatedFilterIsSilent)
{
    auto filter = makeFilter(44100.0f, 1.0f);
    float x = 1.0f;
    filter.process(x);
    EXPECT_EQ(x, 0.567334414f);

    // Before calc(): silence, but the input history still advances.
    ChebyFilterFloat fresh;
    float y = 0.75f;
    fresh.process(y);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(fresh.xHist[0], 0.75f);
}
