/*
 * Pins the two tube plate-voltage curves, tablePhaseInverterData and tablePowerTubeData, to
 * measured rows and to their shape. The curves array pairs each table with its rows, so most tests
 * loop over both. The checks cover exact values at the rows, bounded and monotonic values between
 * neighbouring rows, and exact supply voltage in cut-off. They also cover the direction of each
 * curve and the largest bend at entry 1024.
 */
#include "data/TubeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Row
{
    int index;
    float value; // plate voltage, V, as measured (single precision)
};

// The measured points both curves are fixed at.
const std::vector<Row> phaseInverterRows = {
    { 0, 428.0f }, { 256, 428.0f }, { 512, 428.0f }, { 768, 428.0f }, { 896, 427.99997f }, { 928, 427.99017f },
    { 960, 424.8205f }, { 968, 417.31415f }, { 976, 400.62903f }, { 984, 373.91217f }, { 992, 338.93405f },
    { 1000, 297.54904f }, { 1008, 250.94432f }, { 1016, 199.71423f }, { 1024, 144.01428f }, { 1032, 83.96887f },
    { 1040, 60.380615f }, { 1048, 56.04359f }, { 1056, 51.893635f }, { 1064, 47.837124f }, { 1072, 43.90318f },
    { 1080, 40.131756f }, { 1088, 36.568615f }, { 1120, 25.202074f }, { 1152, 18.599524f }, { 1280, 10.22665f },
    { 1408, 8.078284f }, { 1536, 7.209457f }, { 1664, 6.824367f }, { 1792, 6.6761804f }, { 1871, 6.6556010f },
    { 1920, 6.6621904f }, { 2048, 6.731754f },
};

const std::vector<Row> powerTubeRows = {
    { 0, 442.0f }, { 256, 442.0f }, { 512, 441.99997f }, { 640, 441.99518f }, { 704, 441.92392f },
    { 736, 441.7006f }, { 768, 440.84308f }, { 800, 437.73358f }, { 832, 427.83038f }, { 848, 417.79193f },
    { 864, 403.16373f }, { 880, 383.48663f }, { 896, 358.6008f }, { 912, 328.89062f }, { 928, 295.03583f },
    { 944, 257.8437f }, { 960, 218.18924f }, { 976, 177.10109f }, { 992, 136.06233f }, { 1008, 97.64466f },
    { 1024, 66.09396f }, { 1040, 56.15372f }, { 1056, 48.0087f }, { 1088, 36.138145f }, { 1120, 28.502766f },
    { 1152, 23.433794f }, { 1216, 17.309366f }, { 1280, 13.782705f }, { 1408, 9.857365f }, { 1536, 7.6886067f },
    { 1664, 6.2949133f }, { 1792, 5.317329f }, { 1920, 4.591505f }, { 2048, 4.0306425f },
};

struct Curve
{
    const char* name;
    const float* table;
    // Held by reference; it binds to the namespace-scope vectors above, which outlive every test.
    const std::vector<Row>& rows;
};

const Curve curves[] = {
    { "tablePhaseInverterData", tablePhaseInverterData, phaseInverterRows },
    { "tablePowerTubeData", tablePowerTubeData, powerTubeRows },
};

// Computes t[i+1] - 2 t[i] + t[i-1] in double so that float rounding of the subtraction does not
// swamp small bends; i must lie in 1 to size - 2.
double secondDifference(const float* t, int i) { return (double)t[i + 1] - 2.0 * (double)t[i] + (double)t[i - 1]; }
} // namespace

TEST(TubeTables, EveryMeasuredRowAtItsIndex)
{
    for (const auto& c : curves)
        for (const auto& row : c.rows)
            EXPECT_EQ(c.table[row.index], row.value) << c.name << " entry " << row.index;
}

TEST(TubeTables, NoOvershootOrWiggleBetweenNeighbouringRows)
{
    for (const auto& c : curves)
        for (size_t k = 0; k + 1 < c.rows.size(); ++k)
        {
            const Row a = c.rows[k], b = c.rows[k + 1];
            // Each pair of neighbouring rows bounds its stretch of table. Rows 896 (427.99997) and
            // 928 (427.99017) allow entries 896 to 928 only in that range and never rising. Equal
            // neighbours such as 0 and 256 (both 428) count as not falling, so those entries must
            // not fall, and lo = hi pins them to 428.
            const float lo = std::min(a.value, b.value), hi = std::max(a.value, b.value);
            const bool falling = b.value < a.value;
            for (int i = a.index; i <= b.index; ++i)
            {
                ASSERT_GE(c.table[i], lo) << c.name << " entry " << i;
                ASSERT_LE(c.table[i], hi) << c.name << " entry " << i;
                if (i > a.index)
                {
                    ASSERT_TRUE(falling ? c.table[i] <= c.table[i - 1] : c.table[i] >= c.table[i - 1])
                        << c.name << " entry " << i;
                }
            }
        }
}

TEST(TubeTables, CutOffRegionsAreExactlyTheSupplyVoltage)
{
    // Entries up to 768 of the phase inverter and up to 256 of the power tube must equal the
    // supply voltage exactly, not merely lie within the row bounds.
    for (int i = 0; i <= 768; ++i)
        ASSERT_EQ(tablePhaseInverterData[i], 428.0f) << i;
    for (int i = 0; i <= 256; ++i)
        ASSERT_EQ(tablePowerTubeData[i], 442.0f) << i;
    // ... and stay within one unit in the last place of it up to about -25 V / -151 V.
    for (int i = 769; i <= 896; ++i)
        ASSERT_GE(tablePhaseInverterData[i], 427.99997f) << i;
    for (int i = 257; i <= 512; ++i)
        ASSERT_GE(tablePowerTubeData[i], 441.99997f) << i;
}

TEST(TubeTables, PhaseInverterHasItsShallowMinimumAtEntry1871)
{
    const float* t = tablePhaseInverterData;
    // min_element returns the first smallest entry, so an equal value earlier than 1871 would also
    // fail the index check.
    const auto minimum = std::min_element(t, t + tubeTableSize);
    EXPECT_EQ(minimum - t, 1871);
    EXPECT_EQ(*minimum, 6.6556010f);
    for (int i = 1; i <= 1871; ++i)
        ASSERT_LE(t[i], t[i - 1]) << i; // falls all the way to the minimum
    for (int i = 1872; i < tubeTableSize; ++i)
        ASSERT_GT(t[i], t[i - 1]) << i; // then rises slightly to the end
}

TEST(TubeTables, PowerTubeNeverRises)
{
    for (int i = 1; i < tubeTableSize; ++i)
        ASSERT_LE(tablePowerTubeData[i], tablePowerTubeData[i - 1]) << i;
    // Past entry 1024 the curve must fall strictly, whereas the first loop still allows the flat
    // stretch at the supply voltage.
    for (int i = 1025; i < tubeTableSize; ++i)
        ASSERT_LT(tablePowerTubeData[i], tablePowerTubeData[i - 1]) << i; // strictly past 0 V
}

TEST(TubeTables, SharpestBendIsAtZeroVolts)
{
    // The grid starts to conduct at 0 V: the slope changes there more than anywhere else, at
    // least twice as much as at the next sharpest bend.
    for (const auto& c : curves)
    {
        // Entry 1024 is compared against every other interior entry from 1 to size - 2, the range
        // secondDifference can read.
        const double atZero = std::abs(secondDifference(c.table, 1024));
        double elsewhere = 0.0;
        for (int i = 1; i < tubeTableSize - 1; ++i)
            if (i != 1024)
                elsewhere = std::max(elsewhere, std::abs(secondDifference(c.table, i)));
        EXPECT_GT(atZero, 2.0 * elsewhere) << c.name;
    }
}
