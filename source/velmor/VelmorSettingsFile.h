#pragma once

#include <juce_core/juce_core.h>

// The per-user editor settings file: the default editor size and whether the factory presets of
// this version were copied into the user's preset folder. One file is shared by every instance of
// the plug-in for one user; the last editor to close writes its view of the values.
namespace Velmor::SettingsFile
{
struct Values
{
    int defaultWidth = 650;
    int defaultHeight = 530;
    bool v100Copied = false;
};

// ~/Music/Velmor/Settings/BasaltPowerAmp.setting, built from the music folder each time it is
// asked for, so that it follows the environment of the moment.
juce::File location();

// Reads the file over `values`: v100Copied is cleared first; a missing, empty, unparsable or
// non-UTF-8 file leaves the size as it was; a missing element or attribute leaves its defaults.
void read(const juce::File& file, Values& values);

// The document of the file, as it is written.
std::unique_ptr<juce::XmlElement> document(const Values& values);

// Creates the file (and its folders) if needed and writes the document over it. Failures are
// silent: the next reader finds whatever file is there.
void write(const juce::File& file, const Values& values);
} // namespace Velmor::SettingsFile
