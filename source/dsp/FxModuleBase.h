#pragma once

#include "dsp/DspBase.h"

// A block-level effect: processes float buffers in place, mono or one pointer per channel.
class FxModuleBase : public DspBase
{
public:
    FxModuleBase() { name = "FxModuleBase"; }

    virtual void process(float* samples, int count) = 0;
    virtual void process(float* left, float* right, int count) = 0;
};
