// The editor in a real window. These tests need an X display: tests/gui/with_xvfb.sh starts a
// private Xvfb server and runs them with BASALT_REQUIRE_DISPLAY set, in which case a missing
// display is a failure. In the plain unit run (no display) they are skipped.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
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
