#pragma once

#include <juce_core/juce_core.h>

// Names and folders shared by the maker's products.
namespace Velmor
{
inline const juce::String projectName { "BasaltPowerAmp" };
inline const juce::String companyName { "Velmor" };

namespace PowerAmp::Basalt
{
// Preset file extension, without its dot.
inline const juce::String extension { "vbpap" };
} // namespace PowerAmp::Basalt

namespace Ext
{
// The user manual is projectName followed by this suffix.
inline const juce::String manual { " Manual.pdf" };
} // namespace Ext

namespace URL
{
inline const juce::String website { BASALT_WEBSITE };
} // namespace URL

// Folders from the platform's special locations. They are read when the plug-in is loaded, so a
// process sees the locations its environment gave it at start.
namespace Directory
{
inline const juce::File user =
    juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile(companyName);
inline const juce::File common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                                     .getChildFile("Application Support")
                                     .getChildFile(companyName);
inline const juce::File userPresets = user.getChildFile("Presets");
inline const juce::File settings = user.getChildFile("Settings");
inline const juce::File defaultPresets = common.getChildFile("Default Presets");
inline const juce::File userManual = common.getChildFile("User Manuals");

// The product preset folder. Without keepBlanks, blanks are removed from the project name first.
juce::File presets(bool keepBlanks);
// The fallback default preset, "Init." + extension inside the product preset folder.
juce::File defaultPreset(const juce::String& extension, bool keepBlanks);
} // namespace Directory
} // namespace Velmor
