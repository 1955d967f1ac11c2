/*
 * Checks the renderer against the plug-in processor driven by hand. The test writes a
 * deterministic signal to a WAV file, renders it through parseCommandLine and renderFile, and
 * compares the result with processInProcess, which drives the same processor block by block as a
 * host would. Each test gets its own temporary folder from TempFolderTest, and relative file names
 * in the command lines resolve against that folder. Later tests cover output formats and bit
 * depth, how parameters and presets are applied, cancellation, and how SafeOutputFile commits or
 * discards its temporary file.
 */
#include "Renderer.h"
#include "SafeOutputFile.h"
#include "TempFolderTest.h"

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <functional>

using namespace BasaltRender;
using Processor = BasaltPowerAmpAudioProcessor;

namespace
{
// A deterministic test signal: decaying partials of a low note plus a little noise, at about
// -10 dBFS, different on each channel.
juce::AudioBuffer<float> testSignal(int channels, int frames, double rate)
{
    // The buffer is not cleared because the loops below set every sample of every channel.
    juce::AudioBuffer<float> buffer(channels, frames);
    // A fixed seed gives the same noise on every run, so the renderer and the in-process reference
    // start from identical input files.
    juce::Random random(1234);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Time in seconds from the start; each channel restarts at t = 0, so the decay
            // envelope matches across channels.
            const double t = i / rate;
            double x = 0.0;
            // Six harmonics at amplitude 1/k. Channel c is detuned by 1 % per channel index, so
            // channel 1's fundamental is 111.1 Hz against channel 0's 110 Hz; a swapped or
            // duplicated channel would therefore show up in the comparison.
            for (int k = 1; k <= 6; ++k)
                x += std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * k * (1.0 + 0.01 * c) * t) / k;
            // The envelope falls to about 0.135 after one second; the 0.15 factor keeps the sum
            // well inside full scale.
            x *= 0.15 * std::exp(-2.0 * t);
            // The noise term lies in ±0.005 and is drawn for every sample, channel after channel,
            // from the one seeded generator.
            buffer.setSample(c, i, static_cast<float>(x + 0.01 * (random.nextFloat() - 0.5f)));
        }
    return buffer;
}

// Writes 32-bit float WAV so the input reaches the renderer without any quantisation.
void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // Removed first so the new stream starts on an empty file rather than after a previous run's
    // contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), rate, static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
    // ASSERT inside a void helper only returns from the helper; the calling test still goes on and
    // fails later when the input does not read back.
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

// What a reader reports about a file, so tests can check rate, bit depth and sample format as well
// as the samples.
struct ReadBack
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned bits = 0;
    bool isFloat = false;
};

ReadBack readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerReadableFormats(formats);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ReadBack r;
    // With no reader the default ReadBack comes back with zero channels and rate 0, which the
    // callers' channel and sample-count assertions catch.
    if (reader == nullptr)
        return r;
    r.rate = reader->sampleRate;
    r.bits = reader->bitsPerSample;
    r.isFloat = reader->usesFloatingPointData;
    r.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    // Reads the whole file with both stereo halves requested, scaling integer formats to floats in
    // ±1.
    reader->read(&r.audio, 0, r.audio.getNumSamples(), 0, true, true);
    return r;
}

// A FLAC file decoded by libFLAC itself, as another program would read it (JUCE's own FLAC reader
// shifts negative values left, which the sanitizer build refuses).
ReadBack readFlac(const juce::File& file)
{
    struct Client
    {
        // One vector per channel, grown frame by frame in the order libFLAC decodes.
        std::vector<std::vector<FLAC__int32>> samples;
        unsigned rate = 0, bits = 0;
        bool error = false;
    } client;

    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                    void* data) {
        auto& c = *static_cast<Client*>(data);
        // Each frame states its channel count; resizing per frame keeps the outer vector sized to
        // it.
        c.samples.resize(frame->header.channels);
        for (unsigned ch = 0; ch < frame->header.channels; ++ch)
            c.samples[ch].insert(c.samples[ch].end(), buffer[ch], buffer[ch] + frame->header.blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* data) {
        auto& c = *static_cast<Client*>(data);
        if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            c.rate = m->data.stream_info.sample_rate;
            c.bits = m->data.stream_info.bits_per_sample;
        }
    };
    // Any decoder error marks the whole read as failed instead of returning partial audio.
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<Client*>(data)->error = true;
    };

    ReadBack r;
    auto* decoder = FLAC__stream_decoder_new();
    // Decoding runs only if init succeeds, thanks to short-circuit evaluation;
    // process_until_end_of_stream drives every callback above.
    const bool ok = FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), write, metadata, error,
                                                   &client) == FLAC__STREAM_DECODER_INIT_STATUS_OK
                    && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // The decoder is finished and freed before the result is examined, so it is released on both
    // paths.
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    if (!ok || client.error || client.samples.empty())
        return r;

    r.rate = client.rate;
    r.bits = client.bits;
    // Full scale for signed integers of the stream's width; for 24 bits this is 1 / 2^23 = 1 /
    // 8388608, matching what readAudio gives for the integer WAV and AIFF outputs.
    const float scale = 1.0f / static_cast<float>(1 << (client.bits - 1));
    // Frames are taken from channel 0; every channel grows by the same blocksize in each frame.
    r.audio.setSize(static_cast<int>(client.samples.size()), static_cast<int>(client.samples[0].size()));
    for (int ch = 0; ch < r.audio.getNumChannels(); ++ch)
        for (int i = 0; i < r.audio.getNumSamples(); ++i)
            r.audio.setSample(ch, i, static_cast<float>(client.samples[static_cast<size_t>(ch)][static_cast<size_t>(i)]) * scale);
    return r;
}

// The processor driven the way a host drives it, written independently of the renderer: the
// parameters set through their objects, the layout, prepareToPlay, then processBlock on views of
// consecutive blocks of one buffer that holds the input followed by the tail's silence.
juce::AudioBuffer<float> processInProcess(const juce::AudioBuffer<float>& input, double rate, int block, int tailFrames,
                                          const std::function<void(Processor&)>& configure)
{
    Processor p;
    // Parameters are set before the layout and prepareToPlay, matching the order in which a host
    // restores state before playback.
    configure(p);
    const int channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(p.setBusesLayout(layout));
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);

    // The tail is processed as silence after the input, so effects that ring on are captured just
    // as the renderer's --tail captures them.
    const int total = input.getNumSamples() + tailFrames;
    juce::AudioBuffer<float> all(channels, total);
    all.clear();
    for (int c = 0; c < channels; ++c)
        all.copyFrom(c, 0, input, c, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // For the mono case (57337 input frames plus an 11025-frame tail = 68362 frames, block 100)
    // this makes 684 calls, the last with 62 frames.
    for (int start = 0; start < total; start += block)
    {
        // A view onto the shared buffer at this offset: processing happens in place, and the
        // processor's state carries over from one block to the next.
        juce::AudioBuffer<float> view(all.getArrayOfWritePointers(), channels, start, juce::jmin(block, total - start));
        p.processBlock(view, midi);
    }
    return all;
}

juce::StringArray split(const char* line)
{
    auto tokens = juce::StringArray::fromTokens(line, " ", "\"");
    // Runs of spaces leave empty tokens, for example the leading space when a case's options are
    // empty; removing them keeps the argument list the same as a shell would give.
    tokens.removeEmptyStrings();
    return tokens;
}

// Fixture whose parseOptions builds options exactly as the command-line tool would, relative to
// the test's own folder.
class Renderer : public TempFolderTest
{
protected:
    Renderer() : TempFolderTest("basalt-render-test") {}

    Options parseOptions(const juce::String& line)
    {
        Processor reference;
        // A fresh processor serves as the reference that parseCommandLine parses against, so
        // earlier tests cannot leak parameter values into it.
        auto outcome = parseCommandLine(split(line.toRawUTF8()), dir, reference);
        // A parse failure is reported but the options are still returned, so the test goes on and
        // its own assertions report what followed.
        EXPECT_TRUE(outcome.ok) << outcome.error;
        return outcome.options;
    }
};
} // namespace

TEST_F(Renderer, OutputEqualsTheProcessorDrivenBlockByBlockInProcess)
{
    struct Case
    {
        int channels;
        double rate;
        int block;
        double tail;
        const char* options;
        std::function<void(Processor&)> configure;
    };
    // Each case pairs a command line with the same settings made directly on the processor;
    // together they show option spellings such as +12dB and 24 for boost, 8x, 4x and 2 for
    // oversampling, and bass, 1x12 and off for the cabinet.
    const Case cases[] = {
        { 2, 48000.0, 512, 0.0, "", [](Processor&) {} },
        { 1, 44100.0, 100, 0.25, "--boost +12dB --volume 0.6 --atten 0.2 --cab bass --oversampling 8x",
          [](Processor& p) {
              *p.inputBoostTypeParameter = 2;
              p.volumeParameter->setValueNotifyingHost(0.6f);
              p.attenParameter->setValueNotifyingHost(0.2f);
              *p.cabTypeParameter = 2;
              *p.oversamplingParameter = 3;
          } },
        { 2, 96000.0, 64, 0.1, "--off --cab 1x12 --oversampling 2",
          [](Processor& p) {
              *p.onBypassParameter = false;
              *p.cabTypeParameter = 0;
              *p.oversamplingParameter = 1;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        // 1.3 seconds plus 7 frames, so the length is not a whole number of blocks; at 48 kHz that
        // is 62407 frames, leaving a final block of 455 at block size 512.
        const auto input = testSignal(c.channels, static_cast<int>(1.3 * c.rate) + 7, c.rate);
        const auto in = dir.getChildFile("in.wav");
        writeFloatWav(in, input, c.rate);

        // --float keeps the output exact for comparison and -f allows overwriting out.wav, which
        // an earlier case has already written; the block size and tail match what the reference
        // uses.
        auto options = parseOptions(juce::String(c.options) + " --float -f --block " + juce::String(c.block) + " --tail "
                                    + juce::String(c.tail) + " in.wav out.wav");
        RenderSummary summary;
        const auto result = renderFile(options, summary);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

        // The tail in frames, rounded to nearest: 0.25 s at 44.1 kHz is 11025 frames and 0.1 s at
        // 96 kHz is 9600.
        const int tailFrames = static_cast<int>(std::llround(c.tail * c.rate));
        const auto expected = processInProcess(input, c.rate, c.block, tailFrames, c.configure);
        const auto out = readAudio(dir.getChildFile("out.wav"));
        ASSERT_EQ(out.audio.getNumChannels(), c.channels);
        ASSERT_EQ(out.audio.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_TRUE(out.isFloat);
        EXPECT_EQ(summary.outputFrames, expected.getNumSamples());

        int mismatches = 0;
        // Samples must match exactly as floats. Every differing sample is counted, but only the
        // first three are printed, because the increment happens only when the values differ.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                if (out.audio.getSample(ch, i) != expected.getSample(ch, i) && ++mismatches <= 3)
                    ADD_FAILURE() << "channel " << ch << " frame " << i << ": " << out.audio.getSample(ch, i)
                                  << " != " << expected.getSample(ch, i);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(Renderer, WritesTwentyFourBitByDefaultInEachOutputFormat)
{
    const double rate = 48000.0;
    const auto input = testSignal(2, 20000, rate);
    writeFloatWav(dir.getChildFile("in.wav"), input, rate);
    // One reference serves every format, since bit depth and container should not change the
    // processed signal.
    const auto expected = processInProcess(input, rate, 512, 0, [](Processor&) {});

    for (const auto* name : { "out.wav", "out.aiff", "out.flac" })
    {
        SCOPED_TRACE(name);
        RenderSummary summary;
        // No format option is given, so the defaults for each extension are what is checked here.
        const auto result = renderFile(parseOptions(juce::String("in.wav ") + name), summary);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(summary.bitsPerSample, 24);

        const auto file = dir.getChildFile(name);
        // FLAC is checked with libFLAC, as readFlac explains; the other formats go through JUCE's
        // readers.
        const auto out = file.hasFileExtension("flac") ? readFlac(file) : readAudio(file);
        EXPECT_EQ(out.bits, 24u);
        EXPECT_FALSE(out.isFloat);
        EXPECT_EQ(out.rate, rate);
        ASSERT_EQ(out.audio.getNumChannels(), 2);
        ASSERT_EQ(out.audio.getNumSamples(), expected.getNumSamples());
        // 24-bit quantisation: within one step of 2^-23.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_NEAR(out.audio.getSample(ch, i), expected.getSample(ch, i), 1.0 / 8388608.0) << ch << " " << i;
    }
}

TEST_F(Renderer, ParametersGoThroughTheParameterObjectsToTheProgramSlot)
{
    Processor p;
    // Each option is spelled differently from the rendering test, and the expected indices below
    // show how parseCommandLine maps them.
    const auto result = applyParameters(p, parseOptions("--boost 24 --volume 0.25 --atten 0.75 --cab off "
                                                        "--oversampling 4x --off in.wav out.wav"));
    ASSERT_TRUE(result.wasOk());
    EXPECT_EQ(p.inputBoostTypeParameter->getIndex(), 3);
    EXPECT_EQ(p.cabTypeParameter->getIndex(), 3);
    EXPECT_EQ(p.oversamplingParameter->getIndex(), 2);
    EXPECT_FALSE(p.onBypassParameter->get());
    EXPECT_FLOAT_EQ(p.volumeParameter->get(), 0.25f);
    // The checks below cover every parameter index, not only the ones this command line sets.
    EXPECT_FLOAT_EQ(p.attenParameter->get(), 0.75f);
    // Only the processor's parameter listener writes the slot: the values took the host's path.
    for (int i = 0; i < Processor::numParameters; ++i)
        EXPECT_FLOAT_EQ(p.getParameterFromIndex(i), p.getParameterObject(i)->getValue()) << i;
}

TEST_F(Renderer, PresetValuesComeFirstAndOptionsOverrideThem)
{
    // A preset written by the plug-in itself, with every value away from its default.
    Processor source;
    *source.inputBoostTypeParameter = 3;
    source.volumeParameter->setValueNotifyingHost(0.8f);
    source.attenParameter->setValueNotifyingHost(0.3f);
    *source.cabTypeParameter = 2;
    *source.oversamplingParameter = 2;
    // The preset is written from a separate processor, so p below can only get these values from
    // the file.
    const auto preset = dir.getChildFile("cranked-bass.vbpap");
    ASSERT_TRUE(source.writePreset(true).writeTo(preset));

    Processor p;
    // The preset is loaded before the options are applied, so the later --cab overrides the
    // preset's value while every other value it holds stays in place.
    ASSERT_TRUE(applyParameters(p, parseOptions("--preset cranked-bass.vbpap --cab 1x12 in.wav out.wav")).wasOk());
    EXPECT_EQ(p.inputBoostTypeParameter->getIndex(), 3);
    EXPECT_NEAR(p.volumeParameter->get(), 0.8f, 1e-5f);
    EXPECT_NEAR(p.attenParameter->get(), 0.3f, 1e-5f);
    EXPECT_EQ(p.oversamplingParameter->getIndex(), 2);
    EXPECT_EQ(p.cabTypeParameter->getIndex(), 0); // the option wins over the preset's "Bass"
    // Applying a preset must not leave the processor suspended, or the render would produce no
    // sound.
    EXPECT_FALSE(p.isSuspended());

    // Failures name the preset and leave no output behind.
    writeFloatWav(dir.getChildFile("in.wav"), testSignal(1, 4800, 48000.0), 48000.0);
    // A file with the preset extension but contents the preset loader rejects, to exercise the
    // second failure path.
    dir.getChildFile("not-a-preset.vbpap").replaceWithText("<velmorPatch><Properties deviceProductID=\"x\"/>");
    // One failure for a missing file and one for an unreadable one; each error message must name
    // the file.
    for (const auto* name : { "missing.vbpap", "not-a-preset.vbpap" })
    {
        SCOPED_TRACE(name);
        RenderSummary summary;
        const auto result = renderFile(parseOptions(juce::String("--preset ") + name + " in.wav out.wav"), summary);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(name)) << result.getErrorMessage();
        // The input is valid, so the missing output shows a failed preset load writing nothing at
        // all.
        EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    }
}

TEST_F(Renderer, CancellingLeavesNoFileAndKeepsAnExistingOutput)
{
    writeFloatWav(dir.getChildFile("in.wav"), testSignal(2, 48000, 48000.0), 48000.0);
    const auto out = dir.getChildFile("out.wav");

    // The second pass puts a file at the output name first, so only the -f overwrite permission
    // stands between the render and that file.
    for (bool existing : { false, true })
    {
        SCOPED_TRACE(existing ? "existing output" : "no output");
        if (existing)
        {
            ASSERT_TRUE(out.replaceWithText("keep me"));
        }

        // The progress callback sets the flag on its tenth call, and renderFile checks the flag
        // after each call.
        std::atomic<bool> cancel { false };
        juce::int64 calls = 0;
        RenderSummary summary;
        const auto result = renderFile(parseOptions("-f --block 256 in.wav out.wav"), summary,
                                       [&](juce::int64, juce::int64) { cancel = ++calls == 10; }, &cancel);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().startsWith("interrupted")) << result.getErrorMessage();
        // Exactly ten calls shows the render stopped at the first check after cancellation instead
        // of running to the end.
        EXPECT_EQ(calls, 10);
        if (existing)
        {
            EXPECT_EQ(out.loadFileAsString(), "keep me");
        }
        else
        {
            EXPECT_FALSE(out.exists());
        }
        // Whether or not a file existed, no temporary file is left in the folder.
        EXPECT_EQ(fileNames(), juce::StringArray(existing ? juce::StringArray { "in.wav", "out.wav" }
                                                          : juce::StringArray { "in.wav" }));
    }
}

TEST_F(Renderer, SafeOutputFileNeverReplacesAFileThatAppearedDuringTheRender)
{
    const auto target = dir.getChildFile("out.wav");
    {
        // The first scope commits without force after the target appears, the second commits with
        // force, and the third is abandoned without a commit.
        SafeOutputFile file(target);
        ASSERT_TRUE(file.open().wasOk());
        // The temporary file sits next to the target, in the same folder, rather than in a system
        // temp location.
        const auto temporary = file.getTemporaryFile();
        EXPECT_TRUE(temporary.existsAsFile());
        EXPECT_EQ(temporary.getParentDirectory(), dir);
        ASSERT_TRUE(file.createStream()->writeText("new", false, false, nullptr));

        ASSERT_TRUE(target.replaceWithText("someone else's")); // appears while rendering
        // Without force, commit refuses because the target now exists, keeps the other file's
        // contents, and deletes its own temporary file.
        const auto result = file.commit(false);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("already exists (use --force to replace it)"))
            << result.getErrorMessage();
        EXPECT_EQ(target.loadFileAsString(), "someone else's");
        EXPECT_FALSE(temporary.exists());
    }
    {
        SafeOutputFile file(target);
        ASSERT_TRUE(file.open().wasOk());
        ASSERT_TRUE(file.createStream()->writeText("new", false, false, nullptr));
        // With force, commit replaces the existing target with the written contents.
        ASSERT_TRUE(file.commit(true).wasOk());
        EXPECT_EQ(target.loadFileAsString(), "new");
    }
    {
        // Going out of scope without a commit discards the temporary file and creates no
        // other.wav.
        SafeOutputFile abandoned(dir.getChildFile("other.wav"));
        ASSERT_TRUE(abandoned.open().wasOk());
        ASSERT_TRUE(abandoned.createStream()->writeText("partial", false, false, nullptr));
    }
    // After all three scopes only the forced commit's output remains; neither scope left a
    // temporary file behind.
    EXPECT_EQ(fileNames(), juce::StringArray { "out.wav" });

    // open checks the target's folder before writing anything, so a missing parent is reported at
    // once.
    SafeOutputFile nowhere(dir.getChildFile("missing/out.wav"));
    const auto result = nowhere.open();
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("does not exist")) << result.getErrorMessage();
}
