#pragma once

#include "gui/ScaledImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A display (not a control) that shows one frame of a vertical strip, chosen from a value 0..1.
// It repaints only when the frame changes, so it can be fed many times a second.
class VelmorImage : public juce::Component
{
public:
    explicit VelmorImage(const juce::String& name);

    void setImage(juce::Image& strip, int numFrames);
    void setValue(float value);

    void paint(juce::Graphics& g) override;

    int getFrameCount() const { return frameCount; }
    int getCurrentFrame() const { return currentFrame; }

private:
    juce::Image image;
    ScaledImageCache scaled;
    int frameCount = 0;
    int currentFrame = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmorImage)
};
