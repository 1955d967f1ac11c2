// The processor driven the way hosts drive it, all at once: an audio thread with random block
// sizes (larger than announced too), offline and real-time blocks and automation of its own (as
// VST3 delivers it), while other threads automate every parameter, switch programs and pages,
// save and restore the state, call prepareToPlay and releaseResources, and while processors are
// destroyed with their background work in progress. Built and run under ThreadSanitizer by the
// test script; the run time is bounded by BASALT_STRESS_SECONDS (default 30 s for the whole
// program).
//
// Asserted: every output sample finite and bounded, the modules following their parameters once
// the storm is over, an exact state round trip afterwards, and (under the sanitizer) no report.

#include "plugin/PluginProcessor.h"
#include "support/ModuleAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Processor = BasaltPowerAmpAudioProcessor;
using Clock = std::chrono::steady_clock;

double totalSeconds()
{
    const char* text = std::getenv("BASALT_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 30.0;
    return seconds > 0.0 ? seconds : 30.0;
}

// The power amp's own ceiling: its output stays below 50 at the hottest settings (a harsh square
// wave at full boost and volume); this noise at these settings peaks around 3.
constexpr float peakBound = 50.0f;

void sleepMicros(std::mt19937& rng, int maxMicros)
{
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxMicros)(rng)));
}

// A host block on the audio thread, under the framework's callback lock as its wrappers hold it.
void runBlock(Processor& p, juce::AudioBuffer<float>& buffer, int count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), count);
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < count; ++i)
            block.setSample(c, i, c == 1 && (i & 1) ? block.getSample(0, i) : noise(rng));
    juce::MidiBuffer midi;
    const juce::ScopedLock lock(p.getCallbackLock());
    p.processBlock(block, midi);
}

struct OutputCheck
{
    std::atomic<bool> finite { true };
    std::atomic<float> peak { 0.0f };

    void check(const juce::AudioBuffer<float>& buffer, int count)
    {
        float m = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < count; ++i)
            {
                const float v = buffer.getSample(c, i);
                if (!std::isfinite(v))
                    finite = false;
                else
                    m = std::max(m, std::abs(v));
            }
        if (m > peak.load())
            peak = m;
    }
};

// Blocks go on until the power amp and the cabinet have nothing left to do: the parameters
// handed over, no rebuild, settling run or response load waiting, no fade running.
bool quiesce(Processor& p, std::mt19937& rng)
{
    juce::AudioBuffer<float> buffer(p.getTotalNumOutputChannels(), 512);
    for (int i = 0; i < 3000; ++i)
    {
        runBlock(p, buffer, 512, rng);
        const auto paState = p.powerAmp.fadeState.load();
        const auto cabState = p.cabinet.fadeState.load();
        const bool settled = p.dirtyParameters.load() == 0 && p.powerAmp.isReady.load()
                             && p.powerAmp.pendingCalcs.load() == 0 && !p.powerAmp.recalcRequested.load()
                             && !p.powerAmp.settlePending.load() && (paState == FadeState::bypassed || paState == FadeState::on)
                             && !BasaltTest::chainOf(p.powerAmp)->rebuildDue && p.cabinet.pendingCalcs.load() == 0
                             && !p.cabinet.loadRequested.load()
                             // a bypassed cabinet activates a staged response when it is switched on
                             && (p.cabinet.impulseReady.load() == BasaltCabinet::HandOff::idle
                                 || (cabState == FadeState::bypassed && p.cabinet.impulseReady.load() == BasaltCabinet::HandOff::ready))
                             && (cabState == FadeState::bypassed || cabState == FadeState::on);
        if (settled)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "still busy: dirty " << p.dirtyParameters.load() << ", power amp ready "
                  << p.powerAmp.isReady.load() << " pending " << p.powerAmp.pendingCalcs.load() << " rebuild "
                  << p.powerAmp.recalcRequested.load() << " settle " << p.powerAmp.settlePending.load() << " fade "
                  << p.powerAmp.fadeState.load() << " due " << BasaltTest::chainOf(p.powerAmp)->rebuildDue << "; cabinet pending "
                  << p.cabinet.pendingCalcs.load() << " load " << p.cabinet.loadRequested.load() << " hand-off "
                  << static_cast<int>(p.cabinet.impulseReady.load()) << " fade " << p.cabinet.fadeState.load();
    return false;
}

int choiceIndex(const juce::RangedAudioParameter& parameter)
{
    return juce::roundToInt(parameter.getValue() * 3.0f);
}

// The oversampling index the chain runs at for a host rate: as requested, limited so that the
// processing rate stays below about 400 kHz.
int expectedOversampling(int requested, double rate)
{
    int index = requested;
    while (index > 0 && rate * static_cast<double>(1 << index) > 400000.0)
        --index;
    return index;
}

void setRandomParameter(Processor& p, std::mt19937& rng)
{
    const int index = std::uniform_int_distribution<int>(0, Processor::numParameters - 1)(rng);
    auto* parameter = p.getParameterObject(index);
    float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    if (index == Processor::onBypassIndex)
        value = value < 0.8f ? 1.0f : 0.0f; // mostly on, so that the chain runs
    parameter->setValueNotifyingHost(value);
}
} // namespace

TEST(Stress, HostThreadsAutomationProgramsStateAndPrepare)
{
    const auto end = Clock::now() + std::chrono::duration<double>(totalSeconds() * 0.55);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    std::mt19937 rng(12345u);
    int rounds = 0;

    do
    {
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        auto p = std::make_unique<Processor>();
        const bool mono = rounds % 3 == 2;
        if (mono)
        {
            Processor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::mono());
            ASSERT_TRUE(p->setBusesLayout(layout));
        }
        const double firstRate = rates[rounds % 3];
        p->setRateAndBufferSizeDetails(firstRate, 512);
        p->prepareToPlay(firstRate, 512);
        juce::MemoryBlock savedState;
        p->getStateInformation(savedState);

        std::atomic<bool> stop { false };
        OutputCheck output;
        std::atomic<double> lastRate { firstRate };
        std::vector<std::thread> threads;
        const unsigned seed = rng();

        // The audio thread: random block sizes up to 4096 (prepared for 512), real-time and
        // offline blocks, and automation of its own before some blocks.
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 1);
            juce::AudioBuffer<float> buffer(p->getTotalNumOutputChannels(), 4096);
            while (!stop.load())
            {
                const int count = std::uniform_int_distribution<int>(0, 9)(r) == 0
                                      ? std::uniform_int_distribution<int>(513, 4096)(r)
                                      : std::uniform_int_distribution<int>(1, 512)(r);
                if (std::uniform_int_distribution<int>(0, 3)(r) == 0)
                    setRandomParameter(*p, r);
                if (std::uniform_int_distribution<int>(0, 50)(r) == 0)
                    p->setNonRealtime(!p->isNonRealtime());
                runBlock(*p, buffer, count, r);
                output.check(buffer, count);
            }
            p->setNonRealtime(false);
        });

        // Automation from another thread (an editor, a control surface).
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 2);
            while (!stop.load())
            {
                setRandomParameter(*p, r);
                sleepMicros(r, 200);
            }
        });

        // Programs and pages.
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 3);
            while (!stop.load())
            {
                if (std::uniform_int_distribution<int>(0, 3)(r) == 0)
                    p->applyPage(std::uniform_int_distribution<int>(0, 1)(r));
                else
                    p->setCurrentProgram(std::uniform_int_distribution<int>(0, 11)(r));
                juce::ignoreUnused(p->getProgramName(std::uniform_int_distribution<int>(0, 11)(r)));
                sleepMicros(r, 5000);
            }
        });

        // State saves from a worker thread, as autosaving hosts do, while the state is loaded
        // from another.
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 4);
            juce::MemoryBlock state;
            while (!stop.load())
            {
                if (std::uniform_int_distribution<int>(0, 1)(r) == 0)
                    p->getStateInformation(state);
                else
                    p->getCurrentProgramStateInformation(state);
                sleepMicros(r, 3000);
            }
        });
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 6);
            juce::MemoryBlock state;
            while (!stop.load())
            {
                switch (std::uniform_int_distribution<int>(0, 2)(r))
                {
                    case 0: p->setStateInformation(savedState.getData(), static_cast<int>(savedState.getSize())); break;
                    case 1:
                        p->getCurrentProgramStateInformation(state);
                        p->setCurrentProgramStateInformation(state.getData(), static_cast<int>(state.getSize()));
                        break;
                    default: p->setCurrentPresetName("Stress/Preset " + juce::String(r() % 100) + ".vbpap"); break;
                }
                sleepMicros(r, 8000);
            }
        });

        // The host preparing again and releasing from a thread of its own.
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 5);
            while (!stop.load())
            {
                sleepMicros(r, 60000);
                if (std::uniform_int_distribution<int>(0, 2)(r) == 0)
                    p->releaseResources();
                const double rate = rates[std::uniform_int_distribution<int>(0, 2)(r)];
                p->prepareToPlay(rate, std::uniform_int_distribution<int>(0, 1)(r) == 0 ? 256 : 512);
                lastRate = rate;
            }
        });

        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        stop = true;
        for (auto& t : threads)
            t.join();

        EXPECT_TRUE(output.finite.load());
        EXPECT_LT(output.peak.load(), peakBound);

        // Once the storm is over, the modules run what the parameters say.
        ASSERT_TRUE(quiesce(*p, rng));
        const int oversampling = choiceIndex(*p->oversamplingParameter);
        EXPECT_EQ(p->powerAmp.requestedOversampling.load(), oversampling);
        EXPECT_EQ(BasaltTest::chainOf(p->powerAmp)->stages.currentOversampling, expectedOversampling(oversampling, lastRate.load()));
        const int cabType = choiceIndex(*p->cabTypeParameter);
        EXPECT_EQ(p->cabinet.currentType.load(), cabType);
        EXPECT_EQ(BasaltTest::responseOf(p->cabinet)->loadedType, cabType);
        const bool on = p->getParameterObject(Processor::onBypassIndex)->getValue() >= 0.5f;
        EXPECT_EQ(p->powerAmp.isOn.load(), on);
        EXPECT_EQ(BasaltTest::chainOf(p->powerAmp)->wasOn, on);
        EXPECT_EQ(BasaltTest::audioOf(p->cabinet)->wasOn, on);
        // The live page holds each value as the parameter was given it, which stands for the
        // parameter's own value: equal to it, or snapping to it (a choice, a float off the grid).
        for (int i = 0; i < Processor::numParameters; ++i)
        {
            const auto* parameter = p->getParameterObject(i);
            const auto& range = parameter->getNormalisableRange();
            const float live = p->getParameterFromIndex(i);
            const float snapped = range.convertTo0to1(range.snapToLegalValue(range.convertFrom0to1(live)));
            EXPECT_TRUE(live == parameter->getValue() || snapped == parameter->getValue())
                << i << ": " << live << " for " << parameter->getValue();
        }

        // The state round trip is exact.
        juce::MemoryBlock a, b;
        p->getStateInformation(a);
        Processor q;
        q.setStateInformation(a.getData(), static_cast<int>(a.getSize()));
        q.getStateInformation(b);
        EXPECT_EQ(a, b);

        ++rounds;
    } while (Clock::now() < end);
    RecordProperty("rounds", rounds);
}

// Oversampling automation from the audio thread (as VST3 delivers it) while program changes and
// state loads run on one thread and prepareToPlay/releaseResources on another, with the power amp
// switched off in every program: off, each change is rebuilt by the service while the signal
// passes, so rebuilds and new requests keep crossing. Once it is over, the chain runs the factor
// the parameter asks for.
TEST(Stress, OversamplingFollowsItsParameterWhileOff)
{
    const auto end = Clock::now() + std::chrono::duration<double>(totalSeconds() * 0.15);
    std::mt19937 rng(4242u);
    int rounds = 0;

    do
    {
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        auto p = std::make_unique<Processor>();
        for (auto& slot : p->slots)
            for (int page = 0; page < ProgramSlot::numPages; ++page)
                slot.pageValues[page][Processor::onBypassIndex] = 0.0f;
        p->setCurrentProgram(0);
        p->prepareToPlay(48000.0, 256);
        juce::MemoryBlock savedState;
        p->getStateInformation(savedState);
        ASSERT_FALSE(p->powerAmp.isOn.load());

        std::atomic<bool> stop { false }, stopHost { false };
        std::vector<std::thread> threads;
        const unsigned seed = rng();
        // The audio thread flips between 1x and 8x every few milliseconds, about as often as the
        // service comes round and as long as an 8x rebuild takes, so that flips land before,
        // during and after the rebuilds.
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 1);
            juce::AudioBuffer<float> buffer(2, 256);
            bool high = false;
            auto nextFlip = Clock::now();
            while (!stop.load())
            {
                if (Clock::now() >= nextFlip)
                {
                    high = !high;
                    p->oversamplingParameter->setValueNotifyingHost(high ? 1.0f : 0.0f);
                    nextFlip = Clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(500, 15000)(r));
                }
                runBlock(*p, buffer, std::uniform_int_distribution<int>(32, 256)(r), r);
            }
        });
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 2);
            while (!stopHost.load())
            {
                if (std::uniform_int_distribution<int>(0, 1)(r) == 0)
                    p->setCurrentProgram(std::uniform_int_distribution<int>(0, 11)(r));
                else
                    p->setStateInformation(savedState.getData(), static_cast<int>(savedState.getSize()));
                sleepMicros(r, 100000);
            }
        });
        threads.emplace_back([&, seed] {
            std::mt19937 r(seed + 3);
            while (!stopHost.load())
            {
                sleepMicros(r, 150000);
                if (std::uniform_int_distribution<int>(0, 1)(r) == 0)
                    p->releaseResources();
                p->prepareToPlay(48000.0, 256);
            }
        });

        // The host's calls end first (each of them recalculates everything); the automation goes
        // on a little longer, so that the round ends wherever the flips and the service left it.
        sleepMicros(rng, 300000);
        stopHost = true;
        sleepMicros(rng, 200000);
        stop = true;
        for (auto& t : threads)
            t.join();

        ASSERT_TRUE(quiesce(*p, rng));
        const int oversampling = choiceIndex(*p->oversamplingParameter);
        EXPECT_EQ(p->powerAmp.requestedOversampling.load(), oversampling);
        EXPECT_EQ(BasaltTest::chainOf(p->powerAmp)->stages.currentOversampling, oversampling);
        ++rounds;
    } while (Clock::now() < end);
    RecordProperty("rounds", rounds);
}

// Hosts destroy instances on threads of their own, and one of JUCE's hosts destroys and creates
// the instance on every prepare: the destructor meets the service thread in the middle of a
// rebuild or a settling run. It must wait for it, and nothing may run afterwards.
TEST(Stress, DestroyedWhileTheServiceRebuilds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(totalSeconds() * 0.3);
    std::mt19937 rng(777u);
    int destroyedBusy = 0;
    int rounds = 0;

    do
    {
        auto p = std::make_unique<Processor>();
        p->prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> buffer(2, 512);

        // An oversampling change (fade out, then the service rebuilds) or a switch off (fade to
        // bypass, then the service settles): blocks until the chain is handed over.
        if (rounds % 2 == 0)
            p->oversamplingParameter->setValueNotifyingHost(rounds % 4 == 0 ? 1.0f : 2.0f / 3.0f);
        else
            p->onBypassParameter->setValueNotifyingHost(0.0f);
        for (int i = 0; i < 200 && p->powerAmp.isReady.load(); ++i)
            runBlock(*p, buffer, 512, rng);

        // Let the service start, then destroy the processor from another thread.
        sleepMicros(rng, 30000);
        if (!p->powerAmp.isReady.load())
            ++destroyedBusy;
        std::thread([&] { p.reset(); }).join();
        ++rounds;
    } while (Clock::now() < end);

    EXPECT_GT(destroyedBusy, 0);
    RecordProperty("rounds", rounds);
}
