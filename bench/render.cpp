// The offline renderer's speed on the demo riff: the whole file path (read, process, write a
// 24-bit WAV) at 1x and 8x oversampling, cabinet "4 x 12", everything else at its default.
// "realtime_factor" is seconds of audio rendered per second of wall-clock time.

#include "Renderer.h"

#include <benchmark/benchmark.h>

namespace
{
juce::File benchFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("basalt-bench-render");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// The demo riff, made once per run by the same generator the README's command uses.
juce::File demoRiff()
{
    static const juce::File file = [] {
        const auto wav = benchFolder().getChildFile("demo-riff-di.wav");
        juce::ChildProcess generator;
        if (generator.start(juce::StringArray { "/usr/bin/python3",
                                                BasaltRender::demoRiffGenerator().getFullPathName(),
                                                wav.getFullPathName() }))
        {
            generator.readAllProcessOutput();
            generator.waitForProcessToFinish(60000);
        }
        return wav;
    }();
    return file;
}

void renderDemo(benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juce; // the processor's timers need the message manager

    const auto demo = demoRiff();
    if (!demo.existsAsFile())
    {
        state.SkipWithError("the demo riff generator failed");
        return;
    }

    const int factor = static_cast<int>(state.range(0));
    const int index = factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0;

    BasaltRender::Options options;
    options.input = demo;
    options.output = benchFolder().getChildFile("demo-riff-rendered.wav");
    options.force = true;
    options.parameters.push_back({ BasaltPowerAmpAudioProcessor::oversamplingIndex, static_cast<float>(index) / 3.0f });

    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        BasaltRender::RenderSummary summary;
        const auto result = BasaltRender::renderFile(options, summary);
        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return;
        }
        audioSeconds = static_cast<double>(summary.outputFrames) / summary.sampleRate;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["audio_seconds"] = audioSeconds;
}
} // namespace

BENCHMARK(renderDemo)->ArgName("oversampling")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
