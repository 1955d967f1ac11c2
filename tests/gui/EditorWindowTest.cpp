// The editor in a real window. These tests need an X display: tests/gui/with_xvfb.sh starts a
// private Xvfb server and runs them with BASALT_REQUIRE_DISPLAY set, in which case a missing
// display is a failure. In the plain unit run (no display) they are skipped.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "velmor/UserFolders.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorLookAndFeel.h"
#include "velmor/VelmorMessageBox.h"
#include "velmor/VelmorSettingsFile.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using BasaltTest::pump;
using BasaltTest::pumpUntil;

namespace
{
#define REQUIRE_DISPLAY()                                                                            \
    if (std::getenv("DISPLAY") == nullptr)                                                           \
    {                                                                                                \
        if (std::getenv("BASALT_REQUIRE_DISPLAY") != nullptr)                                        \
            FAIL() << "no X display although one is required";                                      \
        GTEST_SKIP() << "no X display (run through tests/gui/with_xvfb.sh)";                         \
    }

struct EditorWindow : ::testing::Test
{
    BasaltPowerAmpAudioProcessor processor;

    static std::unique_ptr<juce::AudioProcessorEditor> openWindow(BasaltPowerAmpAudioProcessor& p)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
        editor->setTopLeftPosition(20, 20);
        editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        editor->setVisible(true);
        return editor;
    }
};
} // namespace

TEST_F(EditorWindow, OpensAndClosesRepeatedlyOnOneProcessor)
{
    REQUIRE_DISPLAY();
    for (int i = 0; i < 4; ++i)
    {
        auto editor = openWindow(processor);
        ASSERT_NE(editor->getPeer(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        pump(100); // let the window map, paint and the poll run

        auto* ours = dynamic_cast<BasaltPowerAmpAudioProcessorEditor*>(editor.get());
        ASSERT_NE(ours, nullptr);
        processor.volumeParameter->setValueNotifyingHost(0.2f + 0.1f * static_cast<float>(i));
        ASSERT_TRUE(pumpUntil([&] { return std::abs(ours->volumeKnob->getValue() - (0.2 + 0.1 * i)) < 1e-3; }))
            << "the 24 Hz poll follows the host";

        editor->setSize(919, 750);
        pump(50);
        EXPECT_NEAR(processor.uiScale, editor->getWidth() / 650.0f, 1e-6f);
        editor.reset();
        pump(50);
    }
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST_F(EditorWindow, ClosingWithOpenPopUpsAndResizingDismissesThem)
{
    REQUIRE_DISPLAY();
    {
        auto editor = openWindow(processor);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));

        juce::PopupMenu menu;
        menu.addItem(1, "Resize to Small");
        menu.addItem(2, "Resize to Medium", true, true);
        int result = -1;
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(editor.get()), [&](int r) { result = r; });
        ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));

        // A resize dismisses the open menu.
        editor->setSize(460, 375);
        ASSERT_TRUE(pumpUntil([&] { return result == 0; }));

        // A menu still open when the editor closes.
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(editor.get()), [](int) {});
        ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));

        // And the volume knob's value pop-up, shown by hovering.
        auto* ours = dynamic_cast<BasaltPowerAmpAudioProcessorEditor*>(editor.get());
        ours->volumeKnob->setValue(0.3, juce::sendNotificationSync);
        editor.reset();
    }
    ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    pump(50);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST_F(EditorWindow, MessageBoxAnswersWithTheButtonIndex)
{
    REQUIRE_DISPLAY();
    auto editor = openWindow(processor);
    ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));

    for (const auto& [button, expected] : { std::pair<const char*, int> { "YES", 0 }, { "NO", 1 } })
    {
        int answer = -1;
        Velmor::MessageBox::askReplacePreset("PA 4x12", editor.get(), [&](int r) { answer = r; });
        ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));

        auto* box = juce::Component::getCurrentlyModalComponent();
        auto* window = dynamic_cast<juce::TopLevelWindow*>(box);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "PA 4x12 is already exist.");

        juce::Button* target = nullptr;
        std::function<void(juce::Component&)> find = [&](juce::Component& c) {
            if (auto* b = dynamic_cast<juce::Button*>(&c); b != nullptr && b->getButtonText() == button)
                target = b;
            for (auto* child : c.getChildren())
                find(*child);
        };
        find(*box);
        ASSERT_NE(target, nullptr) << button;
        target->triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return answer != -1; }));
        EXPECT_EQ(answer, expected) << button;
    }

    // A box still open when its owner closes: the answer arrives later and nothing breaks.
    int late = -1;
    Velmor::MessageBox::manualNotFound(editor.get());
    Velmor::MessageBox::newerVersionPreset("Lead.vbpap", nullptr, [&](int r) { late = r; });
    editor.reset();
    pump(100);
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        modal->exitModalState(0);
        pump(50);
    }
    EXPECT_EQ(late, 0);
}

namespace
{
// A real drag through the X server: press at a screen point, move by (dx, dy) in steps, release,
// with a modifier key held throughout when one is given ("shift", "ctrl").
void dragOnScreen(juce::Point<int> from, int dy, const juce::String& modifier = {})
{
    juce::String command = "xdotool mousemove " + juce::String(from.x) + " " + juce::String(from.y);
    if (modifier.isNotEmpty())
        command << " keydown " << modifier;
    command << " mousedown 1";
    constexpr int steps = 5;
    for (int i = 0; i < steps; ++i)
        command << " mousemove_relative -- 0 " << juce::String(dy / steps) << " sleep 0.03";
    command << " mouseup 1";
    if (modifier.isNotEmpty())
        command << " keyup " << modifier;
    ASSERT_EQ(std::system(command.toRawUTF8()), 0) << command;
    pump(200);
}

// The Standalone application's window, as the framework builds it: a title bar above a notice bar
// above the editor.
struct FramedEditor : juce::DocumentWindow, juce::ComponentListener
{
    static constexpr int noticeHeight = 30;

    explicit FramedEditor(juce::AudioProcessorEditor& e)
        : juce::DocumentWindow("Basalt Power Amp", juce::Colours::black, juce::DocumentWindow::closeButton, true),
          editor(e)
    {
        setUsingNativeTitleBar(false);
        content.setSize(editor.getWidth(), editor.getHeight() + noticeHeight);
        content.addAndMakeVisible(editor);
        editor.setTopLeftPosition(0, noticeHeight);
        editor.addComponentListener(this);
        setContentNonOwned(&content, true);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }

    ~FramedEditor() override
    {
        editor.removeComponentListener(this);
        content.removeChildComponent(&editor);
        clearContentComponent();
    }

    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            content.setSize(editor.getWidth(), editor.getHeight() + noticeHeight);
    }

    juce::AudioProcessorEditor& editor;
    juce::Component content;
};
} // namespace

TEST_F(EditorWindow, SavedProjectsReopenAtTheirSizeNewInstancesAtTheDefault)
{
    REQUIRE_DISPLAY();
    BasaltTest::UserFolders folders;
    REQUIRE_TEST_HOME(folders);

    // Large as the default, as "Set current as default" at Large stores it.
    {
        auto editor = openWindow(processor);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        auto& ours = dynamic_cast<BasaltPowerAmpAudioProcessorEditor&>(*editor);
        ours.topPanel->presetMenu.fileMenuResult(6); // Resize to Large
        ours.topPanel->presetMenu.fileMenuResult(8); // Set current as default
        pump(100);
    }
    Velmor::SettingsFile::Values values;
    Velmor::SettingsFile::read(folders.settings, values);
    ASSERT_EQ(values.defaultWidth, 919);
    ASSERT_EQ(values.defaultHeight, 750);

    // A project saved at Large reopens at Large (it used to reopen at 919 x 1.414 = 1299), one
    // saved at Medium at Medium, and a new instance at the default size.
    for (const auto& [menuEntry, width] : { std::pair<int, int> { 6, 919 }, { 5, 650 }, { 4, 460 } })
    {
        BasaltPowerAmpAudioProcessor saved;
        {
            auto editor = openWindow(saved);
            ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
            EXPECT_EQ(editor->getWidth(), 919) << "a new instance opens at the default size";
            dynamic_cast<BasaltPowerAmpAudioProcessorEditor&>(*editor).topPanel->presetMenu.fileMenuResult(menuEntry);
            pump(100);
            ASSERT_EQ(editor->getWidth(), width);
        }
        juce::MemoryBlock state;
        saved.getStateInformation(state);

        BasaltPowerAmpAudioProcessor reopened;
        reopened.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        auto editor = openWindow(reopened);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        pump(100);
        EXPECT_EQ(editor->getWidth(), width) << "saved at " << width;
        EXPECT_EQ(editor->getPeer()->getBounds().getWidth(), width) << "the window itself";
    }
}

TEST_F(EditorWindow, DefaultSizeIsTheEditorsOwnInsideAFramedWindow)
{
    REQUIRE_DISPLAY();
    BasaltTest::UserFolders folders;
    REQUIRE_TEST_HOME(folders);

    auto editor = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    auto& ours = dynamic_cast<BasaltPowerAmpAudioProcessorEditor&>(*editor);
    {
        FramedEditor window(*editor);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        ours.topPanel->presetMenu.fileMenuResult(6); // Resize to Large
        pump(200);
        ASSERT_EQ(editor->getWidth(), 919);
        // The frame is larger than the editor: title bar and notice bar.
        EXPECT_GT(window.getHeight(), editor->getHeight() + FramedEditor::noticeHeight);

        ours.topPanel->presetMenu.fileMenuResult(8); // Set current as default
        Velmor::SettingsFile::Values values;
        Velmor::SettingsFile::read(folders.settings, values);
        EXPECT_EQ(values.defaultWidth, 919);
        EXPECT_EQ(values.defaultHeight, 750);
    }
    editor.reset();

    // A new instance opens at that size (the constrainer may round the height to the aspect ratio).
    BasaltPowerAmpAudioProcessor fresh;
    auto another = openWindow(fresh);
    EXPECT_EQ(another->getWidth(), 919);
    EXPECT_NEAR(another->getHeight(), 750, 1);
}

TEST_F(EditorWindow, KnobDragDistanceIsTheSameOnScreenAtEverySize)
{
    REQUIRE_DISPLAY();
    // A full sweep takes 250 screen pixels (the framework's default drag distance) at every window
    // size; Shift or Ctrl make the same drag ten times finer. Before, the distance counted the
    // faceplate's units: 125 pixels at Medium, 88 at Small.
    constexpr int drag = 50;
    const double expected = drag / 250.0;
    for (const auto& size : { juce::Point<int>(460, 375), juce::Point<int>(650, 530), juce::Point<int>(919, 750),
                              juce::Point<int>(1300, 1060) })
    {
        auto editor = openWindow(processor);
        ASSERT_TRUE(pumpUntil([&] { return editor->isShowing(); }));
        editor->setSize(size.x, size.y);
        pump(150);
        auto& knob = *dynamic_cast<BasaltPowerAmpAudioProcessorEditor&>(*editor).volumeKnob;
        const auto centre = knob.localPointToGlobal(knob.getLocalBounds().getCentre());

        for (const auto& [modifier, factor] : { std::pair<const char*, double> { "", 1.0 }, { "shift", 0.1 },
                                                { "ctrl", 0.1 } })
        {
            knob.setValue(0.3, juce::sendNotificationSync);
            dragOnScreen(centre, -drag, modifier);
            EXPECT_NEAR(knob.getValue() - 0.3, expected * factor, 0.004)
                << size.x << " wide, modifier '" << modifier << "'";
            EXPECT_NEAR(processor.volumeParameter->get(), knob.getValue(), 1e-6);
        }

        // Downwards the same amount back.
        knob.setValue(0.7, juce::sendNotificationSync);
        dragOnScreen(centre, drag);
        EXPECT_NEAR(knob.getValue() - 0.7, -expected, 0.004) << size.x << " wide, downwards";
    }
}

TEST_F(EditorWindow, DialogsHaveButtonsWithAFaceAtTheBottomRight)
{
    // The framework's alert window measures itself against the screen: it needs a display.
    REQUIRE_DISPLAY();
    const auto render = [](int w, int h, const std::function<void(juce::Graphics&)>& draw) {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        draw(g);
        return image;
    };
    Velmor::LookAndFeel laf;
    std::unique_ptr<juce::AlertWindow> box(laf.createAlertWindow("PA 4x12 is already exist.",
                                                                  "Are you sure you want to overwrite this preset?",
                                                                  "YES", "NO", {},
                                                                  juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(&box->getLookAndFeel(), &laf);

    juce::TextButton* yes = nullptr;
    juce::TextButton* no = nullptr;
    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            (b->getButtonText() == "YES" ? yes : no) = b;
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);

    // The default button (Return) is YES, last in the row, which ends at the padding.
    EXPECT_TRUE(Velmor::LookAndFeel::isDefaultButton(*yes));
    EXPECT_FALSE(Velmor::LookAndFeel::isDefaultButton(*no));
    EXPECT_EQ(yes->getRight(), box->getWidth() - Velmor::LookAndFeel::dialogPadding);
    EXPECT_EQ(yes->getBottom(), box->getHeight() - Velmor::LookAndFeel::dialogPadding);
    EXPECT_LT(no->getRight(), yes->getX());
    EXPECT_EQ(no->getY(), yes->getY());
    for (auto* b : { yes, no })
    {
        EXPECT_EQ(b->getHeight(), 30);
        EXPECT_GE(b->getWidth(), Velmor::LookAndFeel::dialogButtonWidth);
    }

    // Buttons have a face: the default one in the accent colour, the other dark grey; both with
    // their text on top.
    const auto face = [&](juce::TextButton& b) {
        const auto image = render(b.getWidth(), b.getHeight(), [&](juce::Graphics& g) {
            laf.drawButtonBackground(g, b, b.findColour(juce::TextButton::buttonColourId), false, false);
        });
        return image.getPixelAt(4, b.getHeight() / 2);
    };
    EXPECT_EQ(face(*yes), Velmor::Colours::fuego.darker(0.25f));
    EXPECT_EQ(face(*no).getARGB(), 0xff2a2a2au);

    // The box: its background, the orange rule at the top, the badge in the icon column.
    box->setVisible(false);
    const auto image = render(box->getWidth(), box->getHeight(), [&](juce::Graphics& g) { box->paintEntireComponent(g, false); });
    EXPECT_EQ(image.getPixelAt(box->getWidth() / 2, 1), Velmor::Colours::fuego);
    EXPECT_EQ(image.getPixelAt(box->getWidth() / 2, Velmor::LookAndFeel::dialogRule + 5).getARGB(), 0xff171717u);
    bool badge = false;
    for (int x = Velmor::LookAndFeel::dialogPadding; x < Velmor::LookAndFeel::dialogIconColumn; ++x)
        badge = badge || image.getPixelAt(x, 36) == Velmor::Colours::fuego;
    EXPECT_TRUE(badge);
}
