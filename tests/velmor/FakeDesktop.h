#pragma once

// A desktop opener of the test's choosing, for the paths that open a folder, a document or a web
// address: PATH is pointed at a folder that holds either no opener at all (a machine without
// xdg-open) or a stand-in xdg-open script that records its argument and exits with a given status.
// PATH is restored afterwards.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace BasaltTest
{
class FakeDesktop
{
public:
    FakeDesktop(const juce::File& folder, std::optional<int> openerExitStatus)
        : bin(folder), log(folder.getChildFile("opened.txt"))
    {
        const auto* path = std::getenv("PATH");
        hadPath = path != nullptr;
        if (hadPath)
            savedPath = path;

        bin.deleteRecursively();
        bin.createDirectory();
        if (openerExitStatus.has_value())
        {
            const auto script = bin.getChildFile("xdg-open");
            script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\nexit "
                                   + juce::String(*openerExitStatus) + "\n",
                                   false, false, "\n");
            script.setExecutePermission(true);
        }
        ::setenv("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeDesktop()
    {
        if (hadPath)
            ::setenv("PATH", savedPath.toRawUTF8(), 1);
        else
            ::unsetenv("PATH");
    }

    // What the stand-in opener was given, one target per call.
    juce::StringArray opened() const
    {
        juce::StringArray lines;
        if (log.existsAsFile())
            lines.addLines(log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

private:
    juce::File bin;
    juce::File log;
    bool hadPath = false;
    juce::String savedPath;
};
} // namespace BasaltTest
