// poweramp-probe: runs test signals through the power-amp module (BasaltPA, the product's own code)
// at 48 kHz and writes what tools/plot_poweramp.py plots, into OUTDIR:
//
//   di.wav                      a DI-like plucked riff (Karplus-Strong strings with a pick attack)
//   {clean,cranked}-{1x,8x}.wav the riff through the module: default volume, or boost x8 and
//                               volume 0.8; at 1x and 8x oversampling
//   transitions.wav             the riff with on -> off -> on and 1x -> 8x -> 2x changes
//   transitions.csv             the events of that render (time in samples, what happened)
//   note-{1x,8x}.wav            a cranked 1318.5 Hz sine (E6), for aliasing
//   transfer.csv                1 kHz sine from -40 to +12 dBFS: fundamental and harmonics out
//
//   poweramp-probe OUTDIR
//
// The module's background service is stood in for by calling timerCallback() every 100 ms of audio
// time, so that the renders are deterministic: the probe holds the module's turn while it renders,
// so the real service thread waits.

#include "dsp/poweramp/BasaltPA.h"
#include "dsp/poweramp/BasaltPASetup.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float rate = 48000.0f;
constexpr int block = 256;

using Settings = BasaltPASettings;

std::unique_ptr<BasaltPA> makeModule(const Settings& s)
{
    return makePreparedPowerAmp(rate, block, s);
}

// 32-bit float WAV, mono.
bool writeWav(const std::string& path, const std::vector<float>& x)
{
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(x.size() * sizeof(float));
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3); // IEEE float
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 4);
    u16(4);
    u16(32);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(bytes));
    return static_cast<bool>(f);
}

// A plucked string: Karplus-Strong with a two-point average in the loop, a noisy pick burst
// brightened by a first difference, and a slight loss per pass.
void pluck(std::vector<float>& out, double startSeconds, double hz, double level, double seconds, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int period = std::max(2, static_cast<int>(std::lround(rate / hz)));
    std::vector<double> line(static_cast<size_t>(period));
    double prev = 0.0;
    for (auto& v : line)
    {
        const double n = noise(rng);
        v = 0.7 * n + 0.3 * (n - prev);
        prev = n;
    }
    const int start = static_cast<int>(startSeconds * rate);
    const int length = static_cast<int>(seconds * rate);
    size_t i = 0;
    for (int n = 0; n < length && start + n < static_cast<int>(out.size()); ++n)
    {
        const size_t j = (i + 1) % line.size();
        const double y = line[i];
        line[i] = 0.996 * 0.5 * (line[i] + line[j]);
        i = j;
        // A short fade at the end of the note, as a fretting hand would damp it.
        const double damp = n > length - 480 ? static_cast<double>(length - n) / 480.0 : 1.0;
        out[static_cast<size_t>(start + n)] += static_cast<float>(level * damp * y);
    }
}

// A few bars of a riff: low power chords, a palm-muted run and a high lick.
std::vector<float> diRiff(double seconds)
{
    std::vector<float> x(static_cast<size_t>(seconds * rate), 0.0f);
    std::mt19937 rng(2024);
    const double e2 = 82.41, a2 = 110.0, d3 = 146.83, g3 = 196.0, b3 = 246.94, e4 = 329.63;
    double t = 0.05;
    for (int bar = 0; bar < 4; ++bar)
    {
        // Power chord, let ring.
        const double root = bar % 2 == 0 ? e2 : a2;
        pluck(x, t, root, 0.25, 0.9, rng);
        pluck(x, t + 0.008, root * 1.4983, 0.2, 0.9, rng);
        pluck(x, t + 0.016, root * 2.0, 0.15, 0.9, rng);
        t += 1.0;
        // Palm-muted eighths.
        for (int k = 0; k < 4; ++k, t += 0.125)
            pluck(x, t, root, 0.3, 0.11, rng);
        // A short lick.
        const double lick[] = { d3, g3, b3, e4 };
        for (const double f : lick)
        {
            pluck(x, t, f, 0.22, 0.2, rng);
            t += 0.12;
        }
    }
    return x;
}

// Runs a mono signal through a module block by block; every 100 ms of audio the service ticks.
struct Runner
{
    BasaltPA& pa;
    ProcessingGate::Turn turn = pa.gate.takeTurn();
    int pos = 0;
    int sinceTick = 0;

    void run(std::vector<float>& x, int until)
    {
        until = std::min(until, static_cast<int>(x.size()));
        while (pos < until)
        {
            const int n = std::min(block, until - pos);
            pa.process(x.data() + pos, n);
            pos += n;
            sinceTick += n;
            if (sinceTick >= static_cast<int>(rate / 10.0f))
            {
                sinceTick = 0;
                pa.timerCallback();
            }
        }
    }
};

std::vector<float> render(const Settings& s, std::vector<float> x)
{
    auto pa = makeModule(s);
    Runner r { *pa };
    r.run(x, static_cast<int>(x.size()));
    return x;
}

// Amplitude of the harmonic h of f over the samples [from, from + count) (whole periods).
double harmonic(const std::vector<float>& y, int from, int count, double f, int h)
{
    double s = 0.0, c = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double phase = 2.0 * pi * h * f * n / rate;
        s += y[static_cast<size_t>(from + n)] * std::sin(phase);
        c += y[static_cast<size_t>(from + n)] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / count;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: poweramp-probe OUTDIR" << std::endl;
        return 2;
    }
    const std::string dir = argv[1];
    juce::ScopedJuceInitialiser_GUI juceInit; // the modules broadcast through JUCE's message manager
    juce::ScopedNoDenormals noDenormals;
    bool ok = true;

    const auto di = diRiff(9.0);
    ok &= writeWav(dir + "/di.wav", di);
    const Settings clean { true, 0, 0.483f, 0.0f, 0 };
    const Settings cranked { true, 3, 0.8f, 0.0f, 0 };
    for (const int os : { 0, 3 })
    {
        const std::string tag = os == 0 ? "1x" : "8x";
        Settings c = clean, k = cranked;
        c.oversampling = k.oversampling = os;
        ok &= writeWav(dir + "/clean-" + tag + ".wav", render(c, di));
        ok &= writeWav(dir + "/cranked-" + tag + ".wav", render(k, di));
    }

    // Transitions: on -> off -> on, then oversampling 1x -> 8x -> 2x, with a moderate setting.
    {
        auto pa = makeModule(Settings { true, 1, 0.6f, 0.0f, 0 });
        auto x = di;
        Runner r { *pa };
        std::ofstream events(dir + "/transitions.csv");
        events << "sample,event\n";
        auto at = [&](double seconds, int number, float value, const char* what) {
            r.run(x, static_cast<int>(seconds * rate));
            pa->setParameter(number, value);
            pa->calcParameter(number);
            events << r.pos << "," << what << "\n";
        };
        at(1.36, 0, 0.0f, "off");
        at(2.26, 0, 1.0f, "on");
        at(3.16, 4, 1.0f, "8x");
        at(5.46, 4, 1.0f / 3.0f, "2x");
        r.run(x, static_cast<int>(x.size()));
        ok &= writeWav(dir + "/transitions.wav", x);
    }

    // A cranked high note: aliasing shows at 1x, not at 8x.
    for (const int os : { 0, 3 })
    {
        std::vector<float> x(static_cast<size_t>(rate));
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = 0.5f * static_cast<float>(std::sin(2.0 * pi * 1318.51 * static_cast<double>(n) / rate));
        ok &= writeWav(dir + "/note-" + std::string(os == 0 ? "1x" : "8x") + ".wav",
                       render(Settings { true, 3, 0.8f, 0.0f, os }, x));
    }

    // Transfer at 1 kHz: 0.5 s per level (the sag settles within it), measured over the last 0.1 s.
    {
        std::ofstream csv(dir + "/transfer.csv");
        csv << "oversampling,boost,level_dbfs,in_amplitude,out_fundamental,h2,h3,h4,h5,h6,h7,h8,h9,out_peak\n";
        for (const int os : { 0, 3 })
            for (const int boost : { 0, 3 })
                for (int db = -40; db <= 12; db += 2)
                {
                    const double amplitude = std::pow(10.0, db / 20.0);
                    std::vector<float> x(static_cast<size_t>(rate / 2));
                    for (size_t n = 0; n < x.size(); ++n)
                        x[n] = static_cast<float>(amplitude * std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / rate));
                    const auto y = render(Settings { true, boost, 0.483f, 0.0f, os }, x);
                    const int count = static_cast<int>(rate / 10);
                    const int from = static_cast<int>(y.size()) - count;
                    csv << (1 << os) << "," << (1 << boost) << "," << db << "," << amplitude;
                    for (int h = 1; h <= 9; ++h)
                        csv << "," << harmonic(y, from, count, 1000.0, h);
                    float peak = 0.0f;
                    for (int n = from; n < from + count; ++n)
                        peak = std::max(peak, std::abs(y[static_cast<size_t>(n)]));
                    csv << "," << peak << "\n";
                }
        ok &= static_cast<bool>(csv);
    }

    if (!ok)
    {
        std::cerr << "poweramp-probe: could not write into " << dir << std::endl;
        return 1;
    }
    std::cout << "wrote " << dir << std::endl;
    return 0;
}
