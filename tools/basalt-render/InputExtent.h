#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// How much sample data an uncompressed audio file (WAV, RF64, AIFF, AIFF-C) really holds, against
// what its header claims.
//
// JUCE's readers take the length from the header and hand back silence for whatever the file does
// not hold, without a word: a file cut off half-way would be rendered padded with silence, and a
// damaged header claiming 4 GiB would start a render of an hour of silence. The header is walked
// here to where the sample data starts, and the file's real size says how many frames follow.
namespace BasaltRender
{
struct InputExtent
{
    bool measured = false;        // the header was walked to the sample data (else nothing is known)
    juce::int64 claimedFrames = 0; // as the header says (the reader's length)
    juce::int64 presentFrames = 0; // whole frames the file holds, at most the claimed ones
};

// Measures `file`, read by `reader` (its channels, sample size and length). Compressed formats
// (FLAC, Ogg Vorbis) and headers that cannot be walked are not measured.
InputExtent measureInputExtent(const juce::File& file, const juce::AudioFormatReader& reader);

// A header is taken as damaged, rather than the file as cut short, when it claims more than this
// many times what the file holds.
constexpr juce::int64 damagedHeaderFactor = 4;
} // namespace BasaltRender
