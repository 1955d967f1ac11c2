// The parameter listener's stores into the live page, against switches of the live page.

#include "plugin/LivePageWriter.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

// A value that arrives while a switch is under way (here: from inside it, as the owner's own
// parameter pushes do, and from another thread) is written after the switch, to the page that is
// live then, never to the page that stopped being live. The store never waits for the switch.
TEST(LivePageWriter, AStoreDuringASwitchLandsOnThePageLiveAfterIt)
{
    LivePageWriter<4> writer;
    int live = 0;
    float pages[2][4] = {};
    auto write = [&](int index, float value) { pages[live][index] = value; };

    writer.store(1, 0.3f, write);
    EXPECT_EQ(pages[0][1], 0.3f);

    writer.switchPage(
        [&] {
            live = 1;
            writer.store(2, 0.7f, write);
            auto elsewhere = std::async(std::launch::async, [&] { writer.store(3, 0.9f, write); });
            ASSERT_EQ(elsewhere.wait_for(std::chrono::seconds(20)), std::future_status::ready)
                << "a store waited for the switch";
            EXPECT_EQ(pages[0][2], 0.0f);
            EXPECT_EQ(pages[1][2], 0.0f);
            EXPECT_EQ(pages[0][3], 0.0f);
        },
        write);

    EXPECT_EQ(pages[1][2], 0.7f);
    EXPECT_EQ(pages[1][3], 0.9f);
    EXPECT_EQ(pages[0][2], 0.0f);
    EXPECT_EQ(pages[0][3], 0.0f);
    EXPECT_EQ(pages[0][1], 0.3f); // the old page keeps what it had while live
}

// Through the processor: a program change pushes the new program's values through the listener
// while it switches; each program's pages keep their own values.
TEST(LivePageWriter, ProgramChangesKeepEveryProgramsOwnValues)
{
    BasaltPowerAmpAudioProcessor p;
    using P = BasaltPowerAmpAudioProcessor;
    p.slots[0].pageValues[0][P::volumeIndex] = 0.2f;
    p.slots[1].pageValues[0][P::volumeIndex] = 0.8f;
    for (int i = 0; i < 4; ++i)
    {
        p.setCurrentProgram(i % 2);
        EXPECT_FLOAT_EQ(p.volumeParameter->get(), i % 2 == 0 ? 0.2f : 0.8f);
    }
    p.volumeParameter->setValueNotifyingHost(0.5f); // automation of program 1
    EXPECT_FLOAT_EQ(p.slots[1].pageValues[0][P::volumeIndex], 0.5f);
    EXPECT_FLOAT_EQ(p.slots[0].pageValues[0][P::volumeIndex], 0.2f);
}
