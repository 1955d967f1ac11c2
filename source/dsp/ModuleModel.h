#pragma once

#include "dsp/FxBase.h"

#include <juce_events/juce_events.h>

// A top-level module of the processor (the power amp, the cabinet). Unless a descendant overrides
// processing, the audio passes untouched.
class ModuleModel : public FxBase, public juce::ActionBroadcaster
{
public:
    ModuleModel() { name = "ModuleModel"; }

    void process(float*, int) override {}
    void process(float*, float*, int) override {}

    virtual void setInputsUsed(int count) { inputsUsed = count; }
    virtual int getInputsUsed() { return inputsUsed; }
    virtual void setOutputsUsed(int count) { outputsUsed = count; }
    virtual int getOutputsUsed() { return outputsUsed; }
    virtual bool isContainer() { return false; }
    virtual void setFloorId(int id) { floorId = id; }
    virtual int getFloorId() { return floorId; }
    virtual void setColumn(int newColumn) { column = newColumn; }
    virtual int getColumn() { return column; }
    virtual bool isUiNeedsUpdate() { return uiNeedsUpdate; }
    virtual void requestUiNeedsUpdate() { uiNeedsUpdate = true; }
    virtual void clearUiNeedsUpdate() { uiNeedsUpdate = false; }

    // Two-pointer adapter: with one input in use, processes `in` and copies it to `out`; with two,
    // treats `in` and `out` as the left and right channels; otherwise leaves both untouched.
    virtual void processBlock(float* in, float* out, int count);

    bool uiNeedsUpdate = false;
    int floorId = 0;
    int column = 0;
    int inputsUsed = 1;
    int outputsUsed = 1;
};
