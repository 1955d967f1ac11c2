#pragma once

#include "dsp/OversamplingBase2.h"

#include <algorithm>
#include <cmath>

// The factor by which the tube and transformer stages run faster than the host rate, for the
// oversampling index the stage chain gives them (0..3 for 1x..8x). Host rates above 68.1 kHz allow
// at most 4x and above 136.2 kHz at most 2x (strict comparisons: 68100 Hz itself keeps 8x), so the
// processing rate never exceeds about 400 kHz. Host rates below 44.1 kHz run at least at 2x: at 1x
// the feedback network's gain near half such a low rate meets the phase turn of the loop's
// one-sample delay and the amplifier rings by itself (the chain's own limit, calcOversampling,
// follows the same rule). The power of two is taken in float and truncated, as the tables of the
// transformer were made for exactly these rates.
inline int effectiveOversamplingFactor(int oversamplingIndex, float hostRate)
{
    int factor = static_cast<int>(std::pow(2.0f, static_cast<float>(oversamplingIndex)));
    if (hostRate < OversamplingBase2::lowestOneToOneRate)
        factor = std::max(factor, 2);
    if (hostRate > 68100.0f)
        factor = std::min(factor, 4);
    if (hostRate > 136200.0f)
        factor = std::min(factor, 2);
    return factor;
}
