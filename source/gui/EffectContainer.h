#pragma once

#include "gui/ScaledImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The faceplate: one bitmap drawn at its own pixel size. Every faceplate control is its child; the
// editor scales the whole container with a transform.
class EffectContainer : public juce::Component
{
public:
    explicit EffectContainer(juce::Image faceplate);

    void paint(juce::Graphics& g) override;

    const juce::Image& getImage() const { return image; }

private:
    juce::Image image;
    ScaledImageCache scaled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectContainer)
};
