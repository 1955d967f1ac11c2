// The processor's side of the "velmorPatch" document: writing the program bank into it, applying a
// document to the bank and the parameters (each read under one Ownership of the processor), and
// comparing a preset with the current sound. The schema itself (names, attribute positions, number
// reading, decoding) is PresetSchema's; the checks outside bytes pass before they are parsed are
// DocumentGuard's. Values are stored in program slots as normalised values (0..1).

#include "plugin/PluginProcessor.h"
#include "plugin/PresetSchema.h"

#include <cmath>

namespace
{
using namespace PresetSchema;

bool isPage(int page)
{
    return page >= 0 && page < ProgramSlot::numPages;
}

bool isProgram(int program)
{
    return program >= 0 && program < BasaltPowerAmpAudioProcessor::numProgramSlots;
}
} // namespace

//==============================================================================
// Host state

// The state calls come from any thread (hosts save from worker threads, autosave included): the
// writers hold the processor's turn, the readers its Ownership (see PluginProcessor.h).

void BasaltPowerAmpAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    copyXmlToBinary(writePreset(false), destData);
}

void BasaltPowerAmpAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto document = readStateBlob(data, sizeInBytes);
    ProcessingGate::Ownership owner(gate);
    lastStateDocument = std::move(document);
    if (lastStateDocument != nullptr)
        readPreset(lastStateDocument.get(), false);
}

void BasaltPowerAmpAudioProcessor::getCurrentProgramStateInformation(juce::MemoryBlock& destData)
{
    copyXmlToBinary(writeCurrentProgram(), destData);
}

void BasaltPowerAmpAudioProcessor::setCurrentProgramStateInformation(const void* data, int sizeInBytes)
{
    auto document = readStateBlob(data, sizeInBytes);
    ProcessingGate::Ownership owner(gate);
    lastStateDocument = std::move(document);
    if (lastStateDocument != nullptr)
        readCurrentProgram(lastStateDocument.get());
}

//==============================================================================
// Writing

juce::XmlElement* BasaltPowerAmpAudioProcessor::writeDocumentHead(juce::XmlElement& root)
{
    root.setAttribute("version", formatVersion);
    root.createNewChildElement(deviceNameTag)->addTextElement(getName());

    auto* properties = new juce::XmlElement(propertiesTag);
    properties->setAttribute("deviceProductID", productId);
    properties->setAttribute("deviceVersion", JucePlugin_VersionString);
    properties->setAttribute("presetVersion", formatVersion);
    return properties;
}

void BasaltPowerAmpAudioProcessor::writeParameterElement(juce::XmlElement& parent, int program, int page, int index,
                                                         int maxValue, bool isChoice)
{
    if (!isProgram(program) || !isPage(page))
        return;
    const auto& slot = slots[static_cast<size_t>(program)];

    if (maxValue == textElementKind)
    {
        const auto& texts = slot.pageTexts[static_cast<size_t>(page)];
        if (index < 0 || index >= getNumTextParameter() || static_cast<size_t>(index) >= texts.size())
            return;
        auto* element = parent.createNewChildElement(textTag);
        element->setAttribute("property", getTextParameterName(index));
        element->setAttribute("type", "text");
        element->addTextElement(texts[static_cast<size_t>(index)]);
        return;
    }

    if (index < 0 || index >= numParameters)
        return;

    const auto stored = slot.pageValues[page][index];
    auto* element = parent.createNewChildElement(valueTag);
    element->setAttribute("property", parameterInfos[static_cast<size_t>(index)].name);

    if (maxValue == 0)
    {
        // On from 0.5 up, as the switch itself and the host read it.
        element->setAttribute("type", "boolean");
        element->addTextElement(stored >= 0.5f ? "true" : "false");
    }
    else if (maxValue > 0 && isChoice)
    {
        element->setAttribute("type", "number");
        element->addTextElement(juce::String(juce::roundToInt(stored * static_cast<float>(maxValue))));
    }
    else
    {
        element->setAttribute("type", "number");
        element->addTextElement(juce::String(stored, 5));
    }
}

void BasaltPowerAmpAudioProcessor::writePageElements(juce::XmlElement& parent, int program, int page)
{
    for (const auto& info : parameterInfos)
        writeParameterElement(parent, program, page, info.index, info.maxValue, info.isChoice);
    for (int i = 0; i < getNumTextParameter(); ++i)
        writeParameterElement(parent, program, page, i, textElementKind, false);
}

juce::XmlElement BasaltPowerAmpAudioProcessor::writePreset(bool singlePreset)
{
    auto turn = gate.takeTurn();
    juce::XmlElement root(rootTag);
    auto* properties = writeDocumentHead(root);

    if (singlePreset)
    {
        writePageElements(*properties, currentProgram, currentSlot().activePage);
        root.addChildElement(properties);
        return root;
    }

    properties->setAttribute("activePreset", getCurrentProgram());
    for (int program = 0; program < numProgramSlots; ++program)
    {
        const auto& slot = slots[static_cast<size_t>(program)];
        auto* preset = properties->createNewChildElement(presetTag);
        preset->setAttribute("preset", program);
        preset->setAttribute("activeChannel", slot.activePage);

        for (int page = 0; page < ProgramSlot::numPages; ++page)
        {
            auto* channel = preset->createNewChildElement(channelTag);
            channel->setAttribute("channel", page);
            channel->setAttribute("presetPath", slot.presetPath[static_cast<size_t>(page)]);
            writePageElements(*channel, program, page);
        }
    }
    root.addChildElement(properties);

    auto* view = root.createNewChildElement(miscellaneousTag);
    view->setAttribute("id", "VIEW");
    view->setAttribute("value", settingsPageVisible ? 1 : 0);

    auto* scale = root.createNewChildElement(miscellaneousTag);
    scale->setAttribute("id", "SCALE");
    scale->setAttribute("value", static_cast<double>(uiScale));
    return root;
}

juce::XmlElement BasaltPowerAmpAudioProcessor::writeCurrentProgram()
{
    auto turn = gate.takeTurn();
    juce::XmlElement root(rootTag);
    auto* properties = writeDocumentHead(root);
    const auto& slot = currentSlot();
    properties->setAttribute("activeChannel", slot.activePage);

    for (int page = 0; page < ProgramSlot::numPages; ++page)
    {
        auto* channel = properties->createNewChildElement(channelTag);
        channel->setAttribute("channel", page);
        channel->setAttribute("presetPath", slot.presetPath[static_cast<size_t>(page)]);
        writePageElements(*channel, currentProgram, page);
    }
    root.addChildElement(properties);
    return root;
}

//==============================================================================
// Reading

void BasaltPowerAmpAudioProcessor::readPresetElement(juce::XmlElement* first)
{
    for (auto* element = first; element != nullptr; element = element->getNextElement())
    {
        const auto decoded = decode(parameterInfos, textParameterInfos, *element);
        if (decoded.kind == DecodedElement::value)
            parameterObjects[static_cast<size_t>(decoded.index)]->setValueNotifyingHost(decoded.normalised);
        else if (decoded.kind == DecodedElement::text)
            setTextParameter(decoded.index, decoded.textValue);
    }
}

void BasaltPowerAmpAudioProcessor::storePresetElement(juce::XmlElement* first, int program, int page)
{
    if (!isProgram(program) || !isPage(page))
        return;
    auto& slot = slots[static_cast<size_t>(program)];

    for (auto* element = first; element != nullptr; element = element->getNextElement())
    {
        const auto decoded = decode(parameterInfos, textParameterInfos, *element);
        if (decoded.kind == DecodedElement::value)
        {
            slot.pageValues[page][decoded.index] = decoded.normalised;
        }
        else if (decoded.kind == DecodedElement::text)
        {
            auto& texts = slot.pageTexts[static_cast<size_t>(page)];
            if (static_cast<size_t>(decoded.index) < texts.size())
                texts[static_cast<size_t>(decoded.index)] = decoded.textValue;
        }
    }
}

int BasaltPowerAmpAudioProcessor::readPreset(juce::XmlElement* document, bool singlePreset)
{
    if (document == nullptr)
        return presetNotRecognised;
    if (!singlePreset)
        return readHostState(*document);

    if (!document->hasTagName(rootTag))
        return presetNotRecognised;
    auto* properties = document->getChildByName(propertiesTag);
    if (properties == nullptr)
        return presetNotRecognised;
    if (properties->getAttributeValue(Properties::deviceProductId) != productId)
        return presetOfOtherProduct;

    ProcessingGate::Ownership owner(gate);
    suspendProcessing(true);
    readPresetElement(properties->getFirstChildElement());
    if (isReady)
        recalculateAll();
    suspendProcessing(false);

    return readNumber(properties->getAttributeValue(Properties::presetVersion)) > 1.0 ? presetFromNewerVersion : presetApplied;
}

// The full host state. Slots are filled without suspending (the audio thread never reads them);
// setCurrentProgram then applies the active program with processing suspended.
//
// The slot model has twelve programs of two pages: "Preset" elements after the twelfth and
// "Channel" elements after the second of a program have no place and are skipped. A program's
// "activeChannel" other than 0 or 1 is read as page A.
int BasaltPowerAmpAudioProcessor::readHostState(juce::XmlElement& document)
{
    ProcessingGate::Ownership owner(gate);
    if (!document.hasTagName(rootTag))
        return stateHandled;

    int activateProgram = 0;
    int activatePage = 0;

    for (auto* properties : document.getChildWithTagNameIterator(propertiesTag))
    {
        const auto activePreset = readInt(properties->getAttributeValue(Properties::activePreset));
        int program = 0;

        for (auto* preset : properties->getChildIterator())
        {
            if (!isProgram(program))
                break;
            auto& slot = slots[static_cast<size_t>(program)];
            switchLivePage([&slot, preset] { slot.activePage = readPage(preset->getAttributeValue(Preset::activeChannel)); });

            int page = 0;
            for (auto* channel : preset->getChildIterator())
            {
                if (!isPage(page))
                    break;
                slot.presetPath[static_cast<size_t>(page)] = channel->getAttributeValue(Channel::presetPath);
                if (program == activePreset && page == slot.activePage)
                {
                    activateProgram = program;
                    activatePage = page;
                }
                storePresetElement(channel->getFirstChildElement(), program, page);
                ++page;
            }
            ++program;
        }
    }

    if (auto* view = document.getChildByAttribute("id", "VIEW"))
        settingsPageVisible = view->getBoolAttribute("value");

    if (auto* scale = document.getChildByAttribute("id", "SCALE"))
    {
        // The editor multiplies its sizes by this factor; a value that is not a number or far
        // beyond any window size (the editor spans 0.7 to 2) keeps the current scale.
        constexpr double largestScale = 8.0;
        const auto value = readNumber(scale->getStringAttribute("value"));
        if (value >= 0.0 && value <= largestScale)
            uiScale = static_cast<float>(value);
    }

    switchLivePage([&] {
        currentProgram = activateProgram;
        slots[static_cast<size_t>(activateProgram)].activePage = activatePage;
    });
    setCurrentProgram(currentProgram);
    return stateHandled;
}

// The current-program state. Its page counter runs on across several "Properties" elements;
// pages after the second have no place and are skipped, and an "activeChannel" other than 0 or 1
// is read as page A.
void BasaltPowerAmpAudioProcessor::readCurrentProgram(juce::XmlElement* document)
{
    if (document == nullptr || !document->hasTagName(rootTag))
        return;

    ProcessingGate::Ownership owner(gate);
    auto& slot = currentSlot();
    int page = 0;

    for (auto* properties : document->getChildWithTagNameIterator(propertiesTag))
    {
        switchLivePage([&slot, properties] { slot.activePage = readPage(properties->getAttributeValue(Properties::activeChannel)); });

        for (auto* channel : properties->getChildIterator())
        {
            if (!isPage(page))
                break;
            slot.presetPath[static_cast<size_t>(page)] = channel->getAttributeValue(Channel::presetPath);
            storePresetElement(channel->getFirstChildElement(), currentProgram, page);
            ++page;
        }
    }

    setCurrentProgram(currentProgram);
}

//==============================================================================
// Comparison with a preset file: true when the current sound differs from it.

void BasaltPowerAmpAudioProcessor::comparePresetElement(juce::XmlElement* element, int& maxValue, float& value)
{
    maxValue = -1;
    value = -1.0f;
    if (element == nullptr)
        return;

    const auto name = element->getAttributeValue(ValueElement::property);
    for (const auto& info : parameterInfos)
    {
        if (info.name == name)
        {
            maxValue = info.maxValue;
            value = getParameterFromIndex(info.index);
            return;
        }
    }

    for (int i = 0; i < getNumTextParameter(); ++i)
    {
        if (getTextParameterName(i) == name)
        {
            maxValue = textElementKind;
            value = getTextParameter(i) != element->getAllSubText() ? 1.0f : 0.0f;
            return;
        }
    }
}

bool BasaltPowerAmpAudioProcessor::comparePreset(juce::XmlElement* document)
{
    if (document == nullptr || !document->hasTagName(rootTag) || document->getNumChildElements() == 0)
        return false;

    auto turn = gate.takeTurn();
    // Below the 0.00001 steps of the float parameters, above the 0.000001 by which a stored
    // choice sits under index / maxValue.
    constexpr float tolerance = 0.00001f;

    for (auto* properties : document->getChildWithTagNameIterator(propertiesTag))
    {
        for (auto* element : properties->getChildIterator())
        {
            int kind = -1;
            float reference = -1.0f;
            comparePresetElement(element, kind, reference);

            if (kind == textElementKind)
                return reference > 0.0f;
            if (kind < 0)
                continue;

            float presetValue = 0.0f;
            if (kind == 0)
            {
                presetValue = isTrueText(*element) ? 1.0f : 0.0f;
                reference = reference >= 0.5f ? 1.0f : 0.0f;
            }
            else
            {
                const auto divide = [kind](float plain) { return plain / static_cast<float>(kind); };
                if (!numberToNormalised(element->getAllSubText(), divide, presetValue))
                    continue; // not a number: the reader leaves this parameter alone too
            }

            if (std::abs(reference - presetValue) >= tolerance)
                return true;
        }
    }
    return false;
}
