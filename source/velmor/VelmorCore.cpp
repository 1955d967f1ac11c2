#include "velmor/VelmorCore.h"

namespace Velmor::Directory
{
juce::File presets(bool keepBlanks)
{
    const auto folderName = keepBlanks ? projectName : projectName.removeCharacters(" ");
    return userPresets.getChildFile(folderName);
}

juce::File defaultPreset(const juce::String& extension, bool keepBlanks)
{
    return presets(keepBlanks).getChildFile("Init." + extension);
}
} // namespace Velmor::Directory
