#pragma once

#include "velmor/VelmorAbout.h"
#include "velmor/VelmorButton.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorLookAndFeel.h"
#include "velmor/VelmorPresetList.h"
#include "velmor/VelmorPresetMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmor
{
// The A/B page selector: two complete sets of values per program. "A" and "B" choose the live
// page; the arrow between them copies the live page over the other one (right: A to B, left: B to
// A) without changing what is heard.
template <class Processor>
class Page : public juce::Component
{
public:
    // Page letters: bold, white when chosen, dark grey otherwise, grey under the mouse; no face.
    class LookAndFeel : public Velmor::LookAndFeel
    {
    public:
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}

        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool) override
        {
            g.setFont(getTextButtonFont(button, button.getHeight()));
            if (isMouseOver)
                g.setColour(Velmor::Colours::graniteGray);
            else
                g.setColour(button.getToggleState() ? juce::Colours::white : Velmor::Colours::graniteGray.darker(0.5f));
            g.drawText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                       juce::Justification::centred, true);
        }
    };

    explicit Page(Processor& p) : processor(p)
    {
        copyButton.setBufferedToImage(true);
        addAndMakeVisible(copyButton);

        for (int i = 0; i < 2; ++i)
        {
            auto* button = buttons.add(new juce::TextButton(names[i]));
            button->setRadioGroupId(99999);
            button->setClickingTogglesState(true);
            button->setLookAndFeel(&lookAndFeel);
            addAndMakeVisible(button);
        }

        copyButton.onClick = [this] { copyPage(); };

        const auto active = processor.currentSlot().activePage;
        buttons[active == 1 ? 1 : 0]->setToggleState(true, juce::sendNotification);
    }

    ~Page() override
    {
        for (auto* button : buttons)
            button->setLookAndFeel(nullptr);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        buttons[0]->setBounds(r.removeFromLeft(30));
        copyButton.setBounds(r.removeFromLeft(12));
        buttons[1]->setBounds(r.removeFromLeft(30));
    }

    // The copy: the chosen page's values (and texts) over the other page's, made by the processor
    // under its turn. No preset name, no host notification and no recalculation: the copy is heard
    // when the other page is chosen.
    void copyPage()
    {
        int from = -1;
        if (buttons[0]->getToggleState())
            from = 0;
        else if (buttons[1]->getToggleState())
            from = 1;
        if (from >= 0)
            processor.copyPage(from, 1 - from);
    }

    Processor& processor;
    LookAndFeel lookAndFeel;
    const juce::StringArray names { "A", "B" };
    juce::OwnedArray<juce::TextButton> buttons;
    Velmor::Button::Copy copyButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Page)
};

namespace Cascade::Panel
{
struct PanelConfig
{
    bool hasSettingsButton = true;
    bool showFftCredit = false;
    int width = 650;  // the editor's base size
    int height = 530;
};

// The 650 x 30 bar across the top of the editor: logo (about box), preset file menu, preset list
// with previous and next, A/B page selector with its copy arrow, and the gear of the settings
// strip (whose click the editor sets).
template <class Processor, class Editor>
class Top : public juce::Component
{
public:
    Top(Processor& p, Editor& e, PanelConfig panelConfig)
        : processor(p),
          editor(e),
          config(panelConfig),
          presetMenu(p, e, panelConfig.width, panelConfig.height),
          presetList(p, e),
          pageSelector(p)
    {
        setComponentID("TOP");

        logo.onClick = [this] { Velmor::Cascade::About::Box<Editor> box(editor, config.showFftCredit); };
        addAndMakeVisible(logo);
        addAndMakeVisible(presetMenu);
        addAndMakeVisible(presetList);
        addAndMakeVisible(pageSelector);
        pageSelector.buttons[0]->onClick = [this] { setPage(0, true); };
        pageSelector.buttons[1]->onClick = [this] { setPage(1, true); };

        if (config.hasSettingsButton)
            addAndMakeVisible(gear);
        else
            addChildComponent(gear);
    }

    void paint(juce::Graphics& g) override { g.fillAll(Velmor::Colours::panel); }

    void resized() override
    {
        const auto bounds = getLocalBounds();
        auto r = bounds;
        logo.setBounds(r.removeFromLeft(30));
        r.removeFromLeft(70); // a gap, room for the product's mark, a gap
        presetMenu.setBounds(r.removeFromLeft(30).reduced(4));

        auto full = bounds;
        gear.setBounds(full.removeFromRight(30));
        full = bounds;
        pageSelector.setBounds(full.removeFromRight(127));

        const auto width = juce::jmax(0, juce::jmin(r.getWidth(), pageSelector.getX() - presetMenu.getRight()));
        presetList.setBounds(r.getX(), bounds.getY(), width, bounds.getHeight());
    }

    // Makes `page` the live page of the current program (with `apply`: every value of that page
    // goes to the host and the modules while processing is suspended), then shows its preset and
    // points the copy arrow away from it.
    void setPage(int page, bool apply)
    {
        page = page == 1 ? 1 : 0;
        if (apply)
        {
            processor.applyPage(page);
            processor.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails()
                                            .withLatencyChanged(true)
                                            .withParameterInfoChanged(true)
                                            .withProgramChanged(true));
        }

        presetList.setSelectedPreset(processor.getPresetPath(processor.getCurrentProgram(), page));
        pageSelector.copyButton.setToggleState(page != 0, juce::dontSendNotification);
    }

    Processor& processor;
    Editor& editor;
    PanelConfig config;
    Velmor::Button::Logo logo;
    Velmor::Cascade::Menu::Preset<Processor, Editor> presetMenu;
    Velmor::List::Preset<Processor, Editor> presetList;
    Velmor::Page<Processor> pageSelector;
    Velmor::Button::Gear gear;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Top)
};
} // namespace Cascade::Panel
} // namespace Velmor
