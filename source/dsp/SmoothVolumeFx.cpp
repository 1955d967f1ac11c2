/*
 * Chooses the ramp length from the rate, starts or skips ramps, and applies the gain; every block
 * first checks whether the target changed, then steps the gain once per sample.
 */
#include "dsp/SmoothVolumeFx.h"

void SmoothVolumeFx::setSampleRate(float rate)
{
    sampleRate = rate;

    // About 43 ms at the common rates. A rate that is not a number takes the longest ramp.
    if (rate < 34050.0f)
        rampLength = 1024;
    else if (rate < 68000.0f)
        rampLength = 2048;
    else if (rate < 136000.0f)
        rampLength = 4096;
    else
        rampLength = 8192;
}

void SmoothVolumeFx::calc()
{
    rampTarget = targetGain.load(std::memory_order_relaxed);
    if (firstCalc)
    {
        currentGain = rampTarget;
        firstCalc = false;
    }
    // For example, 0 to 1 over 2048 samples steps by 1/2048; any rounding drift is dropped when
    // nextGain lands on rampTarget.
    increment = (rampTarget - currentGain) * (1.0f / static_cast<float>(rampLength));
    rampCounter = 0;
}

void SmoothVolumeFx::forceCalcParams()
{
    const float target = targetGain.load(std::memory_order_relaxed);
    // With the counter at rampLength nextGain holds currentGain, and setting lastTarget keeps the
    // next block from starting a ramp.
    rampCounter = static_cast<int16_t>(rampLength);
    increment = 0.0f;
    lastTarget = target;
    currentGain = target;
    rampTarget = target;
}

void SmoothVolumeFx::process(float* samples, int count)
{
    startBlock();
    for (int i = 0; i < count; ++i)
        samples[i] *= nextGain();
}

void SmoothVolumeFx::process(float* left, float* right, int count)
{
    startBlock();
    for (int i = 0; i < count; ++i)
    {
        // One gain per frame keeps both channels on the same ramp.
        const float gain = nextGain();
        left[i] *= gain;
        right[i] *= gain;
    }
}
