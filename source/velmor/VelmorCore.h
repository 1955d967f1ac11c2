#pragma once

#include <juce_core/juce_core.h>

// Names and folders shared by the maker's products.
namespace Velmor
{
inline const juce::String projectName { "BasaltPowerAmp" };
inline const juce::String companyName { "Velmor" };
inline const juce::String productName { "Basalt Power Amp" };
// The project version (CMake's project(... VERSION ...)), as the plug-in wrappers report it.
inline const juce::String versionString { JucePlugin_VersionString };
// The name of the factory preset set of this version, inside the product's factory folder.
inline const juce::String factorySetName { "Ver.1.0.0" };
// The factory set holding the presets of every version, copied while a user has no preset folder.
inline const juce::String factoryFallbackSetName { "All" };
// The heading of the about box's credits.
inline const juce::String dev { "Developed by :" };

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

namespace Size
{
struct Extent
{
    int width;
    int height;
};
// The about box at UI scale 1.
inline constexpr Extent aboutBox { 460, 350 };
} // namespace Size

namespace Text
{
// The plug-in formats and the companies behind them, as the about box credits them.
inline const juce::StringArray wrapperCompany {
    "Plug-in formats:",
    "VST by Steinberg Media Technologies, GmbH.",
    "VST3 by Steinberg Media Technologies, GmbH.",
    "AU by Apple Computer, Inc.",
    "LV2 by the LV2 project.",
    "Standalone by Velmor.",
    "AAX by Avid Technology, Inc.",
};

// The about box's two lines of legal notices: rights, then trademarks.
inline const juce::StringArray legalNotices {
    "Copyright (c) 2026 Velmor. All rights reserved.",
    "VST and AAX are trademarks of their respective owners.",
};

// The about box's scrolling credits: the people who made the product.
inline const juce::StringArray credits {
    "Tube and transformer modelling",
    "Velmor DSP team",
    "",
    "Cabinet responses",
    "Velmor studio",
    "",
    "User interface and artwork",
    "Velmor design",
    "",
    "Presets",
    "Velmor sound team",
    "",
    "Thanks to every player who tested it",
};

// One more credit line for products whose transforms come from an outside FFT routine.
inline const juce::String fftCredit { "FFT by the FFTW authors (M. Frigo, S. G. Johnson)." };
} // namespace Text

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
// The product's factory preset folder: defaultPresets, child projectName. It holds the set of
// this version (factorySetName) and the set of every version (factoryFallbackSetName).
juce::File factoryPresets();
// The user manual: userManual, child projectName followed by Ext::manual.
juce::File manual();

// Copies the factory presets into a user's preset folder, once. `copied` is the flag kept in the
// editor settings file ("v100Copied"); the new value of the flag is returned.
// - force clears the flag first; otherwise a set flag means nothing is done;
// - the set of this version (factoryFolder/factorySetName) is copied into `destination` when it
//   exists; the flag becomes true only if every file was copied;
// - if that did not happen, and force is set or the user has no preset folder yet, the set of
//   every version (factoryFolder/factoryFallbackSetName) is copied; that copy is not recorded.
bool restoreFactoryPresets(bool force, bool copied, const juce::File& factoryFolder, const juce::File& destination);
} // namespace Directory
} // namespace Velmor
