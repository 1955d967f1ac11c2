/*
 * Tests for the plug-in editor built on a real processor, without a display: where the faceplate
 * controls sit, how the knobs are set up, how the stored uiScale and the settings file's default
 * size pick the opening size, how resizing is held to the ratio and limits, and how the timer tick
 * pulls host changes into the controls while control moves write the parameters. Each test gets an
 * EditorTest fixture, which moves the user's settings file aside for the test and puts it back
 * afterwards. Editors are made with open() or directly against a processor, and they are always
 * destroyed before that processor. The settings-file test shows that closing an editor writes the
 * file.
 */
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorSettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;

// Keeps the user's settings file out of the way for the test and puts it back afterwards.
struct EditorTest : ::testing::Test
{
    juce::File settings = Velmor::SettingsFile::location();
    juce::MemoryBlock saved;
    // Relies on member order: settings is declared above, so it is already initialised when this
    // line reads it.
    bool hadSettings = settings.existsAsFile();

    EditorTest()
    {
        // The file's bytes are kept so the destructor can put them back unchanged.
        if (hadSettings)
            settings.loadFileAsData(saved);
        // Each test starts with no settings file, so the editor falls back to its built-in default
        // size of 650 x 530.
        settings.deleteFile();
    }

    ~EditorTest() override
    {
        // Editors created in a test body are destroyed before this destructor runs, and closing
        // one writes the file; that copy is removed here. If the user had no file, none is left
        // behind.
        settings.deleteFile();
        if (hadSettings)
            settings.replaceWithData(saved.getData(), saved.getSize());
    }

    // Declared after the settings members but still constructed before the constructor body runs,
    // because all members are initialised first.
    BasaltPowerAmpAudioProcessor processor;

    std::unique_ptr<Editor> open() { return std::make_unique<Editor>(processor); }
};

// Counts host notifications of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so the parameter must
    // outlive the counter. Only value changes are counted; gestures are ignored.
    explicit ChangeCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ChangeCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++count; }
    void parameterGestureChanged(int, bool) override {}
    juce::AudioProcessorParameter& parameter;
    int count = 0;
};

// For example, at 919 wide the ideal height is 919 x 530 / 650 = 749.34, so a height of 750 passes
// with 0.66 to spare.
bool hasAspect(const juce::Component& c)
{
    // Within one pixel of 650 : 530 either way.
    return std::abs(c.getWidth() * 530.0 / 650.0 - c.getHeight()) <= 1.0;
}
} // namespace

TEST_F(EditorTest, FaceplateComponentsSitOnTheirArtwork)
{
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 650);
    EXPECT_EQ(editor->getHeight(), 530);
    EXPECT_FLOAT_EQ(processor.uiScale, 1.0f);

    auto& container = *editor->effectContainer;
    // The artwork is twice the base size, 1300 x 1060, and a 0.5 transform shows it at 650 x 530.
    // The row bounds below are therefore in artwork pixels.
    EXPECT_EQ(container.getBounds(), juce::Rectangle<int>(0, 0, 1300, 1060));
    EXPECT_EQ(container.getImage().getBounds(), juce::Rectangle<int>(0, 0, 1300, 1060));
    EXPECT_EQ(container.getTransform().mat00, 0.5f);

    struct Row { juce::Component* c; const char* name; juce::Rectangle<int> bounds; };
    const Row rows[] = {
        { editor->onSwitch.get(), "onSwitch_", { 126, 458, 80, 160 } },
        { editor->volumeKnob.get(), "volumeKnob_", { 236, 492, 126, 118 } },
        { editor->attenKnob.get(), "attenKnob_", { 387, 492, 126, 118 } },
        { editor->cabSelectKnob.get(), "cabSelectKnob_", { 848, 496, 162, 139 } },
        { editor->cab1ShortcutButton.get(), "cab1ShortcutButton_", { 1073, 456, 48, 24 } },
        { editor->cab2ShortcutButton.get(), "cab2ShortcutButton_", { 1073, 498, 48, 24 } },
        { editor->cab3ShortcutButton.get(), "cab3ShortcutButton_", { 1073, 540, 55, 24 } },
        { editor->cabOffShortcutButton.get(), "cabOffShortcutButton_", { 1073, 580, 40, 24 } },
        { editor->onLamp.get(), "onSwitch_", { 503, 460, 340, 334 } },
    };
    // Exactly nine children, checked in the order they were added, so any extra or reordered child
    // fails.
    ASSERT_EQ(container.getNumChildComponents(), 9);
    for (int i = 0; i < 9; ++i)
    {
        const auto& r = rows[i];
        EXPECT_EQ(container.getChildComponent(i), r.c) << r.name << " in the order added";
        EXPECT_EQ(r.c->getName(), r.name);
        EXPECT_EQ(r.c->getBounds(), r.bounds) << r.name;
        EXPECT_TRUE(r.c->isVisible()) << r.name;
    }

    // Each strip frame is exactly the control's size.
    EXPECT_EQ(editor->volumeKnob->getFrameCount(), 101);
    EXPECT_EQ(editor->attenKnob->getFrameCount(), 101);
    EXPECT_EQ(editor->cabSelectKnob->getFrameCount(), 4);
    EXPECT_EQ(editor->onLamp->getFrameCount(), 2);

    // The top bar and the settings strip keep their places above the faceplate.
    EXPECT_EQ(editor->getIndexOfChildComponent(&container), 0);
    // The settings strip starts at y = 29, one pixel inside the 30-pixel top bar.
    EXPECT_EQ(editor->topPanel->getBounds(), juce::Rectangle<int>(0, 0, 650, 30));
    EXPECT_EQ(editor->settingsPanel->getBounds(), juce::Rectangle<int>(0, 29, 650, 31));
    EXPECT_FALSE(editor->settingsPanel->isVisible());
    // Because the top bar is stacked above the settings strip, the shared pixel row belongs to the
    // top bar.
    EXPECT_GT(editor->getIndexOfChildComponent(editor->topPanel.get()),
              editor->getIndexOfChildComponent(editor->settingsPanel.get()));

    // The invisible area over the printed "Bass" belongs to its shortcut.
    EXPECT_EQ(container.getComponentAt(1073, 540), editor->cab3ShortcutButton.get());
    // The cab3 shortcut covers x 1073 to 1127 and y 540 to 563, so the two hit tests probe its
    // opposite corners.
    EXPECT_EQ(container.getComponentAt(1127, 563), editor->cab3ShortcutButton.get());
}

TEST_F(EditorTest, KnobSettings)
{
    auto editor = open();
    // doubleClick is the value a double-click returns to, which can differ from the parameter's
    // default; popup is declared here but not checked below.
    struct Row { juce::Slider* knob; double max; double interval; double doubleClick; bool popup; };
    const Row rows[] = {
        { editor->volumeKnob.get(), 1.0, 0.001, 0.5, true },
        { editor->attenKnob.get(), 1.0, 0.001, 0.0, true },
        { editor->cabSelectKnob.get(), 3.0, 1.0, 0.0, false },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(r.knob->getMinimum(), 0.0);
        EXPECT_EQ(r.knob->getMaximum(), r.max);
        EXPECT_EQ(r.knob->getInterval(), r.interval);
        EXPECT_TRUE(r.knob->isDoubleClickReturnEnabled());
        EXPECT_EQ(r.knob->getDoubleClickReturnValue(), r.doubleClick);
        EXPECT_EQ(&r.knob->getLookAndFeel(), &editor->popupLookAndFeel);
        auto font = r.knob->getLookAndFeel().getSliderPopupFont(*r.knob);
        EXPECT_EQ(font.getTypefacePtr().get(), Velmor::Fonts::OpenSansSemiBold().get());
        EXPECT_FLOAT_EQ(font.getHeight(), 28.0f);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.05f);
    }
    // The volume default is 0.483, and its text shows ten times the value ("4.83").
    EXPECT_EQ(editor->volumeKnob->getValue(), 0.483);
    EXPECT_EQ(editor->cabSelectKnob->getValue(), 1.0);
    EXPECT_EQ(editor->volumeKnob->getTextFromValue(editor->volumeKnob->getValue()), "4.83");
    // While an editor exists, its mainLookAndFeel is the application-wide default.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->mainLookAndFeel);
}

TEST_F(EditorTest, OpeningSizeFollowsTheStoredScaleWithinTheLimits)
{
    struct Case { float scale; int width; int height; };
    // A scale of 3 or 1e30 stops at the 1300 maximum. A scale of 0.49 would give 318 wide, and 0
    // gives nothing, so both fall back to the 650 default rather than being raised to the 460
    // minimum.
    for (const auto& c : { Case { 1.0f, 650, 530 }, Case { 2.0f, 1300, 1060 }, Case { 3.0f, 1300, 1060 },
                           Case { 0.49f, 650, 530 }, Case { 0.0f, 650, 530 }, Case { 1e30f, 1300, 1060 } })
    {
        processor.uiScale = c.scale;
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), c.width) << "uiScale " << c.scale;
        EXPECT_EQ(editor->getHeight(), c.height) << "uiScale " << c.scale;
        // The stored scale is rewritten from the width actually opened: 3.0 becomes 1300 / 650 =
        // 2.0, and 0.49 becomes 1.0.
        EXPECT_FLOAT_EQ(processor.uiScale, c.width / 650.0f);
    }

    // A reopened project saved at "Large" (919 wide).
    processor.uiScale = 919.0f / 650.0f;
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 919);
    EXPECT_TRUE(hasAspect(*editor));
}

TEST_F(EditorTest, ReopensAtTheSavedSizeAndNewInstancesAtTheDefaultSize)
{
    // The stored scale is the width over 650 whatever the default size: a project reopens at the
    // size it was saved at, and only a new instance takes the default size. Before, the opening
    // size was default x scale, so with Large (919) as the default a project saved at Large
    // reopened at 919 x 1.414 = 1299.
    struct Case { int defaultWidth; int defaultHeight; int savedWidth; };
    // Each case pairs a default size from the settings file with the width the project was saved
    // at, covering saved widths below, at and above the default.
    for (const auto& c : { Case { 919, 750, 919 }, Case { 919, 750, 650 }, Case { 919, 750, 460 },
                           Case { 650, 530, 919 }, Case { 460, 375, 1300 }, Case { 919, 750, 728 } })
    {
        Velmor::SettingsFile::write(settings, { c.defaultWidth, c.defaultHeight, true });

        // A processor that has never shown an editor takes the default size.
        BasaltPowerAmpAudioProcessor original;
        {
            auto editor = std::make_unique<Editor>(original);
            EXPECT_EQ(editor->getWidth(), c.defaultWidth) << "a new instance opens at the default size";
            // The height keeps the ratio, for example 728 x 530 / 650 = 593.6, which rounds to
            // 594.
            editor->setSize(c.savedWidth, juce::roundToInt(c.savedWidth * 530.0 / 650.0));
            ASSERT_EQ(editor->getWidth(), c.savedWidth);
        }

        // Through the host state, as a saved project comes back.
        juce::MemoryBlock state;
        // The size survives only through the state blob, as it would when a host reloads a saved
        // project.
        original.getStateInformation(state);
        BasaltPowerAmpAudioProcessor reopened;
        reopened.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        auto editor = std::make_unique<Editor>(reopened);
        EXPECT_EQ(editor->getWidth(), c.savedWidth)
            << "default " << c.defaultWidth << ", saved at " << c.savedWidth;
        EXPECT_TRUE(hasAspect(*editor));
    }

    // The scale of a window at the base width is not the new-instance scale, yet means 650 to
    // any reader of the state.
    EXPECT_EQ(Editor::scaleForWidth(919), 919.0f / 650.0f);
    // newInstanceScale is below the base-width scale, so a processor never shown in an editor can
    // be told apart from one saved at 650.
    EXPECT_GT(Editor::scaleForWidth(650), Editor::newInstanceScale);
    // Truncating 650 and 530 times this scale must give them back exactly, so a reader that
    // multiplies by the stored scale still gets the base size.
    EXPECT_EQ(static_cast<int>(650.0f * Editor::scaleForWidth(650)), 650);
    EXPECT_EQ(static_cast<int>(530.0f * Editor::scaleForWidth(650)), 530);
    EXPECT_EQ(Editor::openingSize(Editor::newInstanceScale, 919, 750), juce::Point<int>(919, 750));
    // A NaN scale falls back to the default size, as newInstanceScale does.
    EXPECT_EQ(Editor::openingSize(std::nanf(""), 919, 750), juce::Point<int>(919, 750));
}

TEST_F(EditorTest, ResizingKeepsTheAspectRatioLimitsAndScale)
{
    auto editor = open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // The ratio is 650 / 530, about 1.2264, which the constrainer applies to every resize.
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 650.0 / 530.0);

    // The preset menu's four sizes.
    for (const auto& size : { juce::Point<int>(460, 375), juce::Point<int>(650, 530), juce::Point<int>(919, 750),
                              juce::Point<int>(1300, 1060) })
    {
        editor->setSize(size.x, size.y);
        EXPECT_EQ(editor->getWidth(), size.x);
        EXPECT_FLOAT_EQ(processor.uiScale, size.x / 650.0f);
        // The faceplate's transform is half the window scale: at 919 wide it is 0.5 x 1.4138 =
        // 0.707, which maps the 1300-pixel artwork onto 919 pixels.
        EXPECT_FLOAT_EQ(editor->effectContainer->getTransform().mat00, 0.5f * size.x / 650.0f);
        EXPECT_FLOAT_EQ(editor->topPanel->getTransform().mat00, size.x / 650.0f);
        // The faceplate always fills the window.
        const auto plate = editor->effectContainer->getBoundsInParent();
        EXPECT_NEAR(plate.getWidth(), editor->getWidth(), 1);
    }

    // Dragging the corner anywhere ends on the ratio and inside the limits.
    for (const auto& drag : { juce::Rectangle<int>(0, 0, 300, 200), juce::Rectangle<int>(0, 0, 800, 500),
                              juce::Rectangle<int>(0, 0, 700, 900), juce::Rectangle<int>(0, 0, 3000, 3000) })
    {
        // Simulates a drag of the bottom-right corner (bottom and right edges moving). 300 x 200
        // is raised to 460 x 375, and 3000 x 3000 is cut to 1300 x 1060.
        constrainer->setBoundsForComponent(editor.get(), drag, false, false, true, true);
        EXPECT_TRUE(hasAspect(*editor)) << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_GE(editor->getWidth(), 460);
        EXPECT_LE(editor->getWidth(), 1300);
        EXPECT_GE(editor->getHeight(), 375);
        EXPECT_LE(editor->getHeight(), 1060);
        EXPECT_FLOAT_EQ(processor.uiScale, editor->getWidth() / 650.0f);
    }
}

TEST_F(EditorTest, PollMovesControlsAfterHostChangesWithoutWritingBack)
{
    auto editor = open();
    // Frame 1 of the lamp and switch is the on state, which a new processor starts in.
    EXPECT_EQ(editor->onLamp->getCurrentFrame(), 1);
    EXPECT_EQ(editor->onSwitch->currentFrame(), 1);

    processor.volumeParameter->setValueNotifyingHost(0.25f);
    processor.attenParameter->setValueNotifyingHost(0.5f);
    processor.cabTypeParameter->setValueNotifyingHost(processor.cabTypeParameter->convertTo0to1(2.0f));
    processor.onBypassParameter->setValueNotifyingHost(0.0f);
    // A host-side change only sets this flag; the controls move when the editor's tick reads it.
    EXPECT_TRUE(processor.controlsNeedRefresh);
    EXPECT_EQ(editor->volumeKnob->getValue(), 0.483) << "nothing moves before the next tick";

    // The counters are attached after the host writes, so any count they record can only come from
    // the editor writing back during the refresh.
    ChangeCounter volume(*processor.volumeParameter), atten(*processor.attenParameter),
        cab(*processor.cabTypeParameter), onBypass(*processor.onBypassParameter);
    // Called directly to stand in for one tick of the editor's timer.
    editor->timerCallback();

    EXPECT_EQ(editor->volumeKnob->getValue(), 0.25);
    EXPECT_EQ(editor->attenKnob->getValue(), 0.5);
    EXPECT_EQ(editor->cabSelectKnob->getValue(), 2.0);
    EXPECT_EQ(editor->cabSelectKnob->currentFrame(), 2);
    EXPECT_FALSE(editor->onSwitch->getToggleState());
    EXPECT_EQ(editor->onLamp->getCurrentFrame(), 0);
    EXPECT_EQ(volume.count + atten.count + cab.count + onBypass.count, 0) << "the refresh wrote back";
    EXPECT_FALSE(processor.controlsNeedRefresh);
    EXPECT_FALSE(processor.programChanged);
    EXPECT_FALSE(processor.compareNeeded);

    // A host value between the knob's steps is shown, not rounded back into the parameter.
    processor.volumeParameter->setValueNotifyingHost(0.12345f);
    editor->timerCallback();
    EXPECT_EQ(volume.count, 1);
    EXPECT_NEAR(processor.volumeParameter->get(), 0.12345f, 1e-5f);
}

TEST_F(EditorTest, ControlsWriteTheParameters)
{
    auto editor = open();
    ChangeCounter volumeChanges(*processor.volumeParameter);

    editor->volumeKnob->setValue(0.7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.7f);
    EXPECT_EQ(volumeChanges.count, 1);
    // The double-click value is 0.5, while the value a new processor opens at is 0.483.
    editor->volumeKnob->setValue(editor->volumeKnob->getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.5f) << "double-click value, not the default 0.483";

    editor->attenKnob->setValue(0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.attenParameter->get(), 0.25f);

    editor->cabSelectKnob->setValue(3.0, juce::sendNotificationSync);
    EXPECT_EQ(processor.cabTypeParameter->getIndex(), 3);

    // The parameter follows the switch at once, but the lamp only changes on the next tick.
    editor->onSwitch->setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(processor.onBypassParameter->get());
    editor->timerCallback();
    EXPECT_EQ(editor->onLamp->getCurrentFrame(), 0) << "the lamp darkens at the next tick";

    // The shortcut over "Bass" selects cabinet 2; the selector turns at the next tick.
    auto* hit = dynamic_cast<juce::Button*>(editor->effectContainer->getComponentAt(1080, 550));
    ASSERT_EQ(hit, editor->cab3ShortcutButton.get());
    hit->onClick();
    EXPECT_EQ(processor.cabTypeParameter->getIndex(), 2);
    editor->timerCallback();
    EXPECT_EQ(editor->cabSelectKnob->getValue(), 2.0);

    // Each shortcut maps to a cabinet index in order, with the off shortcut at index 3.
    const std::pair<Velmor2StateKickButton*, int> shortcuts[] = {
        { editor->cab1ShortcutButton.get(), 0 }, { editor->cab2ShortcutButton.get(), 1 },
        { editor->cab3ShortcutButton.get(), 2 }, { editor->cabOffShortcutButton.get(), 3 } };
    for (const auto& [button, index] : shortcuts)
    {
        button->onClick();
        EXPECT_EQ(processor.cabTypeParameter->getIndex(), index);
    }
}

TEST_F(EditorTest, SettingsFileReadOnOpenWrittenOnClose)
{
    ASSERT_FALSE(settings.exists());
    // The editor is opened and closed at once; closing it is what creates the file.
    open().reset();
    ASSERT_TRUE(settings.existsAsFile()) << "created when the first editor closes";
    Velmor::SettingsFile::Values v;
    Velmor::SettingsFile::read(settings, v);
    EXPECT_EQ(v.defaultWidth, 650);
    EXPECT_EQ(v.defaultHeight, 530);
    // The first opening copies the factory presets when the installer has put them in place.
    EXPECT_EQ(v.v100Copied, Velmor::Directory::factoryPresets().getChildFile(Velmor::factorySetName).isDirectory());

    // A stored default size is the size of a new instance (a processor that has not shown an
    // editor yet: this test's processor has, at 650, and would reopen at that size).
    Velmor::SettingsFile::write(settings, { 919, 750, true });
    {
        // A new processor, so the opening size comes from the file's 919 x 750 rather than from a
        // stored scale.
        BasaltPowerAmpAudioProcessor fresh;
        auto editor = std::make_unique<Editor>(fresh);
        EXPECT_EQ(editor->defaultWidth, 919);
        EXPECT_EQ(editor->defaultHeight, 750);
        EXPECT_TRUE(editor->v100Copied);
        EXPECT_EQ(editor->getWidth(), 919);
        EXPECT_TRUE(hasAspect(*editor));
        // Changed while the editor is open and written to the file when it closes at the end of
        // this block, which the next read confirms.
        editor->defaultWidth = 460;
        editor->defaultHeight = 375;
    }
    Velmor::SettingsFile::read(settings, v);
    EXPECT_EQ(v.defaultWidth, 460);
    EXPECT_EQ(v.defaultHeight, 375);
    EXPECT_TRUE(v.v100Copied);

    // A default width of 0 is raised to the minimum size.
    Velmor::SettingsFile::write(settings, { 0, 0, false });
    // A stored default of 0 x 0 opens at the 460 x 375 minimum, unlike a bad scale, which opens at
    // 650.
    BasaltPowerAmpAudioProcessor fresh;
    auto editor = std::make_unique<Editor>(fresh);
    EXPECT_EQ(editor->getWidth(), 460);
    EXPECT_TRUE(hasAspect(*editor));
}

TEST_F(EditorTest, OpensAndClosesRepeatedlyOnOneProcessor)
{
    for (int i = 0; i < 5; ++i)
    {
        // createEditor hands back an owning raw pointer, so it is wrapped at once.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        ASSERT_NE(dynamic_cast<Editor*>(editor.get()), nullptr);
        // A snapshot draws the whole editor at scale 1, so each opening also paints once.
        const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ(snapshot.getWidth(), 650);
        // Settings-page visibility alternates between openings; the loop's last pass (i = 4)
        // leaves it false and the volume at 0.4.
        processor.settingsPageVisible = (i % 2) == 1;
        processor.volumeParameter->setValueNotifyingHost(0.1f * static_cast<float>(i));
    }
    // Set after the loop, so the final editor must open with the settings strip showing and the
    // knob at the last volume, 0.4.
    processor.settingsPageVisible = true;
    auto editor = open();
    EXPECT_TRUE(editor->settingsPanel->isVisible());
    EXPECT_FLOAT_EQ(static_cast<float>(editor->volumeKnob->getValue()), 0.4f);
}
