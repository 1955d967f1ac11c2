/*
 * Checks the eight precomputed transformer flux tables against fixed figures. It covers the
 * descriptor array (pointer, nominal rate, key, range), both end entries, five entries of the 44.1
 * kHz table, and, for every entry of every table, the implicit core equation built from the three
 * constants below. It also checks that each table is exactly odd, rises strictly and ends below
 * saturation. The expectedTables rows drive both the first and the third test.
 */
#include "data/TransformerTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fluxWeight = 2.004166666666667;          // M of the core equation
const double initialSlope = 125.0 / 3.141592653589793;    // of the magnetising law
constexpr double saturationFlux = 1.30925785104798;

struct TableRow
{
    const double* data;
    int nominalRate;
    int key;
    double range;
    double lastEntry;
};

// Rate, key, range and flux at the last entry of each table, in order of rising rate.
const TableRow expectedTables[] = {
    { Trafo44Data, 44100, 44, 132863.0, 1.3053697212856485 },
    { Trafo48Data, 48000, 48, 144392.0, 1.3056380056336656 },
    { Trafo88Data, 88200, 88, 263207.0, 1.307139663987328 },
    { Trafo96Data, 96000, 96, 286256.0, 1.3072970692185264 },
    { Trafo176Data, 176400, 176, 523816.0, 1.3081468971401637 },
    { Trafo192Data, 192000, 192, 569909.0, 1.3082330424667084 },
    { Trafo352Data, 352800, 352, 1045000.0, 1.3086881445414191 },
    { Trafo384Data, 384000, 384, 1137182.0, 1.308733336900381 },
};

// Relative error against a nonzero expected value; an expected 0 would divide by zero, so every
// figure passed here is nonzero.
double relative(double value, double expected)
{
    return std::abs(value - expected) / std::abs(expected);
}
} // namespace

TEST(TransformerTables, DescriptorsAndEndFluxMatchTheFixedFigures)
{
    ASSERT_EQ(transformerTableSize, 2048);
    ASSERT_EQ(transformerTableCount, 8);
    for (int k = 0; k < transformerTableCount; ++k)
    {
        SCOPED_TRACE(expectedTables[k].nominalRate);
        const auto& info = transformerTables[k];
        EXPECT_EQ(info.data, expectedTables[k].data);
        EXPECT_EQ(info.nominalRate, expectedTables[k].nominalRate);
        EXPECT_EQ(info.key, expectedTables[k].key);
        EXPECT_EQ(info.range, expectedTables[k].range);
        EXPECT_LT(relative(info.data[2047], expectedTables[k].lastEntry), 1e-12);
        // Entry 0 is checked against the negated last entry because the tables are odd: entry i
        // mirrors entry 2047 - i.
        EXPECT_LT(relative(info.data[0], -expectedTables[k].lastEntry), 1e-12);
    }
}

TEST(TransformerTables, TellingEntriesOf44100Table)
{
    const struct
    {
        int index;
        double flux;
        double tolerance; // relative; entry 1024 is known to 11 significant digits only
    } rows[] = {
        { 512, -0.7504669583854727, 1e-12 },
        { 1024, 0.00073403743783, 1e-10 },
        { 1536, 0.7519320641811156, 1e-12 },
        { 1800, 1.136593757163046, 1e-12 },
        { 2000, 1.3033861611396247, 1e-12 },
    };
    for (const auto& row : rows)
        EXPECT_LT(relative(Trafo44Data[row.index], row.flux), row.tolerance) << "entry " << row.index;
}

// Every entry, not only the printed ones, must solve its implicit step equation; the tables must
// be exactly odd (so that silence stays exactly zero) and rise strictly below saturation.
TEST(TransformerTables, EveryEntrySolvesTheCoreStepAndTablesAreOddAndRising)
{
    for (const auto& row : expectedTables)
    {
        SCOPED_TRACE(row.nominalRate);
        const double* table = row.data;
        double worstResidual = 0.0;
        int symmetryFaults = 0, riseFaults = 0;
        for (int i = 0; i < 2048; ++i)
        {
            const double phi = table[i];
            const double lhs = fluxWeight * row.nominalRate * phi
                             + initialSlope * phi / (1.0 - std::abs(phi) / saturationFlux);
            // The target sweeps linearly from -range at entry 0 to +range at entry 2047; for the
            // 44.1 kHz table, entry 2047 must give 132863. The residual is divided by range so one
            // bound fits every rate.
            const double rhs = (2.0 * i / 2047.0 - 1.0) * row.range;
            worstResidual = std::max(worstResidual, std::abs(lhs - rhs) / row.range);
            symmetryFaults += table[i] != -table[2047 - i];
            // Written as !(a > b) so that equal neighbours and NaNs both count as faults.
            riseFaults += i > 0 && !(table[i] > table[i - 1]);
        }
        EXPECT_LT(worstResidual, 1e-13);
        EXPECT_EQ(symmetryFaults, 0);
        EXPECT_EQ(riseFaults, 0);
        // A last entry below saturationFlux keeps the denominator 1 - |phi| / saturationFlux
        // positive for every entry, since the tables are odd and rising.
        EXPECT_LT(table[2047], saturationFlux);
    }
}
