/*
 * Derives the product's preset, factory and manual locations from the shared folders, and copies
 * factory presets into a user folder.
 */
#include "velmor/VelmorCore.h"

namespace Velmor::Directory
{
juce::File presets(bool keepBlanks)
{
    // The project name holds no blanks, so both choices give the folder BasaltPowerAmp.
    const auto folderName = keepBlanks ? projectName : projectName.removeCharacters(" ");
    return userPresets.getChildFile(folderName);
}

juce::File defaultPreset(const juce::String& extension, bool keepBlanks)
{
    return presets(keepBlanks).getChildFile("Init." + extension);
}

juce::File factoryPresets()
{
    return defaultPresets.getChildFile(projectName);
}

juce::File manual()
{
    return userManual.getChildFile(projectName + Ext::manual);
}

bool restoreFactoryPresets(bool force, bool copied, const juce::File& factoryFolder, const juce::File& destination)
{
    if (force)
        copied = false;
    else if (copied)
        return true;

    const auto versionSet = factoryFolder.getChildFile(factorySetName);
    if (versionSet.isDirectory())
        copied = versionSet.copyDirectoryTo(destination);

    if (copied)
        return true;

    const auto fallbackSet = factoryFolder.getChildFile(factoryFallbackSetName);
    // The fallback's result is ignored and false returned, so the flag stays unset and the next
    // call tries the version set again.
    if ((force || ! destination.isDirectory()) && fallbackSet.isDirectory())
        (void) fallbackSet.copyDirectoryTo(destination);

    return false;
}
} // namespace Velmor::Directory
