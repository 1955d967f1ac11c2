// The top bar in a real window: the about box, the preset menu's pop-up and dialogs, saving with
// the question, the save dialog and the alerts. These tests need an X display:
// tests/gui/with_xvfb.sh starts a private Xvfb server (CTest gui.top_panel_window_xvfb). In the
// plain unit run they are skipped.
//
// TopPanelScreenshots.* writes the documentation's screenshots when BASALT_SCREENSHOT_DIR is set
// (tests/gui/make_screenshots.sh).

#include "velmor/UserFolders.h"

#include <cstdlib>

using namespace BasaltTest;

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;
using P = BasaltPowerAmpAudioProcessor;

#define REQUIRE_DISPLAY()                                                                            \
    if (std::getenv("DISPLAY") == nullptr)                                                           \
    {                                                                                                \
        if (std::getenv("BASALT_REQUIRE_DISPLAY") != nullptr)                                        \
            FAIL() << "no X display although one is required";                                      \
        GTEST_SKIP() << "no X display (run through tests/gui/with_xvfb.sh)";                         \
    }

struct TopPanelWindow : ::testing::Test
{
    UserFolders folders;
    P processor;
    std::unique_ptr<Editor> editor;

    void open(float scale = 1.0f)
    {
        processor.uiScale = scale;
        editor = std::make_unique<Editor>(processor);
        editor->setTopLeftPosition(20, 20);
        editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        editor->setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        pump(100);
    }

    ~TopPanelWindow() override
    {
        editor.reset();
        closeAllModal();
    }

    static void closeAllModal()
    {
        for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState(0);
            pump(50);
        }
        pump(50);
    }

    static juce::Component* modal() { return juce::Component::getCurrentlyModalComponent(); }

    static bool waitForModal() { return pumpUntil([] { return modal() != nullptr; }); }

    // A real click at a point of a component, through the X server.
    static void click(juce::Component& c, juce::Point<int> local)
    {
        const auto p = c.localPointToGlobal(local);
        const auto command = "xdotool mousemove " + juce::String(p.x) + " " + juce::String(p.y) + " click 1";
        ASSERT_EQ(std::system(command.toRawUTF8()), 0);
        pump(150);
    }

    static juce::Button* findButton(juce::Component& root, const juce::String& text)
    {
        juce::Button* found = nullptr;
        std::function<void(juce::Component&)> find = [&](juce::Component& c) {
            if (auto* b = dynamic_cast<juce::Button*>(&c); b != nullptr && b->getButtonText() == text)
                found = b;
            for (auto* child : c.getChildren())
                find(*child);
        };
        find(root);
        return found;
    }

    // Answers the message box on top with one of its buttons; returns its title.
    static juce::String answer(const juce::String& buttonText)
    {
        if (! waitForModal())
            return "(no box)";
        auto* box = modal();
        const auto title = box->getName();
        auto* button = findButton(*box, buttonText);
        if (button == nullptr)
            return "(no button " + buttonText + ")";
        button->triggerClick();
        pumpUntil([box] { return modal() != box; });
        pump(50);
        return title;
    }
};

struct TopPanelScreenshots : TopPanelWindow
{
    // The factory presets in the user's folder, with "Crunch 4x12" as the current program's.
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        REQUIRE_TEST_HOME(folders);
        const auto* presets = std::getenv("BASALT_FACTORY_PRESETS");
        if (std::getenv("BASALT_SCREENSHOT_DIR") == nullptr || presets == nullptr)
            GTEST_SKIP() << "set BASALT_SCREENSHOT_DIR and BASALT_FACTORY_PRESETS (tests/gui/make_screenshots.sh)";
        ASSERT_TRUE(juce::File(presets).copyDirectoryTo(folders.presets));
        processor.currentSlot().presetPath[0] = crunch;
    }

    void openOnTheCrunchPreset()
    {
        open();
        auto& list = editor->topPanel->presetList;
        list.loadPreset(list.getIndexOf(crunch));
    }

    static constexpr const char* crunch = "Crunch/Crunch 4x12.vbpap";

    // Grabs a region of the screen with ImageMagick.
    static void shoot(juce::Rectangle<int> area, const juce::String& name)
    {
        const auto folder = juce::File(std::getenv("BASALT_SCREENSHOT_DIR"));
        folder.createDirectory();
        const auto command = "import -window root -crop " + juce::String(area.getWidth()) + "x"
                             + juce::String(area.getHeight()) + "+" + juce::String(area.getX()) + "+"
                             + juce::String(area.getY()) + " +repage '"
                             + folder.getChildFile(name).getFullPathName() + "'";
        EXPECT_EQ(std::system(command.toRawUTF8()), 0) << command;
    }

    // The editor with the dialog on top of it: the area both cover, with a margin.
    void shootWithDialog(const juce::String& name)
    {
        ASSERT_TRUE(waitForModal());
        pump(400);
        shoot(editor->getScreenBounds().getUnion(modal()->getScreenBounds()).expanded(10), name);
    }
};
} // namespace

TEST_F(TopPanelWindow, AboutBoxOpensAtTheEditorScaleAndCloses)
{
    REQUIRE_DISPLAY();
    REQUIRE_TEST_HOME(folders);
    open(2.0f);
    ASSERT_EQ(editor->getWidth(), 1300);
    auto& top = *editor->topPanel;

    // A click on the logo opens it, 920 x 700 at scale 2, centred over the editor.
    click(top.logo, { 15, 15 });
    ASSERT_TRUE(waitForModal());
    auto* window = dynamic_cast<Velmor::Cascade::About::DialogWindow*>(modal());
    ASSERT_NE(window, nullptr);
    juce::Component::SafePointer<juce::Component> safe(window);
    EXPECT_EQ(window->getWidth(), 920);
    EXPECT_EQ(window->getHeight(), 700);
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_EQ(window->getScreenBounds().getCentre().x, editor->getScreenBounds().getCentre().x);
    auto* content = dynamic_cast<Velmor::Cascade::About::Content<Editor>*>(window->getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->logoAnimation.getWidth(), 262);

    // Escape closes it.
    window->toFront(true);
    pump(100);
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; })) << "Escape";

    // A click on its frame closes it.
    Velmor::Cascade::About::Box<Editor> second(*editor, false);
    ASSERT_NE(second.window, nullptr);
    safe = second.window.getComponent();
    pump(100);
    click(*second.window->getContentComponent(), { 12, 12 });
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; })) << "click on the frame";

    // A click outside it (on the editor) closes it.
    Velmor::Cascade::About::Box<Editor> third(*editor, false);
    safe = third.window.getComponent();
    pump(100);
    click(*editor, { 10, 1000 });
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; })) << "click outside";

    // The logo opens the site; the focus going to the browser closes the box.
    Velmor::Cascade::About::Box<Editor> fourth(*editor, false);
    safe = fourth.window.getComponent();
    auto* logoContent = dynamic_cast<Velmor::Cascade::About::Content<Editor>*>(fourth.window->getContentComponent());
    juce::String opened;
    logoContent->logoAnimation.openUrl = [&](const juce::URL& u) { opened = u.toString(false); return true; };
    pump(100);
    click(logoContent->logoAnimation, { 50, 50 });
    EXPECT_EQ(opened, Velmor::URL::website);
    ASSERT_NE(safe, nullptr);
    fourth.window->focusLost(juce::Component::focusChangedByMouseClick);
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; })) << "focus lost";

    // Resizing the editor dismisses an open box.
    Velmor::Cascade::About::Box<Editor> fifth(*editor, false);
    safe = fifth.window.getComponent();
    editor->setSize(650, 530);
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; })) << "editor resized";
}

TEST_F(TopPanelWindow, PresetMenuAndListPopUps)
{
    REQUIRE_DISPLAY();
    REQUIRE_TEST_HOME(folders);
    writePresetFile(folders.presets.getChildFile("First.vbpap"));
    open();
    auto& top = *editor->topPanel;

    // The menu button opens the pop-up; a resize of the editor closes it.
    click(top.presetMenu, { 11, 11 });
    ASSERT_TRUE(waitForModal());
    EXPECT_EQ(&modal()->getLookAndFeel(), &top.presetMenu.lookAndFeel);
    editor->setSize(919, 750);
    ASSERT_TRUE(pumpUntil([] { return modal() == nullptr; }));

    // A press on the list reads the folder again: a preset added meanwhile is offered.
    writePresetFile(folders.presets.getChildFile("Second.vbpap"));
    EXPECT_EQ(top.presetList.files.size(), 1);
    click(top.presetList.comboBox, { 100, 12 });
    ASSERT_TRUE(waitForModal());
    EXPECT_EQ(top.presetList.files.size(), 2);
    EXPECT_EQ(top.presetList.comboBox.getNumItems(), 2);
    closeAllModal();

    // The next button, clicked: the first preset is loaded.
    click(*top.presetList.buttons[1], { 6, 12 });
    EXPECT_EQ(top.presetList.comboBox.getText(), "First");
    EXPECT_EQ(presetName(processor), folders.presets.getChildFile("First.vbpap").getFullPathName());
}

TEST_F(TopPanelWindow, SavePresetAsksFirst)
{
    REQUIRE_DISPLAY();
    REQUIRE_TEST_HOME(folders);
    const auto file = writePresetFile(folders.presets.getChildFile("Crunch/Lead.vbpap"), { { P::volumeIndex, 0.4f } });
    const auto before = file.loadFileAsString();
    open();
    auto& top = *editor->topPanel;
    top.presetList.comboBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    editor->volumeKnob->setValue(0.8, juce::sendNotificationSync);

    // NO leaves the file alone; the question names the preset.
    top.presetMenu.fileMenuResult(1);
    EXPECT_EQ(answer("NO"), "Lead is already exist.");
    EXPECT_EQ(file.loadFileAsString(), before);

    // YES rewrites it.
    top.presetMenu.fileMenuResult(1);
    EXPECT_EQ(answer("YES"), "Lead is already exist.");
    EXPECT_NE(file.loadFileAsString(), before);
    P reader;
    auto document = P::readDocumentFile(file);
    reader.readPreset(document.get(), true);
    EXPECT_FLOAT_EQ(reader.volumeParameter->get(), 0.8f);

    // A name from a host project that leaves the preset folder is never written: the save dialog
    // opens instead, and cancelling it writes nothing.
    processor.currentSlot().presetPath[0] = "../../../escape.vbpap";
    top.presetMenu.fileMenuResult(1);
    ASSERT_TRUE(waitForModal());
    EXPECT_NE(top.presetMenu.fileChooser, nullptr);
    EXPECT_EQ(dynamic_cast<juce::AlertWindow*>(modal()), nullptr) << "no question first";
    auto* cancel = findButton(*modal(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE(pumpUntil([] { return modal() == nullptr; }));
    EXPECT_EQ(presetName(processor), "../../../escape.vbpap");
    EXPECT_FALSE(folders.testHome.getParentDirectory().getChildFile("escape.vbpap").exists());

    // "Save Preset As...": the dialog opens in the preset folder; a name typed without the
    // extension is saved with it, and becomes the current preset.
    top.presetMenu.fileMenuResult(2);
    ASSERT_TRUE(waitForModal());
    juce::TextEditor* nameBox = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& c) {
        if (auto* t = dynamic_cast<juce::TextEditor*>(&c); t != nullptr && t->isShowing() && nameBox == nullptr)
            nameBox = t;
        for (auto* child : c.getChildren())
            find(*child);
    };
    find(*modal());
    ASSERT_NE(nameBox, nullptr);
    nameBox->setText("Quick Save", juce::sendNotificationSync);
    auto* save = findButton(*modal(), "Save");
    ASSERT_NE(save, nullptr);
    save->triggerClick();
    const auto quick = folders.presets.getChildFile("Quick Save.vbpap");
    ASSERT_TRUE(pumpUntil([&] { return quick.existsAsFile(); }));
    EXPECT_EQ(presetName(processor), quick.getFullPathName());
    EXPECT_EQ(top.presetList.comboBox.getText(), "Quick Save");
}

TEST_F(TopPanelWindow, AlertsForTheManualNewerPresetsAndFailedWrites)
{
    REQUIRE_DISPLAY();
    REQUIRE_TEST_HOME(folders);
    const auto newer = folders.presets.getChildFile("Future.vbpap");
    writePresetFile(newer, { { P::volumeIndex, 0.6f } });
    newer.replaceWithText(newer.loadFileAsString().replace("presetVersion=\"1.0\"", "presetVersion=\"2.0\""));
    open();
    auto& top = *editor->topPanel;

    // No manual installed: the alert, and nothing is opened.
    int opened = 0;
    top.presetMenu.openFile = [&](const juce::File&) { ++opened; return true; };
    top.presetMenu.manualFile = folders.scratch.getChildFile("none.pdf");
    top.presetMenu.fileMenuResult(9);
    ASSERT_TRUE(waitForModal());
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(answer("OK"), "Basalt Power Amp");
    EXPECT_EQ(opened, 0);

    // A preset of a newer version is loaded, then named in a warning.
    top.presetList.comboBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.6f);
    EXPECT_EQ(answer("OK"), "Future.vbpap");

    // A write that fails says so, and the current preset stays what it was.
    const auto blocker = folders.presets.getChildFile("Blocked");
    blocker.replaceWithText("a file where a folder should be");
    EXPECT_FALSE(top.presetMenu.writeTo(blocker.getChildFile("x.vbpap").getFullPathName()));
    EXPECT_EQ(answer("OK"), "Basalt Power Amp");
    EXPECT_EQ(presetName(processor), newer.getFullPathName());

    // Save As onto a file that is not a preset: refused, the file kept.
    const auto text = folders.presets.getChildFile("notes.vbpap");
    text.replaceWithText("my notes");
    top.presetMenu.saveAsChosen(text);
    EXPECT_EQ(answer("OK"), "Basalt Power Amp");
    EXPECT_EQ(text.loadFileAsString(), "my notes");
}

TEST_F(TopPanelScreenshots, SettingsStripPresetMenuAndAboutBox)
{
    processor.settingsPageVisible = true;
    openOnTheCrunchPreset();
    auto& top = *editor->topPanel;
    pump(300);
    const auto bounds = editor->getScreenBounds();
    shoot(bounds, "editor-settings-strip.png");

    // The preset list open, with its folders.
    click(top.presetList.comboBox, { 200, 12 });
    ASSERT_TRUE(waitForModal());
    pump(300);
    // Hovering the "Crunch" folder opens its submenu.
    const auto folder = editor->localPointToGlobal(juce::Point<int>(170, 128));
    const auto move = "xdotool mousemove " + juce::String(folder.x) + " " + juce::String(folder.y);
    EXPECT_EQ(std::system(move.toRawUTF8()), 0);
    pump(800);
    shoot(bounds, "preset-list-open.png");
    closeAllModal();

    // The file menu with its size submenu.
    click(top.presetMenu, { 11, 11 });
    ASSERT_TRUE(waitForModal());
    pump(200);
    shoot(bounds, "preset-menu-open.png");
    closeAllModal();

    // The about box.
    Velmor::Cascade::About::Box<Editor> about(*editor, false);
    pump(1800); // the logo has played forward
    ASSERT_NE(about.window, nullptr);
    shoot(about.window->getScreenBounds(), "about-box.png");
    closeAllModal();
}

TEST_F(TopPanelScreenshots, SizesAndDialogs)
{
    openOnTheCrunchPreset();
    auto& top = *editor->topPanel;

    // The faceplate at the preset menu's Small, Medium and X-Large sizes.
    for (const int id : { 4, 5, 7 })
    {
        top.presetMenu.fileMenuResult(id);
        pump(300);
        shoot(editor->getScreenBounds(),
              "editor-" + juce::String(editor->getWidth()) + "x" + juce::String(editor->getHeight()) + ".png");
    }

    // The settings strip at Small.
    top.presetMenu.fileMenuResult(4);
    top.gear.onClick();
    pump(300);
    shoot(editor->getScreenBounds(), "editor-settings-strip-small.png");
    top.gear.onClick();

    // The dialogs, at Medium: the overwrite question, the save dialog and an alert.
    top.presetMenu.fileMenuResult(5);
    pump(200);
    top.presetMenu.fileMenuResult(1);
    shootWithDialog("dialog-overwrite.png");
    answer("NO");

    top.presetMenu.fileMenuResult(2);
    shootWithDialog("dialog-save-as.png");
    closeAllModal();

    top.presetMenu.manualFile = folders.scratch.getChildFile("none.pdf");
    top.presetMenu.fileMenuResult(9);
    shootWithDialog("dialog-alert.png");
    closeAllModal();
}
