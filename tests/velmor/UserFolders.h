#pragma once

// The user's folders under HOME, for tests that write them: the product preset folder and the
// editor settings file. Tests that use this run only when HOME is the build tree's test home (as
// CTest sets it), so the real user's ~/Music is never written; they start from an empty preset
// folder and a settings file that marks the factory presets as copied (so opening an editor copies
// nothing), and remove both afterwards.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorSettingsFile.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace BasaltTest
{
struct UserFolders
{
    const juce::File testHome { BASALT_TEST_HOME };
    const juce::File presets = Velmor::Directory::presets(false);
    const juce::File settings = Velmor::SettingsFile::location();
    const juce::File scratch = testHome.getChildFile("scratch");
    const bool usable = presets.isAChildOf(testHome) && settings.isAChildOf(testHome);

    UserFolders()
    {
        if (! usable)
            return;
        presets.deleteRecursively();
        scratch.deleteRecursively();
        scratch.createDirectory();
        Velmor::SettingsFile::write(settings, { 650, 530, true });
    }

    ~UserFolders()
    {
        if (! usable)
            return;
        presets.deleteRecursively();
        scratch.deleteRecursively();
        settings.deleteFile();
    }
};

// A preset file with the given normalised values (parameter index to value), written by the
// plug-in's own writer; the other parameters keep their defaults.
inline juce::File writePresetFile(const juce::File& file, std::initializer_list<std::pair<int, float>> values = {})
{
    BasaltPowerAmpAudioProcessor source;
    for (const auto& [index, value] : values)
        source.getParameterObject(index)->setValueNotifyingHost(value);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(source.writePreset(true).writeTo(file, {})) << file.getFullPathName();
    return file;
}

inline juce::String presetName(BasaltPowerAmpAudioProcessor& p)
{
    auto& slot = p.currentSlot();
    return slot.presetPath[static_cast<size_t>(slot.activePage)];
}
} // namespace BasaltTest

#define REQUIRE_TEST_HOME(folders)                                                                   \
    if (! (folders).usable)                                                                          \
    GTEST_SKIP() << "HOME must be " BASALT_TEST_HOME " (CTest sets it): these tests write the user's folders"
