#pragma once

// The processor's program bank as the preset document sees it: the parameters' descriptions and
// the twelve program slots of two pages.

#include "plugin/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// What the preset document needs to know about one parameter.
struct ParameterInfo
{
    int index = 0;
    juce::String name;
    int maxValue = 0;          // 0 for a bool, choices - 1 for a choice, the range's top for a float
    bool isChoice = false;
    float defaultValue = 0.0f; // plain units: 0/1, a choice index, or the float's value
};

struct TextParameterInfo
{
    juce::String name;
    juce::String defaultText;
};

// Plain value to the normalised value stored in program slots. Choices are divided by slightly
// more than their top index so that the stored value sits just below index / maxValue; the
// choice parameter rounds it back to the same index.
float toNormalised(const ParameterInfo& info, float plain);

// One of the twelve host programs: two pages (A, B), each a full set of parameter values and the
// preset file last loaded into it. The values and the active page are written by the parameter
// listener on any thread (hence relaxed atomics); the strings only by parties holding the
// processor's turn.
struct ProgramSlot
{
    static constexpr int numPages = 2;
    static constexpr int numValues = 6;

    RelaxedAtomic<int> activePage { 0 };
    std::array<juce::String, numPages> presetPath;
    RelaxedAtomic<float> pageValues[numPages][numValues] {};
    std::array<std::vector<juce::String>, numPages> pageTexts;
};
