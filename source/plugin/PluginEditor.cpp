#include "plugin/PluginEditor.h"

#include "gui/Bitmap.h"
#include "plugin/PluginProcessor.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorSettingsFile.h"

#include "BasaltPowerAmpImages.h"

#include <cmath>

namespace
{
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

bool isOn(const BasaltPowerAmpAudioProcessor& p)
{
    const juce::AudioProcessorParameter& onBypass = *p.onBypassParameter;
    return onBypass.getValue() >= 0.5f;
}

// Window size from a size and a stored UI scale, rounded to the nearest pixel (a scale stored as
// 919 / 650 gives back 919, not 918 when the float product falls a hair short). The product is held
// to a sane range first: a damaged host state must not overflow the integer conversion (the
// constrainer takes the size into its limits after).
int scaledSize(int size, float scale)
{
    const auto product = juce::jlimit(0.0f, 100000.0f, static_cast<float>(size) * scale);
    return juce::roundToInt(product);
}
} // namespace

// A processor that has never shown an editor holds the scale 1 exactly. A window that is really at
// the base width stores the next float above 1 instead: it reopens at the base width (650 x 1.0000001
// is 650 to any reader, older versions included), while the plain 1 of a new instance still means
// "open at the default size".
float BasaltPowerAmpAudioProcessorEditor::scaleForWidth(int width)
{
    const auto s = static_cast<float>(width) / static_cast<float>(Bitmap::baseWidth);
    return s == newInstanceScale ? std::nextafter(newInstanceScale, 2.0f) : s;
}

juce::Point<int> BasaltPowerAmpAudioProcessorEditor::openingSize(float storedScale, int defaultWidth,
                                                                 int defaultHeight)
{
    // The stored scale is the window width over the base width, so a reopened project multiplies
    // the base size, not the default size (which the user may have changed since). A new instance,
    // or a scale that cannot be a window's (damaged or foreign state), opens at the default size.
    if (storedScale == newInstanceScale || ! (storedScale >= 0.5f))
        return { defaultWidth, defaultHeight };
    return { scaledSize(Bitmap::baseWidth, storedScale), scaledSize(Bitmap::baseHeight, storedScale) };
}

juce::Font BasaltPowerAmpAudioProcessorEditor::PopupDisplayFont2xLaf::getSliderPopupFont(juce::Slider&)
{
    return Velmor::Fonts::make(Velmor::Fonts::OpenSansSemiBold(), 28.0f, 0.05f);
}

BasaltPowerAmpAudioProcessorEditor::BasaltPowerAmpAudioProcessorEditor(BasaltPowerAmpAudioProcessor& p)
    : juce::AudioProcessorEditor(&p), processor(p), factoryPresetFolder(Velmor::Directory::factoryPresets())
{
    juce::LookAndFeel::setDefaultLookAndFeel(&mainLookAndFeel);
    setLookAndFeel(&mainLookAndFeel);

    defaultWidth = Bitmap::baseWidth;
    defaultHeight = Bitmap::baseHeight;
    readInternalSetting();
    restoreDefaultPreset(false);

    buildFaceplate();

    topPanel = std::make_unique<TopPanel>(processor, *this,
                                          Velmor::Cascade::Panel::PanelConfig { true, false, Bitmap::baseWidth,
                                                                                Bitmap::baseHeight });
    addAndMakeVisible(*topPanel);
    settingsPanel = std::make_unique<SettingsPanel>(processor, *this);
    addChildComponent(*settingsPanel);
    settingsPanel->setVisible(processor.settingsPageVisible);
    wireSettings();

    // The first poll brings every control, the preset list and the page selector up to date.
    processor.programChanged = true;
    processor.compareNeeded = true;
    processor.controlsNeedRefresh = true;

    setResizable(true, true);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(Bitmap::baseWidth) / Bitmap::baseHeight);

    firstLayout = true;
    const auto size = openingSize(processor.uiScale, defaultWidth, defaultHeight);
    setSize(size.x, size.y);

    setResizeLimits(460, 375, 1300, 1060);

    timerCallback();
    startTimerHz(24);
}

void BasaltPowerAmpAudioProcessorEditor::buildFaceplate()
{
    using namespace BasaltPowerAmpImages;
    auto& p = processor;

    effectContainer = std::make_unique<EffectContainer>(decode(background_png, background_pngSize));
    addAndMakeVisible(*effectContainer);

    onSwitch = std::make_unique<Velmor2StateButton>("onSwitch_");
    effectContainer->addAndMakeVisible(*onSwitch);
    onSwitch->setImage(decode(bypass_png, bypass_pngSize));
    onSwitch->setToggleState(isOn(p), juce::dontSendNotification);
    onSwitch->onClick = [this] { *processor.onBypassParameter = onSwitch->getToggleState(); };

    volumeKnob = std::make_unique<VelmorKnob10>("volumeKnob_");
    effectContainer->addAndMakeVisible(*volumeKnob);
    volumeKnob->setImage(decode(knob_png, knob_pngSize), Bitmap::Frames::knob);
    volumeKnob->setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
    volumeKnob->setPopupDisplayEnabled(true, true, effectContainer.get(), 2000);
    volumeKnob->setLookAndFeel(&popupLookAndFeel);
    volumeKnob->setValue(p.volumeParameter->get(), juce::dontSendNotification);
    volumeKnob->onValueChange = [this] { *processor.volumeParameter = static_cast<float>(volumeKnob->getValue()); };

    attenKnob = std::make_unique<VelmorKnobLin2dBAtten>("attenKnob_");
    effectContainer->addAndMakeVisible(*attenKnob);
    attenKnob->setImage(decode(knob_png, knob_pngSize), Bitmap::Frames::knob);
    attenKnob->setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    attenKnob->setPopupDisplayEnabled(true, true, effectContainer.get(), 2000);
    attenKnob->setLookAndFeel(&popupLookAndFeel);
    attenKnob->setValue(p.attenParameter->get(), juce::dontSendNotification);
    attenKnob->onValueChange = [this] { *processor.attenParameter = static_cast<float>(attenKnob->getValue()); };

    cabSelectKnob = std::make_unique<VelmorKnob>("cabSelectKnob_");
    effectContainer->addAndMakeVisible(*cabSelectKnob);
    cabSelectKnob->setRange(0.0, 3.0, 1.0);
    cabSelectKnob->setImage(decode(cabSelector_png, cabSelector_pngSize), Bitmap::Frames::cabSelector);
    cabSelectKnob->setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    cabSelectKnob->setPopupDisplayEnabled(false, false, effectContainer.get(), 2000);
    cabSelectKnob->setLookAndFeel(&popupLookAndFeel);
    cabSelectKnob->setValue(p.cabTypeParameter->getIndex(), juce::dontSendNotification);
    cabSelectKnob->onValueChange = [this] {
        *processor.cabTypeParameter = juce::roundToInt(cabSelectKnob->getValue());
    };

    const auto makeShortcut = [this](std::unique_ptr<Velmor2StateKickButton>& button, const char* name, int index) {
        button = std::make_unique<Velmor2StateKickButton>(name);
        effectContainer->addAndMakeVisible(*button);
        button->onClick = [this, index] { *processor.cabTypeParameter = index; };
    };
    makeShortcut(cab1ShortcutButton, "cab1ShortcutButton_", 0);
    makeShortcut(cab2ShortcutButton, "cab2ShortcutButton_", 1);
    makeShortcut(cab3ShortcutButton, "cab3ShortcutButton_", 2);
    makeShortcut(cabOffShortcutButton, "cabOffShortcutButton_", 3);

    // The lamp shares the switch's component name: it is the switch's own indicator.
    onLamp = std::make_unique<VelmorImage>("onSwitch_");
    effectContainer->addAndMakeVisible(*onLamp);
    auto lampStrip = decode(led_png, led_pngSize);
    onLamp->setImage(lampStrip, Bitmap::Frames::led);
}

void BasaltPowerAmpAudioProcessorEditor::wireSettings()
{
    topPanel->gear.onClick = [this] {
        processor.settingsPageVisible = ! processor.settingsPageVisible;
        settingsPanel->setVisible(processor.settingsPageVisible);
    };

    for (int i = 0; i < settingsPanel->inputBoostToggles.size(); ++i)
        settingsPanel->inputBoostToggles[i]->button.onClick = [this, i] { *processor.inputBoostTypeParameter = i; };
    for (int i = 0; i < settingsPanel->oversamplingToggles.size(); ++i)
        settingsPanel->oversamplingToggles[i]->button.onClick = [this, i] { *processor.oversamplingParameter = i; };
}

BasaltPowerAmpAudioProcessorEditor::~BasaltPowerAmpAudioProcessorEditor()
{
    writeInternalSetting();
    stopTimer();
    setLookAndFeel(nullptr);

    // Windows of this editor that outlive it (a dismissed pop-up is deleted a moment later, a
    // message box stays until answered) must not keep drawing with a look-and-feel object that goes
    // with this editor: they fall back to the framework's default.
    const auto isOurs = [this](const juce::LookAndFeel* look) {
        return look == &mainLookAndFeel || look == &popupLookAndFeel
               || (topPanel != nullptr && look == &topPanel->presetMenu.lookAndFeel);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent(i); window != this && isOurs(&window->getLookAndFeel()))
            window->setLookAndFeel(nullptr);

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        if (isOurs(&modal->getLookAndFeel()))
            modal->setLookAndFeel(nullptr);
        modal->exitModalState(0);
    }

    // The knobs drop their pop-up look before it goes; the components themselves are deleted in
    // reverse order of declaration, before both look-and-feel objects.
    for (juce::Slider* knob : { static_cast<juce::Slider*>(volumeKnob.get()), static_cast<juce::Slider*>(attenKnob.get()),
                                static_cast<juce::Slider*>(cabSelectKnob.get()) })
        if (knob != nullptr)
            knob->setLookAndFeel(nullptr);

    settingsPanel.reset();
    topPanel.reset();
    onLamp.reset();
    cab3ShortcutButton.reset();
    cab2ShortcutButton.reset();
    cab1ShortcutButton.reset();
    cabOffShortcutButton.reset();
    cabSelectKnob.reset();
    attenKnob.reset();
    volumeKnob.reset();
    onSwitch.reset();
    effectContainer.reset();
}

void BasaltPowerAmpAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void BasaltPowerAmpAudioProcessorEditor::resized()
{
    if (firstLayout)
    {
        effectContainer->setBounds(0, 0, Bitmap::faceplateWidth, Bitmap::faceplateHeight);
        onSwitch->setBounds(Bitmap::Switch::bounds);
        volumeKnob->setBounds(Bitmap::Knob::bounds[0]);
        attenKnob->setBounds(Bitmap::Knob::bounds[1]);
        cabSelectKnob->setBounds(Bitmap::Knob::bounds[2]);
        onLamp->setBounds(Bitmap::Display::bounds);
        cabOffShortcutButton->setBounds(Bitmap::Button::bounds[3]);
        cab1ShortcutButton->setBounds(Bitmap::Button::bounds[0]);
        cab2ShortcutButton->setBounds(Bitmap::Button::bounds[1]);
        cab3ShortcutButton->setBounds(Bitmap::Button::bounds[2]);
        firstLayout = false;
    }

    // The scale is relative to the base width; the host state keeps it for the next opening.
    const auto s = static_cast<float>(getWidth()) / static_cast<float>(Bitmap::baseWidth);
    processor.uiScale = scaleForWidth(getWidth());

    effectContainer->setTransform(juce::AffineTransform::scale(0.5f * s));

    topPanel->setBounds(0, 0, Bitmap::baseWidth, 30);
    topPanel->setTransform(juce::AffineTransform::scale(s));
    settingsPanel->setBounds(0, 29, Bitmap::baseWidth, 31);
    settingsPanel->setTransform(juce::AffineTransform::scale(s));
    topPanel->toFront(true);

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState(0);
}

void BasaltPowerAmpAudioProcessorEditor::timerCallback()
{
    auto& p = processor;

    onLamp->setValue(isOn(p) ? 1.0f : 0.0f);

    if (p.controlsNeedRefresh)
    {
        refreshControls();
        p.controlsNeedRefresh = false;
    }

    if (p.programChanged)
    {
        showCurrentProgram();
        p.programChanged = false;
    }

    if (p.compareNeeded)
    {
        comparePreset();
        p.compareNeeded = false;
    }
}

void BasaltPowerAmpAudioProcessorEditor::refreshControls()
{
    // Without notification: a refresh never runs the callbacks, so it never writes back.
    auto& p = processor;
    onSwitch->setToggleState(isOn(p), juce::dontSendNotification);
    volumeKnob->setValue(p.volumeParameter->get(), juce::dontSendNotification);
    attenKnob->setValue(p.attenParameter->get(), juce::dontSendNotification);
    cabSelectKnob->setValue(p.cabTypeParameter->getIndex(), juce::dontSendNotification);

    const auto boost = p.inputBoostTypeParameter->getIndex();
    for (int i = 0; i < settingsPanel->inputBoostToggles.size(); ++i)
        settingsPanel->inputBoostToggles[i]->button.setToggleState(boost == i, juce::dontSendNotification);
    const auto oversampling = p.oversamplingParameter->getIndex();
    for (int i = 0; i < settingsPanel->oversamplingToggles.size(); ++i)
        settingsPanel->oversamplingToggles[i]->button.setToggleState(oversampling == i, juce::dontSendNotification);
}

void BasaltPowerAmpAudioProcessorEditor::showCurrentProgram()
{
    const auto page = processor.currentSlot().activePage == 1 ? 1 : 0;
    topPanel->presetList.setSelectedPreset(processor.getPresetPath(processor.getCurrentProgram(), page));
    topPanel->pageSelector.copyButton.setToggleState(page != 0, juce::dontSendNotification);
    // The page letters follow the live page too: after a host program change they would otherwise
    // show the page of the previous program, and the copy arrow would copy in the wrong direction.
    topPanel->pageSelector.buttons[page]->setToggleState(true, juce::dontSendNotification);
}

void BasaltPowerAmpAudioProcessorEditor::comparePreset()
{
    topPanel->presetList.comparePreset();
}

void BasaltPowerAmpAudioProcessorEditor::actionListenerCallback(const juce::String&)
{
}

void BasaltPowerAmpAudioProcessorEditor::readInternalSetting()
{
    Velmor::SettingsFile::Values values { defaultWidth, defaultHeight, v100Copied };
    Velmor::SettingsFile::read(Velmor::SettingsFile::location(), values);
    defaultWidth = values.defaultWidth;
    defaultHeight = values.defaultHeight;
    v100Copied = values.v100Copied;
}

void BasaltPowerAmpAudioProcessorEditor::writeInternalSetting()
{
    Velmor::SettingsFile::write(Velmor::SettingsFile::location(), { defaultWidth, defaultHeight, v100Copied });
}

void BasaltPowerAmpAudioProcessorEditor::restoreDefaultPreset(bool force)
{
    v100Copied = Velmor::Directory::restoreFactoryPresets(force, v100Copied, factoryPresetFolder,
                                                          Velmor::Directory::presets(false));
}

void BasaltPowerAmpAudioProcessorEditor::createPresetFolder()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                            .getChildFile("Velmor")
                            .getChildFile("Presets")
                            .getChildFile("BasaltPowerAmp");
    if (! folder.isDirectory())
        (void) folder.createDirectory();
}
