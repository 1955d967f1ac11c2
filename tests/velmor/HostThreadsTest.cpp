// The editor's writes into the program slots against a host's calls on threads of its own: the A/B
// copy arrow and the preset list's loads take the processor's turn, so that a state save sees
// either all of such a change or none of it.

#include "velmor/UserFolders.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace BasaltTest;

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;
using P = BasaltPowerAmpAudioProcessor;

struct HostThreads : ::testing::Test
{
    UserFolders folders;
    P processor;
    std::unique_ptr<Editor> editor;

    void open() { editor = std::make_unique<Editor>(processor); }
    Editor::TopPanel& top() { return *editor->topPanel; }
};

// The preset name and the volume of the live page in a saved full state, read from the document
// (quicker than loading it into a processor, so that the saves come thick and fast).
struct LivePage
{
    juce::String name;
    float volume = -1.0f;
};

LivePage livePageOf(const juce::MemoryBlock& state)
{
    LivePage live;
    const auto document = P::readStateBlob(state.getData(), static_cast<int>(state.getSize()));
    const auto* properties = document != nullptr ? document->getChildByName("Properties") : nullptr;
    if (properties == nullptr)
        return live;
    const auto* program = properties->getChildElement(properties->getIntAttribute("activePreset"));
    const auto* page = program != nullptr ? program->getChildElement(program->getIntAttribute("activeChannel")) : nullptr;
    if (page == nullptr)
        return live;
    live.name = page->getStringAttribute("presetPath");
    for (const auto* value : page->getChildIterator())
        if (value->getStringAttribute("property") == "volume")
            live.volume = static_cast<float>(value->getAllSubText().getDoubleValue());
    return live;
}
} // namespace

// A host saving its state holds the processor's turn; the copy arrow waits for it instead of
// writing the pages the save is reading.
TEST_F(HostThreads, CopyArrowWaitsForAStateSaveInProgress)
{
    REQUIRE_TEST_HOME(folders);
    open();
    auto& page = top().pageSelector;
    ASSERT_TRUE(page.buttons[0]->getToggleState()); // A live: the arrow copies A over B
    auto& slot = processor.currentSlot();
    processor.volumeParameter->setValueNotifyingHost(0.25f);
    slot.pageValues[1][P::volumeIndex] = 0.75f;

    auto save = processor.gate.takeTurn();
    std::atomic<bool> copied { false };
    std::thread arrow([&] {
        page.copyPage();
        copied = true;
    });
    // A tenth of a second of the save: page B stays as the save found it. (Before the copy took
    // the turn, it landed here at once.)
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    bool untouched = true;
    while (std::chrono::steady_clock::now() < end && untouched)
        untouched = slot.pageValues[1][P::volumeIndex] == 0.75f && !copied.load();
    EXPECT_TRUE(untouched);
    save.unlock();
    arrow.join();
    EXPECT_FLOAT_EQ(slot.pageValues[1][P::volumeIndex], 0.25f);
}

// Loading presets from the list while a host saves its state over and over from another thread:
// every saved state holds a preset's sound together with that preset's name.
TEST_F(HostThreads, PresetLoadsKeepSoundAndNameTogetherForAHostSaving)
{
    REQUIRE_TEST_HOME(folders);
    writePresetFile(folders.presets.getChildFile("Loud.vbpap"), { { P::volumeIndex, 0.9f } });
    writePresetFile(folders.presets.getChildFile("Quiet.vbpap"), { { P::volumeIndex, 0.1f } });
    open();
    auto& list = top().presetList;
    ASSERT_EQ(list.files.size(), 2);
    list.loadPreset(0);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, mixed { 0 };
    std::thread host([&] {
        juce::MemoryBlock state;
        while (!stop.load())
        {
            // Asking again and again rather than waiting in line: the host gets the turn whenever
            // it is free, even for a moment.
            auto turn = processor.gate.tryTurn();
            if (!turn)
                continue;
            processor.getStateInformation(state);
            turn.unlock();
            const auto live = livePageOf(state);
            if (live.name.endsWith("Loud.vbpap") != (live.volume > 0.5f))
                ++mixed;
            ++saves;
        }
    });
    for (int i = 1; i <= 2000; ++i)
        list.loadPreset(i % 2);
    stop = true;
    host.join();
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(mixed.load(), 0) << "of " << saves.load() << " saves";
}
