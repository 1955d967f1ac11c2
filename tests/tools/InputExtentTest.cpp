// A WAV or AIFF header checked against what the file holds: a file cut short renders what it
// holds with a warning, a header that claims far more is refused and nothing is written.

#include "InputExtent.h"
#include "Renderer.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

using namespace BasaltRender;

namespace
{
// Channel c advances 0.01·(c+1) radians per frame at amplitude 0.5, so the samples stay within
// ±0.5 and the two channels of a stereo file differ from each other.
juce::AudioBuffer<float> ramp(int channels, int frames)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(c, i, 0.5f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(c + 1)));
    return audio;
}

// Writes a file of the format with the audio; returns where its sample data starts (the data is
// the file's last chunk as JUCE writes it).
juce::int64 writeFile(juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                      int bits, const juce::StringPairArray& metadata = {})
{
    // A FileOutputStream opened on an existing file appends to its end, and the tests reuse names
    // such as "in.wav", so the old file goes first.
    file.deleteFile();
    {
        // The inner scope destroys the writer, and with it the stream, before getSize is read, so
        // the header and all sample bytes are on disk when the size is taken.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::FileOutputStream(file), 48000.0, static_cast<unsigned>(audio.getNumChannels()), bits, metadata, 0));
        EXPECT_NE(writer, nullptr);
        // -1 stands for no file; the EXPECT_NE above has already marked the test as failed.
        if (writer == nullptr)
            return -1;
        EXPECT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
    }
    // Everything after the data start is raw samples. For example, 1000 frames × 2 channels × 3
    // bytes (24 bits) is 6000 bytes, counted back from the end. The result is only meaningful for
    // PCM formats whose data chunk comes last; the FLAC case never uses it.
    return file.getSize() - static_cast<juce::int64>(audio.getNumSamples()) * audio.getNumChannels() * (bits / 8);
}

// Keeps only the first `bytes` of the file, as a copy that stopped would.
void cutTo(const juce::File& file, juce::int64 bytes)
{
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // after a failed cut, with its failure already recorded.
    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    ASSERT_LE(bytes, static_cast<juce::int64>(data.getSize()));
    ASSERT_TRUE(file.replaceWithData(data.getData(), static_cast<size_t>(bytes)));
}

// This is the same reader setup the renderer gets from registerReadableFormats. If no reader opens
// the file, a default InputExtent comes back, and the field checks then fail on it.
InputExtent measure(const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerReadableFormats(formats);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    EXPECT_NE(reader, nullptr) << file.getFullPathName();
    return reader != nullptr ? measureInputExtent(file, *reader) : InputExtent {};
}

class InputLength : public TempFolderTest
{
protected:
    InputLength() : TempFolderTest("basalt-extent-test") {}

    // The renderer fills this on every call and keeps it between calls, which is why the refusal
    // test resets it before each render.
    RenderSummary summary;

    juce::Result render(const juce::String& input, const juce::String& output, double tail = 0.0)
    {
        Options options;
        options.input = dir.getChildFile(input);
        options.output = dir.getChildFile(output);
        options.tailSeconds = tail;
        options.floatOutput = true;
        return renderFile(options, summary);
    }
};
} // namespace

TEST_F(InputLength, TheHeaderIsWalkedToTheDataAndTheFileSizeCounts)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::StringPairArray broadcast; // puts a "bext" chunk before the data
    broadcast.set(juce::WavAudioFormat::bwavDescription, "a take");

    struct Case
    {
        const char* name;
        juce::AudioFormat& format;
        int channels, bits;
        juce::StringPairArray metadata;
        juce::int64 keepFrames;   // -1: the whole file
        int extraBytes;           // bytes of a partial frame kept after keepFrames
        bool measured;
        juce::int64 present;
    };
    // Offsets come from writeFile's data start. For "half.wav", 500 frames × 2 channels × 3 bytes
    // keeps 3000 bytes of samples. For "mid-frame.wav", the 5 extra bytes are less than one 6-byte
    // frame, so 400 frames count as present. For "header-only.wav", the cut falls exactly at the
    // data start, leaving 0 frames.
    const Case cases[] = {
        { "whole.wav", wav, 2, 24, {}, -1, 0, true, 1000 },
        { "half.wav", wav, 2, 24, {}, 500, 0, true, 500 },
        { "mid-frame.wav", wav, 2, 24, {}, 400, 5, true, 400 },
        { "header-only.wav", wav, 1, 16, {}, 0, 0, true, 0 },
        { "bext.wav", wav, 1, 32, broadcast, 250, 0, true, 250 },
        { "cut.aiff", aiff, 2, 16, {}, 300, 3, true, 300 },
        { "whole.flac", flac, 2, 16, {}, -1, 0, false, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = dir.getChildFile(c.name);
        const auto dataStart = writeFile(c.format, file, ramp(c.channels, 1000), c.bits, c.metadata);
        // The FLAC file is never cut, because a compressed stream has no fixed number of bytes per
        // frame.
        if (c.keepFrames >= 0)
            cutTo(file, dataStart + c.keepFrames * c.channels * (c.bits / 8) + c.extraBytes);

        const auto extent = measure(file);
        EXPECT_EQ(extent.measured, c.measured);
        // Cutting never touches the header, so every case still claims the 1000 frames that were
        // written.
        EXPECT_EQ(extent.claimedFrames, 1000);
        EXPECT_EQ(extent.presentFrames, c.present);
    }
}

TEST_F(InputLength, AFileCutShortRendersWhatItHoldsWithOneWarning)
{
    juce::WavAudioFormat wav;
    const auto audio = ramp(2, 48000);
    const auto dataStart = writeFile(wav, dir.getChildFile("cut.wav"), audio, 24);
    // 24000 frames × 2 channels × 3 bytes keep half of the 48000 frames written at 48 kHz, which
    // gives the 0.50 s that the warning reports.
    cutTo(dir.getChildFile("cut.wav"), dataStart + 24000 * 6);

    // The same first half second as a whole file: the reference render.
    juce::AudioBuffer<float> firstHalf(2, 24000);
    for (int c = 0; c < 2; ++c)
        firstHalf.copyFrom(c, 0, audio, c, 0, 24000);
    writeFile(wav, dir.getChildFile("half.wav"), firstHalf, 24);
    ASSERT_TRUE(render("half.wav", "reference.wav", 0.25).wasOk());
    EXPECT_TRUE(summary.warnings.isEmpty());

    const auto result = render("cut.wav", "out.wav", 0.25);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(summary.inputFrames, 24000);
    // The 24000 frames held plus a 0.25 s tail at 48 kHz (12000 frames).
    EXPECT_EQ(summary.outputFrames, 24000 + 12000);
    ASSERT_EQ(summary.warnings.size(), 1);
    EXPECT_EQ(summary.warnings[0], dir.getChildFile("cut.wav").getFullPathName()
                                       + " is cut short: its header claims 1.00 s but the file holds 0.50 s;"
                                         " rendering the 0.50 s it holds");

    juce::MemoryBlock rendered, reference;
    ASSERT_TRUE(dir.getChildFile("out.wav").loadFileAsData(rendered));
    ASSERT_TRUE(dir.getChildFile("reference.wav").loadFileAsData(reference));
    // The files are compared byte for byte, so the cut file must render exactly like a file that
    // only ever held that half second.
    EXPECT_TRUE(rendered == reference) << "the same audio as the file that holds just that half second";
}

TEST_F(InputLength, AHeaderThatClaimsFarMoreIsRefusedAndNothingIsWritten)
{
    juce::WavAudioFormat wav;
    const auto in = dir.getChildFile("in.wav");
    const auto out = dir.getChildFile("out.wav");
    ASSERT_TRUE(out.replaceWithText("an earlier render"));

    struct Case
    {
        juce::int64 keepFrames;
        bool refused;
    };
    // Refused when the header claims more than four times what the file holds.
    for (const auto& c : { Case { 12000, false }, Case { 11999, true }, Case { 0, true } })
    {
        SCOPED_TRACE(c.keepFrames);
        const auto dataStart = writeFile(wav, in, ramp(1, 48000), 16);
        cutTo(in, dataStart + c.keepFrames * 2);
        summary = {};
        // The accepted case renders to "kept.wav", so "out.wav" keeps its earlier text for the
        // refused cases to check.
        const auto result = render("in.wav", c.refused ? "out.wav" : "kept.wav");
        EXPECT_EQ(result.failed(), c.refused) << result.getErrorMessage();
        if (c.refused)
        {
            EXPECT_TRUE(result.getErrorMessage().startsWith("cannot read " + in.getFullPathName()
                                                            + ": its header claims 1.00 s of audio but the file holds"))
                << result.getErrorMessage();
            EXPECT_TRUE(result.getErrorMessage().endsWith("the header is damaged (sox --ignore-length can rewrite it)"));
            EXPECT_EQ(out.loadFileAsString(), "an earlier render");
        }
        // The accepted render's output is deleted so that the folder check below sees only the
        // input and the untouched earlier render.
        dir.getChildFile("kept.wav").deleteFile();
    }
    EXPECT_EQ(fileNames(), (juce::StringArray { "in.wav", "out.wav" }));

    // A data chunk claiming 4 GiB, as a writer that never finished leaves it: no hour of silence.
    const auto dataStart = writeFile(wav, in, ramp(2, 4800), 24);
    juce::MemoryBlock data;
    ASSERT_TRUE(in.loadFileAsData(data));
    auto* bytes = static_cast<juce::uint8*>(data.getData());
    for (int i = 0; i < 4; ++i)
        bytes[dataStart - 4 + i] = 0xff;
    ASSERT_TRUE(in.replaceWithData(data.getData(), data.getSize()));
    const auto result = render("in.wav", "out.wav");
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("its header claims 14913.08 s of audio but the file holds 0.10 s"))
        << result.getErrorMessage();
    EXPECT_EQ(out.loadFileAsString(), "an earlier render");
}
