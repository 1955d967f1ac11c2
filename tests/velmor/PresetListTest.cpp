// The preset list: the folder tree as menus, navigation, loading and the modified mark.

#include "velmor/UserFolders.h"

using namespace BasaltTest;

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;
using P = BasaltPowerAmpAudioProcessor;

struct PresetList : ::testing::Test
{
    UserFolders folders;
    P processor;
    std::unique_ptr<Editor> editor;

    juce::File preset(const juce::String& path, std::initializer_list<std::pair<int, float>> values = {})
    {
        return writePresetFile(folders.presets.getChildFile(path), values);
    }

    Editor::TopPanel& top() { return *editor->topPanel; }
    auto& list() { return editor->topPanel->presetList; }
    auto& combo() { return editor->topPanel->presetList.comboBox; }
    bool prevEnabled() { return list().buttons[0]->isEnabled(); }
    bool nextEnabled() { return list().buttons[1]->isEnabled(); }

    void open() { editor = std::make_unique<Editor>(processor); }

    // Previous / next as a click gives them: the change arrives asynchronously.
    void click(int button)
    {
        list().buttons[button]->onClick();
        pump(30);
    }

    juce::StringArray names()
    {
        juce::StringArray result;
        for (const auto& f : list().files)
            result.add(f.getRelativePathFrom(folders.presets));
        return result;
    }
};
} // namespace

TEST_F(PresetList, FolderTreeInNaturalCaseInsensitiveOrder)
{
    REQUIRE_TEST_HOME(folders);
    preset("x10.vbpap");
    preset("x2.vbpap");
    preset("B/b1.vbpap");
    preset("a/a1.vbpap");
    preset("a/deep/d.vbpap");
    folders.presets.getChildFile("Empty").createDirectory();
    preset(".hidden.vbpap");
    folders.presets.getChildFile("notes.txt").replaceWithText("not a preset");
    open();

    EXPECT_EQ(names(), juce::StringArray({ "a/deep/d.vbpap", "a/a1.vbpap", "B/b1.vbpap", "x2.vbpap", "x10.vbpap" }));

    // Top level: submenus a, B, Empty (also when empty), then x2 and x10; IDs depth-first from a.
    juce::StringArray top;
    for (juce::PopupMenu::MenuItemIterator it(*combo().getRootMenu(), false); it.next();)
    {
        auto& item = it.getItem();
        top.add(item.text + (item.subMenu != nullptr ? "/" : "#" + juce::String(item.itemID)));
    }
    EXPECT_EQ(top, juce::StringArray({ "a/", "B/", "Empty/", "x2#4", "x10#5" }));

    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(combo().getItemText(k - 1), list().files[k - 1].getFileNameWithoutExtension());
    EXPECT_EQ(combo().getItemId(0), 1);

    // A folder that links back to a parent is listed but not entered again.
    ASSERT_TRUE(folders.presets.createSymbolicLink(folders.presets.getChildFile("a/loop"), true));
    list().populateList();
    EXPECT_EQ(names().size(), 5);
}

TEST_F(PresetList, PresetsSortByTheirShownNamesNotTheExtension)
{
    REQUIRE_TEST_HOME(folders);
    // The blank of "Power Amp Only Cranked" sorts before the dot of "Power Amp Only.vbpap": the
    // shorter name comes first only when the extension is left out. A dot inside a folder's name is
    // part of its name.
    preset("Power Amp Only Cranked.vbpap");
    preset("Power Amp Only.vbpap");
    preset("Lead 10.vbpap");
    preset("lead 2.vbpap");
    preset("Lead.vbpap");
    preset("Set v1.5/b.vbpap");
    preset("Set v1/a.vbpap");
    open();

    EXPECT_EQ(names(), juce::StringArray({ "Set v1/a.vbpap", "Set v1.5/b.vbpap", "Lead.vbpap", "lead 2.vbpap",
                                           "Lead 10.vbpap", "Power Amp Only.vbpap",
                                           "Power Amp Only Cranked.vbpap" }));

    // Next from "Power Amp Only" steps to "Power Amp Only Cranked", as the names read.
    list().loadPreset(list().getIndexOf("Power Amp Only.vbpap"));
    click(1);
    EXPECT_EQ(combo().getText(), "Power Amp Only Cranked");
}

TEST_F(PresetList, NavigationButtonRules)
{
    REQUIRE_TEST_HOME(folders);
    open();
    struct Case { int count; int index; bool prev; bool next; };
    const Case cases[] = {
        { 0, -1, true, false }, // empty: the last-item rule
        { 1, 0, false, true },  { 1, -1, true, true },
        { 3, 0, false, true },  { 3, 1, true, true },  { 3, 2, true, false }, { 3, -1, true, true },
    };
    for (const auto& c : cases)
    {
        list().files.clearQuick();
        for (int i = 0; i < c.count; ++i)
            list().files.add(folders.presets.getChildFile("p" + juce::String(i) + ".vbpap"));
        list().toggleEnableNavigationButtons(c.index);
        EXPECT_EQ(prevEnabled(), c.prev) << c.count << " items, index " << c.index;
        EXPECT_EQ(nextEnabled(), c.next) << c.count << " items, index " << c.index;
    }
}

TEST_F(PresetList, SingleItemNextClearsAndLoadsNothing)
{
    REQUIRE_TEST_HOME(folders);
    const auto only = preset("Only.vbpap", { { P::volumeIndex, 0.7f } });
    open();
    combo().setSelectedItemIndex(0, juce::sendNotificationSync); // chosen from the list
    editor->timerCallback();
    EXPECT_EQ(presetName(processor), only.getFullPathName());
    EXPECT_EQ(combo().getText(), "Only");
    EXPECT_FALSE(prevEnabled());
    EXPECT_TRUE(nextEnabled());

    // The editor's next tick compares the current preset (still "Only") and shows it again; stop
    // the ticks so that what Next itself does is seen, whatever the timer's phase.
    editor->stopTimer();
    click(1);
    EXPECT_EQ(combo().getSelectedItemIndex(), -1);
    EXPECT_EQ(combo().getText(), "");
    EXPECT_EQ(presetName(processor), only.getFullPathName());
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.7f) << "nothing loaded";
}

TEST_F(PresetList, CurrentPresetMissingWithoutInit)
{
    REQUIRE_TEST_HOME(folders);
    preset("First.vbpap", { { P::volumeIndex, 0.2f } });
    preset("Second.vbpap", { { P::volumeIndex, 0.3f } });
    open(); // the current preset is the factory name, which is not in the folder
    EXPECT_EQ(combo().getSelectedItemIndex(), -1);
    EXPECT_EQ(combo().getText(), "");
    EXPECT_TRUE(prevEnabled());
    EXPECT_TRUE(nextEnabled());

    click(1);
    EXPECT_EQ(combo().getText(), "First");
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.2f);
    EXPECT_EQ(presetName(processor), folders.presets.getChildFile("First.vbpap").getFullPathName());

    // From a missing preset again, previous clears the selection.
    processor.currentSlot().presetPath[0] = "Gone.vbpap";
    click(0);
    EXPECT_EQ(combo().getSelectedItemIndex(), -1);
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.2f);
}

TEST_F(PresetList, CurrentPresetMissingShowsInitAndNavigatesFromIt)
{
    REQUIRE_TEST_HOME(folders);
    preset("Sub/Deep.vbpap", { { P::volumeIndex, 0.1f } });
    preset("Init.vbpap");
    preset("Lead.vbpap", { { P::volumeIndex, 0.9f } });
    open();
    EXPECT_EQ(combo().getText(), "Init");
    EXPECT_EQ(combo().getSelectedItemIndex(), 1);

    click(1);
    EXPECT_EQ(combo().getText(), "Lead");
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.9f);
    // Previous from Lead crosses into the submenu before Init.
    click(0);
    click(0);
    EXPECT_EQ(combo().getText(), "Deep");
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.1f);
    EXPECT_FALSE(prevEnabled());
}

TEST_F(PresetList, ModifiedMarkFollowsTheKnob)
{
    REQUIRE_TEST_HOME(folders);
    preset("Clean/Clean.vbpap", { { P::volumeIndex, 0.3f } });
    open();
    combo().setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.3f);
    editor->timerCallback();
    EXPECT_EQ(combo().getText(), "Clean");

    editor->volumeKnob->setValue(0.6, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ(combo().getText(), "Clean*");
    EXPECT_EQ(combo().getItemText(0), "Clean*");
    EXPECT_EQ(combo().getSelectedItemIndex(), 0);

    editor->volumeKnob->setValue(0.3, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ(combo().getText(), "Clean");
    EXPECT_EQ(combo().getItemText(0), "Clean");

    // A file added while the editor is open is listed at the next rebuild (every press).
    preset("Added.vbpap");
    EXPECT_EQ(list().files.size(), 1);
    list().populateList();
    EXPECT_EQ(list().files.size(), 2);
    EXPECT_EQ(combo().getText(), "Clean");
}

TEST_F(PresetList, FilesOfAnotherProductOrUnreadableChangeNothingButTheName)
{
    REQUIRE_TEST_HOME(folders);
    const auto other = folders.presets.getChildFile("Other.vbpap");
    folders.presets.createDirectory();
    other.replaceWithText("<velmorPatch><Properties deviceProductID=\"com.velmor.Other\">"
                          "<Value property=\"volume\" type=\"number\">0.9</Value></Properties></velmorPatch>");
    const auto broken = folders.presets.getChildFile("Broken.vbpap");
    broken.replaceWithData("\xff\xfe<velmorPatch", 13);
    open();
    ASSERT_EQ(list().files.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        list().loadPreset(i);
        EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.483f);
        EXPECT_EQ(presetName(processor), list().files[i].getFullPathName());
    }
    // Out of range: nothing.
    list().loadPreset(7);
    EXPECT_EQ(presetName(processor), list().files[1].getFullPathName());
}
