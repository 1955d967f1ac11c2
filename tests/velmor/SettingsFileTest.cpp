/*
 * Tests for Velmor::SettingsFile: its fixed location under the user's music folder, the exact
 * document that write produces, and how read handles missing, damaged or partial files. A fixture
 * owns one temporary file. readFrom replaces that file's text and then calls read, which hands
 * SettingsFile::read a Values whose v100Copied is already true. Any case that expects false
 * therefore shows that read itself cleared the flag.
 */
#include "velmor/VelmorSettingsFile.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsFileTest : ::testing::Test
{
    // The ".setting" suffix matches the real file's extension; TemporaryFile removes its file when
    // the fixture is destroyed.
    juce::TemporaryFile temp { ".setting" };
    juce::File file = temp.getFile();

    Velmor::SettingsFile::Values readFrom(const juce::String& text)
    {
        file.replaceWithText(text);
        return read();
    }

    Velmor::SettingsFile::Values read()
    {
        Velmor::SettingsFile::Values v;
        // If the file supplies nothing, the expected result is still false, so read has to reset
        // this field rather than leave the caller's value.
        v.v100Copied = true; // reading always starts from "not copied"
        Velmor::SettingsFile::read(file, v);
        return v;
    }
};
} // namespace

TEST_F(SettingsFileTest, LocationUnderTheMusicFolder)
{
    const auto music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    EXPECT_EQ(Velmor::SettingsFile::location(),
              music.getChildFile("Velmor").getChildFile("Settings").getChildFile("BasaltPowerAmp.setting"));
}

TEST_F(SettingsFileTest, WritesExactlyTheDocumentAndReadsItBack)
{
    // The two folders above the target are deleted first, so write must create missing parent
    // directories itself; they are removed again after the check.
    const auto nested = file.getSiblingFile("settings-test-folder").getChildFile("Settings").getChildFile("x.setting");
    nested.getParentDirectory().getParentDirectory().deleteRecursively();
    Velmor::SettingsFile::write(nested, { 650, 530, true });
    // The comparison pins CRLF line ends, a blank line after the XML declaration, two-space
    // indentation and self-closing elements, so any change in write's formatting breaks this test.
    EXPECT_EQ(nested.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                         "<velmorPluginProperty>\r\n"
                                         "  <PluginProperties defaultWidth=\"650\" defaultHeight=\"530\"/>\r\n"
                                         "  <PresetProperties v100Copied=\"true\"/>\r\n"
                                         "</velmorPluginProperty>\r\n");
    nested.getParentDirectory().getParentDirectory().deleteRecursively();

    // Values are brace-initialised as width, height, v100Copied, and 919, 750, false survive the
    // round trip unchanged.
    Velmor::SettingsFile::write(file, { 919, 750, false });
    const auto v = read();
    EXPECT_EQ(v.defaultWidth, 919);
    EXPECT_EQ(v.defaultHeight, 750);
    EXPECT_FALSE(v.v100Copied);
    EXPECT_TRUE(file.loadFileAsString().contains("v100Copied=\"false\""));
}

TEST_F(SettingsFileTest, DamagedOrPartialFilesKeepTheDefaults)
{
    struct Case { const char* what; juce::String text; int width; int height; bool copied; };
    // The root element's name is never checked, and "yes" and "1" both read as true. A missing
    // attribute keeps its default. A present but non-numeric attribute is parsed leniently rather
    // than rejected: "12abc" gives 12 and "abc" gives 0.
    const Case cases[] = {
        { "empty", "", 650, 530, false },
        { "not XML", "defaultWidth=919", 650, 530, false },
        { "other root name", "<x><PluginProperties defaultWidth=\"919\" defaultHeight=\"750\"/>"
                             "<PresetProperties v100Copied=\"yes\"/></x>", 919, 750, true },
        { "no PluginProperties", "<r><PresetProperties v100Copied=\"1\"/></r>", 650, 530, true },
        { "no PresetProperties", "<r><PluginProperties defaultWidth=\"700\"/></r>", 700, 530, false },
        { "no attributes", "<r><PluginProperties/><PresetProperties/></r>", 650, 530, false },
        { "not integers", "<r><PluginProperties defaultWidth=\"12abc\" defaultHeight=\"abc\"/></r>", 12, 0, false },
        { "false flag", "<r><PresetProperties v100Copied=\"false\"/></r>", 650, 530, false },
    };
    for (const auto& c : cases)
    {
        const auto v = readFrom(c.text);
        EXPECT_EQ(v.defaultWidth, c.width) << c.what;
        EXPECT_EQ(v.defaultHeight, c.height) << c.what;
        EXPECT_EQ(v.v100Copied, c.copied) << c.what;
    }

    // With no file at all, read must still return the defaults.
    file.deleteFile();
    const auto missing = read();
    EXPECT_EQ(missing.defaultWidth, 650);
    EXPECT_FALSE(missing.v100Copied);
}

TEST_F(SettingsFileTest, InvalidUtf8IsUnparsableNotRead)
{
    // The XML reader overruns its buffer on invalid UTF-8; such a file must count as damaged.
    const unsigned char bytes[] = { '<', 'r', '>', '<', 'P', 'l', 'u', 'g', 0xff, 0xfe, 0xc3, '<', '/', 'r', 0xe2 };
    // replaceWithData writes these bytes unchanged, with no text conversion.
    file.replaceWithData(bytes, sizeof(bytes));
    const auto v = read();
    EXPECT_EQ(v.defaultWidth, 650);
    EXPECT_EQ(v.defaultHeight, 530);
    EXPECT_FALSE(v.v100Copied);
}

TEST_F(SettingsFileTest, WriteFailureIsSilent)
{
    // A file whose parent is a regular file cannot be created.
    ASSERT_TRUE(file.replaceWithText("a regular file"));
    // The target's parent folder would sit inside a regular file, so neither the folder nor the
    // file can be created. write reports nothing, and the test checks only that no file appears.
    const auto impossible = file.getChildFile("sub").getChildFile("x.setting");
    Velmor::SettingsFile::write(impossible, { 1, 2, true });
    EXPECT_FALSE(impossible.exists());
}
