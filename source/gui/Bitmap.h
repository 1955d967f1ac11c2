#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the faceplate controls sit, in the faceplate bitmap's pixels (twice the editor's base
// units). The artwork is drawn to these rectangles, so they change only together with it.
namespace Bitmap
{
// The faceplate bitmap and the editor's base size.
constexpr int faceplateWidth = 1300;
constexpr int faceplateHeight = 1060;
constexpr int baseWidth = 650;
constexpr int baseHeight = 530;

namespace Switch
{
inline const juce::Rectangle<int> bounds { 126, 458, 80, 160 };
}

namespace Knob
{
// Volume, attenuator, cabinet selector.
inline const std::array<juce::Rectangle<int>, 3> bounds { {
    { 236, 492, 126, 118 },
    { 387, 492, 126, 118 },
    { 848, 496, 162, 139 },
} };
} // namespace Knob

namespace Display
{
// The on lamp.
inline const juce::Rectangle<int> bounds { 503, 460, 340, 334 };
}

namespace Button
{
// Click areas over the printed cabinet names "1 x 12", "4 x 12", "Bass", "Off".
inline const std::array<juce::Rectangle<int>, 4> bounds { {
    { 1073, 456, 48, 24 },
    { 1073, 498, 48, 24 },
    { 1073, 540, 55, 24 },
    { 1073, 580, 40, 24 },
} };
} // namespace Button

// Frame counts of the strips.
namespace Frames
{
constexpr int bypass = 2;
constexpr int knob = 101;
constexpr int cabSelector = 4;
constexpr int led = 2;
} // namespace Frames
} // namespace Bitmap
