/*
 * Paints the faceplate bitmap unscaled through the image cache; an invalid image leaves the
 * container unpainted.
 */
#include "gui/EffectContainer.h"

EffectContainer::EffectContainer(juce::Image faceplate) : image(std::move(faceplate))
{
}

void EffectContainer::paint(juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    scaled.draw(g, image, { 0, 0, w, h }, { 0, 0, w, h });
}
