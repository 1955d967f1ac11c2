#pragma once

#include <juce_graphics/juce_graphics.h>

// The Open Sans faces compiled into the plug-in. Each typeface is made once, on first use (message
// thread), from the embedded TrueType data and shared until the framework shuts down.
namespace Velmor::Fonts
{
juce::Typeface::Ptr OpenSansRegular();
juce::Typeface::Ptr OpenSansSemiBold();
juce::Typeface::Ptr OpenSansBold();

// A font of one of the faces at a height (in component units) with an extra kerning factor.
juce::Font make(const juce::Typeface::Ptr& face, float height, float extraKerning = 0.0f);
} // namespace Velmor::Fonts
