#include "dsp/BlockCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// A single bad sample anywhere in a block (inside the four-sample steps or in the tail after them)
// makes the block bad; the largest sane level and a denormal do not.
TEST(BlockCheck, OneBadSampleAnywhereMakesTheBlockBad)
{
    const struct
    {
        float value;
        bool sane;
    } cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), false },
        { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false },
        { 1.0e4f, false },
        { -1.0e30f, false },
        { 9999.999f, true },
        { -9999.999f, true },
        { std::numeric_limits<float>::denorm_min(), true },
        { -0.0f, true },
    };
    for (const auto& c : cases)
        for (int length = 1; length <= 11; ++length)
            for (int at = 0; at < length; ++at)
            {
                std::vector<float> block(static_cast<size_t>(length), 0.5f);
                block[static_cast<size_t>(at)] = c.value;
                EXPECT_EQ(BlockCheck::isSane(block.data(), length), c.sane)
                    << c.value << " at " << at << " of " << length;
            }
    EXPECT_TRUE(BlockCheck::isSane(nullptr, 0));
}
