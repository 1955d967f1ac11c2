/*
 * Tests for SmoothVolumeFx, a gain stage that moves linearly to the value set by `setValue` over
 * `rampLength` samples, a length that steps up with the sample rate. The `gains` helper feeds
 * ones, so the output is the applied gain sequence itself. `Settled` has already processed one
 * sample, so its first-block jump to the target is used up and a later `setValue` starts a ramp.
 * The tests cover ramp lengths and exact landing, the first-block jump, `forceCalcParams`,
 * retargeting mid-ramp, shared stereo gain and `reset`.
 */
#include "dsp/SmoothVolumeFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The gain sequence a stage applies: a block of ones through it.
std::vector<float> gains(SmoothVolumeFx& v, int count)
{
    // Ones pass through unchanged except for the gain.
    std::vector<float> block(static_cast<size_t>(count), 1.0f);
    v.process(block.data(), count);
    return block;
}

// A stage at `rate` that has settled on `gain` (its first block jumps to the target).
struct Settled : SmoothVolumeFx
{
    Settled(float rate, float gain)
    {
        setSampleRate(rate);
        setValue(gain);
        gains(*this, 1);
    }
};
} // namespace

TEST(SmoothVolumeFx, RampLengthByRateLandsExactlyOnTheTarget)
{
    struct Case { float rate; int length; };
    // The ramp length moves from 1024 to 2048 between rates 34049 and 34050, and a NaN rate gets
    // the longest ramp, 8192.
    const Case cases[] = {
        { 22050.0f, 1024 }, { 32000.0f, 1024 }, { 34049.0f, 1024 }, { 34050.0f, 2048 }, { 44100.0f, 2048 },
        { 48000.0f, 2048 }, { 68000.0f, 4096 }, { 96000.0f, 4096 }, { 136000.0f, 8192 }, { 192000.0f, 8192 },
        { std::numeric_limits<float>::quiet_NaN(), 8192 },
    };
    for (const auto& c : cases)
    {
        Settled v(c.rate, 0.5f);
        EXPECT_EQ(v.rampLength, c.length) << c.rate;

        v.setValue(1.0f);
        const auto g = gains(v, c.length + 100);
        // The step is the distance to the target times the reciprocal of the length, for example
        // 0.5 * (1 / 2048) at 44100.
        const float step = 0.5f * (1.0f / static_cast<float>(c.length));
        EXPECT_EQ(g[0], 0.5f + step) << c.rate; // the first sample already carries one step
        // The sample at index length - 2 is still below the target, and index length - 1 is
        // exactly 1. The ramp ends on the target itself rather than on an accumulated
        // approximation.
        EXPECT_LT(g[static_cast<size_t>(c.length - 2)], 1.0f) << c.rate;
        for (size_t i = static_cast<size_t>(c.length - 1); i < g.size(); ++i)
            ASSERT_EQ(g[i], 1.0f) << c.rate << " sample " << i;
        for (size_t i = 1; i < static_cast<size_t>(c.length); ++i)
            ASSERT_GT(g[i], g[i - 1]) << c.rate << " sample " << i; // a straight line up, no plateau
    }
}

TEST(SmoothVolumeFx, FirstBlockAfterConstructionUsesTheTarget)
{
    SmoothVolumeFx v;
    v.setSampleRate(44100.0f);
    v.setValue(0.7f);
    float block[] = { 1.0f, -2.0f, 0.5f };
    v.process(block, 3);
    EXPECT_EQ(block[0], 0.7f);
    EXPECT_EQ(block[1], -2.0f * 0.7f);
    EXPECT_EQ(block[2], 0.5f * 0.7f);
}

TEST(SmoothVolumeFx, ForceCalcParamsJumps)
{
    Settled v(48000.0f, 1.0f);
    v.setValue(0.25f);
    v.forceCalcParams();
    const auto g = gains(v, 8);
    for (const float x : g)
        EXPECT_EQ(x, 0.25f);
}

TEST(SmoothVolumeFx, NewTargetMidRampRestartsAFullRampFromThereOn)
{
    Settled v(44100.0f, 0.0f);
    v.setValue(1.0f);
    // 1024 of the 2048 samples at 44100, so the gain is near 0.5.
    const auto first = gains(v, 1024); // halfway
    const float halfway = first.back();
    EXPECT_NEAR(halfway, 0.5f, 1e-5f);

    v.setValue(0.0f);
    const auto second = gains(v, 2048 + 10);
    // The new ramp starts from the current gain and again spans a full 2048 samples. It is not
    // shortened by what remained of the old one.
    const float step = (0.0f - halfway) * (1.0f / 2048.0f);
    EXPECT_EQ(second[0], halfway + step);
    EXPECT_GT(second[2046], 0.0f);
    EXPECT_EQ(second[2047], 0.0f);
    EXPECT_EQ(second.back(), 0.0f);
}

TEST(SmoothVolumeFx, StereoChannelsShareOneGainSequence)
{
    Settled mono(32000.0f, 0.2f);
    Settled stereo(32000.0f, 0.2f);
    mono.setValue(0.9f);
    stereo.setValue(0.9f);
    std::vector<float> m(1500), l(1500), r(1500);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = l[i] = r[i] = std::sin(0.01f * static_cast<float>(i));
    mono.process(m.data(), static_cast<int>(m.size()));
    stereo.process(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_EQ(l, m);
    EXPECT_EQ(r, m);
}

TEST(SmoothVolumeFx, ResetCoeffsStartsFromSilence)
{
    // Target unchanged after the reset: gain 0 for a whole ramp, then the target.
    Settled v(32000.0f, 0.8f);
    // At 32000 the ramp is 1024 samples long: indices 0 to 1022 have gain 0, and index 1023 is the
    // unchanged target 0.8.
    v.reset();
    auto g = gains(v, 1024 + 2);
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_EQ(g[1022], 0.0f);
    EXPECT_EQ(g[1023], 0.8f);

    // Target changed after the reset: the next block jumps straight to it.
    v.reset();
    v.setValue(0.3f);
    g = gains(v, 4);
    EXPECT_EQ(g[0], 0.3f);
    EXPECT_EQ(g[3], 0.3f);
}
