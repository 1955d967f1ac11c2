#pragma once

#include "gui/ScaledImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob drawn from a vertical strip of frames. Dragging up or down changes the value; the
// frame shown is the ceiling of the value's position in the range times (frames - 1), so any value
// above the minimum already shows frame 1 and the picture never lags the value.
//
// Drag distance: a full sweep takes the framework's default drag distance (250 pixels) on the
// screen, whatever transform the knob is drawn under (the faceplate is drawn at 2x and scaled to
// the window). With Shift or Ctrl held the same distance moves the knob ten times less (fine
// adjust); the modifier may be pressed or released during a drag without the value jumping.
class VelmorKnob : public juce::Slider
{
public:
    explicit VelmorKnob(const juce::String& name);

    void setImage(juce::Image strip, int numFrames);

    void paint(juce::Graphics& g) override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // Screen pixels for a full sweep of the range, and the fraction of it a fine drag moves.
    static constexpr int screenDragDistance = 250;
    static constexpr float fineAdjustFactor = 0.1f;
    static bool isFineAdjust(const juce::ModifierKeys& mods) { return mods.isShiftDown() || mods.isCtrlDown(); }

    // Screen pixels per unit of the knob's own coordinates (its transforms and its parents').
    float screenPixelsPerUnit() const;

    // The frame the knob shows for its current value (0 without a strip).
    int currentFrame() const;
    int getFrameCount() const { return frameCount; }

private:
    juce::Image image;
    ScaledImageCache scaled;
    // The drag as the framework's slider sees it: from the press, the movement in screen pixels,
    // scaled down while fine adjust is held.
    juce::Point<float> lastMousePosition;
    juce::Point<float> dragPosition;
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
