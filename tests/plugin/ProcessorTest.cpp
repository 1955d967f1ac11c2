/*
 * Drives the plugin processor through gtest, reaching into its internals (program slots, dirty
 * bits, the processing gate, module state) as well as its host-facing interface. The helpers build
 * deterministic ramp buffers, compare channels sample by sample and test for exact silence, and a
 * subclass that accepts any layout lets mono-in/stereo-out be exercised. The central path under
 * test is this: a host parameter change is stored in the active page of the current program slot
 * and marked dirty, and the next processBlock hands it to the power amp and cabinet modules. Order
 * matters throughout, because nothing is recalculated before prepareToPlay, and blocks arriving
 * while the gate is owned stay silent.
 */
#include "plugin/PluginProcessor.h"
#include "support/ModuleAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>

namespace
{
using Processor = BasaltPowerAmpAudioProcessor;

// Channel 0 holds a rising ramp, sample i being 0.001*(i+1), and every other channel holds the
// same ramp scaled by -0.5. With 64 samples, channel 0 ends at 0.064 and channel 1 at -0.032, so a
// channel copied onto another is detectable.
juce::AudioBuffer<float> ramp(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.001f * static_cast<float>(i + 1) * (c == 0 ? 1.0f : -0.5f));
    return buffer;
}

// Exact float comparison over the sample count of a; b must have at least that many samples.
// Passing the same buffer twice compares two of its channels.
bool equalBuffers(const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample(channelA, i) != b.getSample(channelB, i))
            return false;
    return true;
}

// getMagnitude is the largest absolute sample, so only an all-zero channel counts as silent.
bool isSilent(const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude(channel, 0, buffer.getNumSamples()) == 0.0f;
}

// The product refuses mono in / stereo out; a host may still run it that way, which this
// processor lets the tests set up.
struct AnyLayoutProcessor : Processor
{
    // Accepting every layout bypasses the processor's own check, so setChannelLayoutOfBus can
    // create mono in / stereo out.
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

// Clears the three flags so the next call under test shows exactly which of them it sets again.
void clearFlags(Processor& p)
{
    p.compareNeeded = false;
    p.controlsNeedRefresh = false;
    p.programChanged = false;
}
} // namespace

TEST(Processor, IdentityAndHostFacingProperties)
{
    Processor p;
    EXPECT_EQ(p.getName(), "Basalt Power Amp");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getNumPrograms(), 12);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(p.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ(juce::String(JucePlugin_Manufacturer), "Velmor");
    EXPECT_EQ(juce::String(JucePlugin_VersionString), "1.0.0");
    EXPECT_EQ(JucePlugin_VersionCode, 0x10000);
    EXPECT_EQ(JucePlugin_ManufacturerCode, 0x564c4d5f); // "VLM_", first character in the top byte
    EXPECT_EQ(JucePlugin_PluginCode, 0x56425041);       // "VBPA"
    EXPECT_EQ(juce::String(JucePlugin_Desc), "Basalt");

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(p.getProgramName(i), "PA 4x12") << i;

    // Each of the four oversampling choices is reached as index/3; after prepareToPlay, every
    // factor reports zero latency.
    for (int oversampling = 0; oversampling < 4; ++oversampling)
    {
        p.oversamplingParameter->setValueNotifyingHost(static_cast<float>(oversampling) / 3.0f);
        p.prepareToPlay(48000.0, 256);
        EXPECT_EQ(p.getLatencySamples(), 0);
    }
}

TEST(Processor, ParameterTableAndDefaults)
{
    Processor p;
    struct Row
    {
        const char* id;
        const char* name;
        int maxValue;
        bool isChoice;
        float plainDefault;
        const char* text;
    };
    // plainDefault is in plain units (a choice index, a switch state or a level), and text is what
    // the host shows at that default.
    const Row rows[] = {
        { "VBPA_000000", "onBypass", 0, false, 1.0f, "On" },
        { "VBPA_000100", "inputBoostType", 3, true, 0.0f, "OFF" },
        { "VBPA_000200", "volume", 1, false, 0.483f, "0.48300" },
        { "VBPA_000300", "atten", 1, false, 0.0f, "0.00000" },
        { "VBPA_000400", "cabType", 3, true, 1.0f, "4 x 12" },
        { "VBPA_000500", "oversampling", 3, true, 0.0f, "1 x" },
    };

    ASSERT_EQ(p.getParameters().size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto& row = rows[i];
        const auto* parameter = p.getParameterObject(i);
        // The info table runs parallel to the parameter objects, each entry carrying its own
        // position as index.
        const auto& info = p.getParameterInfos()[static_cast<size_t>(i)];
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(64), row.name);
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->getCurrentValueAsText(), row.text) << row.name;
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(info.name, row.name);
        EXPECT_EQ(info.maxValue, row.maxValue);
        EXPECT_EQ(info.isChoice, row.isChoice);
        EXPECT_FLOAT_EQ(info.defaultValue, row.plainDefault);
    }

    // The "4 x 12" default is stored just below 1/3 and reads back as index 1.
    EXPECT_FLOAT_EQ(p.getParameterFromIndex(4), 1.0f / (3.0f + 0.000001f));
    EXPECT_LT(p.getParameterFromIndex(4), 1.0f / 3.0f);
    EXPECT_EQ(p.cabTypeParameter->getIndex(), 1);
    EXPECT_FLOAT_EQ(p.getParameterFromIndex(2), 0.483f);
    // Indices outside 0..5 read as 0 instead of failing.
    EXPECT_EQ(p.getParameterFromIndex(6), 0.0f);
    EXPECT_EQ(p.getParameterFromIndex(-1), 0.0f);
}

TEST(Processor, ToNormalisedByKind)
{
    // A choice divides by maxValue + 0.000001, so 2 maps to 2/3.000001, just under its step
    // boundary. Bool and float values pass through unchanged, and a maxValue of -1 yields 0.
    const ParameterInfo boolInfo { 0, "b", 0, false, 1.0f };
    const ParameterInfo choiceInfo { 1, "c", 3, true, 0.0f };
    const ParameterInfo floatInfo { 2, "f", 1, false, 0.5f };
    const ParameterInfo noneInfo { 3, "n", -1, false, 0.0f };
    EXPECT_EQ(toNormalised(boolInfo, 1.0f), 1.0f);
    EXPECT_EQ(toNormalised(choiceInfo, 2.0f), 2.0f / 3.000001f);
    EXPECT_EQ(toNormalised(floatInfo, 0.25f), 0.25f);
    EXPECT_EQ(toNormalised(noneInfo, 0.7f), 0.0f);
}

TEST(Processor, HostChangeStoresIntoLivePageAndRoutesToModules)
{
    Processor p;
    clearFlags(p);

    p.volumeParameter->setValueNotifyingHost(0.75f);
    // pageValues is indexed by page, then by parameter index; page 0 of slot 0 is the live page,
    // and index 2 is volume.
    EXPECT_FLOAT_EQ(p.slots[0].pageValues[0][2], 0.75f);
    EXPECT_TRUE(p.compareNeeded);
    EXPECT_TRUE(p.controlsNeedRefresh);
    EXPECT_FALSE(p.paramsCalculated); // before prepareToPlay nothing is recalculated

    // Each processor parameter lands on its module parameter number, handed over by the audio
    // thread at the start of the next block: the listener itself only marks it.
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> block(2, 64);
    juce::MidiBuffer midi;
    struct Case
    {
        int index;
        float value;
        int powerAmpNumber;
        int cabinetNumber;
    };
    // A module number of -1 means that parameter has no number on that module; onBypass goes to
    // number 0 on both, cabType only to cabinet number 1, and oversampling only to power amp
    // number 4.
    const Case cases[] = {
        { 0, 0.0f, 0, 0 }, { 1, 2.0f / 3.0f, 1, -1 }, { 2, 0.25f, 2, -1 },
        { 3, 0.6f, 3, -1 }, { 4, 1.0f, -1, 1 },       { 5, 1.0f / 3.0f, 4, -1 },
    };
    for (const auto& c : cases)
    {
        p.setParameterNotifyingHostFromIndex(c.index, c.value);
        // Setting by index raises bit 1 << index in dirtyParameters, and the following block
        // consumes every bit.
        EXPECT_NE(p.dirtyParameters.load() & (1u << c.index), 0u) << c.index;
        block.clear();
        p.processBlock(block, midi);
        EXPECT_EQ(p.dirtyParameters.load(), 0u);
        const auto expected = p.getParameterObject(c.index)->getValue();
        if (c.powerAmpNumber >= 0)
        {
            EXPECT_FLOAT_EQ(p.powerAmp.getParameter(c.powerAmpNumber), expected) << c.index;
        }
        if (c.cabinetNumber >= 0)
        {
            EXPECT_FLOAT_EQ(p.cabinet.getParameter(c.cabinetNumber), expected) << c.index;
        }
    }
    // The cabinet type never reaches the power amp, the boost never reaches the cabinet.
    EXPECT_FLOAT_EQ(p.cabinet.getParameter(1), 1.0f);
    EXPECT_FLOAT_EQ(p.powerAmp.getParameter(4), 1.0f / 3.0f);

    // Out-of-range indices change nothing.
    p.setParameterNotifyingHostFromIndex(6, 0.1f);
    p.setParameterFromIndex(-1, 0.1f);
    // 0.25 is what case index 2 stored; neither out-of-range call replaced it.
    EXPECT_FLOAT_EQ(p.slots[0].pageValues[0][2], 0.25f);
}

TEST(Processor, ProgramsKeepTheirPages)
{
    Processor p;
    p.prepareToPlay(44100.0, 512);

    p.setCurrentProgram(3);
    p.volumeParameter->setValueNotifyingHost(0.9f);
    // A normalised 1.0 selects choice index 3, which the later check reads back.
    p.cabTypeParameter->setValueNotifyingHost(1.0f);

    p.setCurrentProgram(5);
    // A program never touched holds the defaults, not the values of the program left behind.
    EXPECT_FLOAT_EQ(p.volumeParameter->get(), 0.483f);
    EXPECT_EQ(p.cabTypeParameter->getIndex(), 1);
    p.volumeParameter->setValueNotifyingHost(0.1f);

    clearFlags(p);
    p.setCurrentProgram(3);
    EXPECT_EQ(p.getCurrentProgram(), 3);
    // Returning to program 3 loads its stored page back into the parameters. Because the processor
    // is prepared, it also recalculates and leaves processing unsuspended.
    EXPECT_NEAR(p.volumeParameter->get(), 0.9f, 1e-5f);
    EXPECT_EQ(p.cabTypeParameter->getIndex(), 3);
    EXPECT_TRUE(p.programChanged);
    EXPECT_TRUE(p.compareNeeded);
    EXPECT_TRUE(p.controlsNeedRefresh);
    EXPECT_TRUE(p.paramsCalculated);
    EXPECT_FALSE(p.isSuspended());

    p.setCurrentProgram(5);
    EXPECT_NEAR(p.volumeParameter->get(), 0.1f, 1e-5f);

    // Page B of a program is independent of page A.
    p.slots[5].activePage = 1;
    p.setCurrentProgram(5);
    EXPECT_FLOAT_EQ(p.volumeParameter->get(), 0.483f);
    EXPECT_NEAR(p.slots[5].pageValues[0][2], 0.1f, 1e-5f);

    // Program numbers outside 0..11 leave the current program and the change flag as they were.
    for (int bad : { 12, -1, 1000 })
    {
        clearFlags(p);
        p.setCurrentProgram(bad);
        EXPECT_EQ(p.getCurrentProgram(), 5);
        EXPECT_FALSE(p.programChanged);
    }
}

TEST(Processor, ProgramNameFollowsThePresetPath)
{
    Processor p;
    // The program name is the file name of the active page's preset path, without directory or
    // extension; both absolute and relative paths work.
    p.slots[2].presetPath[0] = "/somewhere/else/Crunch Lead.vbpap";
    p.slots[2].presetPath[1] = "Bass/Round.vbpap";
    EXPECT_EQ(p.getProgramName(2), "Crunch Lead");
    p.slots[2].activePage = 1;
    EXPECT_EQ(p.getProgramName(2), "Round");
    // An out-of-range program has an empty name.
    EXPECT_EQ(p.getProgramName(12), "");
}

TEST(Processor, BlocksBeforePrepareAndWhileSuspended)
{
    Processor p;
    juce::MidiBuffer midi;

    auto before = ramp(2, 64);
    const auto original = before;
    // Before prepareToPlay, a block passes through unchanged.
    p.processBlock(before, midi);
    EXPECT_TRUE(equalBuffers(before, 0, original, 0));
    EXPECT_TRUE(equalBuffers(before, 1, original, 1));

    p.prepareToPlay(48000.0, 64);
    p.suspendProcessing(true);
    auto suspended = ramp(2, 64);
    // While suspended, a prepared processor outputs zeros on every channel.
    p.processBlock(suspended, midi);
    EXPECT_TRUE(isSilent(suspended, 0));
    EXPECT_TRUE(isSilent(suspended, 1));
    p.suspendProcessing(false);
}

TEST(Processor, ChannelLayouts)
{
    Processor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in;
        Set out;
        bool supported;
    };
    // Only matching mono/mono and stereo/stereo layouts are accepted.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(Processor, MonoInputFeedsBothOutputs)
{
    // One input, two outputs (as a host may still call): the right output is a copy of the
    // processed left channel.
    AnyLayoutProcessor p;
    ASSERT_TRUE(p.setChannelLayoutOfBus(true, 0, juce::AudioChannelSet::mono()));
    ASSERT_EQ(p.getTotalNumOutputChannels(), 2);
    p.prepareToPlay(48000.0, 128);
    juce::MidiBuffer midi;
    auto buffer = ramp(2, 128);
    p.processBlock(buffer, midi);
    // The ramp put a different signal on channel 1, so equality proves the processed left channel
    // was copied there.
    EXPECT_TRUE(equalBuffers(buffer, 0, buffer, 1));
    EXPECT_FALSE(isSilent(buffer, 0));

    // One input, one output: only channel 0 exists and is processed.
    Processor q;
    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add(juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(q.setBusesLayout(monoLayout));
    q.prepareToPlay(48000.0, 128);
    auto mono = ramp(1, 128);
    q.processBlock(mono, midi);
    EXPECT_FALSE(isSilent(mono, 0));
}

TEST(Processor, ExtraOutputChannelsAreCleared)
{
    AnyLayoutProcessor p;
    ASSERT_TRUE(p.setChannelLayoutOfBus(true, 0, juce::AudioChannelSet::mono()));
    juce::MidiBuffer midi;
    // Channel 1 starts non-zero, so the silence checked below shows it was cleared.
    auto buffer = ramp(2, 64);
    p.processBlock(buffer, midi); // not prepared: channel 0 passes, channel 1 has no input
    EXPECT_TRUE(isSilent(buffer, 1));
    EXPECT_FALSE(isSilent(buffer, 0));
}

TEST(Processor, PrepareRecalculatesAndGrowsOnlyOnLargerBlocks)
{
    Processor p;
    EXPECT_FALSE(p.isReady);
    p.prepareToPlay(44100.0, 512);
    EXPECT_TRUE(p.isReady);
    EXPECT_TRUE(p.paramsCalculated);
    // maxBlockSize keeps the largest block seen, while blockSize and the modules' expected frame
    // follow the latest call.
    EXPECT_EQ(p.maxBlockSize, 512);
    EXPECT_EQ(p.powerAmp.getExpectedSampleFrame(), 512);
    EXPECT_EQ(p.cabinet.getExpectedSampleFrame(), 512);
    EXPECT_FLOAT_EQ(p.powerAmp.getSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(p.cabinet.getSampleRate(), 44100.0f);

    // A smaller block does not shrink maxBlockSize, but the new sample rate and block size still
    // reach both modules.
    p.prepareToPlay(96000.0, 128);
    EXPECT_EQ(p.maxBlockSize, 512);
    EXPECT_EQ(p.blockSize, 128);
    EXPECT_EQ(p.powerAmp.getExpectedSampleFrame(), 128);
    EXPECT_FLOAT_EQ(p.cabinet.getSampleRate(), 96000.0f);
}

// The switch is on from 0.5 up everywhere: the power amp, the cabinet, the host's display and the
// saved document agree, also for values a host may send in between.
TEST(Processor, OnOffIsOnFromHalfUpEverywhere)
{
    Processor p;
    p.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    auto* onBypass = p.getParameterObject(Processor::onBypassIndex);
    // The threshold is inclusive: 0.5 switches on, while 0.4999 and 0.33 stay off.
    for (const auto& [value, on] : { std::pair { 0.33f, false }, std::pair { 0.4999f, false },
                                     std::pair { 0.5f, true }, std::pair { 0.8f, true }, std::pair { 0.0f, false } })
    {
        SCOPED_TRACE(value);
        onBypass->setValueNotifyingHost(value);
        auto block = ramp(2, 64);
        p.processBlock(block, midi);
        EXPECT_EQ(p.powerAmp.isOn.load(), on);
        EXPECT_EQ(p.cabinet.isOn.load(), on);
        EXPECT_EQ(onBypass->getText(value, 16), on ? "On" : "Off");

        // Saved and loaded back: the same switch position.
        const auto document = p.writePreset(false);
        // Walks Properties, Preset, Channel to the element whose property attribute is onBypass;
        // only the final lookup is null-checked.
        const auto* saved = document.getChildByName("Properties")->getChildByName("Preset")->getChildByName("Channel")
                                ->getChildByAttribute("property", "onBypass");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->getAllSubText(), on ? "true" : "false");
        juce::MemoryBlock state;
        p.getStateInformation(state);
        // A fresh processor restores the saved state; the check is only that its normalised value
        // lands on the same side of 0.5.
        Processor q;
        q.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(q.getParameterObject(Processor::onBypassIndex)->getValue() >= 0.5f, on);
    }
}

// A parameter change while another party owns the processor (a program change, a state load or a
// prepare call on another thread) is not lost: it waits for the next block.
TEST(Processor, ChangesDuringARecalculationAreAppliedAfterIt)
{
    Processor p;
    p.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    auto block = ramp(2, 64);
    {
        // Holding the gate for this scope stands for a program change, a state load or a prepare
        // call running elsewhere.
        ProcessingGate::Ownership owner(p.gate);
        p.forceCalcParams(false); // reads every value ...
        p.cabTypeParameter->setValueNotifyingHost(1.0f); // ... and then "Off" arrives
        p.oversamplingParameter->setValueNotifyingHost(1.0f);
        // The cabinet still has type 1 because forceCalcParams read the values before the change;
        // the change itself waits as a dirty bit.
        EXPECT_EQ(p.cabinet.currentType.load(), 1);

        // Meanwhile blocks stay out, silent.
        std::thread audio([&] { p.processBlock(block, midi); });
        audio.join();
        EXPECT_TRUE(isSilent(block, 0));
    }
    block = ramp(2, 64);
    p.processBlock(block, midi);
    // Once the gate is released, the first block applies both waiting changes: the cabinet goes
    // off and the power amp starts fading out toward its new oversampling.
    EXPECT_EQ(p.cabinet.currentType.load(), BasaltCabinet::offType);
    EXPECT_EQ(p.powerAmp.requestedOversampling.load(), 3);
    EXPECT_EQ(p.powerAmp.fadeState.load(), FadeState::fadingOutToSilence); // the change cycle has begun
}

// Rendering offline, nothing waits for the background service: an oversampling change runs its
// fades with no silent block between them, and a cabinet change is heard within its block.
TEST(Processor, OfflineChangesNeverWaitForTheService)
{
    Processor p;
    p.setNonRealtime(true);
    p.prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    // phase persists across calls, so the tone stays continuous from block to block.
    auto tone = [](juce::AudioBuffer<float>& b, int& phase) {
        for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, 0.3f * std::sin(0.0575f * static_cast<float>(phase)));
    };
    int phase = 0;
    juce::AudioBuffer<float> block(2, 512);

    p.oversamplingParameter->setValueNotifyingHost(1.0f);
    // 60 blocks of 512 samples at 48 kHz are 30720 samples, which is 0.64 s.
    for (int b = 0; b < 60; ++b) // 0.64 s: fade out, rebuild, fade in
    {
        tone(block, phase);
        p.processBlock(block, midi);
        EXPECT_GT(block.getMagnitude(0, 0, 512), 0.0f) << "block " << b;
    }
    // chainOf reaches the power amp's internal chain, where the rebuilt oversampling is now active
    // and the fade has finished.
    EXPECT_EQ(BasaltTest::chainOf(p.powerAmp)->stages.currentOversampling, 3);
    EXPECT_EQ(p.powerAmp.fadeState.load(), FadeState::on);
    EXPECT_FALSE(p.powerAmp.recalcRequested.load());

    // The cabinet: the new response is loaded and activated by the block that asks for it.
    p.cabTypeParameter->setValueNotifyingHost(2.0f / 3.0f);
    tone(block, phase);
    p.processBlock(block, midi);
    EXPECT_EQ(BasaltTest::responseOf(p.cabinet)->loadedType, 2);
    EXPECT_EQ(p.cabinet.impulseReady.load(), BasaltCabinet::HandOff::idle);
    EXPECT_FALSE(p.cabinet.loadRequested.load());
}

// One not-a-number, infinite or absurd input sample must not outlive its block, at any
// oversampling factor, with the cabinet on or off: the power amp makes that block silent, and the
// next one plays normally again (before, the power amp stayed silent until the next reset).
TEST(Processor, ABadSampleSilencesOnlyItsBlock)
{
    // A NaN, an infinity and a huge finite value; each combination gets a fresh processor.
    const float bad[] = { std::nanf(""), INFINITY, 1e30f };
    juce::MidiBuffer midi;
    for (int oversampling = 0; oversampling < 4; ++oversampling)
        for (const bool cabinet : { true, false })
            for (const float value : bad)
            {
                SCOPED_TRACE(testing::Message() << "index " << oversampling << ", cabinet " << cabinet << ", " << value);
                Processor p;
                p.oversamplingParameter->setValueNotifyingHost(static_cast<float>(oversampling) / 3.0f);
                // Choice index 1 is a cabinet; 1.0 (index 3) turns the cabinet off.
                p.cabTypeParameter->setValueNotifyingHost(cabinet ? 1.0f / 3.0f : 1.0f);
                p.prepareToPlay(48000.0, 256);

                int phase = 0;
                auto tone = [&phase](juce::AudioBuffer<float>& b) {
                    for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
                        for (int c = 0; c < b.getNumChannels(); ++c)
                            b.setSample(c, i, 0.3f * std::sin(0.0575f * static_cast<float>(phase)));
                };
                juce::AudioBuffer<float> block(2, 256);
                // 20 blocks (5120 samples) let the output settle, and the level of the last one
                // becomes the reference.
                for (int b = 0; b < 20; ++b)
                {
                    tone(block);
                    p.processBlock(block, midi);
                }
                const float before = block.getMagnitude(0, 0, 256);
                ASSERT_GT(before, 0.01f);

                // The power amp silences the block; the cabinet, when on, rings out what came
                // before it.
                tone(block);
                // Only sample 100 of channel 0 is corrupted; with the cabinet off, both channels
                // must still come out silent.
                block.setSample(0, 100, value);
                p.processBlock(block, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE(std::isfinite(block.getSample(c, i)));
                if (!cabinet)
                {
                    EXPECT_EQ(block.getMagnitude(0, 0, 256), 0.0f);
                    EXPECT_EQ(block.getMagnitude(1, 0, 256), 0.0f);
                }
                else
                {
                    // With the cabinet on, its tail of earlier audio remains, but below the
                    // reference level.
                    EXPECT_LT(block.getMagnitude(0, 0, 256), before);
                }

                // Each of the next ten blocks must be finite and within a factor of two of the
                // reference level, so normal playing resumes immediately.
                for (int b = 0; b < 10; ++b)
                {
                    tone(block);
                    p.processBlock(block, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 256; ++i)
                            ASSERT_TRUE(std::isfinite(block.getSample(c, i))) << "block " << b;
                    const float level = block.getMagnitude(0, 0, 256);
                    EXPECT_GT(level, 0.5f * before) << "block " << b;
                    EXPECT_LT(level, 2.0f * before) << "block " << b;
                }
            }
}
