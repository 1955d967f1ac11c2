/*
 * Shows one frame of a vertical strip of equal frames, picked from a 0..1 value, and repaints only
 * when that frame changes.
 */
#include "gui/VelmorImage.h"

#include <cmath>

VelmorImage::VelmorImage(const juce::String& name) : juce::Component(name)
{
    setWantsKeyboardFocus(false);
}

void VelmorImage::setImage(juce::Image& strip, int numFrames)
{
    image = strip;
    if (image.isValid() && numFrames > 0)
    {
        frameCount = numFrames;
        frameHeight = image.getHeight() / numFrames;
        frameWidth = image.getWidth();
    }
    else
    {
        // A frame count of zero makes paint draw nothing.
        frameCount = 0;
    }
    repaint();
}

void VelmorImage::setValue(float value)
{
    // Nearest frame, ties to even; values below 0 show the first frame. Callers pass 0..1.
    auto frame = static_cast<int>(std::nearbyint(static_cast<float>(frameCount - 1) * value));
    frame = juce::jmax(0, frame);

    if (frame != currentFrame)
    {
        currentFrame = frame;
        repaint();
    }
}

void VelmorImage::paint(juce::Graphics& g)
{
    if (! image.isValid() || frameCount <= 0)
        return;

    scaled.draw(g, image, { 0, currentFrame * frameHeight, frameWidth, frameHeight }, getLocalBounds());
}
