#pragma once

#include <juce_core/juce_core.h>

// What a folder holds, by name, sorted: the renderer's tests check that a failed render leaves
// nothing behind and a good one leaves exactly its output.
inline juce::StringArray namesInFolder(const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}
