#pragma once

#include "gui/ScaledImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle button drawn from a two-frame strip: frame 0 off, frame 1 on. A click toggles it.
class Velmor2StateButton : public juce::Button
{
public:
    explicit Velmor2StateButton(const juce::String& name);

    void setImage(juce::Image strip);

    void paintButton(juce::Graphics& g, bool isHighlighted, bool isDown) override;

    // The frame the button shows now (0 off, 1 on).
    int currentFrame() const { return getToggleState() ? 1 : 0; }

private:
    juce::Image image;
    ScaledImageCache scaled;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Velmor2StateButton)
};
