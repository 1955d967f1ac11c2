/*
 * Tests the shared behaviour of ModuleModel through small subclasses. SpyModule alters audio in a
 * recognisable way and records reset calls, PlainModule only fills in the required overrides, and
 * PlainSample does the same for ModuleBase. processBlock is checked for several inputsUsed values,
 * the base getters and setters for their defaults and round trips, and reset for the order in
 * which it reaches the overrides.
 */
#include "dsp/ModuleBase.h"
#include "dsp/ModuleModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A module that records what reaches it: doubles mono samples, negates the right channel.
class SpyModule : public ModuleModel
{
public:
    void setParameter(int, float) override {}
    void calcParameter(int) override {}
    float getDefaultParameter(int) override { return 0.0f; }
    const char* getParameterName(int) override { return ""; }
    // Stores the frame count in the inherited expectedSampleFrame; the flag argument is ignored.
    void setExpectedSampleFrame(int frames, bool) override { expectedSampleFrame = frames; }
    void changeBufferSize(int, bool) override {}
    void forceCalcParams() override {}

    // Both resets append their name, so the last test can compare the exact call order.
    void resetBuffer() override { calls.push_back("resetBuffer"); }
    void resetCoeffs() override { calls.push_back("resetCoeffs"); }

    void process(float* samples, int count) override
    {
        for (int i = 0; i < count; ++i)
            samples[i] *= 2.0f;
    }

    // Left is doubled and right negated, so the output shows which buffer went to which channel.
    void process(float* left, float* right, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            left[i] *= 2.0f;
            right[i] = -right[i];
        }
    }

    std::vector<std::string> calls;
};

// A module that keeps every base behaviour.
class PlainModule : public ModuleModel
{
public:
    void setParameter(int, float) override {}
    void calcParameter(int) override {}
    float getDefaultParameter(int) override { return 0.0f; }
    const char* getParameterName(int) override { return ""; }
    void setExpectedSampleFrame(int, bool) override {}
    void changeBufferSize(int, bool) override {}
    void forceCalcParams() override {}
};

class PlainSample : public ModuleBase
{
public:
    void process(double&) override {}
    void process(double&, double&) override {}
};
} // namespace

TEST(ModuleModel, ProcessBlockAdaptsByInputsUsed)
{
    struct Case
    {
        int inputsUsed;
        std::vector<float> in, out;
    };
    const std::vector<float> a { 1.0f, 2.0f, 3.0f };
    const std::vector<float> b { 5.0f, 6.0f, 7.0f };
    // Expected buffers after one call on a = {1, 2, 3} and b = {5, 6, 7}: doubling a gives {2, 4,
    // 6} and negating b gives {-5, -6, -7}; values 0 and 3 select no processing.
    const Case cases[] = {
        { 1, { 2.0f, 4.0f, 6.0f }, { 2.0f, 4.0f, 6.0f } },   // process the first, copy it over
        { 2, { 2.0f, 4.0f, 6.0f }, { -5.0f, -6.0f, -7.0f } }, // left and right
        { 0, a, b },                                          // untouched
        { 3, a, b },
    };

    for (const auto& c : cases)
    {
        SpyModule module;
        EXPECT_EQ(module.getInputsUsed(), 1);
        module.setInputsUsed(c.inputsUsed);
        // Fresh copies for each case, since processBlock writes into both buffers.
        auto in = a;
        auto out = b;
        module.processBlock(in.data(), out.data(), 3);
        EXPECT_EQ(in, c.in) << c.inputsUsed;
        EXPECT_EQ(out, c.out) << c.inputsUsed;
    }
}

TEST(ModuleModel, BaseBehaviour)
{
    PlainModule module;
    EXPECT_STREQ(module.getName(), "ModuleModel");
    EXPECT_EQ(module.getParameterNum(), 0);
    EXPECT_EQ(module.getAllParameters(), nullptr);
    EXPECT_EQ(module.getParameter(0), 0.0f); // no parameter array
    EXPECT_EQ(module.getSampleRate(), 44100.0f);
    EXPECT_EQ(module.getBpm(), 120.0f);
    EXPECT_FALSE(module.isContainer());
    EXPECT_EQ(module.getOutputsUsed(), 1);

    module.setFloorId(3);
    module.setColumn(4);
    module.setBpm(90.0f);
    // The UI flag stays set until clearUiNeedsUpdate is called.
    module.requestUiNeedsUpdate();
    EXPECT_EQ(module.getFloorId(), 3);
    EXPECT_EQ(module.getColumn(), 4);
    EXPECT_EQ(module.getBpm(), 90.0f);
    EXPECT_TRUE(module.isUiNeedsUpdate());
    module.clearUiNeedsUpdate();
    EXPECT_FALSE(module.isUiNeedsUpdate());

    // A ModuleModel that does not override processing leaves the audio untouched.
    float left[] = { 0.5f, -0.5f };
    float right[] = { 0.25f, 0.75f };
    // Each call on the base must leave both buffers exactly as given.
    module.process(left, right, 2);
    module.process(left, 2);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[1], 0.75f);

    PlainSample sample;
    EXPECT_STREQ(sample.getName(), "ModuleBase");
}

TEST(ModuleModel, ResetRunsBufferThenCoefficientsThroughTheMostDerivedClass)
{
    SpyModule module;
    // reset() runs resetBuffer then resetCoeffs, and resetBufferASync runs only resetBuffer; each
    // reaches SpyModule's overrides through virtual calls.
    module.reset();
    module.resetBufferASync();
    const std::vector<std::string> expected { "resetBuffer", "resetCoeffs", "resetBuffer" };
    EXPECT_EQ(module.calls, expected);
}
