// Preset locations, names and the one-time copy of the factory presets.

#include "velmor/UserFolders.h"

using namespace BasaltTest;

namespace
{
struct PresetFolder : ::testing::Test
{
    UserFolders folders;
    juce::File factory = folders.scratch.getChildFile("Default Presets/BasaltPowerAmp");
    juce::File version = factory.getChildFile("Ver.1.0.0");
    juce::File all = factory.getChildFile("All");
    juce::File user = folders.presets;

    void makeVersionSet() { writePresetFile(version.getChildFile("Clean/Clean.vbpap")); }
    void makeAllSet()
    {
        writePresetFile(all.getChildFile("Clean/Clean.vbpap"));
        writePresetFile(all.getChildFile("Old/Legacy.vbpap"));
    }
};
} // namespace

TEST_F(PresetFolder, FoldersAndNames)
{
    REQUIRE_TEST_HOME(folders);
    const auto music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    EXPECT_EQ(Velmor::Directory::user, music.getChildFile("Velmor"));
    EXPECT_EQ(Velmor::Directory::userPresets, music.getChildFile("Velmor/Presets"));
    EXPECT_EQ(Velmor::Directory::settings, music.getChildFile("Velmor/Settings"));
    EXPECT_EQ(Velmor::Directory::presets(false), music.getChildFile("Velmor/Presets/BasaltPowerAmp"));
    EXPECT_EQ(Velmor::Directory::presets(true), Velmor::Directory::presets(false));
    EXPECT_EQ(Velmor::Directory::defaultPreset("vbpap", false), music.getChildFile("Velmor/Presets/BasaltPowerAmp/Init.vbpap"));

    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                            .getChildFile("Application Support/Velmor");
    EXPECT_EQ(Velmor::Directory::common, common);
    EXPECT_EQ(Velmor::Directory::factoryPresets(), common.getChildFile("Default Presets/BasaltPowerAmp"));
    EXPECT_EQ(Velmor::Directory::manual(), common.getChildFile("User Manuals/BasaltPowerAmp Manual.pdf"));

    // A preset name is relative to the product preset folder, or absolute.
    BasaltPowerAmpAudioProcessor p;
    EXPECT_EQ(p.getProgramName(0), "PA 4x12");
    p.currentSlot().presetPath[0] = folders.scratch.getChildFile("Elsewhere/Lead.vbpap").getFullPathName();
    EXPECT_EQ(p.getProgramName(0), "Lead");
    p.currentSlot().presetPath[0] = "Sub/Lead 2.vbpap";
    EXPECT_EQ(p.getProgramName(0), "Lead 2");
    EXPECT_EQ(Velmor::Directory::presets(false).getChildFile(folders.scratch.getFullPathName()), folders.scratch);
}

TEST_F(PresetFolder, FactoryCopyRules)
{
    REQUIRE_TEST_HOME(folders);
    using Velmor::Directory::restoreFactoryPresets;

    // First opening, both sets installed, no user folder: the version set only, recorded.
    makeVersionSet();
    makeAllSet();
    EXPECT_TRUE(restoreFactoryPresets(false, false, factory, user));
    EXPECT_TRUE(user.getChildFile("Clean/Clean.vbpap").existsAsFile());
    EXPECT_FALSE(user.getChildFile("Old").exists()) << "the fallback set is not copied";

    // Second opening: nothing, even if the user emptied the folder meanwhile.
    user.deleteRecursively();
    EXPECT_TRUE(restoreFactoryPresets(false, true, factory, user));
    EXPECT_FALSE(user.exists());

    // Forced: copied again.
    EXPECT_TRUE(restoreFactoryPresets(true, true, factory, user));
    EXPECT_TRUE(user.getChildFile("Clean/Clean.vbpap").existsAsFile());

    // Over an existing user folder: same names take the factory version, the user's others stay.
    user.getChildFile("Clean/Clean.vbpap").replaceWithText("mine");
    user.getChildFile("Mine.vbpap").replaceWithText("mine");
    EXPECT_TRUE(restoreFactoryPresets(true, false, factory, user));
    EXPECT_NE(user.getChildFile("Clean/Clean.vbpap").loadFileAsString(), "mine");
    EXPECT_EQ(user.getChildFile("Mine.vbpap").loadFileAsString(), "mine");

    // Version set missing, fallback present, no user folder: fallback copied, not recorded; at the
    // next opening the folder exists, so it is not copied again.
    version.deleteRecursively();
    user.deleteRecursively();
    EXPECT_FALSE(restoreFactoryPresets(false, false, factory, user));
    EXPECT_TRUE(user.getChildFile("Old/Legacy.vbpap").existsAsFile());
    user.getChildFile("Old/Legacy.vbpap").deleteFile();
    EXPECT_FALSE(restoreFactoryPresets(false, false, factory, user));
    EXPECT_FALSE(user.getChildFile("Old/Legacy.vbpap").exists());
    // Forced, it is.
    EXPECT_FALSE(restoreFactoryPresets(true, false, factory, user));
    EXPECT_TRUE(user.getChildFile("Old/Legacy.vbpap").existsAsFile());

    // Nothing installed: nothing copied, nothing recorded.
    factory.deleteRecursively();
    user.deleteRecursively();
    EXPECT_FALSE(restoreFactoryPresets(false, false, factory, user));
    EXPECT_FALSE(user.exists());
}

TEST_F(PresetFolder, EditorCopiesOnceAndRemembersItInTheSettings)
{
    REQUIRE_TEST_HOME(folders);
    makeVersionSet();
    makeAllSet();
    {
        BasaltPowerAmpAudioProcessor p;
        BasaltPowerAmpAudioProcessorEditor editor(p);
        EXPECT_EQ(editor.factoryPresetFolder, Velmor::Directory::factoryPresets());
        // The first opening, against the test's factory folder.
        editor.factoryPresetFolder = factory;
        editor.v100Copied = false;
        editor.restoreDefaultPreset(false);
        EXPECT_TRUE(editor.v100Copied);
        EXPECT_TRUE(user.getChildFile("Clean/Clean.vbpap").existsAsFile());

        editor.restoreDefaultPreset(false);
        EXPECT_TRUE(editor.v100Copied);
    }
    Velmor::SettingsFile::Values values;
    Velmor::SettingsFile::read(folders.settings, values);
    EXPECT_TRUE(values.v100Copied) << "written when the editor closes";

    // The next opening reads the flag and copies nothing, though the folder was emptied.
    user.deleteRecursively();
    BasaltPowerAmpAudioProcessor p;
    BasaltPowerAmpAudioProcessorEditor editor(p);
    EXPECT_TRUE(editor.v100Copied);
    EXPECT_FALSE(user.exists());

    // The save dialog's folder is made on demand.
    editor.createPresetFolder();
    EXPECT_TRUE(user.isDirectory());
}
