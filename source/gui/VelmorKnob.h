#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob drawn from a vertical strip of frames. Dragging up or down changes the value; the
// frame shown is the ceiling of the value's position in the range times (frames - 1), so any value
// above the minimum already shows frame 1 and the picture never lags the value.
class VelmorKnob : public juce::Slider
{
public:
    explicit VelmorKnob(const juce::String& name);

    void setImage(juce::Image strip, int numFrames);

    void paint(juce::Graphics& g) override;

    // The frame the knob shows for its current value (0 without a strip).
    int currentFrame() const;
    int getFrameCount() const { return frameCount; }

private:
    juce::Image image;
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmorKnob)
};

// The volume knob: 0..1 in steps of 0.001, read out as 0..10.
class VelmorKnob10 : public VelmorKnob
{
public:
    explicit VelmorKnob10(const juce::String& name);

    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;
};

// The attenuator knob: 0..1 in steps of 0.001, the linear attenuation depth (0 none, 1 silence),
// read out in decibels of the remaining gain 1 - v.
class VelmorKnobLin2dBAtten : public VelmorKnob
{
public:
    explicit VelmorKnobLin2dBAtten(const juce::String& name);

    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;
};
