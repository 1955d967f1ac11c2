#pragma once

#include <cmath>

// Guards against samples no signal path can recover from by itself: a not-a-number or infinite
// sample, or one so far beyond any real level that filters take seconds to forget it (a 1e30
// spike). Anything at or above absurdLevel (+80 dB over full scale) counts as such.
namespace BlockCheck
{
constexpr float absurdLevel = 1.0e4f;

// True when every sample is finite and below absurdLevel in magnitude. One pass without early
// exit, so that the compiler vectorises it; a NaN fails the comparison and so counts as bad.
inline bool isSane(const float* samples, int count)
{
    bool bad = false;
    for (int i = 0; i < count; ++i)
        bad |= !(std::fabs(samples[i]) < absurdLevel);
    return !bad;
}

// The same for every channel of a block.
inline bool isSane(const float* const* channels, int numChannels, int count)
{
    for (int c = 0; c < numChannels; ++c)
        if (!isSane(channels[c], count))
            return false;
    return true;
}
} // namespace BlockCheck
