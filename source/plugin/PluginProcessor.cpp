#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

#include "velmor/VelmorCore.h"

namespace
{
// Where each processor parameter goes: the module parameter number in the power amp and in the
// cabinet, or -1 for none.
struct Route
{
    int powerAmp;
    int cabinet;
};

constexpr Route routing[BasaltPowerAmpAudioProcessor::numParameters] = {
    { 0, 0 },  // onBypass
    { 1, -1 }, // inputBoostType
    { 2, -1 }, // volume
    { 3, -1 }, // atten
    { -1, 1 }, // cabType
    { 4, -1 }, // oversampling
};

bool isParameterIndex(int index)
{
    return index >= 0 && index < BasaltPowerAmpAudioProcessor::numParameters;
}

juce::AudioParameterFloat* makeUnitFloat(const char* id, const char* name, float defaultValue)
{
    return new juce::AudioParameterFloat(juce::ParameterID { id },
                                         name,
                                         juce::NormalisableRange<float>(0.0f, 1.0f, 0.00001f, 1.0f, false),
                                         defaultValue,
                                         juce::AudioParameterFloatAttributes().withCategory(
                                             juce::AudioProcessorParameter::genericParameter));
}

ParameterInfo describe(int index, const juce::RangedAudioParameter& parameter)
{
    ParameterInfo info;
    info.index = index;
    info.name = parameter.getName(1024);

    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
    {
        info.maxValue = 0;
        info.isChoice = false;
        info.defaultValue = parameter.getDefaultValue() >= 0.5f ? 1.0f : 0.0f;
    }
    else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        info.maxValue = choice->choices.size() - 1;
        info.isChoice = true;
        info.defaultValue = choice->convertFrom0to1(parameter.getDefaultValue());
    }
    else
    {
        const auto& range = parameter.getNormalisableRange();
        info.maxValue = static_cast<int>(juce::jmax(range.end, range.start));
        info.isChoice = false;
        info.defaultValue = range.convertFrom0to1(parameter.getDefaultValue());
    }
    return info;
}
} // namespace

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

    currentTexts.resize(textParameterInfos.size());

    initDefaultPreset();
    isReady = false;
}

BasaltPowerAmpAudioProcessor::~BasaltPowerAmpAudioProcessor()
{
    for (auto* parameter : parameterObjects)
        parameter->removeListener(this);
}

void BasaltPowerAmpAudioProcessor::addParameterWithInfo(juce::RangedAudioParameter* parameter)
{
    const auto index = static_cast<int>(parameterInfos.size());
    addParameter(parameter);
    parameterObjects[static_cast<size_t>(index)] = parameter;
    parameterInfos.push_back(describe(index, *parameter));
    parameter->addListener(this);
}

void BasaltPowerAmpAudioProcessor::initDefaultPreset()
{
    currentProgram = 0;

    for (auto& slot : slots)
    {
        slot.activePage = 0;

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
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numProgramSlots))
        return;

    currentProgram = index;
    suspendProcessing(true);
    paramsCalculated = false;

    // The listener writes each value back into the slot and hands it to the modules; nothing is
    // recalculated until the single full recalculation below.
    auto& slot = slots[static_cast<size_t>(index)];
    for (int i = 0; i < numParameters; ++i)
        parameterObjects[static_cast<size_t>(i)]->setValueNotifyingHost(slot.pageValues[slot.activePage][i]);

    for (int i = 0; i < getNumTextParameter(); ++i)
        setTextParameter(i, slot.pageTexts[static_cast<size_t>(slot.activePage)][static_cast<size_t>(i)]);

    if (isReady)
        forceCalcParams(false);

    suspendProcessing(false);

    programChanged = true;
    compareNeeded = true;
    controlsNeedRefresh = true;
}

const juce::String BasaltPowerAmpAudioProcessor::getProgramName(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numProgramSlots))
        return {};

    const auto& slot = slots[static_cast<size_t>(index)];
    return Velmor::Directory::presets(false)
        .getChildFile(slot.presetPath[static_cast<size_t>(slot.activePage)])
        .getFileNameWithoutExtension();
}

void BasaltPowerAmpAudioProcessor::changeProgramName(int, const juce::String&) {}

//==============================================================================
void BasaltPowerAmpAudioProcessor::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!isParameterIndex(parameterIndex))
        return;

    setParameterFromIndex(parameterIndex, newValue);
    compareNeeded = true;
}

void BasaltPowerAmpAudioProcessor::parameterGestureChanged(int, bool) {}

void BasaltPowerAmpAudioProcessor::setParameterFromIndex(int index, float value)
{
    if (!isParameterIndex(index))
        return;

    auto& slot = currentSlot();
    slot.pageValues[slot.activePage][index] = value;
    controlsNeedRefresh = true;

    const auto current = parameterObjects[static_cast<size_t>(index)]->getValue();
    const auto& route = routing[index];
    if (route.powerAmp >= 0)
        powerAmp.setParameter(route.powerAmp, current);
    if (route.cabinet >= 0)
        cabinet.setParameter(route.cabinet, current);

    calcParameterFromIndex(index);
}

void BasaltPowerAmpAudioProcessor::calcParameterFromIndex(int index)
{
    if (!paramsCalculated || !isParameterIndex(index))
        return;

    const auto& route = routing[index];
    if (route.powerAmp >= 0)
        powerAmp.calcParameter(route.powerAmp);
    if (route.cabinet >= 0)
        cabinet.calcParameter(route.cabinet);
}

float BasaltPowerAmpAudioProcessor::getParameterFromIndex(int index)
{
    if (!isParameterIndex(index))
        return 0.0f;

    auto& slot = currentSlot();
    return slot.pageValues[slot.activePage][index];
}

void BasaltPowerAmpAudioProcessor::setParameterNotifyingHostFromIndex(int index, float value)
{
    if (isParameterIndex(index))
        parameterObjects[static_cast<size_t>(index)]->setValueNotifyingHost(value);
}

//==============================================================================
void BasaltPowerAmpAudioProcessor::setTextParameter(int index, juce::String text)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumTextParameter()))
        return;

    auto& slot = currentSlot();
    slot.pageTexts[static_cast<size_t>(slot.activePage)][static_cast<size_t>(index)] = text;
    currentTexts[static_cast<size_t>(index)] = text;
    controlsNeedRefresh = true;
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
    if (isReady)
        forceCalcParams(false);
}

void BasaltPowerAmpAudioProcessor::forceCalcParams(bool)
{
    auto value = [this](int index) { return parameterObjects[static_cast<size_t>(index)]->getValue(); };

    powerAmp.resetBuffer();
    powerAmp.resetCoeffs();
    for (int i = 0; i < numParameters; ++i)
        if (routing[i].powerAmp >= 0)
            powerAmp.setParameter(routing[i].powerAmp, value(i));
    powerAmp.forceCalcParams();

    cabinet.reset();
    cabinet.setParameter(0, value(onBypassIndex));
    cabinet.setParameter(1, value(cabTypeIndex));
    cabinet.forceCalcParams();

    paramsCalculated = true;
}

void BasaltPowerAmpAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    blockSize = samplesPerBlock;
    const bool grew = maxBlockSize < samplesPerBlock;
    if (grew)
        maxBlockSize = samplesPerBlock;

    powerAmp.setSampleRate(static_cast<float>(sampleRate));
    cabinet.setSampleRate(static_cast<float>(sampleRate));
    powerAmp.setExpectedSampleFrame(blockSize, grew);
    cabinet.setExpectedSampleFrame(blockSize, grew);

    forceCalcParams(false);
    isReady = true;
}

void BasaltPowerAmpAudioProcessor::releaseResources() {}

void BasaltPowerAmpAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int channel = inputs; channel < outputs; ++channel)
        buffer.clear(channel, 0, numSamples);

    if (!isReady)
        return;

    if (isSuspended())
    {
        for (int channel = 0; channel < outputs; ++channel)
            buffer.clear(channel, 0, numSamples);
        return;
    }

    float* left = buffer.getWritePointer(0);

    if (inputs >= 2)
    {
        float* right = buffer.getWritePointer(1);
        powerAmp.process(left, right, numSamples);
        cabinet.process(left, right, numSamples);
    }
    else
    {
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
    return new BasaltPowerAmpAudioProcessor();
}
