/*
 * Runs a power-amp module followed by a cabinet module on the audio buffer and keeps the six host
 * parameters in step with twelve program slots, each with two pages (A/B) of stored values and
 * texts. Each parameter is registered with a ParameterInfo that states how its plain values map to
 * 0..1. Parameter changes from any thread go to the listener, which stores the value in the live
 * page and sets one bit in dirtyParameters. The audio thread reads those bits at the start of each
 * block and passes the parameters' current values to the modules. Program changes, page switches,
 * preset loads and prepareToPlay hold the gate's Ownership and end in one full recalculation. No
 * block is processed until prepareToPlay has run once.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

#include "velmor/VelmorCore.h"

namespace
{
// Where each processor parameter goes: the module parameter number in the power amp and in the
// cabinet, or -1 for none.
struct Route
{
    // Parameter number in BasaltPA, or -1 when the parameter does not reach the power amp;
    // applyDirtyParameters and recalculateAll skip negative entries.
    int powerAmp;
    int cabinet;
};

// One row per ParameterIndex, in enum order. onBypass reaches both modules as their parameter 0,
// and cabType reaches only the cabinet. recalculateAll sets cabinet parameters 0 and 1 by name, so
// a change to the cabinet column must also be made there.
constexpr Route routing[BasaltPowerAmpAudioProcessor::numParameters] = {
    { 0, 0 },  // onBypass
    { 1, -1 }, // inputBoostType
    { 2, -1 }, // volume
    { 3, -1 }, // atten
    { -1, 1 }, // cabType
    { 4, -1 }, // oversampling
};

// Rejects indices below 0 and from numParameters up. This also keeps the 1u << index shifts on
// dirtyParameters within the bits that are used.
bool isParameterIndex(int index)
{
    return index >= 0 && index < BasaltPowerAmpAudioProcessor::numParameters;
}

// Linear 0..1 range (skew 1) on a 0.00001 grid, so the plain and normalised values are equal.
// writeLiveValue snaps to this grid when it compares values.
juce::AudioParameterFloat* makeUnitFloat(const char* id, const char* name, float defaultValue)
{
    return new juce::AudioParameterFloat(juce::ParameterID { id },
                                         name,
                                         juce::NormalisableRange<float>(0.0f, 1.0f, 0.00001f, 1.0f, false),
                                         defaultValue,
                                         juce::AudioParameterFloatAttributes().withCategory(
                                             juce::AudioProcessorParameter::genericParameter));
}

// Builds the description that toNormalised and the preset code use. maxValue is 0 for a bool, the
// choice count minus 1 for a choice, and the upper range bound for a float. The default is kept as
// a plain value. For example, inputBoostType has four choices, so it gets maxValue 3, isChoice
// true and default 0.
ParameterInfo describe(int index, const juce::RangedAudioParameter& parameter)
{
    ParameterInfo info;
    info.index = index;
    info.name = parameter.getName(1024);

    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
    {
        info.maxValue = 0;
        info.isChoice = false;
        // The bool default becomes exactly 0 or 1; onBypass (default true) stores 1.
        info.defaultValue = parameter.getDefaultValue() >= 0.5f ? 1.0f : 0.0f;
    }
    else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        info.maxValue = choice->choices.size() - 1;
        info.isChoice = true;
        // Choice index of the default: cabType's default stores 1 ("4 x 12").
        info.defaultValue = choice->convertFrom0to1(parameter.getDefaultValue());
    }
    else
    {
        const auto& range = parameter.getNormalisableRange();
        // The larger bound, truncated to int, so a reversed range still gives a positive maximum.
        // Both unit floats get 1.
        info.maxValue = static_cast<int>(juce::jmax(range.end, range.start));
        info.isChoice = false;
        info.defaultValue = range.convertFrom0to1(parameter.getDefaultValue());
    }
    return info;
}
} // namespace

// Converts a plain value to the 0..1 value a parameter takes. A bool's 0 or 1 passes through
// unchanged. A choice index is divided by maxValue plus 0.000001, so cabType index 1 of maxValue 3
// gives about 0.3333332. A float is divided by maxValue, so 0.483 stays 0.483. A negative
// maxValue, such as textElementKind, gives 0.
float toNormalised(const ParameterInfo& info, float plain)
{
    if (info.maxValue == 0)
        return plain;
    if (info.maxValue > 0)
        return info.isChoice ? plain / (static_cast<float>(info.maxValue) + 0.000001f)
                             : plain / static_cast<float>(info.maxValue);
    return 0.0f;
}

//==============================================================================
BasaltPowerAmpAudioProcessor::BasaltPowerAmpAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      presetExtension(Velmor::PowerAmp::Basalt::extension)
{
    // The order of these calls sets each parameter's index, and it must match ParameterIndex and
    // the rows of routing.
    addParameterWithInfo(onBypassParameter = new juce::AudioParameterBool(juce::ParameterID { "VBPA_000000" },
                                                                          "onBypass", true));
    addParameterWithInfo(inputBoostTypeParameter = new juce::AudioParameterChoice(
                             juce::ParameterID { "VBPA_000100" }, "inputBoostType",
                             juce::StringArray { "OFF", "+6 dB", "+12 dB", "+24 dB" }, 0));
    addParameterWithInfo(volumeParameter = makeUnitFloat("VBPA_000200", "volume", 0.483f));
    addParameterWithInfo(attenParameter = makeUnitFloat("VBPA_000300", "atten", 0.0f));
    addParameterWithInfo(cabTypeParameter = new juce::AudioParameterChoice(
                             juce::ParameterID { "VBPA_000400" }, "cabType",
                             juce::StringArray { "1 x 12", "4 x 12", "Bass", "Off" }, 1));
    addParameterWithInfo(oversamplingParameter = new juce::AudioParameterChoice(
                             juce::ParameterID { "VBPA_000500" }, "oversampling",
                             juce::StringArray { "1 x", "2 x", "4 x", "8 x" }, 0));

    // currentTexts gets one entry per text parameter before initDefaultPreset writes into it by
    // index.
    currentTexts.resize(textParameterInfos.size());

    initDefaultPreset();
    isReady = false;
}

BasaltPowerAmpAudioProcessor::~BasaltPowerAmpAudioProcessor()
{
    // The parameters are owned by the AudioProcessor base, which destroys them after this body has
    // run, so each listener is removed while its parameter still exists.
    for (auto* parameter : parameterObjects)
        parameter->removeListener(this);
}

void BasaltPowerAmpAudioProcessor::addParameterWithInfo(juce::RangedAudioParameter* parameter)
{
    // The index is read before push_back, so the nth call gets index n-1, the same order in which
    // addParameter numbers the parameters. At most numParameters calls fit in parameterObjects.
    const auto index = static_cast<int>(parameterInfos.size());
    addParameter(parameter);
    parameterObjects[static_cast<size_t>(index)] = parameter;
    parameterInfos.push_back(describe(index, *parameter));
    parameter->addListener(this);
}

void BasaltPowerAmpAudioProcessor::initDefaultPreset()
{
    // Ownership keeps blocks silent while every slot is rewritten. The program switch goes through
    // switchLivePage so that it stays apart from the listener's stores into the live page.
    ProcessingGate::Ownership owner(gate);
    switchLivePage([this] { currentProgram = 0; });

    // Every slot, on both pages, gets the factory preset name, the default value of each parameter
    // and the default texts. Every pass writes the same defaults into the parameter objects, so
    // they end at their defaults.
    for (auto& slot : slots)
    {
        switchLivePage([&slot] { slot.activePage = 0; });

        for (int page = 0; page < ProgramSlot::numPages; ++page)
        {
            slot.presetPath[static_cast<size_t>(page)] = factoryPresetName;

            for (const auto& info : parameterInfos)
            {
                const auto value = toNormalised(info, info.defaultValue);
                slot.pageValues[page][info.index] = value;
                parameterObjects[static_cast<size_t>(info.index)]->setValue(value);
            }

            auto& texts = slot.pageTexts[static_cast<size_t>(page)];
            texts.resize(textParameterInfos.size());
            for (size_t i = 0; i < textParameterInfos.size(); ++i)
                texts[i] = currentTexts[i] = textParameterInfos[i].defaultText;
        }
    }
}

//==============================================================================
const juce::String BasaltPowerAmpAudioProcessor::getName() const
{
    return "Basalt Power Amp";
}

double BasaltPowerAmpAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BasaltPowerAmpAudioProcessor::acceptsMidi() const { return false; }
bool BasaltPowerAmpAudioProcessor::producesMidi() const { return false; }
bool BasaltPowerAmpAudioProcessor::isMidiEffect() const { return false; }
bool BasaltPowerAmpAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* BasaltPowerAmpAudioProcessor::createEditor()
{
    return new BasaltPowerAmpAudioProcessorEditor(*this);
}

// Accepts only mono-to-mono and stereo-to-stereo; any other output set, or an input that differs
// from the output, is refused.
bool BasaltPowerAmpAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
int BasaltPowerAmpAudioProcessor::getNumPrograms() { return numProgramSlots; }
int BasaltPowerAmpAudioProcessor::getCurrentProgram() { return currentProgram; }

void BasaltPowerAmpAudioProcessor::setCurrentProgram(int index)
{
    // The unsigned cast rejects negative indices and those from 12 up in one comparison, since -1
    // becomes a very large value.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numProgramSlots))
        return;

    ProcessingGate::Ownership owner(gate);
    applyProgram(index);
    // These flags are raised only after the program is applied, so the editor's next poll reads
    // the new values.
    programChanged = true;
    compareNeeded = true;
    controlsNeedRefresh = true;
}

void BasaltPowerAmpAudioProcessor::applyProgram(int index)
{
    // currentProgram changes first, so the listener's stores during the loop below land in the new
    // slot. suspendProcessing makes blocks silent through the isSuspended check in processBlock.
    switchLivePage([this, index] { currentProgram = index; });
    suspendProcessing(true);

    // The listener writes each value back into the slot and marks it for the modules; nothing is
    // recalculated until the single full recalculation below, which takes every value.
    auto& slot = slots[static_cast<size_t>(index)];
    // The page is read once, so all values and texts come from the same page.
    const int page = slot.activePage;
    for (int i = 0; i < numParameters; ++i)
        parameterObjects[static_cast<size_t>(i)]->setValueNotifyingHost(slot.pageValues[page][i]);

    for (int i = 0; i < getNumTextParameter(); ++i)
        setTextParameter(i, slot.pageTexts[static_cast<size_t>(page)][static_cast<size_t>(i)]);

    // Before the first prepareToPlay the modules have no sample rate; prepareToPlay then
    // recalculates everything itself.
    if (isReady)
        recalculateAll();

    suspendProcessing(false);
}

void BasaltPowerAmpAudioProcessor::applyPage(int page)
{
    ProcessingGate::Ownership owner(gate);
    // Any page other than 1 selects A; for example, applyPage(5) gives page 0.
    switchLivePage([this, page] { currentSlot().activePage = page == 1 ? 1 : 0; });
    applyProgram(currentProgram);
    compareNeeded = true;
    controlsNeedRefresh = true;
}

void BasaltPowerAmpAudioProcessor::copyPage(int from, int to)
{
    // Only pages 0 and 1, and only two different pages, are accepted.
    if ((from != 0 && from != 1) || (to != 0 && to != 1) || from == to)
        return;

    // A Turn rather than an Ownership: the parameters and modules are left alone, so a copy onto
    // the live page is heard only after applyPage.
    auto turn = gate.takeTurn();
    auto& slot = currentSlot();
    for (int i = 0; i < numParameters; ++i)
        slot.pageValues[to][i] = slot.pageValues[from][i];
    slot.pageTexts[static_cast<size_t>(to)] = slot.pageTexts[static_cast<size_t>(from)];
}

int BasaltPowerAmpAudioProcessor::loadPreset(juce::XmlElement* document, const juce::String& presetName)
{
    ProcessingGate::Ownership owner(gate);
    // singlePreset true reads the document as a preset file rather than a host state.
    const int result = readPreset(document, true);
    setCurrentPresetName(presetName);
    return result;
}

juce::String BasaltPowerAmpAudioProcessor::getCurrentPresetName()
{
    auto turn = gate.takeTurn();
    auto& slot = currentSlot();
    return slot.presetPath[static_cast<size_t>(slot.activePage)];
}

void BasaltPowerAmpAudioProcessor::setCurrentPresetName(const juce::String& name)
{
    auto turn = gate.takeTurn();
    auto& slot = currentSlot();
    slot.presetPath[static_cast<size_t>(slot.activePage)] = name;
}

juce::String BasaltPowerAmpAudioProcessor::getPresetPath(int program, int page)
{
    // Returns "" for a program outside 0..11 or a page other than 0 or 1.
    if (static_cast<unsigned>(program) >= static_cast<unsigned>(numProgramSlots) || (page != 0 && page != 1))
        return {};
    auto turn = gate.takeTurn();
    return slots[static_cast<size_t>(program)].presetPath[static_cast<size_t>(page)];
}

const juce::String BasaltPowerAmpAudioProcessor::getProgramName(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numProgramSlots))
        return {};

    auto turn = gate.takeTurn();
    const auto& slot = slots[static_cast<size_t>(index)];
    // The stored path is resolved against the presets folder, so "PA 4x12.vbpap" gives "PA 4x12".
    return Velmor::Directory::presets(false)
        .getChildFile(slot.presetPath[static_cast<size_t>(slot.activePage)])
        .getFileNameWithoutExtension();
}

// Program names come from the stored preset paths, so a rename from the host has no effect.
void BasaltPowerAmpAudioProcessor::changeProgramName(int, const juce::String&) {}

//==============================================================================
void BasaltPowerAmpAudioProcessor::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!isParameterIndex(parameterIndex))
        return;

    setParameterFromIndex(parameterIndex, newValue);
    // A changed value can differ from the loaded preset, so the editor refreshes its modified
    // mark.
    compareNeeded = true;
}

void BasaltPowerAmpAudioProcessor::parameterGestureChanged(int, bool) {}

// Any thread, the audio thread included (VST3 automation): atomic operations only, no waiting.
void BasaltPowerAmpAudioProcessor::setParameterFromIndex(int index, float value)
{
    if (!isParameterIndex(index))
        return;

    // The value goes into the live page through livePage, which calls writeLiveValue. Only the
    // dirty bit is set below; the audio thread gives the modules the value later, so the caller
    // never waits.
    livePage.store(index, value, [this](int i, float v) { writeLiveValue(i, v); });
    controlsNeedRefresh = true;
    calcParameterFromIndex(index);
}

void BasaltPowerAmpAudioProcessor::writeLiveValue(int index, float value)
{
    // The live slot and page are looked up at the time of writing, so a store follows a switch
    // that has already happened.
    auto& slot = currentSlot();
    auto& live = slot.pageValues[slot.activePage][index];
    live = value;

    // Two threads changing one parameter at once may leave their values here in the other order
    // than they set the parameter. The page ends on a value that stands for the parameter's own:
    // the value as given when the parameter holds it (a float on its 0.00001 grid or a choice as it
    // snaps), otherwise the parameter's value itself. Bounded: a parameter that keeps changing is
    // stored again by its next change.
    const auto* parameter = parameterObjects[static_cast<size_t>(index)];
    const auto& range = parameter->getNormalisableRange();
    // At most four checks. The stored value is kept when the parameter holds exactly that value or
    // that value snapped to its range. For example, a cabType value of 0.34 snaps to index 1,
    // which is 0.3333; a parameter holding 0.3333 stops the loop. Otherwise the parameter's value
    // replaces the stored one, and the check is run again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const float current = parameter->getValue();
        const float stored = live;
        if (current == stored || current == range.convertTo0to1(range.snapToLegalValue(range.convertFrom0to1(stored))))
            break;
        live = current;
    }
}

void BasaltPowerAmpAudioProcessor::calcParameterFromIndex(int index)
{
    if (isParameterIndex(index))
        dirtyParameters.fetch_or(1u << index, std::memory_order_release);
}

void BasaltPowerAmpAudioProcessor::applyDirtyParameters()
{
    // Reads and clears the bits in one step; a bit set after this exchange waits for the next
    // block.
    const unsigned dirty = dirtyParameters.exchange(0, std::memory_order_acquire);
    if (dirty == 0)
        return;

    for (int i = 0; i < numParameters; ++i)
    {
        if ((dirty & (1u << i)) == 0)
            continue;
        // The parameter's value now, not the one the listener saw: the latest change wins.
        const auto value = parameterObjects[static_cast<size_t>(i)]->getValue();
        const auto& route = routing[i];
        // Each module gets the value and then recalculates only that parameter. onBypass goes to
        // both modules.
        if (route.powerAmp >= 0)
        {
            powerAmp.setParameter(route.powerAmp, value);
            powerAmp.calcParameter(route.powerAmp);
        }
        if (route.cabinet >= 0)
        {
            cabinet.setParameter(route.cabinet, value);
            cabinet.calcParameter(route.cabinet);
        }
    }
}

// Returns the value stored in the live page, not the parameter object's value; an invalid index
// gives 0.
float BasaltPowerAmpAudioProcessor::getParameterFromIndex(int index)
{
    if (!isParameterIndex(index))
        return 0.0f;

    auto& slot = currentSlot();
    return slot.pageValues[slot.activePage][index];
}

void BasaltPowerAmpAudioProcessor::setParameterNotifyingHostFromIndex(int index, float value)
{
    // Unlike setParameterFromIndex, this tells the host, and the change comes back through the
    // listener.
    if (isParameterIndex(index))
        parameterObjects[static_cast<size_t>(index)]->setValueNotifyingHost(value);
}

//==============================================================================
void BasaltPowerAmpAudioProcessor::setTextParameter(int index, juce::String text)
{
    // The unsigned cast rejects negative indices and those past the last text parameter.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumTextParameter()))
        return;

    auto& slot = currentSlot();
    slot.pageTexts[static_cast<size_t>(slot.activePage)][static_cast<size_t>(index)] = text;
    currentTexts[static_cast<size_t>(index)] = text;
    controlsNeedRefresh = true;
    // calcTextParameter has an empty body, so a text only changes the stored state and the editor
    // flag.
    calcTextParameter(index);
}

void BasaltPowerAmpAudioProcessor::calcTextParameter(int) {}

juce::String BasaltPowerAmpAudioProcessor::getTextParameter(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumTextParameter()))
        return {};

    auto& slot = currentSlot();
    return slot.pageTexts[static_cast<size_t>(slot.activePage)][static_cast<size_t>(index)];
}

juce::String BasaltPowerAmpAudioProcessor::getTextParameterName(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumTextParameter()))
        return {};
    return textParameterInfos[static_cast<size_t>(index)].name;
}

juce::String BasaltPowerAmpAudioProcessor::getTextParameterDefaultText(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumTextParameter()))
        return {};
    return textParameterInfos[static_cast<size_t>(index)].defaultText;
}

int BasaltPowerAmpAudioProcessor::getNumTextParameter()
{
    return static_cast<int>(textParameterInfos.size());
}

//==============================================================================
void BasaltPowerAmpAudioProcessor::calc()
{
    ProcessingGate::Ownership owner(gate);
    // Does nothing before the first prepareToPlay; forceCalcParams below recalculates even then
    // and ignores its argument.
    if (isReady)
        recalculateAll();
}

void BasaltPowerAmpAudioProcessor::forceCalcParams(bool)
{
    ProcessingGate::Ownership owner(gate);
    recalculateAll();
}

void BasaltPowerAmpAudioProcessor::recalculateAll()
{
    // The modules' own gates keep their service work out for the whole sequence.
    ProcessingGate::Ownership powerAmpOwner(powerAmp.gate);
    ProcessingGate::Ownership cabinetOwner(cabinet.gate);

    // Every parameter is read below: what was pending so far is taken up here, and a change from
    // here on stays pending for the next block.
    dirtyParameters.store(0, std::memory_order_relaxed);
    // Reads each parameter object's current value, not the slot's stored value.
    auto value = [this](int index) { return parameterObjects[static_cast<size_t>(index)]->getValue(); };

    // The power amp is cleared, every routed parameter is set, and then all of them are calculated
    // in one pass.
    powerAmp.resetBuffer();
    powerAmp.resetCoeffs();
    for (int i = 0; i < numParameters; ++i)
        if (routing[i].powerAmp >= 0)
            powerAmp.setParameter(routing[i].powerAmp, value(i));
    powerAmp.forceCalcParams();

    // Cabinet parameters 0 and 1 are set by name, matching the cabinet column of routing.
    cabinet.reset();
    cabinet.setParameter(0, value(onBypassIndex));
    cabinet.setParameter(1, value(cabTypeIndex));
    cabinet.forceCalcParams();

    paramsCalculated = true;
}

void BasaltPowerAmpAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    ProcessingGate::Ownership owner(gate);
    blockSize = samplesPerBlock;
    // For example, sizes of 512, then 256, then 1024 give grew as true, false and true: it is true
    // only when the size is larger than every earlier one.
    const bool grew = maxBlockSize < samplesPerBlock;
    if (grew)
        maxBlockSize = samplesPerBlock;

    powerAmp.setSampleRate(static_cast<float>(sampleRate));
    cabinet.setSampleRate(static_cast<float>(sampleRate));
    powerAmp.setExpectedSampleFrame(blockSize, grew);
    cabinet.setExpectedSampleFrame(blockSize, grew);

    recalculateAll();
    // isReady is set only after the full recalculation, so the first block that passes the check
    // below finds the modules set up.
    isReady = true;
}

// Nothing to free: the buffers stay for the next prepareToPlay. It still takes its turn, like any
// host call, so that it can never interleave with one.
void BasaltPowerAmpAudioProcessor::releaseResources()
{
    ProcessingGate::Ownership owner(gate);
}

void BasaltPowerAmpAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    // Output channels that have no input are cleared so they never carry old data.
    for (int channel = inputs; channel < outputs; ++channel)
        buffer.clear(channel, 0, numSamples);

    // A host may deliver a block during a program, state or prepare call on another thread: the
    // block then stays out (silent) instead of meeting a half-made recalculation.
    ProcessingGate::Block block(gate);
    // Before the first prepareToPlay, the input passes through unchanged.
    if (!isReady.load(std::memory_order_acquire))
        return;

    // Without the gate, or while suspended, every output channel is cleared, so the block is
    // silent.
    if (!block || isSuspended())
    {
        for (int channel = 0; channel < outputs; ++channel)
            buffer.clear(channel, 0, numSamples);
        return;
    }

    // Stores that livePage is holding are written into the live page before this block's dirty
    // parameters go to the modules.
    livePage.drain([this](int i, float v) { writeLiveValue(i, v); });
    applyDirtyParameters();
    // Read for each block, since the host can switch to offline rendering between blocks.
    const bool offline = isNonRealtime();
    powerAmp.setNonRealtime(offline);
    cabinet.setNonRealtime(offline);

    float* left = buffer.getWritePointer(0);

    // Stereo is processed in place, with the power amp first and the cabinet after it.
    if (inputs >= 2)
    {
        float* right = buffer.getWritePointer(1);
        powerAmp.process(left, right, numSamples);
        cabinet.process(left, right, numSamples);
    }
    else
    {
        // With one input, channel 0 is processed alone and copied to channel 1 when there is a
        // second output.
        powerAmp.process(left, numSamples);
        cabinet.process(left, numSamples);
        if (outputs >= 2)
            buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);
    }
}

// The host state and the preset documents live in PresetDocument.cpp.

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in entry point; the new processor is owned by the caller.
    return new BasaltPowerAmpAudioProcessor();
}
