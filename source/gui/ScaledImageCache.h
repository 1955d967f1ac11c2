#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a region of a faceplate image the way it looks best at the window's size.
//
// The faceplate is drawn at twice the base size and the window scales it down: by 0.5 at Medium
// and by 0.35 at Small. The renderer's own scaling samples four source pixels per screen pixel, so
// below half size it skips source pixels and thin strokes (printed text, tick marks) break up. When
// an image is shown below 0.75 of its pixel size, this draws instead a copy reduced to the screen
// size by averaging every source pixel over its covered area (a box filter), kept until the size,
// the region or the image changes.
class ScaledImageCache
{
public:
    // Draws `source` (pixels of `image`) into `destination` (the component's units).
    void draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
              juce::Rectangle<int> destination);

    // The region `source` of `image` reduced to width x height by area averaging, in premultiplied
    // ARGB. Sizes larger than the region are not supported (the region is returned unscaled).
    static juce::Image areaAverage(const juce::Image& image, juce::Rectangle<int> source, int width, int height);

    // Below this ratio of screen pixels to image pixels the averaged copy is drawn.
    static constexpr float filterBelow = 0.75f;

private:
    juce::Image cached;
    juce::Image cachedFrom;
    juce::Rectangle<int> cachedSource;
};
