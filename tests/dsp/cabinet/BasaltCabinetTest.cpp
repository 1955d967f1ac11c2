#include "data/CabinetImpulses.h"
#include "dsp/cabinet/BasaltCabinet.h"
#include "support/ModuleAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using BasaltTest::audioOf;
using BasaltTest::responseOf;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Normalised "CabType" values as the processor passes them (index / 3).
constexpr float type1x12 = 0.0f;
constexpr float type4x12 = 1.0f / 3.0f;
constexpr float typeBass = 2.0f / 3.0f;
constexpr float typeOff = 1.0f;

// The processor's prepare step.
std::unique_ptr<BasaltCabinet> prepared(float rate, float type, bool on = true, int blockSize = 512)
{
    auto cabinet = std::make_unique<BasaltCabinet>();
    cabinet->setSampleRate(rate);
    cabinet->setExpectedSampleFrame(blockSize, true);
    cabinet->reset();
    cabinet->setParameter(0, on ? 1.0f : 0.0f);
    cabinet->setParameter(1, type);
    cabinet->forceCalcParams();
    return cabinet;
}

// Runs a mono signal through the module in blocks.
std::vector<float> run(BasaltCabinet& cabinet, std::vector<float> x, int blockSize = 512)
{
    for (size_t start = 0; start < x.size(); start += static_cast<size_t>(blockSize))
    {
        const int count = static_cast<int>(std::min(x.size() - start, static_cast<size_t>(blockSize)));
        cabinet.process(x.data() + start, count);
    }
    return x;
}

std::vector<float> unitImpulse(size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

std::vector<float> randomSignal(size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    std::vector<float> x(length);
    for (auto& v : x)
        v = distribution(generator);
    return x;
}

// Steady-state amplitude of the module's output for a sine of `frequency` Hz and amplitude 1.
double toneGain(float rate, float type, double frequency)
{
    auto cabinet = prepared(rate, type);
    const size_t settle = static_cast<size_t>(rate * 0.2f);
    const size_t window = static_cast<size_t>(rate); // one second: a whole number of periods
    std::vector<float> x(settle + window);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>(std::sin(2.0 * pi * frequency * static_cast<double>(n) / rate));
    const auto y = run(*cabinet, x);
    double s = 0.0, c = 0.0;
    for (size_t n = settle; n < x.size(); ++n)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double>(n) / rate;
        s += y[n] * std::sin(phase);
        c += y[n] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(window);
}
} // namespace

// At the tables' own rate nothing is resampled: a unit impulse returns 0.2 x 0.5 x 1.6 = 0.16
// times the "4 x 12" table, from the very first sample on, then silence.
TEST(BasaltCabinet, At96kHzA4x12ImpulseGivesTheTableTimes0_16WithNoLatency)
{
    auto cabinet = prepared(96000.0f, type4x12);
    const auto y = run(*cabinet, unitImpulse(8192 + 4096), 480);

    const float* table = BasaltData::cab4x12At96k;
    for (size_t n = 0; n < 8192; ++n)
        ASSERT_NEAR(y[n], 0.16f * table[n], 1e-6f) << "sample " << n;
    EXPECT_NEAR(y[79], 0.16f * 0.9941f, 1e-5f);
    for (size_t n = 8192; n < y.size(); ++n)
        ASSERT_NEAR(y[n], 0.0f, 1e-7f) << "sample " << n;
}

// The whole cabinet, direct taps and both engines, is the resampled response with no latency, at
// host rates of both rate classes and all three conversions (down, none, up). Stereo: the right
// channel gets its impulse later and sees the same response there.
TEST(BasaltCabinet, ZeroLatencyAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 64000.0f, 88200.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        auto cabinet = prepared(rate, typeBass);
        const bool low = rate < 68000.0f;
        const size_t taps = low ? 4096 : 8192;
        const size_t rightDelay = 333;

        std::vector<float> left(taps + 2048, 0.0f), right(taps + 2048, 0.0f);
        left[0] = 1.0f;
        right[rightDelay] = 1.0f;
        for (size_t start = 0; start < left.size(); start += 256)
            cabinet->process(left.data() + start, right.data() + start, 256);

        const float* response = responseOf(*cabinet)->impulse.get();
        for (size_t n = 0; n < left.size(); ++n)
        {
            const float expectedLeft = n < taps ? 0.2f * response[n] : 0.0f;
            ASSERT_NEAR(left[n], expectedLeft, 2e-6f) << "left sample " << n;
            const float expectedRight = n >= rightDelay && n - rightDelay < taps ? 0.2f * response[n - rightDelay] : 0.0f;
            ASSERT_NEAR(right[n], expectedRight, 2e-6f) << "right sample " << n;
        }
    }
}

// The low rate class uses 4096 taps. At 44.1 and 48 kHz they reach the end of the 96 kHz table;
// at 64 kHz (ratio 1.5) they reach input sample 6144 only. A click placed in the table (through
// the raw copy, which a reselection of the same type keeps) is heard exactly when it is covered.
TEST(BasaltCabinet, LowRateClassCoversTheTableAsConverted)
{
    const struct
    {
        float rate;
        int clickAt; // in the 96 kHz table
        bool heard;
    } cases[] = {{44100.0f, 8191, true}, {48000.0f, 8190, true}, {64000.0f, 6100, true}, {64000.0f, 6200, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, click at " + std::to_string(c.clickAt));
        auto cabinet = prepared(c.rate, typeBass);
        std::fill(responseOf(*cabinet)->rawImpulse.get(), responseOf(*cabinet)->rawImpulse.get() + 8192, 0.0f);
        responseOf(*cabinet)->rawImpulse[static_cast<size_t>(c.clickAt)] = 1.0f;
        cabinet->setParameter(1, typeBass);
        cabinet->calcImpulse();

        const auto y = run(*cabinet, unitImpulse(6000));
        double energy = 0.0;
        for (float v : y)
            energy += static_cast<double>(v) * v;
        if (c.heard)
            EXPECT_GT(energy, 1e-4);
        else
            EXPECT_LT(energy, 1e-12);
        for (size_t n = 4096; n < y.size(); ++n)
            ASSERT_NEAR(y[n], 0.0f, 1e-8f) << "beyond the 4096 taps (transform rounding only), sample " << n;
    }
}

// "Off" passes the input bit for bit (no 0.2 scaling), and so does a module prepared while off.
TEST(BasaltCabinet, OffTypeAndOffAtPreparePassTheInputUnchanged)
{
    const auto x = randomSignal(5000, 1u);

    auto offType = prepared(48000.0f, typeOff);
    EXPECT_EQ(offType->currentType.load(), BasaltCabinet::offType);
    EXPECT_EQ(run(*offType, x), x);

    auto bypassed = prepared(48000.0f, type4x12, false);
    EXPECT_EQ(bypassed->fadeState.load(), FadeState::bypassed);
    EXPECT_EQ(run(*bypassed, x), x);
}

TEST(BasaltCabinet, CabTypeRoundsHalfUp)
{
    const struct
    {
        float value;
        int type;
    } cases[] = {{0.0f, 0}, {1.0f / 3.0f, 1}, {1.0f / (3.0f + 0.000001f), 1}, {0.49f, 1}, {0.5f, 2},
                 {2.0f / 3.0f, 2}, {1.0f, 3}, {2.0f, 3}, {-1.0f, 0}};
    BasaltCabinet cabinet;
    for (const auto& c : cases)
    {
        cabinet.setParameter(1, c.value);
        EXPECT_EQ(cabinet.currentType.load(), c.type) << c.value;
        EXPECT_EQ(cabinet.getParameter(1), c.value);
    }
    cabinet.setParameter(2, 0.5f); // out of range: ignored
    cabinet.setParameter(-1, 0.5f);
    EXPECT_EQ(cabinet.getParameter(0), 1.0f);
    EXPECT_STREQ(cabinet.getParameterName(0), "OnBypass");
    EXPECT_STREQ(cabinet.getParameterName(1), "CabType");
    EXPECT_STREQ(cabinet.getParameterName(2), "");
    EXPECT_STREQ(cabinet.getName(), "Basalt Cabinet");
}

TEST(BasaltCabinet, FadeLengthFollowsTheRate)
{
    const struct
    {
        float rate;
        int length;
    } cases[] = {{22050.0f, 1024}, {34049.0f, 1024}, {34050.0f, 2048}, {44100.0f, 2048}, {48000.0f, 2048},
                 {68000.0f, 4096}, {96000.0f, 4096}, {136000.0f, 8192}, {192000.0f, 8192}};
    for (const auto& c : cases)
    {
        auto cabinet = prepared(c.rate, type1x12);
        EXPECT_EQ(audioOf(*cabinet)->fadeLength, c.length) << c.rate;
        EXPECT_EQ(audioOf(*cabinet)->fadeStep, 1.0f / static_cast<float>(c.length)) << c.rate;
    }
}

// Switching off at 44.1 kHz: 2048 mixed samples (the step 1/2048 is exact), then fully dry, and
// from then on the signal passes untouched. Switching on again fades back in over 2048 samples.
// The blocks are longer than announced, so the dry buffers grow first.
TEST(BasaltCabinet, BypassCrossFadeAt44k1)
{
    const size_t length = 12000;
    const auto x = randomSignal(length, 2u);
    auto reference = prepared(44100.0f, type1x12, true, 256);
    auto cabinet = prepared(44100.0f, type1x12, true, 256);
    const size_t switchAt = 3000;

    const auto wetHead = run(*reference, std::vector<float>(x.begin(), x.begin() + static_cast<long>(switchAt)), 1000);
    const auto head = run(*cabinet, std::vector<float>(x.begin(), x.begin() + static_cast<long>(switchAt)), 1000);
    EXPECT_EQ(head, wetHead);

    // The switch is only marked; the fade starts with the next block.
    cabinet->setParameter(0, 0.0f);
    cabinet->calcParameter(0);
    EXPECT_EQ(cabinet->fadeState.load(), FadeState::on);
    EXPECT_EQ(cabinet->pendingCalcs.load(), 1u);

    const std::vector<float> tailInput(x.begin() + static_cast<long>(switchAt), x.end());
    const auto wet = run(*reference, tailInput, 1000);
    const auto out = run(*cabinet, tailInput, 1000);
    EXPECT_EQ(cabinet->expectedSampleFrame, 1000);

    for (size_t i = 0; i < 2048; ++i)
    {
        const float d = static_cast<float>(i) / 2048.0f;
        ASSERT_NEAR(out[i], (1.0f - d) * wet[i] + d * tailInput[i], 1e-6f) << i;
    }
    for (size_t i = 2048; i < out.size(); ++i)
        ASSERT_EQ(out[i], tailInput[i]) << i;
    EXPECT_EQ(cabinet->fadeState.load(), FadeState::bypassed);
    EXPECT_EQ(audioOf(*cabinet)->dryGain, 1.0f);

    // And back on: the first sample is dry, 2048 samples later fully wet.
    cabinet->setParameter(0, 1.0f);
    cabinet->calcParameter(0);
    auto again = run(*cabinet, tailInput, 1000);
    EXPECT_EQ(again[0], tailInput[0]);
    EXPECT_EQ(cabinet->fadeState.load(), FadeState::on);
    EXPECT_EQ(audioOf(*cabinet)->wetGain, 1.0f);
}

// Two type changes before the audio thread runs: only the last response is loaded and becomes
// active. The parameter path itself loads nothing (it may be the audio thread: automation); the
// next block takes the request up, here rendering offline, so it loads and activates in place.
TEST(BasaltCabinet, OnlyTheLastOfTwoQuickTypeChangesIsActivated)
{
    auto cabinet = prepared(96000.0f, type4x12);
    run(*cabinet, std::vector<float>(512, 0.0f)); // activates the prepared response
    cabinet->setParameter(1, type1x12);
    cabinet->calcParameter(1);
    cabinet->setParameter(1, typeBass);
    cabinet->calcParameter(1);
    EXPECT_EQ(cabinet->impulseReady.load(), BasaltCabinet::HandOff::idle);
    EXPECT_EQ(responseOf(*cabinet)->loadedType, 1);

    cabinet->setNonRealtime(true);
    const auto y = run(*cabinet, unitImpulse(8192));
    EXPECT_EQ(responseOf(*cabinet)->loadedType, 2);
    EXPECT_EQ(cabinet->impulseReady.load(), BasaltCabinet::HandOff::idle);
    for (size_t n = 0; n < 8192; ++n)
        ASSERT_NEAR(y[n], 0.128f * BasaltData::cabBassAt96k[n], 1e-6f) << "sample " << n;
}

// Choosing the same type again does not copy the table anew (no forced reload after the prepare
// step) but still rescales, converts and reloads the engines.
TEST(BasaltCabinet, SameTypeAgainKeepsTheRawCopy)
{
    auto cabinet = prepared(48000.0f, type4x12);
    EXPECT_FALSE(responseOf(*cabinet)->forceReload);
    EXPECT_EQ(responseOf(*cabinet)->loadedType, 1);
    responseOf(*cabinet)->rawImpulse[0] = 0.5f; // a marker a fresh copy would overwrite
    cabinet->setParameter(1, type4x12);
    cabinet->calcImpulse();
    EXPECT_EQ(responseOf(*cabinet)->rawImpulse[0], 0.5f);
    EXPECT_EQ(responseOf(*cabinet)->scaledImpulse[0], 0.5f * 1.6f);
    EXPECT_EQ(cabinet->impulseReady.load(), BasaltCabinet::HandOff::ready);
}

// The level of each cabinet at 1 kHz does not depend on the host rate: the conversion keeps the
// response's level (the interpolation scales by the rate ratio).
TEST(BasaltCabinet, GainIsConsistentAcrossHostRates)
{
    for (float type : {type1x12, type4x12, typeBass})
    {
        const double at96k = toneGain(96000.0f, type, 1000.0);
        for (float rate : {44100.0f, 48000.0f, 88200.0f, 192000.0f})
        {
            const double db = 20.0 * std::log10(toneGain(rate, type, 1000.0) / at96k);
            EXPECT_NEAR(db, 0.0, 0.25) << "type " << type << " at " << rate << " Hz";
        }
    }
}

// Type changes from another thread while the audio thread runs: no torn response, no waiting on
// the audio side, and once the changes stop the last chosen response is the one in use.
TEST(BasaltCabinet, TypeChangesFromAnotherThreadWhileProcessing)
{
    auto cabinet = prepared(96000.0f, type4x12, true, 256);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        std::mt19937 generator(9u);
        std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
        while (!stop.load())
        {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = distribution(generator);
            cabinet->process(l.data(), r.data(), 256);
            for (float v : l)
                ASSERT_TRUE(std::isfinite(v));
        }
    });

    const float types[] = {type1x12, typeBass, typeOff, type4x12};
    for (int i = 0; i < 120; ++i)
    {
        cabinet->setParameter(1, types[i % 4]);
        cabinet->calcParameter(1);
    }
    cabinet->setParameter(1, type1x12);
    cabinet->calcParameter(1);
    stop = true;
    audio.join();

    // The last request reaches the service with the next block; it loads off the audio thread
    // while blocks go on, and a block after that activates the response.
    run(*cabinet, std::vector<float>(256, 0.0f));
    for (int i = 0; i < 400 && (cabinet->loadRequested.load()
                                || cabinet->impulseReady.load() == BasaltCabinet::HandOff::loading);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(cabinet->loadRequested.load());

    // Let the engines' history run out, then measure the response in use.
    run(*cabinet, std::vector<float>(16384, 0.0f));
    const auto y = run(*cabinet, unitImpulse(8192));
    for (size_t n = 0; n < 8192; ++n)
        ASSERT_NEAR(y[n], 0.084f * BasaltData::cab1x12At96k[n], 1e-6f) << "sample " << n;
}

// One not-a-number, infinite or absurd sample must not outlive its block: that block is silent,
// the convolution history is cleared, and the next block plays the response again.
TEST(BasaltCabinet, ABadSampleSilencesOnlyItsBlock)
{
    const float bad[] = {std::nanf(""), INFINITY, 1e30f};
    for (const float rate : {48000.0f, 96000.0f})
        for (const float value : bad)
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, bad sample " + std::to_string(value));
            auto cabinet = prepared(rate, type4x12, true, 256);
            auto x = randomSignal(256 * 8, 5u);
            run(*cabinet, std::vector<float>(x.begin(), x.begin() + 256 * 4), 256);

            std::vector<float> hit(x.begin() + 256 * 4, x.begin() + 256 * 5);
            hit[100] = value;
            cabinet->process(hit.data(), 256);
            for (float v : hit)
                ASSERT_EQ(v, 0.0f);

            std::vector<float> next(x.begin() + 256 * 5, x.end());
            next = run(*cabinet, next, 256);
            float peak = 0.0f;
            for (float v : next)
            {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::abs(v));
            }
            EXPECT_GT(peak, 0.01f);
            EXPECT_LT(peak, 1.0f);
        }
}

// The audio thread's reset, inside a block: the history is cleared at once. Through the owners'
// resetBuffer() it would take Ownership, which waits for the block the call is made from.
TEST(BasaltCabinet, ResetFromInsideABlockClearsTheHistoryWithoutWaiting)
{
    auto cabinet = prepared(48000.0f, type4x12);
    run(*cabinet, randomSignal(4096, 3));

    auto reset = std::async(std::launch::async, [&] {
        ProcessingGate::Block block(cabinet->gate);
        cabinet->resetBufferASync();
    });
    if (reset.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        // The thread waits for itself for good: nothing to join.
        std::fprintf(stderr, "resetBufferASync() inside a block never returned\n");
        std::fflush(stderr);
        std::_Exit(1);
    }

    // No tail of the noise: silence in, silence out.
    const auto y = run(*cabinet, std::vector<float>(16384, 0.0f));
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0f);
    EXPECT_EQ(*std::min_element(y.begin(), y.end()), 0.0f);
}

// A mono DI on a stereo track: identical channels run once. Sample for sample the result is what
// each channel gives on its own (a mono cabinet per channel), before the channels part, after, and
// again after a reset at both rate classes.
TEST(BasaltCabinet, IdenticalChannelsRunOnceAndPartExactly)
{
    for (const float rate : { 48000.0f, 96000.0f })
    {
        SCOPED_TRACE(rate);
        auto stereo = prepared(rate, type4x12);
        auto monoLeft = prepared(rate, type4x12);
        auto monoRight = prepared(rate, type4x12);
        const int length = 40000;
        const int part = 17001; // the channels part inside a block, mid engine block
        auto left = randomSignal(static_cast<size_t>(length), 11);
        auto right = left;
        for (int n = part; n < length; ++n)
            right[static_cast<size_t>(n)] = -0.5f * left[static_cast<size_t>(n)];

        for (int round = 0; round < 2; ++round)
        {
            auto l = left, r = right;
            for (int pos = 0; pos < length; pos += 500)
            {
                const int count = std::min(500, length - pos);
                stereo->process(l.data() + pos, r.data() + pos, count);
            }
            EXPECT_EQ(l, run(*monoLeft, left, 500));
            EXPECT_EQ(r, run(*monoRight, right, 500));

            // A reset clears every history: the channels run once again while they agree.
            for (auto* cabinet : { stereo.get(), monoLeft.get(), monoRight.get() })
            {
                cabinet->reset();
                cabinet->forceCalcParams();
            }
            EXPECT_TRUE(BasaltTest::audioOf(*stereo)->channelsIdentical);
        }
    }
}
