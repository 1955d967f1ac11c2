#pragma once

#include "velmor/VelmorButton.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorMessageBox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmor::List
{
// Orders preset files and folders by the names the list shows (a preset's file name without its
// extension, a folder's name), naturally (runs of digits by value, so "Lead 2" before "Lead 10") and
// without regard to case.
struct FileSorter
{
    static int compareElements(const juce::File& a, const juce::File& b);
};

// Fills `root` with the tree below `folder`: first one submenu per subfolder (recursively, also
// when empty), then one item per preset file matching `wildcard`, each sorted with FileSorter.
// Items get the IDs counter + 1, counter + 2, ... depth-first, and their files are appended to
// `files` in the same order, so the item with ID k is files[k - 1]. Returns a copy of `root`.
//
// Symbolic links are followed, but a folder already on the way down (a link back to a parent) is
// not entered again, and the tree is read to a depth of 16 folders at most.
juce::PopupMenu createNewSubMenu(juce::PopupMenu& root, const juce::File& folder, int& counter,
                                 const juce::String& wildcard, juce::Array<juce::File>& files);

// The preset selector of the top bar: a drop-down list of every preset file in the product preset
// folder (subfolders as submenus), with previous and next buttons. Choosing an entry loads that
// preset; the entry of the current preset shows a trailing "*" while the sound differs from the
// file. The list is read from disk again at every mouse press on it.
template <class Processor, class Editor>
class Preset : public juce::Component
{
public:
    // The combo box of the list: a press rebuilds the list from disk before the pop-up opens.
    class ComboBox : public juce::ComboBox
    {
    public:
        explicit ComboBox(Preset& ownerList) : juce::ComboBox(juce::String()), owner(ownerList)
        {
            setJustificationType(juce::Justification::centred);
            setBufferedToImage(true);
        }

        void mouseDown(const juce::MouseEvent& event) override
        {
            owner.populateList();
            juce::ComboBox::mouseDown(event);
        }

    private:
        Preset& owner;
    };

    Preset(Processor& p, Editor& e) : processor(p), editor(e), comboBox(*this)
    {
        buttons.add(new Velmor::Button::Prev());
        buttons.add(new Velmor::Button::Next());

        addAndMakeVisible(comboBox);
        for (auto* button : buttons)
            addAndMakeVisible(button);

        buttons[0]->onClick = [this] { step(-1); };
        buttons[1]->onClick = [this] { step(1); };
        comboBox.onChange = [this] {
            const auto index = comboBox.getSelectedItemIndex();
            loadPreset(index);
            toggleEnableNavigationButtons(index);
        };

        populateList();
    }

    ~Preset() override { comboBox.onChange = nullptr; }

    // The product preset folder, where every preset operation works.
    static juce::File folder() { return Velmor::Directory::presets(false); }

    // The name of the preset in the live page of the current program: a path relative to the
    // preset folder or an absolute one.
    juce::String currentPresetName() { return processor.getCurrentPresetName(); }

    void populateList()
    {
        const auto wildcard = "*." + processor.presetExtension;

        files.clearQuick();
        comboBox.clear(juce::dontSendNotification);

        int counter = 0;
        createNewSubMenu(*comboBox.getRootMenu(), folder(), counter, wildcard, files);

        comboBox.setSelectedItemIndex(getIndexOf(currentPresetName()), juce::dontSendNotification);
        toggleEnableNavigationButtons(comboBox.getSelectedItemIndex());
        comparePreset();
    }

    // The index in `files` of the file a preset name designates; a name outside the list stands
    // for the fallback default preset (Init) when the list has one; otherwise -1.
    int getIndexOf(const juce::String& presetName) const
    {
        const auto index = files.indexOf(folder().getChildFile(presetName));
        if (index >= 0)
            return index;
        return files.indexOf(Velmor::Directory::defaultPreset(processor.presetExtension, false));
    }

    void loadPreset(int index)
    {
        processor.compareNeeded = true;
        processor.controlsNeedRefresh = true;
        processor.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails()
                                        .withLatencyChanged(true)
                                        .withParameterInfoChanged(true)
                                        .withProgramChanged(true));

        if (! juce::isPositiveAndBelow(index, files.size()))
            return;
        const auto file = files.getReference(index);
        if (! file.existsAsFile())
            return;

        // Preset files come from anywhere: the processor's reader checks them before parsing.
        const auto document = Processor::readDocumentFile(file);
        // Values and name in one step, so that a host saving meanwhile keeps them together.
        const auto result = processor.loadPreset(document.get(), file.getFullPathName());

        if (result == Processor::presetFromNewerVersion)
            Velmor::MessageBox::newerVersionPreset(file.getFileName(), this, {});
    }

    void toggleEnableNavigationButtons(int index)
    {
        const auto count = files.size();
        if (index == 0)
        {
            buttons[0]->setEnabled(false);
            buttons[1]->setEnabled(true);
        }
        else if (index == count - 1)
        {
            buttons[0]->setEnabled(true);
            buttons[1]->setEnabled(false);
        }
        else
        {
            buttons[0]->setEnabled(true);
            buttons[1]->setEnabled(true);
        }
    }

    // Shows or clears the "*" of the current preset's entry.
    void comparePreset()
    {
        const auto index = getIndexOf(currentPresetName());
        if (! juce::isPositiveAndBelow(index, files.size()))
            return;
        const auto file = files.getReference(index);
        if (! file.existsAsFile())
            return;

        const auto document = Processor::readDocumentFile(file);
        const auto plainText = file.getFileNameWithoutExtension();

        // The entry is selected by its ID rather than by its text: two presets of the same name
        // in different folders are different entries.
        if (processor.comparePreset(document.get()))
        {
            comboBox.changeItemText(index + 1, plainText + "*");
            comboBox.setSelectedId(index + 1, juce::dontSendNotification);
        }
        else if (comboBox.getText() != plainText)
        {
            comboBox.changeItemText(index + 1, plainText);
            comboBox.setSelectedId(index + 1, juce::dontSendNotification);
        }
    }

    // Shows a preset as the selected entry, without loading it; a preset that is not in the list
    // (and no Init to stand for it) shows no text.
    void setSelectedPreset(const juce::String& presetName)
    {
        const auto index = getIndexOf(presetName);
        if (! juce::isPositiveAndBelow(index, files.size()))
        {
            comboBox.setText({}, juce::dontSendNotification);
            return;
        }
        comboBox.changeItemText(index + 1, files.getReference(index).getFileNameWithoutExtension());
        comboBox.setSelectedId(index + 1, juce::dontSendNotification);
    }

    void resized() override
    {
        const auto w = getWidth();
        const auto h = getHeight();
        comboBox.setBounds(0, 3, juce::jmax(0, w), juce::jmax(0, h - 6));
        buttons[0]->setBounds(w - 30, 3, 12, juce::jmax(0, h - 6));
        buttons[1]->setBounds(w - 18, 3, 12, juce::jmax(0, h - 6));
    }

    Processor& processor;
    Editor& editor;
    juce::OwnedArray<juce::DrawableButton> buttons; // Prev, Next
    juce::Array<juce::File> files;
    ComboBox comboBox;

private:
    // Previous / next: counted from the processor's current preset, not from the shown entry.
    void step(int delta)
    {
        const auto index = getIndexOf(currentPresetName());
        comboBox.setSelectedItemIndex(index + delta, juce::sendNotificationAsync);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Preset)
};
} // namespace Velmor::List
