/*
 * Renders one audio file through the power-amp processor and writes the result, reporting every
 * failure as a juce::Result message. renderFile works in a fixed order. It checks the input and
 * measures what the file really holds, then checks the output path and format. Next it builds a
 * fresh processor and sets it up: preset and options, bus layout, rate and block size, then
 * prepareToPlay. Finally it feeds blocks from the reader, followed by zero-filled tail frames,
 * through processBlock into a writer on a SafeOutputFile. The output is committed only after the
 * last block and the writer's final header are written, and any earlier failure or cancellation
 * returns before the commit. On success RenderSummary is filled in, and describe turns it into the
 * one-line report.
 */
#include "Renderer.h"

#include "InputExtent.h"
#include "SafeOutputFile.h"

#include <cmath>
#include <sys/stat.h>

namespace BasaltRender
{
namespace
{
using Processor = BasaltPowerAmpAudioProcessor;

// Sample rates a real recording can have; a header claiming anything else is corrupt, and the
// processor's rate-proportional buffers (settling runs, fades) must not be sized from it.
constexpr double minSampleRate = 1000.0;
// Inclusive bounds, applied through a negated test so that a NaN rate also fails.
constexpr double maxSampleRate = 768000.0;

juce::String quoted(const juce::String& s)
{
    return "\"" + s + "\"";
}

// The same file under two names (a different spelling, a symbolic or a hard link).
bool isSameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // Compares the device and inode numbers from stat, which follows symbolic links, so both a
    // link and a hard link to the input are caught. If either file cannot be stat'ed, as when the
    // output does not exist yet, the two count as different.
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::String formatGain(float linear)
{
    if (linear <= 0.0f)
        return "-inf dBFS";
    return juce::String(20.0 * std::log10(static_cast<double>(linear)), 1) + " dBFS";
}

// A plain number without trailing zeros: 0.483, 0, 1, 0.00001.
juce::String formatUnit(float value)
{
    // Printed with five decimals, then trailing zeros and the point are stripped: "0.48300"
    // becomes "0.483" and "1.00000" becomes "1".
    auto text = juce::String(value, 5);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text;
}

// Called after rendering, so it reports the values the processor actually held, the preset's and
// the options' included.
juce::StringArray describeParameters(const Processor& p)
{
    return {
        p.onBypassParameter->get() ? "on" : "off",
        "boost " + p.inputBoostTypeParameter->getCurrentChoiceName(),
        "volume " + formatUnit(p.volumeParameter->get()),
        "atten " + formatUnit(p.attenParameter->get()),
        "cab " + p.cabTypeParameter->getCurrentChoiceName(),
        "oversampling " + p.oversamplingParameter->getCurrentChoiceName(),
    };
}

// The first sample that is not a finite number, or -1.
int firstNonFinite(const juce::AudioBuffer<float>& buffer)
{
    // Returns the frame index within the block, whichever channel holds the bad sample; the caller
    // adds the block's start position.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(x[i]))
                return i;
    }
    return -1;
}
} // namespace

void registerReadableFormats(juce::AudioFormatManager& formats)
{
    // WAV is registered as the default format; createReaderFor probes the stream against each
    // registered format.
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
}

juce::Result chooseOutputFormat(const Options& options, OutputFormat& chosen)
{
    // Chosen by the output's extension, ignoring case; Ogg Vorbis can be read but is not offered
    // for writing.
    const auto extension = options.output.getFileExtension().toLowerCase();
    if (extension == ".wav" || extension == ".wave")
        chosen.format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        chosen.format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        chosen.format = std::make_unique<juce::FlacAudioFormat>();
    else
        return juce::Result::fail("cannot write " + options.output.getFileName() + ": unsupported output format "
                                  + (extension.isEmpty() ? juce::String("(no extension)") : quoted(extension))
                                  + " (use .wav, .aiff or .flac)");

    // 32 bits are requested only for --float, and the format's own list of possible bit depths
    // decides whether that is allowed.
    chosen.bitsPerSample = options.floatOutput ? 32 : 24;
    if (options.floatOutput && !chosen.format->getPossibleBitDepths().contains(32))
        return juce::Result::fail("--float needs a .wav output (" + extension
                                  + " files are written with 24-bit integer samples)");
    return juce::Result::ok();
}

juce::Result applyParameters(Processor& processor, const Options& options)
{
    // The preset first, read the way the plug-in's preset list reads it; the options on top.
    if (options.preset != juce::File())
    {
        const auto path = options.preset.getFullPathName();
        if (!options.preset.existsAsFile())
            return juce::Result::fail("cannot read preset " + path + ": no such file");

        auto document = Processor::readDocumentFile(options.preset);
        // A null document counts as code 0. Code 0 is treated as not a preset, code 2 as another
        // product's preset, and any other code as success.
        const int code = document != nullptr ? processor.readPreset(document.get(), true) : 0;
        if (code == 0)
            return juce::Result::fail("cannot read preset " + path + ": not a Basalt Power Amp preset document");
        if (code == 2)
            return juce::Result::fail("cannot use preset " + path + ": it belongs to another product");
    }

    // Applied after the preset and in command-line order, so for each parameter the last setting
    // wins; setValueNotifyingHost is the path a host uses.
    for (const auto& setting : options.parameters)
        processor.getParameterObject(setting.index)->setValueNotifyingHost(setting.normalised);
    return juce::Result::ok();
}

juce::Result renderFile(const Options& options, RenderSummary& summary, const ProgressFunction& progress,
                        const std::atomic<bool>* cancel)
{
    // The start time, used for the real-time factor in the summary.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto& in = options.input;
    const auto& out = options.output;
    const auto inName = in.getFullPathName();

    // The input: present, a file, readable, a format we decode, mono or stereo.
    if (!in.exists())
        return juce::Result::fail("cannot read " + inName + ": no such file");
    if (in.isDirectory())
        return juce::Result::fail("cannot read " + inName + ": it is a folder");

    // The stream is opened first, so an unopenable file reports the system's error message rather
    // than a generic format error.
    auto stream = std::make_unique<juce::FileInputStream>(in);
    if (stream->failedToOpen())
        return juce::Result::fail("cannot read " + inName + ": " + stream->getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    registerReadableFormats(formats);
    // The stream is handed over here and is not used again in this function.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));
    if (reader == nullptr)
        return juce::Result::fail("cannot read " + inName + ": not an audio file in a supported format"
                                  " (WAV, AIFF, FLAC, Ogg Vorbis)");

    const auto rate = reader->sampleRate;
    const int channels = static_cast<int>(reader->numChannels);
    // This may be lowered below to what the file really holds.
    auto inputFrames = reader->lengthInSamples;
    if (channels < 1 || channels > 2)
        return juce::Result::fail(inName + " has " + juce::String(channels)
                                  + " channels; only mono and stereo files can be rendered");
    // Negated so that NaN fails too; 44100 and 48000 pass, while 500 and 1000000 fail.
    if (!(rate >= minSampleRate && rate <= maxSampleRate))
        return juce::Result::fail(inName + " has an unsupported sample rate (" + juce::String(rate) + " Hz)");
    if (inputFrames < 0)
        return juce::Result::fail("cannot read " + inName + ": invalid length");

    // What the file really holds. A file cut off (a recording that stopped, a copy that did not
    // finish) is rendered as far as it goes, with a warning; a header that claims far more than the
    // file holds is damaged, and rendering it would only write silence.
    juce::StringArray warnings;
    // Only a measured shortfall changes anything; if the extent is unmeasured, or the file holds
    // at least what its header claims, the header's length is used.
    if (const auto extent = measureInputExtent(in, *reader);
        extent.measured && extent.presentFrames < extent.claimedFrames)
    {
        const auto seconds = [rate](juce::int64 frames) {
            return juce::String(static_cast<double>(frames) / rate, 2) + " s";
        };
        const auto claimed = seconds(extent.claimedFrames);
        const auto present = seconds(extent.presentFrames);
        // With the factor of four given in the help text, a header claiming 40 s over 9 s of audio
        // is refused, while over 11 s of audio it is rendered for 11 s with a warning.
        if (extent.presentFrames * damagedHeaderFactor < extent.claimedFrames)
            return juce::Result::fail("cannot read " + inName + ": its header claims " + claimed
                                      + " of audio but the file holds " + present
                                      + "; the header is damaged (sox --ignore-length can rewrite it)");
        warnings.add(inName + " is cut short: its header claims " + claimed + " but the file holds " + present
                     + "; rendering the " + present + " it holds");
        // Frames past this point are never read from the file; the loop fills everything after it
        // with zeros.
        inputFrames = extent.presentFrames;
    }

    // The output: a format we write, not the input, not a folder, not existing without --force.
    if (isSameFile(in, out))
        return juce::Result::fail("the output " + out.getFullPathName() + " is the input file; choose another name");
    OutputFormat outputFormat;
    if (auto chosen = chooseOutputFormat(options, outputFormat); chosen.failed())
        return chosen;
    if (out.isDirectory())
        return juce::Result::fail("cannot write " + out.getFullPathName() + ": it is a folder");
    // An existing output is refused before any processing unless --force is given; commit receives
    // the same flag.
    if (out.exists() && !options.force)
        return juce::Result::fail(out.getFullPathName() + " already exists (use --force to replace it)");

    // The processor, set up as a host does: parameters, layout, rate and block size, prepare.
    auto processor = std::make_unique<Processor>();
    if (auto applied = applyParameters(*processor, options); applied.failed())
        return applied;

    // Input and output buses get the input's channel set, so one buffer serves both.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor->setBusesLayout(layout))
        return juce::Result::fail("the processor refuses the " + set.getDescription() + " layout");

    const int block = options.blockSize;
    // The parameters were set before prepareToPlay, the order the help text describes, so
    // preparation sees the final values.
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(rate, block);
    processor->prepareToPlay(rate, block);

    SafeOutputFile file(out);
    if (auto opened = file.open(); opened.failed())
        return opened;

    auto outStream = file.createStream();
    // Quality index 5 is used only when the format offers more than five quality options; formats
    // with fewer get index 0.
    const int quality = outputFormat.format->getQualityOptions().size() > 5 ? 5 : 0; // FLAC level 5
    std::unique_ptr<juce::AudioFormatWriter> writer(outputFormat.format->createWriterFor(
        outStream.get(), rate, static_cast<unsigned>(channels), outputFormat.bitsPerSample, {}, quality));
    if (writer == nullptr)
        return juce::Result::fail("cannot write " + out.getFullPathName() + " as "
                                  + juce::String(outputFormat.bitsPerSample) + "-bit "
                                  + outputFormat.format->getFormatName() + " at " + juce::String(rate) + " Hz");
    // Released only after the writer exists; if the writer could not be created, outStream still
    // owns the stream and deletes it on return.
    outStream.release(); // the writer owns it now

    // If the file recorded an errno, its description names the error; with none recorded, the
    // encoder is blamed.
    const auto writeFailure = [&]() {
        const int error = file.writeError();
        return juce::Result::fail("cannot write " + out.getFullPathName() + ": "
                                  + (error != 0 ? describeErrno(error) : juce::String("the encoder failed")));
    };

    // The tail is rounded to whole frames: 1.5 s at 44100 Hz gives 66150 frames.
    const auto tailFrames = static_cast<juce::int64>(std::llround(options.tailSeconds * rate));
    const auto total = inputFrames + tailFrames;

    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // With 1000 input frames, block 512 and no tail, this runs one block of 512 frames and then
    // one of 488.
    for (juce::int64 position = 0; position < total;)
    {
        // Cancellation is checked once per block before any read, so it takes effect within one
        // block.
        if (cancel != nullptr && cancel->load())
            return juce::Result::fail("interrupted; nothing was written");

        const int n = static_cast<int>(juce::jmin<juce::int64>(block, total - position));
        // avoidReallocating is true, so the shorter last block reuses the buffer's memory; clear
        // then zeroes it, which makes tail frames silent.
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();

        // The number of frames still to come from the file, clamped to 0..n. A block that crosses
        // the end of the input gets file samples followed by zeros. With 1000 input frames,
        // position 512 and n 488 give 488, and position 1024 gives 0.
        const int fromFile = static_cast<int>(juce::jlimit<juce::int64>(0, n, inputFrames - position));
        if (fromFile > 0 && !reader->read(buffer.getArrayOfWritePointers(), channels, position, fromFile))
            return juce::Result::fail("cannot read " + inName + " at frame " + juce::String(position));

        processor->processBlock(buffer, midi);

        // Every block is checked before it is written, so a NaN or infinity fails the render
        // instead of reaching the file.
        if (const int bad = firstNonFinite(buffer); bad >= 0)
            return juce::Result::fail("the processor produced a sample that is not a number at frame "
                                      + juce::String(position + bad) + "; nothing was written");
        // The peak across all channels, taken after processing and before the writer converts
        // samples to integers.
        peak = juce::jmax(peak, buffer.getMagnitude(0, n));

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return writeFailure();

        position += n;
        if (progress)
            progress(position, total);
    }

    processor->releaseResources();
    writer.reset(); // writes the final header
    // Checked again after the writer is destroyed, because the final header write can fail too.
    if (file.writeError() != 0)
        return writeFailure();
    // Only at this point is the output put in place; force lets it replace an existing file.
    if (auto committed = file.commit(options.force); committed.failed())
        return committed;

    summary.output = out;
    summary.sampleRate = rate;
    summary.channels = channels;
    summary.bitsPerSample = outputFormat.bitsPerSample;
    summary.floatingPoint = options.floatOutput;
    summary.inputFrames = inputFrames;
    summary.outputFrames = total;
    summary.peak = peak;
    // The parameter texts are read from the processor after the render.
    summary.parameterTexts = describeParameters(*processor);
    summary.warnings = warnings;
    summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return juce::Result::ok();
}

// The length is that of the output, tail included; a zero sample rate gives 0 s rather than a
// division by zero. The real-time factor appears only when both times are positive: 10 s rendered
// in 2 s reads "5.0x real time".
juce::String describe(const RenderSummary& s, const juce::String& displayName)
{
    const double seconds = s.sampleRate > 0.0 ? static_cast<double>(s.outputFrames) / s.sampleRate : 0.0;
    juce::String line;
    line << "wrote " << displayName << " (" << juce::String(seconds, 2) << " s, "
         << juce::String(juce::roundToInt(s.sampleRate)) << " Hz, " << (s.channels == 1 ? "mono" : "stereo") << ", "
         << (s.floatingPoint ? juce::String("32-bit float") : juce::String(s.bitsPerSample) + "-bit") << ", peak "
         << formatGain(s.peak) << "; " << s.parameterTexts.joinIntoString(", ");
    if (s.wallSeconds > 0.0 && seconds > 0.0)
        line << "; " << juce::String(seconds / s.wallSeconds, 1) << "x real time";
    line << ")";
    return line;
}

juce::File demoRiffGenerator()
{
    // The path comes from a build-time macro.
    return juce::File(BASALT_DEMO_RIFF_GENERATOR);
}
} // namespace BasaltRender
