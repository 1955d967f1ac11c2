#pragma once

#include "plugin/PluginProcessor.h"

#include <vector>

// The command line of basalt-render: what to read, what to write, and the parameter values to
// set before the file is run through the processor.
namespace BasaltRender
{
// One parameter value asked for on the command line: the processor's parameter index and the
// normalised value (0..1) handed to the parameter object.
struct ParameterSetting
{
    int index = 0;
    float normalised = 0.0f;
};

struct Options
{
    juce::File input;
    juce::File output;
    juce::File preset;                          // a .vbpap preset applied before the options
    std::vector<ParameterSetting> parameters;   // in command-line order; a later one wins
    int blockSize = 512;                        // frames per processBlock call
    double tailSeconds = 0.0;                   // silence appended after the input
    bool floatOutput = false;                   // 32-bit float WAV instead of 24-bit integer
    bool force = false;                         // replace an existing output
    bool quiet = false;                         // no progress bar, no summary line
    bool showHelp = false;
    bool showVersion = false;
};

constexpr int minBlockSize = 1;
constexpr int maxBlockSize = 65536;
constexpr double maxTailSeconds = 600.0;

struct ParseOutcome
{
    bool ok = false;
    juce::String error; // one line, without the program name
    Options options;
};

// Parses the arguments (without the program name). Relative paths are taken from
// workingDirectory. Choice values are matched against the processor's own choice texts.
ParseOutcome parseCommandLine(const juce::StringArray& args,
                              const juce::File& workingDirectory,
                              const BasaltPowerAmpAudioProcessor& processor);

// The index of the choice a user typed, or -1. Case, blanks and a leading "+" are not
// significant: "8x", "8 X" and "8 x" all name "8 x"; "+12dB" and "12 db" name "+12 dB".
int matchChoice(const juce::StringArray& choices, const juce::String& typed);

// The choices as a readable list: "1 x 12", "4 x 12", "Bass", "Off".
juce::String listChoices(const juce::StringArray& choices);

// The manual page printed by --help.
juce::String helpText(const BasaltPowerAmpAudioProcessor& processor);

juce::String versionText();
} // namespace BasaltRender
