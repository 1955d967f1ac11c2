#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// A test with an empty folder of its own, deleted afterwards. The renderer's tests check that a
// failed render leaves nothing behind and a good one leaves exactly its output.
class TempFolderTest : public ::testing::Test
{
protected:
    explicit TempFolderTest(const char* folderPrefix) : prefix(folderPrefix) {}

    void SetUp() override
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(prefix, "");
        ASSERT_TRUE(dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    // What the folder holds, by name, sorted.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    juce::File dir;

private:
    const char* prefix;
};
