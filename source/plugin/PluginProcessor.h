#pragma once

#include "dsp/ProcessingGate.h"
#include "dsp/cabinet/BasaltCabinet.h"
#include "dsp/poweramp/BasaltPA.h"
#include "plugin/LivePageWriter.h"
#include "plugin/ProgramBank.h"
#include "plugin/RelaxedAtomic.h"
#include "plugin/TextParameterModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class BasaltPowerAmpAudioProcessor : public juce::AudioProcessor,
                                     public TextParameterModel,
                                     public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numParameters = ProgramSlot::numValues;
    static constexpr int numProgramSlots = 12;
    static constexpr const char* factoryPresetName = "PA 4x12.vbpap";

    enum ParameterIndex
    {
        onBypassIndex = 0,
        inputBoostTypeIndex,
        volumeIndex,
        attenIndex,
        cabTypeIndex,
        oversamplingIndex
    };

    BasaltPowerAmpAudioProcessor();
    ~BasaltPowerAmpAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override;

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // TextParameterModel
    void setTextParameter(int index, juce::String text) override;
    void calcTextParameter(int index) override;
    juce::String getTextParameter(int index) override;
    juce::String getTextParameterName(int index) override;
    juce::String getTextParameterDefaultText(int index) override;
    int getNumTextParameter() override;

    // Parameter access for the editor and the top panel, by parameter index 0..5.
    void setParameterFromIndex(int index, float value);
    void calcParameterFromIndex(int index);
    float getParameterFromIndex(int index);
    void setParameterNotifyingHostFromIndex(int index, float value);
    void calc();
    void forceCalcParams(bool unused);
    void initDefaultPreset();
    // Makes `page` (0 = A, 1 = B) the live page of the current program and applies every value of
    // it, as a program change does.
    void applyPage(int page);
    // The A/B copy arrow: page `from`'s values and texts over page `to` of the current program,
    // under the processor's turn (a host may save or restore its state meanwhile). No preset name,
    // no host notification and no recalculation: the copy is heard when the other page is chosen.
    void copyPage(int from, int to);
    // The preset list's load: a preset file's values applied and its path made the live page's
    // preset name, under one Ownership, so that a host saving meanwhile stores the old sound with
    // the old name or the new sound with the new name. The name is recorded whatever the result.
    int loadPreset(juce::XmlElement* document, const juce::String& presetName);

    // The preset name of the live page of the current program, read or replaced under the
    // processor's turn (the host may save its state from another thread meanwhile).
    juce::String getCurrentPresetName();
    void setCurrentPresetName(const juce::String& name);
    // The preset name of any program's page, read under the processor's turn ("" for bad indices).
    juce::String getPresetPath(int program, int page);

    // The "velmorPatch" document: preset files, the host state and the current-program state
    // (PresetDocument.cpp).
    enum PresetReadResult
    {
        presetNotRecognised = 0,    // no document, or not one of this system (preset mode)
        presetApplied = 1,
        presetOfOtherProduct = 2,   // nothing applied
        presetFromNewerVersion = 4, // applied; the caller may warn
        stateHandled = 5            // state mode
    };
    static constexpr int textElementKind = -9; // maxValue standing for a text parameter

    juce::XmlElement writePreset(bool singlePreset);
    int readPreset(juce::XmlElement* document, bool singlePreset = true);
    juce::XmlElement writeCurrentProgram();
    void readCurrentProgram(juce::XmlElement* document);
    void readPresetElement(juce::XmlElement* first);
    void storePresetElement(juce::XmlElement* first, int program, int page);
    bool comparePreset(juce::XmlElement* document);
    void comparePresetElement(juce::XmlElement* element, int& maxValue, float& value);
    void writeParameterElement(juce::XmlElement& parent, int program, int page, int index, int maxValue, bool isChoice);

    // Documents come from project files and from disk, written by anyone. These check size,
    // framing and UTF-8 before the XML parser sees a byte, and refuse what it cannot parse
    // safely; they return nothing for a refused or unparsable document.
    static std::unique_ptr<juce::XmlElement> parseDocumentText(const void* utf8Text, size_t numBytes);
    static std::unique_ptr<juce::XmlElement> readDocumentFile(const juce::File& file);
    static std::unique_ptr<juce::XmlElement> readStateBlob(const void* data, int sizeInBytes);
    static constexpr size_t maxDocumentBytes = 1 << 20;

    ProgramSlot& getProgramSlot(int index) { return slots[static_cast<size_t>(index)]; }
    ProgramSlot& currentSlot() { return slots[static_cast<size_t>(currentProgram)]; }
    const std::vector<ParameterInfo>& getParameterInfos() const { return parameterInfos; }
    juce::RangedAudioParameter* getParameterObject(int index) const { return parameterObjects[static_cast<size_t>(index)]; }

    // Threads. The host calls prepare, release, the state and program calls and the destructor
    // from threads of its own, the editor loads presets and pages on the message thread, and
    // parameter changes arrive on any thread, the audio thread included. The rule is
    // ProcessingGate's, with this processor's `gate`:
    // - every party that changes the slots or the modules (prepare, release, program and state
    //   loads, preset loads, page switches, full recalculations) holds the gate's Ownership, and
    //   blocks meanwhile are silent (as while suspended); readers of the slots (the state writers,
    //   program names, preset comparison) hold its Turn;
    // - the parameter listener only stores the value in the live page and raises an atomic bit
    //   (dirtyParameters); the audio thread, at the start of its next block, reads those
    //   parameters' current values and hands them to the modules. Only the audio thread and the
    //   owners ever set module parameters, so a value can't be overwritten by an older one, and a
    //   change arriving during a program, state or prepare call stays pending and is applied after
    //   it;
    // - the modules keep their own gates against their service work (BasaltPA, BasaltCabinet).
    ProcessingGate gate;

    // Read and written directly by the editor, the preset list and the top panel.
    RelaxedAtomic<int> currentProgram { 0 };
    std::array<ProgramSlot, numProgramSlots> slots;

    juce::AudioParameterBool* onBypassParameter = nullptr;
    juce::AudioParameterChoice* inputBoostTypeParameter = nullptr;
    juce::AudioParameterFloat* volumeParameter = nullptr;
    juce::AudioParameterFloat* attenParameter = nullptr;
    juce::AudioParameterChoice* cabTypeParameter = nullptr;
    juce::AudioParameterChoice* oversamplingParameter = nullptr;

    // Editor flags: set by the processor side on any thread, polled and cleared by the editor.
    std::atomic<bool> compareNeeded { false };
    std::atomic<bool> controlsNeedRefresh { false };
    std::atomic<bool> programChanged { false };

    // Editor values kept in the host state.
    RelaxedAtomic<float> uiScale { 1.0f };
    RelaxedAtomic<bool> settingsPageVisible { false };

    std::unique_ptr<juce::XmlElement> lastStateDocument;
    const juce::String presetExtension;

    int blockSize = 512;    // announced by the host's last prepareToPlay
    int maxBlockSize = 0;   // largest block size announced so far
    std::atomic<bool> isReady { false };          // set by the first prepareToPlay; blocks pass unchanged before it
    std::atomic<bool> paramsCalculated { false }; // a full recalculation has run (the first prepareToPlay)
    // Parameters changed since the audio thread last handed them to the modules, one bit each.
    std::atomic<unsigned> dirtyParameters { 0 };

    BasaltPA powerAmp;
    BasaltCabinet cabinet;

private:
    void addParameterWithInfo(juce::RangedAudioParameter* parameter);
    // The full recalculation itself, with the gate's Ownership held by the caller.
    void recalculateAll();
    // The program change itself, with the gate's Ownership held by the caller.
    void applyProgram(int index);
    // Audio thread: hands the parameters changed since the last block to the modules.
    void applyDirtyParameters();

    // The listener's stores into the live page, kept apart from switches of the live page.
    // writeLiveValue is the store itself (the live page looked up, the value written).
    void writeLiveValue(int index, float value);
    template <class Change>
    void switchLivePage(Change&& change)
    {
        livePage.switchPage(change, [this](int index, float value) { writeLiveValue(index, value); });
    }
    LivePageWriter<numParameters> livePage;
    void writePageElements(juce::XmlElement& parent, int program, int page);
    juce::XmlElement* writeDocumentHead(juce::XmlElement& root);
    int readHostState(juce::XmlElement& document);

    std::vector<ParameterInfo> parameterInfos;
    std::vector<TextParameterInfo> textParameterInfos;
    std::vector<juce::String> currentTexts;
    std::array<juce::RangedAudioParameter*, numParameters> parameterObjects {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BasaltPowerAmpAudioProcessor)
};
