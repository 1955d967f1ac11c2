#pragma once

#include "dsp/ModuleModel.h"

// The speaker-cabinet module: zero-latency convolution with one of the built-in cabinet
// responses, or none.
//
// Parameters (normalised values as the processor passes them):
//   0 "OnBypass"  on when above 0
//   1 "CabType"   choice index / 3: "1 x 12", "4 x 12", "Bass", "Off"
class BasaltCabinet : public ModuleModel
{
public:
    static constexpr int numParams = 2;

    BasaltCabinet();

    void setParameter(int index, float value) override;
    void calcParameter(int index) override;
    float getDefaultParameter(int index) override;
    const char* getParameterName(int index) override;
    void setExpectedSampleFrame(int frames, bool grow) override;
    void changeBufferSize(int frames, bool grow) override;
    void forceCalcParams() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;
};
