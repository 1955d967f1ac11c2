#pragma once

#include "dsp/DspBase.h"

// A sample-level building block: processes one double-precision sample, or one stereo pair, in
// place. Owners call the concrete classes directly, so the per-sample calls are not dispatched
// through the virtual table in the oversampled loop.
class ModuleBase : public DspBase
{
public:
    ModuleBase() { name = "ModuleBase"; }

    virtual void process(double& sample) = 0;
    virtual void process(double& left, double& right) = 0;
};
