#pragma once

#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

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

        // The toggle has no face: its text and the bar under it are all it shows.
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}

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
// to one choice of its parameter. Drawn at 70 % black, so the faceplate shows through dimly. Each
// toggle is as wide as its row's widest text needs, and the rows keep clear of the screws below.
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

    // The faceplate's top screws lie under the strip, 13.5 to 26.5 units from either side; the rows
    // keep this margin so that no text or bar sits over a screw.
    static constexpr int sideMargin = 34;
    // Room around a toggle's text (and the narrowest toggle), and between a label and its row.
    static constexpr int togglePadding = 14;
    static constexpr int minToggleWidth = 40;
    static constexpr int labelGap = 4;

    // A row's toggles share one width: the widest text plus its padding.
    static int toggleWidth(const juce::OwnedArray<Velmor::Control::Toggle<Processor>>& row)
    {
        float widest = 0.0f;
        for (auto* toggle : row)
        {
            const auto font = toggle->lookAndFeel.getTextButtonFont(toggle->button, 30);
            widest = juce::jmax(widest, font.getStringWidthFloat(toggle->button.getButtonText()));
        }
        return juce::jmax(minToggleWidth, static_cast<int>(std::ceil(widest)) + togglePadding);
    }

    // A label's width: its text plus the label's own border.
    static int labelWidth(juce::Label& label)
    {
        const auto font = label.getLookAndFeel().getLabelFont(label);
        const auto border = label.getBorderSize();
        return static_cast<int>(std::ceil(font.getStringWidthFloat(label.getText()))) + border.getLeftAndRight() + 1;
    }

    void resized() override
    {
        auto r = getLocalBounds().withTrimmedTop(1).reduced(sideMargin, 0);

        // Input boost from the left margin.
        inputBoostLabel.setBounds(r.removeFromLeft(labelWidth(inputBoostLabel)));
        r.removeFromLeft(labelGap);
        const auto boostWidth = toggleWidth(inputBoostToggles);
        for (auto* toggle : inputBoostToggles)
            toggle->setBounds(r.removeFromLeft(boostWidth));

        // Oversampling up to the right margin.
        const auto overWidth = toggleWidth(oversamplingToggles);
        for (int i = oversamplingToggles.size(); --i >= 0;)
            oversamplingToggles[i]->setBounds(r.removeFromRight(overWidth));
        r.removeFromRight(labelGap);
        oversamplingLabel.setBounds(r.removeFromRight(labelWidth(oversamplingLabel)));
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
