#pragma once

#include "gui/EffectContainer.h"
#include "gui/Velmor2StateButton.h"
#include "gui/Velmor2StateKickButton.h"
#include "gui/VelmorImage.h"
#include "gui/VelmorKnob.h"
#include "velmor/VelmorLookAndFeel.h"
#include "velmor/VelmorSettingsPanel.h"
#include "velmor/VelmorTopPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BasaltPowerAmpAudioProcessor;

// The plug-in's window: a faceplate bitmap at twice the base resolution with the on switch and
// lamp, the volume and attenuator knobs and the cabinet selector with its four printed names, a
// top bar and a settings strip. The window keeps the aspect ratio 650 : 530 from 460 x 375 to
// 1300 x 1060. Controls write the processor's parameters; a 24 Hz poll reads them back, so host
// automation, program changes and preset loads move the controls within one tick.
class BasaltPowerAmpAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           public juce::Timer,
                                           public juce::ActionListener
{
public:
    explicit BasaltPowerAmpAudioProcessorEditor(BasaltPowerAmpAudioProcessor&);
    ~BasaltPowerAmpAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void actionListenerCallback(const juce::String&) override;

    // The UI scale kept in the host state: the window width over the base width 650, except that
    // a window at exactly the base width stores the next float above 1, because exactly 1 is the
    // scale of a processor that has never shown an editor.
    static constexpr float newInstanceScale = 1.0f;
    static float scaleForWidth(int width);
    // The size the editor opens at for a stored UI scale: base size x scale for a window shown
    // before (a reopened project), the default size for a new instance or an unusable scale.
    static juce::Point<int> openingSize(float storedScale, int defaultWidth, int defaultHeight);

    // The per-user settings file (default size, factory-preset flag).
    void readInternalSetting();
    void writeInternalSetting();

    // Copies the factory presets from factoryPresetFolder into the user's preset folder once;
    // `force` repeats the copy.
    void restoreDefaultPreset(bool force);
    // Makes the product preset folder if it does not exist (a failure is ignored).
    void createPresetFolder();

    using TopPanel = Velmor::Cascade::Panel::Top<BasaltPowerAmpAudioProcessor, BasaltPowerAmpAudioProcessorEditor>;
    using SettingsPanel =
        Velmor::Cascade::Panel::Settings::PowerAmp<BasaltPowerAmpAudioProcessor, BasaltPowerAmpAudioProcessorEditor>;

    // The knobs' value pop-up: SemiBold 28, drawn at half size inside the faceplate container.
    class PopupDisplayFont2xLaf : public Velmor::LookAndFeel
    {
    public:
        juce::Font getSliderPopupFont(juce::Slider&) override;
    };

    BasaltPowerAmpAudioProcessor& processor;

    Velmor::LookAndFeel mainLookAndFeel;
    PopupDisplayFont2xLaf popupLookAndFeel;

    bool v100Copied = false;
    // Where the installer puts the factory preset sets (…/Default Presets/BasaltPowerAmp).
    juce::File factoryPresetFolder;
    int defaultWidth = 650;
    int defaultHeight = 530;
    bool firstLayout = false;

    std::unique_ptr<EffectContainer> effectContainer;
    std::unique_ptr<Velmor2StateButton> onSwitch;
    std::unique_ptr<VelmorKnob10> volumeKnob;
    std::unique_ptr<VelmorKnobLin2dBAtten> attenKnob;
    std::unique_ptr<VelmorKnob> cabSelectKnob;
    std::unique_ptr<Velmor2StateKickButton> cabOffShortcutButton;
    std::unique_ptr<Velmor2StateKickButton> cab1ShortcutButton;
    std::unique_ptr<Velmor2StateKickButton> cab2ShortcutButton;
    std::unique_ptr<Velmor2StateKickButton> cab3ShortcutButton;
    std::unique_ptr<VelmorImage> onLamp;
    // The top bar (logo, preset menu and list, A/B pages, gear) and the settings strip (input
    // boost, oversampling).
    std::unique_ptr<TopPanel> topPanel;
    std::unique_ptr<SettingsPanel> settingsPanel;

private:
    void buildFaceplate();
    void refreshControls();
    void wireSettings();
    // Brings the preset list and the page button to the current program (top bar).
    void showCurrentProgram();
    // Refreshes the preset list's modified mark (top bar).
    void comparePreset();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BasaltPowerAmpAudioProcessorEditor)
};
