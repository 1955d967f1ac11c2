#pragma once

#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmor::Control
{
// One choice of a row of exclusive choices: a text button whose selection shows as a bar under
// the text, orange when chosen, dark grey otherwise.
template <class Processor>
class Toggle : public juce::Component
{
public:
    class LookAndFeel : public Velmor::LookAndFeel
    {
    public:
        juce::Font getTextButtonFont(juce::TextButton&, int) override
        {
            return Velmor::Fonts::make(Velmor::Fonts::OpenSansSemiBold(), 15.0f, 0.01f);
        }

        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override
        {
            const auto bounds = button.getBounds();
            const auto x = bounds.getX();
            const auto w = bounds.getWidth();
            const auto r = bounds.reduced(0, 8);

            // The bar: 2 units high at the bottom of the reduced area, 1 unit in from each side.
            const auto barHeight = juce::jmin(2, r.getHeight());
            g.setColour(button.getToggleState() ? Velmor::Colours::fuego : Velmor::Colours::graniteGray.darker(1.0f));
            g.fillRoundedRectangle(juce::Rectangle<int>(x + 1, r.getBottom() - barHeight, w - 2, barHeight).toFloat(),
                                   0.1f);

            g.setFont(getTextButtonFont(button, button.getHeight()));
            if (isMouseOver)
                g.setColour(isButtonDown ? Velmor::Colours::graniteGray.darker(0.5f) : juce::Colours::white);
            else
                g.setColour(Velmor::Colours::graniteGray);

            // Above the bar and a 2-unit gap.
            const auto textArea = r.withTrimmedBottom(juce::jmin(4, r.getHeight()));
            g.drawText(button.getButtonText(), textArea, juce::Justification::centred, true);
        }
    };

    explicit Toggle(Processor& p) : processor(p)
    {
        button.setClickingTogglesState(true);
        button.setLookAndFeel(&lookAndFeel);
        addAndMakeVisible(button);
    }

    ~Toggle() override { button.setLookAndFeel(nullptr); }

    void resized() override { button.setBounds(getLocalBounds()); }

    Processor& processor;
    LookAndFeel lookAndFeel;
    juce::TextButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toggle)
};
} // namespace Velmor::Control

namespace Velmor::Cascade::Panel::Settings
{
// The settings strip below the top bar: input boost (OFF, +6dB, +12dB, +24dB) on the left and
// oversampling (OFF, 2x, 4x, 8x) on the right, each a row of exclusive toggles bound by the editor
// to one choice of its parameter. Drawn at 70 % black, so the faceplate shows through dimly.
template <class Processor, class Editor>
class PowerAmp : public juce::Component
{
public:
    PowerAmp(Processor& p, Editor& e) : processor(p), editor(e), oversamplingLabel("ovLabel_")
    {
        setComponentID("FXSETTINGS");

        const auto addRow = [this](juce::OwnedArray<Velmor::Control::Toggle<Processor>>& row,
                                   const juce::StringArray& texts, int radioGroup) {
            for (const auto& text : texts)
            {
                auto* toggle = row.add(new Velmor::Control::Toggle<Processor>(processor));
                addAndMakeVisible(toggle);
                toggle->button.setButtonText(text);
                toggle->button.setRadioGroupId(radioGroup);
            }
        };
        addRow(inputBoostToggles, { "OFF", "+6dB", "+12dB", "+24dB" }, 9436);
        addRow(oversamplingToggles, { "OFF", "2x", "4x", "8x" }, 9435);

        inputBoostLabel.setText("INPUT BOOST", juce::dontSendNotification);
        oversamplingLabel.setText("OVERSAMPLING", juce::dontSendNotification);
        addAndMakeVisible(inputBoostLabel);
        addAndMakeVisible(oversamplingLabel);
    }

    void paint(juce::Graphics& g) override { g.fillAll(Velmor::Colours::panel.withAlpha(0.7f)); }

    void resized() override
    {
        auto r = getLocalBounds();
        r.removeFromTop(1);
        const auto right = getWidth() - 235; // the oversampling row ends 5 units from the right edge

        r.removeFromLeft(5);
        inputBoostLabel.setBounds(r.removeFromLeft(76));
        for (auto* toggle : inputBoostToggles)
            toggle->setBounds(r.removeFromLeft(35));

        r.removeFromLeft(juce::jmax(0, right - r.getX()));
        oversamplingLabel.setBounds(r.removeFromLeft(90));
        for (auto* toggle : oversamplingToggles)
            toggle->setBounds(r.removeFromLeft(35));
    }

    Processor& processor;
    Editor& editor;
    juce::Label inputBoostLabel;
    juce::OwnedArray<Velmor::Control::Toggle<Processor>> inputBoostToggles;
    juce::Label oversamplingLabel;
    juce::OwnedArray<Velmor::Control::Toggle<Processor>> oversamplingToggles;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PowerAmp)
};
} // namespace Velmor::Cascade::Panel::Settings
