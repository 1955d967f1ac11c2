#pragma once

#include <algorithm>
#include <cmath>

// The factor by which the tube and transformer stages run faster than the host rate, for the
// oversampling index the stage chain gives them (0..3 for 1x..8x). Host rates above 68.1 kHz allow
// at most 4x and above 136.2 kHz at most 2x (strict comparisons: 68100 Hz itself keeps 8x), so the
// processing rate never exceeds about 400 kHz. The power of two is taken in float and truncated, as
// the tables of the transformer were made for exactly these rates.
inline int effectiveOversamplingFactor(int oversamplingIndex, float hostRate)
{
    int factor = static_cast<int>(std::pow(2.0f, static_cast<float>(oversamplingIndex)));
    if (hostRate > 68100.0f)
        factor = std::min(factor, 4);
    if (hostRate > 136200.0f)
        factor = std::min(factor, 2);
    return factor;
}
