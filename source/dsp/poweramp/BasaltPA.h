#pragma once

#include "dsp/ModuleModel.h"

// The power-amp module: input boost, volume, the tube power stage and the output attenuation.
//
// Parameters (normalised values as the processor passes them):
//   0 "OnBypass"     on when above 0.5
//   1 "Input Boost"  choice index / 3: gains 1, 2, 4, 8
//   2 "Volume"       gain 0..2
//   3 "Attenuation"  gain 1..0
//   4 "Oversampling" choice index / 3: 1x, 2x, 4x, 8x
class BasaltPA : public ModuleModel, public juce::Timer
{
public:
    static constexpr int numParams = 5;

    BasaltPA();
    ~BasaltPA() override;

    void setParameter(int index, float value) override;
    void calcParameter(int index) override;
    float getDefaultParameter(int index) override;
    const char* getParameterName(int index) override;
    void setExpectedSampleFrame(int frames, bool grow) override;
    void changeBufferSize(int frames, bool grow) override;
    void forceCalcParams() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;

    void timerCallback() override;
};
