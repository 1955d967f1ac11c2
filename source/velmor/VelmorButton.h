#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small vector icon buttons of the top bar and the preset controls. Each class only builds its
// state images from embedded SVG documents (normal, over, down, and the same three for the on
// state); what a click does is set by the owner.
namespace Velmor::Button
{
class Logo : public juce::DrawableButton
{
public:
    Logo();
};

class Hamburger : public juce::DrawableButton
{
public:
    Hamburger();
};

class Prev : public juce::DrawableButton
{
public:
    Prev();
};

class Next : public juce::DrawableButton
{
public:
    Next();
};

// The A/B copy arrow: points right (copy A to B) while off, left (copy B to A) while on.
class Copy : public juce::DrawableButton
{
public:
    Copy();
};

class Gear : public juce::DrawableButton
{
public:
    Gear();
};

// Parses one embedded SVG document into a drawable; null if the text is not a valid SVG document.
std::unique_ptr<juce::Drawable> drawableFromSvg(const char* data, int size);
} // namespace Velmor::Button
