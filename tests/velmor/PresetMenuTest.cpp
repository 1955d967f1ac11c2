// The preset file menu: its entries, resizing, default size, and safe saving.

#include "velmor/FakeDesktop.h"
#include "velmor/UserFolders.h"
#include "velmor/VelmorMessageBox.h"

#include <csignal>
#include <sys/resource.h>

using namespace BasaltTest;

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;
using P = BasaltPowerAmpAudioProcessor;

// Each test gets its own user folders and processor, and open() builds the editor only when
// called, so a test can lay out presets, manuals and settings before the editor first looks at
// them.
struct PresetMenu : ::testing::Test
{
    UserFolders folders;
    P processor;
    std::unique_ptr<Editor> editor;

    // The editor lives in a unique_ptr so that a test can destroy it with reset() and then build a
    // second editor from the same settings.
    void open() { editor = std::make_unique<Editor>(processor); }
    auto& menu() { return editor->topPanel->presetMenu; }
    auto& list() { return editor->topPanel->presetList; }

    // Reads a saved preset back through a separate processor. The value checked therefore comes
    // from the file, not from the live processor the editor changed. A file that does not apply as
    // a preset fails the test and names its path.
    float fileVolume(const juce::File& file)
    {
        P reader;
        auto document = P::readDocumentFile(file);
        EXPECT_EQ(reader.readPreset(document.get(), true), P::presetApplied) << file.getFullPathName();
        return reader.volumeParameter->get();
    }
};

// Describes a menu as "id:text" entries, "-" for separators and "text{...}" for submenus.
juce::String describe(const juce::PopupMenu& menu)
{
    juce::StringArray entries;
    // The iterator walks only the top level; nested menus are handled by the recursive call, which
    // wraps them in braces, e.g. "User Interface Size{4:...|8:...}".
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        const auto& item = it.getItem();
        // An item that is disabled or ticked gets a trailing "?", so an expected string without
        // any "?" also asserts that every entry is enabled and unticked.
        if (item.isSeparator)
            entries.add("-");
        else if (item.subMenu != nullptr)
            entries.add(item.text + "{" + describe(*item.subMenu) + "}");
        else
            entries.add(juce::String(item.itemID) + ":" + item.text + (item.isEnabled && ! item.isTicked ? "" : "?"));
    }
    return entries.joinIntoString("|");
}
} // namespace

TEST_F(PresetMenu, EntriesInTheirOrder)
{
    REQUIRE_TEST_HOME(folders);
    open();
    // The IDs do not follow display order: 9 and 10 come before the submenu holding 4 to 8. The
    // other tests call fileMenuResult with these same IDs, so moving an entry must keep its ID.
    EXPECT_EQ(describe(menu().createMenu()),
              "1:Save Preset|2:Save Preset As...|-|3:Go to Preset Folder...|-|9:User Manual|-|10:Visit Velmor|-|"
              "User Interface Size{4:Resize to Small|5:Resize to Medium|6:Resize to Large|7:Resize to X-Large|-|"
              "8:Set current as default}|-");
    // The menu button must cover the whole menu component, with no margin.
    EXPECT_EQ(menu().menuButton.getBounds(), menu().getLocalBounds());
}

TEST_F(PresetMenu, ResizeEntriesAndDefaultSize)
{
    REQUIRE_TEST_HOME(folders);
    open();
    struct Case { int id; int width; int height; };
    // Each size is applied over the previous one, so the cases also cover shrinking, from X-Large
    // (1300x1060) down to Medium (650x530).
    for (const auto& c : { Case { 4, 460, 375 }, Case { 6, 919, 750 }, Case { 7, 1300, 1060 }, Case { 5, 650, 530 } })
    {
        menu().fileMenuResult(c.id);
        EXPECT_EQ(editor->getWidth(), c.width) << c.id;
        EXPECT_EQ(editor->getHeight(), c.height) << c.id;
    }

    // After a drag of the corner, "Set current as default" stores exactly that size.
    editor->getConstrainer()->setBoundsForComponent(editor.get(), { 0, 0, 777, 700 }, false, false, true, true);
    // The size is read back after the constrainer has handled the 777x700 request, because it may
    // adjust it; the stored default must equal what was actually produced.
    const auto dragged = editor->getBounds();
    // Entry 8 writes the current size into the settings file, which is then read directly rather
    // than through the editor.
    menu().fileMenuResult(8);
    Velmor::SettingsFile::Values values;
    Velmor::SettingsFile::read(folders.settings, values);
    EXPECT_EQ(values.defaultWidth, dragged.getWidth());
    EXPECT_EQ(values.defaultHeight, dragged.getHeight());

    // A new instance opens at it.
    editor.reset();
    // A new processor and editor open at the stored default width, so the size comes from the
    // settings file, not from the editor that was just destroyed.
    P fresh;
    Editor another(fresh);
    EXPECT_EQ(another.getWidth(), dragged.getWidth());
}

TEST_F(PresetMenu, FolderManualAndSiteOpenThroughTheSystem)
{
    REQUIRE_TEST_HOME(folders);
    open();
    juce::Array<juce::File> opened;
    juce::StringArray urls;
    // Both openers are replaced by recorders that report success, so nothing is launched and no
    // failure box is raised.
    menu().openFile = [&](const juce::File& f) { opened.add(f); return true; };
    menu().openUrl = [&](const juce::URL& u) { urls.add(u.toString(false)); return true; };

    menu().fileMenuResult(3);
    menu().fileMenuResult(10);
    // The manual is pointed at a file that is written before entry 9 runs, so it exists when
    // opened.
    menu().manualFile = folders.scratch.getChildFile("BasaltPowerAmp Manual.pdf");
    menu().manualFile.replaceWithText("%PDF-1.4");
    menu().fileMenuResult(9);
    // ID 0 is what a dismissed pop-up returns. The count of two files below confirms that it added
    // nothing.
    menu().fileMenuResult(0); // a dismissed pop-up does nothing

    // Entry 3 opens the preset folder itself and entry 9 the manual; entry 10 goes through openUrl
    // instead, so exactly two files are recorded.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], folders.presets);
    EXPECT_EQ(opened[1], menu().manualFile);
    EXPECT_EQ(urls, juce::StringArray { Velmor::URL::website });
}

// What the menu told the user when something could not be opened.
struct Told
{
    juce::String what, location, reason;
    // Equality and the printer below let EXPECT_EQ compare the three fields and show them on
    // failure.
    bool operator==(const Told& o) const { return what == o.what && location == o.location && reason == o.reason; }
};

std::ostream& operator<<(std::ostream& os, const Told& t)
{
    return os << "{" << t.what << " | " << t.location << " | " << t.reason << "}";
}

TEST_F(PresetMenu, WithoutADesktopOpenerEachEntrySaysWhatItCouldNotOpenAndWhere)
{
    REQUIRE_TEST_HOME(folders);
    open();
    // With no exit status given, the fake desktop leaves no opener to run, and each entry reports
    // the reason "xdg-open is not installed".
    FakeDesktop desktop(folders.scratch.getChildFile("bin"), std::nullopt);
    std::vector<Told> told;
    // The recorder replaces the message box, so no modal window appears in the unit run.
    menu().cannotOpen = [&](const juce::String& w, const juce::String& l, const juce::String& r) {
        told.push_back({ w, l, r });
    };
    menu().manualFile = folders.scratch.getChildFile("BasaltPowerAmp Manual.pdf");
    menu().manualFile.replaceWithText("%PDF-1.4");

    menu().fileMenuResult(3);
    menu().fileMenuResult(9);
    menu().fileMenuResult(10);

    // Told at once, each with the place to go to by hand.
    const juce::String reason = "xdg-open is not installed";
    ASSERT_EQ(told.size(), 3u);
    // The location is what the user needs to go there by hand: the full path for the folder and
    // the manual, the address for the web site.
    EXPECT_EQ(told[0], (Told { "The preset folder", folders.presets.getFullPathName(), reason }));
    EXPECT_EQ(told[1], (Told { "The user manual", menu().manualFile.getFullPathName(), reason }));
    EXPECT_EQ(told[2], (Told { "The Velmor web site", Velmor::URL::website, reason }));
}

TEST_F(PresetMenu, AnOpenerThatFailsIsToldWhenItExitsAndOneThatWorksIsNot)
{
    REQUIRE_TEST_HOME(folders);
    open();
    std::vector<Told> told;
    menu().cannotOpen = [&](const juce::String& w, const juce::String& l, const juce::String& r) {
        told.push_back({ w, l, r });
    };
    menu().manualFile = folders.scratch.getChildFile("Manuals/BasaltPowerAmp Manual.pdf");
    menu().manualFile.create();

    {
        // xdg-open's status 3: it found no application for the file.
        FakeDesktop failing(folders.scratch.getChildFile("failing"), 3);
        menu().fileMenuResult(9);
        EXPECT_TRUE(told.empty()) << "the opener was started; its answer comes later";
        // The message loop runs for up to 5000 ms until the opener's exit status has been turned
        // into a report; status 3 becomes "no application on this computer opens it".
        ASSERT_TRUE(pumpUntil([&] { return ! told.empty(); }, 5000));
        EXPECT_EQ(told[0], (Told { "The user manual", menu().manualFile.getFullPathName(),
                                   "no application on this computer opens it" }));
        // The fake opener records the arguments it received: a single element holding the whole
        // path.
        EXPECT_EQ(failing.opened(), juce::StringArray { menu().manualFile.getFullPathName() })
            << "the path goes over as one argument, spaces and all";
    }
    {
        // Exit status 0 means the opener succeeded, which must produce no report.
        FakeDesktop working(folders.scratch.getChildFile("working"), 0);
        menu().fileMenuResult(10);
        ASSERT_TRUE(pumpUntil([&] { return working.opened().size() == 1; }, 5000));
        pump(600); // the opener's exit is collected within a fifth of a second
        EXPECT_EQ(working.opened()[0], Velmor::URL::website);
        // The count stays at one: only the earlier failure with the manual was reported.
        EXPECT_EQ(told.size(), 1u);
    }
}

// The box itself in a real window: it names the file, and its first button puts the path on the
// clipboard. Needs an X display (tests/gui/with_xvfb.sh, CTest gui.preset_menu_window_xvfb); skipped
// in the plain unit run.
using PresetMenuWindow = PresetMenu;

TEST_F(PresetMenuWindow, TheBoxShowsThePathAndCopiesIt)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        // Setting this variable turns the skip into a failure, so a run that expects a display
        // cannot pass silently without one.
        if (std::getenv("BASALT_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no X display although one is required";
        GTEST_SKIP() << "no X display (run through tests/gui/with_xvfb.sh)";
    }
    REQUIRE_TEST_HOME(folders);
    open();
    editor->setTopLeftPosition(20, 20);
    // The editor must be on the desktop and showing before entry 9 runs, so that the box it raises
    // becomes a real modal window.
    editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));

    FakeDesktop desktop(folders.scratch.getChildFile("bin"), std::nullopt);
    menu().manualFile = folders.scratch.getChildFile("BasaltPowerAmp Manual.pdf");
    menu().manualFile.create();
    menu().fileMenuResult(9);

    const auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
    ASSERT_TRUE(pumpUntil([&] { return modal() != nullptr; }));
    // The box is found as the current modal component, then cast to check that it is an alert
    // window and not some other modal.
    auto* box = dynamic_cast<juce::AlertWindow*>(modal());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Basalt Power Amp");
    EXPECT_EQ(box->getNumButtons(), 2);

    juce::Button* copy = nullptr;
    // The copy button is found by its text among the children rather than by position.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == "Copy Path")
            copy = button;
    ASSERT_NE(copy, nullptr);
    // The clipboard is primed with other text, so the final check shows that the click wrote the
    // path and did not just find it there.
    juce::SystemClipboard::copyTextToClipboard("something else");
    copy->triggerClick();
    // Clicking the button closes the box; the wait ends once another component, or none, is modal,
    // and the extra 100 ms lets the clipboard settle.
    ASSERT_TRUE(pumpUntil([&] { return modal() != box; }));
    pump(100);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), menu().manualFile.getFullPathName());
}

TEST(VelmorMessageBox, CannotOpenNamesWhatWhyAndWhereWithACopyButton)
{
    using namespace Velmor::MessageBox;
    // The options are built without showing a window, so the title, message text, icon and button
    // labels can be checked directly.
    const auto file = Options::cannotOpen("The user manual", "/opt/Velmor/BasaltPowerAmp Manual.pdf",
                                          "xdg-open is not installed", nullptr);
    EXPECT_EQ(file.getTitle(), "Basalt Power Amp");
    EXPECT_EQ(file.getMessage(), "The user manual could not be opened: xdg-open is not installed.\n\n"
                                 "It is here:\n/opt/Velmor/BasaltPowerAmp Manual.pdf");
    EXPECT_EQ(file.getIconType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ(file.getNumButtons(), 2);
    EXPECT_EQ(file.getButtonText(0), "Copy Path");
    EXPECT_EQ(file.getButtonText(1), "OK");

    // For the web site the message reads "Its address is" and the first button says "Copy
    // Address", unlike the file wording.
    const auto site = Options::cannotOpen("The Velmor web site", "https://velmor.audio",
                                          "no application on this computer opens it", nullptr);
    EXPECT_EQ(site.getMessage(), "The Velmor web site could not be opened: no application on this computer opens "
                                 "it.\n\nIts address is:\nhttps://velmor.audio");
    EXPECT_EQ(site.getButtonText(0), "Copy Address");
}

TEST_F(PresetMenu, SaveTargetsAreOwnPresetsOrNewFilesInTheFolder)
{
    REQUIRE_TEST_HOME(folders);
    const auto inside = folders.presets;
    writePresetFile(inside.getChildFile("Mine.vbpap"));
    inside.getChildFile("notes.txt").replaceWithText("a note");
    inside.getChildFile("Fake.vbpap").replaceWithText("<html>not a preset</html>");
    inside.getChildFile("Dir.vbpap").createDirectory();
    const auto outsidePreset = writePresetFile(folders.scratch.getChildFile("Out/Away.vbpap"));
    const auto outsideText = folders.scratch.getChildFile("Out/secret.vbpap");
    outsideText.replaceWithText("secret");
    open();

    struct Case { juce::String name; juce::File expected; };
    // A name is accepted when it falls inside the preset folder and is either new or already a
    // preset, or when it is outside but already a preset document. The empty default File means
    // refused. For example, "../../x.vbpap" would be a new file, but it resolves outside the
    // folder and is refused.
    const Case cases[] = {
        { "PA 4x12.vbpap", inside.getChildFile("PA 4x12.vbpap") },          // factory name, no file yet
        { "Sub/New.vbpap", inside.getChildFile("Sub/New.vbpap") },
        { "Mine.vbpap", inside.getChildFile("Mine.vbpap") },
        { inside.getChildFile("Mine.vbpap").getFullPathName(), inside.getChildFile("Mine.vbpap") },
        { outsidePreset.getFullPathName(), outsidePreset },                 // a preset saved elsewhere
        { "", {} },
        { "../..", {} },
        { "../../x.vbpap", {} },                                            // relative, leaves the folder
        { "../../scratch/Out/Away.vbpap", {} },
        { "notes.txt", {} },
        { "Fake.vbpap", {} },                                               // not a preset document
        { "Dir.vbpap", {} },
        { outsideText.getFullPathName(), {} },
        { folders.scratch.getChildFile("Out/Missing.vbpap").getFullPathName(), {} }, // new, outside
        { folders.testHome.getChildFile(".bashrc").getFullPathName(), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu().saveTarget(c.name), c.expected) << "name \"" << c.name << "\"";
}

TEST_F(PresetMenu, SaveRewritesTheCurrentPreset)
{
    REQUIRE_TEST_HOME(folders);
    const auto file = writePresetFile(folders.presets.getChildFile("Crunch/Lead.vbpap"), { { P::volumeIndex, 0.4f } });
    open();
    // Index 0 is the only preset, Crunch/Lead, loaded at volume 0.4; moving the knob to 0.8 makes
    // the tick mark it "Lead*".
    list().comboBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    editor->volumeKnob->setValue(0.8, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ(list().comboBox.getText(), "Lead*");

    // The answer YES to the question.
    menu().replaceCurrentPreset();
    EXPECT_FLOAT_EQ(fileVolume(file), 0.8f);
    editor->timerCallback();
    EXPECT_EQ(list().comboBox.getText(), "Lead");
    EXPECT_EQ(presetName(processor), file.getFullPathName());

    // The factory name saves into the preset folder, never beside the process's working folder.
    processor.currentSlot().presetPath[0] = "PA 4x12.vbpap";
    // The relative factory name is resolved against the preset folder, and the preset path then
    // becomes the full path of the new file.
    menu().replaceCurrentPreset();
    EXPECT_TRUE(folders.presets.getChildFile("PA 4x12.vbpap").existsAsFile());
    EXPECT_EQ(presetName(processor), folders.presets.getChildFile("PA 4x12.vbpap").getFullPathName());
}

TEST_F(PresetMenu, SaveAsIntoASubfolder)
{
    REQUIRE_TEST_HOME(folders);
    writePresetFile(folders.presets.getChildFile("A.vbpap"));
    folders.presets.getChildFile("Leads").createDirectory();
    open();
    editor->volumeKnob->setValue(0.65, juce::sendNotificationSync);

    // An empty File, as from a cancelled chooser, must leave the folder unchanged.
    menu().saveAsChosen({}); // cancelled
    menu().saveAsChosen(folders.presets.getChildFile("Leads/Solo.vbpap"));
    const auto solo = folders.presets.getChildFile("Leads/Solo.vbpap");
    ASSERT_TRUE(solo.existsAsFile());
    EXPECT_FLOAT_EQ(fileVolume(solo), 0.65f);
    editor->timerCallback();
    // Solo gets index 0 because folders are listed before the files beside them, so
    // Leads/Solo.vbpap sorts ahead of A.vbpap.
    EXPECT_EQ(list().files.indexOf(solo), 0) << "listed in its submenu";
    EXPECT_EQ(list().comboBox.getSelectedItemIndex(), 0);
    EXPECT_EQ(list().comboBox.getText(), "Solo") << "selected and unmarked";

    // A name typed without the extension gets it, so the preset shows in the list.
    menu().saveAsChosen(folders.presets.getChildFile("Leads/Solo 2"));
    EXPECT_TRUE(folders.presets.getChildFile("Leads/Solo 2.vbpap").existsAsFile());
    // Only the file with the added extension exists; no extensionless copy is left behind.
    EXPECT_FALSE(folders.presets.getChildFile("Leads/Solo 2").exists());
    EXPECT_EQ(list().comboBox.getText(), "Solo 2");
}

TEST_F(PresetMenu, AFailedWriteKeepsThePreviousFile)
{
    REQUIRE_TEST_HOME(folders);
    const auto file = writePresetFile(folders.presets.getChildFile("Keep.vbpap"), { { P::volumeIndex, 0.25f } });
    const auto before = file.loadFileAsString();
    open();
    editor->volumeKnob->setValue(0.9, juce::sendNotificationSync);

    // The file system refuses to let a file grow past 64 bytes: the write fails half-way.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the 64-byte limit fail with an error instead of killing
    // the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = menu().writePresetDocument(file);
    // The limit and the handler are restored before any expectation runs, so later writes and
    // gtest's own output are not capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(file.loadFileAsString(), before);
    // Keep.vbpap must be the only file in the folder: the failed write leaves neither a partial
    // file nor a temporary one.
    EXPECT_EQ(folders.presets.findChildFiles(juce::File::findFiles, false).size(), 1) << "no temporary file left";

    // Once the limit is lifted, the same call succeeds and the file reads back at 0.9.
    EXPECT_TRUE(menu().writePresetDocument(file));
    EXPECT_FLOAT_EQ(fileVolume(file), 0.9f);
}
