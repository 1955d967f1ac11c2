#pragma once

#include <juce_graphics/juce_graphics.h>

// The maker's palette. Values are ARGB; the derived shades are computed with the framework's
// brighter / darker / withAlpha so they follow its colour model.
namespace Velmor
{
namespace Colours
{
// Spelled from ARGB literals, not from the framework's named colours, so that these constants never
// depend on the order in which other units initialise theirs.
inline const juce::Colour graniteGray { 0xffa5a4a4 };
inline const juce::Colour fuego { 0xffed562b };
inline const juce::Colour panel { 0xff000000 };
inline const juce::Colour menu { juce::Colour(0xff000000).brighter(0.1f) }; // 0xff171717
inline const juce::Colour dimText { graniteGray.withAlpha(0.1f) };      // 0x1aa5a4a4
inline const juce::Colour popUpOutline { 0xff000000 };
} // namespace Colours

// The golden ratio (1 + sqrt 5) / 2, used for proportions of small drawn elements.
inline const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
} // namespace Velmor
