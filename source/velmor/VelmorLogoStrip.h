#pragma once

// The animated logo of the about box: a PNG strip of 37 frames of 240 x 240 pixels, stacked
// vertically (8-bit RGBA, 240 x 8880).
namespace Velmor::Animation::Logo
{
extern const char* const png;
extern const int pngSize;
constexpr int height = 240; // frame height in pixels
constexpr int numFrames = 37;
} // namespace Velmor::Animation::Logo
