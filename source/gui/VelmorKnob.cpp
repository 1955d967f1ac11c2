#include "gui/VelmorKnob.h"

#include <cmath>

VelmorKnob::VelmorKnob(const juce::String& name) : juce::Slider(name)
{
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1.0, 0.0);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setMouseDragSensitivity(screenDragDistance);
    // Ctrl would otherwise switch the framework's slider to its velocity mode; here it is fine adjust.
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

float VelmorKnob::screenPixelsPerUnit() const
{
    // Two points a known distance apart, taken to the screen through every transform on the way.
    constexpr float span = 100.0f;
    const auto a = localPointToGlobal(juce::Point<float>(0.0f, 0.0f));
    const auto b = localPointToGlobal(juce::Point<float>(0.0f, span));
    const auto scale = a.getDistanceFrom(b) / span;
    return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

void VelmorKnob::mouseDown(const juce::MouseEvent& e)
{
    lastMousePosition = e.position;
    dragPosition = e.position;
    juce::Slider::mouseDown(e);
}

void VelmorKnob::mouseDrag(const juce::MouseEvent& e)
{
    // The slider measures a drag from the press point in its own units. It is handed a position
    // that has moved from the press by the screen distance (times the fine factor), so its default
    // drag distance counts screen pixels at every window size.
    const auto step = (e.position - lastMousePosition) * screenPixelsPerUnit();
    lastMousePosition = e.position;
    dragPosition += isFineAdjust(e.mods) ? step * fineAdjustFactor : step;
    juce::Slider::mouseDrag(e.withNewPosition(dragPosition));
}

void VelmorKnob::setImage(juce::Image strip, int numFrames)
{
    image = std::move(strip);
    if (image.isValid() && numFrames > 0)
    {
        frameCount = numFrames;
        frameHeight = image.getHeight() / numFrames;
        frameWidth = image.getWidth();
    }
    else
    {
        frameCount = 0;
    }
    repaint();
}

int VelmorKnob::currentFrame() const
{
    if (frameCount <= 0)
        return 0;

    const auto proportion = (getValue() - getMinimum()) / (getMaximum() - getMinimum());
    return static_cast<int>(std::ceil(proportion * static_cast<double>(frameCount - 1)));
}

void VelmorKnob::paint(juce::Graphics& g)
{
    if (! image.isValid() || frameCount <= 0)
        return;

    scaled.draw(g, image, { 0, currentFrame() * frameHeight, frameWidth, frameHeight }, getLocalBounds());
}


VelmorKnob10::VelmorKnob10(const juce::String& name) : VelmorKnob(name)
{
    setRange(0.0, 1.0, 0.001);
}

juce::String VelmorKnob10::getTextFromValue(double value)
{
    return juce::String(value * 10.0);
}

double VelmorKnob10::getValueFromText(const juce::String& text)
{
    // The framework's reading of a typed number (leading blanks and '+' skipped, the initial run of
    // digits, points, commas and minus signs), scaled back from the 0..10 read-out.
    return juce::Slider::getValueFromText(text) * 0.1;
}

VelmorKnobLin2dBAtten::VelmorKnobLin2dBAtten(const juce::String& name) : VelmorKnob(name)
{
    setRange(0.0, 1.0, 0.001);
}

juce::String VelmorKnobLin2dBAtten::getTextFromValue(double value)
{
    if (value == 1.0)
        return "-Inf dB";

    // 20 log10(1 - v), written as ln(1 - v) times 20 / ln 10.
    const auto gainDb = std::log(1.0 - value) * 8.685889638065037;
    return juce::String(gainDb, 2, false) + " dB";
}

double VelmorKnobLin2dBAtten::getValueFromText(const juce::String& text)
{
    // The inverse of the read-out: v = 1 - 10^(g / 20); "-Inf dB" (or any -inf) is silence.
    const auto t = text.trim();
    if (t.startsWithIgnoreCase("-inf"))
        return 1.0;

    auto number = t;
    if (number.endsWithIgnoreCase("dB"))
        number = number.dropLastCharacters(2).trimEnd();
    while (number.startsWithChar('+'))
        number = number.substring(1).trimStart();

    const auto gainDb = number.initialSectionContainingOnly("0123456789.-").getDoubleValue();
    return juce::jlimit(0.0, 1.0, 1.0 - std::pow(10.0, gainDb / 20.0));
}
