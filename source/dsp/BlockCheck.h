#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Guards against samples no signal path can recover from by itself: a not-a-number or infinite
// sample, or one so far beyond any real level that filters take seconds to forget it (a 1e30
// spike). Anything at or above absurdLevel (+80 dB over full scale) counts as such.
namespace BlockCheck
{
constexpr float absurdLevel = 1.0e4f;

// True when every sample is finite and below absurdLevel in magnitude: one pass without early
// exit, four samples per step with SSE2 (the compiler does not vectorise the scalar form). A NaN
// fails the comparison and so counts as bad.
inline bool isSane(const float* samples, int count)
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 limit = _mm_set1_ps(absurdLevel);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 good = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 4 <= count; i += 4)
        good = _mm_and_ps(good, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), limit));
    bool bad = _mm_movemask_ps(good) != 0xf;
#else
    bool bad = false;
#endif
    for (; i < count; ++i)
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
