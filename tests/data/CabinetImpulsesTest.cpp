#include "data/CabinetImpulses.h"

#include <gtest/gtest.h>

#include <cmath>

// The figures fixed for the three built-in responses: largest sample (value and position), sum of
// all samples, and a small decaying tail that runs to the last sample.
TEST(CabinetImpulses, PeaksSumsAndTailsHaveTheirFixedValues)
{
    const struct
    {
        const char* name;
        const float* table;
        float peak;
        int peakIndex;
        double sum;
    } cases[] = {
        {"cab1x12At96k", BasaltData::cab1x12At96k, 0.8366f, 121, -0.0081},
        {"cab4x12At96k", BasaltData::cab4x12At96k, 0.9941f, 79, -0.0704},
        {"cabBassAt96k", BasaltData::cabBassAt96k, 0.9780f, 80, 7.5269},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int length = BasaltData::cabinetImpulseLength;
        ASSERT_EQ(length, 8192);

        int peakIndex = 0;
        double sum = 0.0;
        float largestMagnitude = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            if (c.table[i] > c.table[peakIndex])
                peakIndex = i;
            largestMagnitude = std::max(largestMagnitude, std::abs(c.table[i]));
            sum += c.table[i];
        }
        EXPECT_EQ(peakIndex, c.peakIndex);
        EXPECT_NEAR(c.table[peakIndex], c.peak, 5e-5f);
        EXPECT_EQ(largestMagnitude, c.table[peakIndex]) << "the peak is the largest magnitude too";
        EXPECT_NEAR(sum, c.sum, 5e-5);

        // The last 1024 samples (the last 10.7 ms): small but not zero, of order 1e-4 to 1e-6.
        double energy = 0.0;
        float largestTail = 0.0f;
        for (int i = length - 1024; i < length; ++i)
        {
            energy += static_cast<double>(c.table[i]) * c.table[i];
            largestTail = std::max(largestTail, std::abs(c.table[i]));
        }
        const double rms = std::sqrt(energy / 1024.0);
        EXPECT_LT(largestTail, 1e-4f);
        EXPECT_GT(rms, 1e-6);
        EXPECT_NE(c.table[length - 1], 0.0f);
    }
}
