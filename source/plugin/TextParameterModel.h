#pragma once

#include <juce_core/juce_core.h>

// Text-valued parameters of the maker's plug-in family, addressed by index. A product that
// declares none reports a count of zero and treats every index as out of range.
class TextParameterModel
{
public:
    virtual ~TextParameterModel() = default;

    virtual void setTextParameter(int index, juce::String text) = 0;
    virtual void calcTextParameter(int index) = 0;
    virtual juce::String getTextParameter(int index) = 0;
    virtual juce::String getTextParameterName(int index) = 0;
    virtual juce::String getTextParameterDefaultText(int index) = 0;
    virtual int getNumTextParameter() = 0;
};
