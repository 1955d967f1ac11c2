#include "dsp/cabinet/BasaltCabinet.h"

BasaltCabinet::BasaltCabinet()
{
    name = "Basalt Cabinet";
    allocateParameters(numParams);
    setParameter(0, 1.0f);
    setParameter(1, 0.0f);
}

void BasaltCabinet::setParameter(int index, float value)
{
    if (index >= 0 && index < numParams)
        parameters[index] = value;
}

void BasaltCabinet::calcParameter(int) {}

float BasaltCabinet::getDefaultParameter(int index)
{
    return index == 0 ? 1.0f : 0.0f;
}

const char* BasaltCabinet::getParameterName(int index)
{
    switch (index)
    {
        case 0: return "OnBypass";
        case 1: return "CabType";
        default: return "";
    }
}

void BasaltCabinet::setExpectedSampleFrame(int frames, bool grow)
{
    expectedSampleFrame = frames;
    changeBufferSize(frames, grow);
}

void BasaltCabinet::changeBufferSize(int, bool) {}

void BasaltCabinet::forceCalcParams() {}

void BasaltCabinet::process(float*, int) {}

void BasaltCabinet::process(float*, float*, int) {}
