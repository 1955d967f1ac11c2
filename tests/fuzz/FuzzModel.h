#pragma once

// What both document fuzzers check after every load: the model must still be whole (a valid
// program and pages, finite normalised values, parameters in range, processing resumed).

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace BasaltFuzz
{
using Processor = BasaltPowerAmpAudioProcessor;

inline void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "model broken: %s\n", what);
        std::abort();
    }
}

inline bool isNormalised(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

inline void checkModel(Processor& p)
{
    require(p.getCurrentProgram() >= 0 && p.getCurrentProgram() < Processor::numProgramSlots, "current program");
    for (const auto& slot : p.slots)
    {
        require(slot.activePage == 0 || slot.activePage == 1, "active page");
        for (int page = 0; page < ProgramSlot::numPages; ++page)
            for (int i = 0; i < Processor::numParameters; ++i)
                require(isNormalised(slot.pageValues[page][i]), "slot value");
    }
    for (int i = 0; i < Processor::numParameters; ++i)
        require(isNormalised(p.getParameterObject(i)->getValue()), "parameter value");
    require(std::isfinite(p.uiScale), "ui scale");
    require(!p.isSuspended(), "processing left suspended");
}

// The framing of copyXmlToBinary: magic number, text length, text, terminating null.
inline juce::MemoryBlock framedAsState(const uint8_t* data, size_t size)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out(blob, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(size));
        out.write(data, size);
        out.writeByte(0);
    }
    return blob;
}
} // namespace BasaltFuzz
