#include "InputExtent.h"

namespace BasaltRender
{
namespace
{
// The body of the first chunk with the given id, or -1, walking from the stream's position. Chunks:
// a four-byte id, a 32-bit size (little-endian in WAVE, big-endian in AIFF), the body, a pad byte
// after an odd size.
juce::int64 findChunk(juce::InputStream& in, const char* wanted, bool bigEndian)
{
    char id[4];
    const auto total = in.getTotalLength();
    while (in.getPosition() + 8 <= total)
    {
        if (in.read(id, 4) != 4)
            return -1;
        const auto size = static_cast<juce::int64>(
            static_cast<juce::uint32>(bigEndian ? in.readIntBigEndian() : in.readInt()));
        const auto body = in.getPosition();
        if (std::memcmp(id, wanted, 4) == 0)
            return body;
        if (!in.setPosition(body + size + (size & 1)))
            return -1;
    }
    return -1;
}

// Where the sample data starts in a RIFF/RF64 WAVE file, or -1.
juce::int64 wavDataStart(juce::InputStream& in)
{
    char id[4];
    if (in.read(id, 4) != 4 || (std::memcmp(id, "RIFF", 4) != 0 && std::memcmp(id, "RF64", 4) != 0))
        return -1;
    in.readInt();
    if (in.read(id, 4) != 4 || std::memcmp(id, "WAVE", 4) != 0)
        return -1;
    return findChunk(in, "data", false);
}

// Where the sample data starts in an AIFF or AIFF-C file, or -1. The sound data chunk "SSND" starts
// with an offset and a block size.
juce::int64 aiffDataStart(juce::InputStream& in)
{
    char id[4];
    if (in.read(id, 4) != 4 || std::memcmp(id, "FORM", 4) != 0)
        return -1;
    in.readIntBigEndian();
    if (in.read(id, 4) != 4 || (std::memcmp(id, "AIFF", 4) != 0 && std::memcmp(id, "AIFC", 4) != 0))
        return -1;
    const auto body = findChunk(in, "SSND", true);
    if (body < 0)
        return -1;
    const auto offset = static_cast<juce::int64>(static_cast<juce::uint32>(in.readIntBigEndian()));
    return body + 8 + offset;
}
} // namespace

InputExtent measureInputExtent(const juce::File& file, const juce::AudioFormatReader& reader)
{
    InputExtent extent;
    extent.claimedFrames = reader.lengthInSamples;
    extent.presentFrames = reader.lengthInSamples;

    const auto format = reader.getFormatName();
    const bool wav = format == "WAV file";
    const bool aiff = format == "AIFF file";
    if (!wav && !aiff)
        return extent;

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return extent;
    const auto dataStart = wav ? wavDataStart(in) : aiffDataStart(in);
    const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
    if (dataStart < 0 || bytesPerFrame <= 0)
        return extent;

    const auto bytes = juce::jmax<juce::int64>(0, in.getTotalLength() - dataStart);
    extent.measured = true;
    extent.presentFrames = juce::jmin(extent.claimedFrames, bytes / bytesPerFrame);
    return extent;
}
} // namespace BasaltRender
