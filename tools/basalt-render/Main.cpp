// basalt-render: runs an audio file through the Basalt Power Amp processor, offline, the way a
// host does, and writes the result. `basalt-render --help` prints the manual.

#include "Renderer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr int exitRenderFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitInterrupted = 130;

// Files at least this long (seconds of output) get a progress bar on a terminal.
constexpr double progressBarMinSeconds = 5.0;

std::atomic<bool> interrupted { false };

extern "C" void onInterrupt(int)
{
    interrupted.store(true);
}

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void printError(const juce::String& message)
{
    std::cerr << "basalt-render: " << message << std::endl;
}

// A one-line bar on standard error, redrawn at most 20 times a second.
class ProgressBar
{
public:
    explicit ProgressBar(double rate) : sampleRate(rate) {}

    ~ProgressBar() { finish(); }

    void update(juce::int64 done, juce::int64 total)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (done < total && now - lastDraw < 50.0)
            return;
        lastDraw = now;
        drawn = true;

        constexpr int width = 40;
        const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        const int filled = static_cast<int>(fraction * width);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(width - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar.c_str(), static_cast<int>(fraction * 100.0),
                     static_cast<double>(done) / sampleRate, static_cast<double>(total) / sampleRate);
        std::fflush(stderr);
    }

    void finish()
    {
        if (drawn)
        {
            std::fputs("\r\033[K", stderr); // clear the bar's line
            std::fflush(stderr);
            drawn = false;
        }
    }

private:
    double sampleRate;
    double lastDraw = 0.0;
    bool drawn = false;
};

juce::String displayName(const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf(cwd) ? file.getRelativePathFrom(cwd) : file.getFullPathName();
}
} // namespace

int main(int argc, char* argv[])
{
    // The processor's modules use message-thread timers; nothing runs them during an offline
    // render (all values are applied by prepareToPlay), but they need the message manager.
    juce::ScopedJuceInitialiser_GUI juceInit;
    installInterruptHandlers();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    BasaltPowerAmpAudioProcessor reference; // the parameter texts the options are matched against
    const auto parsed = BasaltRender::parseCommandLine(args, juce::File::getCurrentWorkingDirectory(), reference);
    if (!parsed.ok)
    {
        printError(parsed.error);
        return exitUsage;
    }

    const auto& options = parsed.options;
    if (options.showHelp)
    {
        std::cout << BasaltRender::helpText(reference);
        return 0;
    }
    if (options.showVersion)
    {
        std::cout << BasaltRender::versionText() << std::endl;
        return 0;
    }

    // A progress bar only on a terminal and only for files long enough to wait for. The length
    // comes from a quick look at the input; a failure here is reported by the render itself.
    std::unique_ptr<ProgressBar> bar;
    if (::isatty(STDERR_FILENO) == 1 && !options.quiet)
    {
        juce::AudioFormatManager formats;
        BasaltRender::registerReadableFormats(formats);
        if (std::unique_ptr<juce::AudioFormatReader> probe(formats.createReaderFor(options.input));
            probe != nullptr && probe->sampleRate > 0.0)
        {
            const double seconds = static_cast<double>(probe->lengthInSamples) / probe->sampleRate + options.tailSeconds;
            if (seconds >= progressBarMinSeconds)
                bar = std::make_unique<ProgressBar>(probe->sampleRate);
        }
    }
    BasaltRender::ProgressFunction progress;
    if (bar != nullptr)
        progress = [&bar](juce::int64 done, juce::int64 total) { bar->update(done, total); };

    BasaltRender::RenderSummary summary;
    const auto result = BasaltRender::renderFile(options, summary, progress, &interrupted);
    if (bar != nullptr)
        bar->finish();

    if (result.failed())
    {
        printError(result.getErrorMessage());
        return interrupted.load() ? exitInterrupted : exitRenderFailed;
    }

    for (const auto& warning : summary.warnings)
        printError("warning: " + warning);

    if (!summary.floatingPoint && summary.peak > 1.0f)
        printError("warning: the output peaks at +" + juce::String(20.0 * std::log10(summary.peak), 1)
                   + " dBFS and was clipped to the " + juce::String(summary.bitsPerSample)
                   + "-bit range; raise --atten or write --float");

    if (!options.quiet)
        std::cout << BasaltRender::describe(summary, displayName(summary.output)) << std::endl;
    return 0;
}
