#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

namespace BasaltRender
{
// What a finished render wrote.
struct RenderSummary
{
    juce::File output;
    double sampleRate = 0.0;
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 inputFrames = 0;
    juce::int64 outputFrames = 0; // input plus tail
    float peak = 0.0f;            // largest absolute output sample, before any clipping
    double wallSeconds = 0.0;     // time spent reading, processing and writing
    juce::StringArray parameterTexts; // "name=text" of every parameter as rendered
    juce::StringArray warnings;       // one line each, about the input (a file cut short)
};

// Called after each block with the frames done and the total.
using ProgressFunction = std::function<void(juce::int64 done, juce::int64 total)>;

// Sets the processor's parameters the way a host does, through the parameter objects with host
// notification, in command-line order. Meant to run before prepareToPlay, so that preparation applies every value
// with one full recalculation, as after a host restores a project.
juce::Result applyParameters(BasaltPowerAmpAudioProcessor& processor, const Options& options);

// Reads options.input, runs it through a new processor block by block, and writes options.output
// through a SafeOutputFile. Every check on the input and the output happens before
// anything is written; on failure no output file exists and an existing one is untouched. Setting
// *cancel stops the render after the current block with the error "interrupted".
juce::Result renderFile(const Options& options, RenderSummary& summary, const ProgressFunction& progress = {},
                        const std::atomic<bool>* cancel = nullptr);

// The audio file formats the renderer reads: WAV, AIFF, FLAC, Ogg Vorbis.
void registerReadableFormats(juce::AudioFormatManager& formats);

// The sample format written for a given output file and options: 24-bit integer by default,
// 32-bit float with --float (WAV only). Fails for an extension no writer handles.
struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 24;
};
juce::Result chooseOutputFormat(const Options& options, OutputFormat& chosen);

// The summary line printed after a render, naming the output as displayName.
juce::String describe(const RenderSummary& summary, const juce::String& displayName);

// The generator of the demo riff in this source tree (for the benchmark and scripts).
juce::File demoRiffGenerator();
} // namespace BasaltRender
