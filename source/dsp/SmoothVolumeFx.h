#pragma once

#include "dsp/FxModuleBase.h"

#include <atomic>
#include <cstdint>

// A gain for float blocks that moves to each new target along a straight line over a fixed
// number of samples (1024 to 8192 by rate band, about 43 ms at the common rates), so that gain
// changes never click. The owner hands it the target with setValue(); the next block picks it up.
class SmoothVolumeFx : public FxModuleBase
{
public:
    SmoothVolumeFx() = default;
    ~SmoothVolumeFx() override = default;

    // Stores the rate and chooses the ramp length for it.
    void setSampleRate(float rate) override;

    void reset() override
    {
        resetBuffer();
        resetCoeffs();
    }

    // No signal history.
    void resetBuffer() override {}

    void resetCoeffs() override
    {
        firstCalc = true;
        rampCounter = 0;
        currentGain = 0.0f;
        increment = 0.0f;
    }

    // Starts a ramp from the present gain to the target (jumps there on the very first call).
    void calc() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;

    // Any thread: one float store, taken up at the start of the next block.
    void setValue(float gain) { targetGain.store(gain, std::memory_order_relaxed); }

    // Jumps to the target without a ramp.
    void forceCalcParams();

    float currentGain = 0.0f;   // gain applied to the next sample
    // Gain to reach. Written by the parameter thread while the audio thread reads it, hence
    // atomic; a relaxed access is enough, as only the value itself is handed over.
    std::atomic<float> targetGain { 0.0f };
    float lastTarget = -1.0f;   // target seen by the last block; -1 forces a calc on the first
    float increment = 0.0f;     // per-sample step of the running ramp
    int16_t rampCounter = 0;    // samples of the running ramp already applied
    bool firstCalc = true;      // the next calc() jumps straight to the target
    int rampLength = 2048;      // samples per ramp
    // The target the running ramp heads for, read once by calc() or forceCalcParams(). The ramp
    // lands on this value, not on whatever targetGain holds by then: a target arriving from
    // another thread in the middle of a block is ramped to from the next block on instead of
    // being jumped to at the end of the running ramp.
    float rampTarget = 0.0f;

private:
    // One step of the ramp; the last sample of a ramp lands exactly on its target.
    float nextGain()
    {
        if (rampCounter < rampLength)
        {
            ++rampCounter;
            currentGain += increment;
            if (rampCounter == rampLength)
                currentGain = rampTarget;
        }
        return currentGain;
    }

    void startBlock()
    {
        // A not-a-number target compares unequal and so recalculates every block.
        if (!(lastTarget == targetGain.load(std::memory_order_relaxed)))
        {
            calc();
            lastTarget = rampTarget;
        }
    }
};
