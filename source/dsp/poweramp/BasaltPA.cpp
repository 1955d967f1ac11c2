#include "dsp/poweramp/BasaltPA.h"

namespace
{
struct ParameterRow
{
    const char* name;
    float defaultValue;
};

constexpr ParameterRow parameterTable[BasaltPA::numParams] = {
    { "OnBypass", 1.0f },
    { "Input Boost", 0.0f },
    { "Volume", 0.5f },
    { "Attenuation", 0.0f },
    { "Oversampling", 0.0f },
};
} // namespace

BasaltPA::BasaltPA()
{
    name = "BasaltPA";
    allocateParameters(numParams);
    for (int i = 0; i < numParams; ++i)
        setParameter(i, getDefaultParameter(i));
}

BasaltPA::~BasaltPA()
{
    stopTimer();
}

void BasaltPA::setParameter(int index, float value)
{
    if (index >= 0 && index < numParams)
        parameters[index] = value;
}

void BasaltPA::calcParameter(int) {}

float BasaltPA::getDefaultParameter(int index)
{
    return index >= 0 && index < numParams ? parameterTable[index].defaultValue : 0.0f;
}

const char* BasaltPA::getParameterName(int index)
{
    return index >= 0 && index < numParams ? parameterTable[index].name : "";
}

void BasaltPA::setExpectedSampleFrame(int frames, bool grow)
{
    expectedSampleFrame = frames;
    changeBufferSize(frames, grow);
}

void BasaltPA::changeBufferSize(int, bool) {}

void BasaltPA::forceCalcParams() {}

void BasaltPA::process(float*, int) {}

void BasaltPA::process(float*, float*, int) {}

void BasaltPA::timerCallback()
{
    stopTimer();
}
