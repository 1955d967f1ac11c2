/*
 * Draws the toggle's current frame from a two-frame vertical strip, scaled to the button's bounds
 * through the image cache.
 */
#include "gui/Velmor2StateButton.h"

Velmor2StateButton::Velmor2StateButton(const juce::String& name) : juce::Button(name)
{
    setClickingTogglesState(true);
}

void Velmor2StateButton::setImage(juce::Image strip)
{
    image = std::move(strip);
    if (image.isValid())
    {
        frameWidth = image.getWidth();
        // The frames are stacked vertically, so each is half the strip high. An invalid image
        // keeps the previous frame sizes.
        frameHeight = image.getHeight() / 2;
    }
    repaint();
}

void Velmor2StateButton::paintButton(juce::Graphics& g, bool, bool)
{
    if (! image.isValid())
        return;

    scaled.draw(g, image, { 0, currentFrame() * frameHeight, frameWidth, frameHeight }, getLocalBounds());
}
