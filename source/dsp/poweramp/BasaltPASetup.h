#pragma once

#include "dsp/poweramp/BasaltPA.h"

#include <memory>

// The power amp set up the way the processor sets it up in its prepare step (rate, block size,
// resets, every parameter, one full recalculation), for the tools, tests and benchmarks that run
// the module without the processor.
struct BasaltPASettings
{
    bool on = true;
    int boost = 0;         // choice index: x1, x2, x4, x8
    float volume = 0.483f; // normalised, the processor's default
    float atten = 0.0f;    // normalised
    int oversampling = 0;  // choice index: 1x, 2x, 4x, 8x
};

inline std::unique_ptr<BasaltPA> makePreparedPowerAmp(float rate, int block, const BasaltPASettings& s = {})
{
    auto pa = std::make_unique<BasaltPA>();
    pa->setSampleRate(rate);
    pa->setExpectedSampleFrame(block, true);
    pa->resetBuffer();
    pa->resetCoeffs();
    pa->setParameter(0, s.on ? 1.0f : 0.0f);
    pa->setParameter(1, static_cast<float>(s.boost) / 3.0f);
    pa->setParameter(2, s.volume);
    pa->setParameter(3, s.atten);
    pa->setParameter(4, static_cast<float>(s.oversampling) / 3.0f);
    pa->forceCalcParams();
    return pa;
}
