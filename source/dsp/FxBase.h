#pragma once

#include "dsp/FxModuleBase.h"

#include <memory>

// A block-level effect with numbered parameters (normalised 0..1 values, as the processor hands
// them over) and per-block work buffers.
class FxBase : public FxModuleBase
{
public:
    // Stores the value (when the index is valid) and derives the module's target from it. Cheap,
    // callable from any thread; recalculation waits for calcParameter().
    virtual void setParameter(int index, float value) = 0;
    // Turns the stored parameter into working state, normally by starting a ramp or cross-fade.
    virtual void calcParameter(int index) = 0;
    virtual float getDefaultParameter(int index) = 0;

    // Parameter values are written by whichever thread changes a parameter while others read them:
    // every access is atomic (relaxed: only the value itself crosses threads).
    virtual float getParameter(int index)
    {
        if (parameters == nullptr)
            return 0.0f;
        float value;
        __atomic_load(&parameters[index], &value, __ATOMIC_RELAXED);
        return value;
    }
    virtual float* getAllParameters() { return parameters; }
    virtual const char* getParameterName(int index) = 0;
    virtual int getParameterNum() { return numParameters; }

    // Stores the block size the buffers are sized for and resizes them through changeBufferSize.
    virtual void setExpectedSampleFrame(int frames, bool grow) = 0;
    virtual int getExpectedSampleFrame() { return expectedSampleFrame; }
    // With grow, reallocates every per-block buffer for frames samples; always clears the first
    // frames samples of each. grow is only set when the size exceeds every size seen before.
    virtual void changeBufferSize(int frames, bool grow) = 0;

    virtual void setBpm(float newBpm) { bpm = newBpm; }
    virtual float getBpm() { return bpm; }

    // Re-applies every stored parameter and jumps all smoothing to its target.
    virtual void forceCalcParams() = 0;

    float* parameters = nullptr;
    int numParameters = 0;
    int expectedSampleFrame = 0;
    float bpm = 120.0f;

protected:
    void storeParameter(int index, float value) { __atomic_store(&parameters[index], &value, __ATOMIC_RELAXED); }

    // Gives the module its parameter array; the storage lives as long as the module.
    void allocateParameters(int count)
    {
        parameterStorage = std::make_unique<float[]>(static_cast<size_t>(count));
        parameters = parameterStorage.get();
        numParameters = count;
    }

private:
    std::unique_ptr<float[]> parameterStorage;
};
