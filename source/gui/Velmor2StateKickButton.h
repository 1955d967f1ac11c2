#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A momentary button: clicking fires onClick without toggling. Without artwork it draws nothing,
// which makes it an invisible click area over a name printed on the faceplate.
class Velmor2StateKickButton : public juce::Button
{
public:
    explicit Velmor2StateKickButton(const juce::String& name) : juce::Button(name) { setClickingTogglesState(false); }

    void paintButton(juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Velmor2StateKickButton)
};
