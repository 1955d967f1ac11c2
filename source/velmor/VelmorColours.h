#pragma once

#include <juce_graphics/juce_graphics.h>

// The maker's palette. Values are ARGB; the derived shades are computed with the framework's
// brighter / darker / withAlpha so they follow its colour model.
namespace Velmor
{
namespace Colours
{
inline const juce::Colour graniteGray { 0xffa5a4a4 };
inline const juce::Colour fuego { 0xffed562b };
inline const juce::Colour panel { juce::Colours::black };
inline const juce::Colour menu { juce::Colours::black.brighter(0.1f) };  // 0xff171717
inline const juce::Colour dimText { graniteGray.withAlpha(0.1f) };      // 0x1aa5a4a4
inline const juce::Colour popUpOutline { juce::Colours::black };
} // namespace Colours

// The golden ratio (1 + sqrt 5) / 2, used for proportions of small drawn elements.
inline const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
} // namespace Velmor
