// The "velmorPatch" document in its three forms (preset file, host state, current-program state),
// its readers and writers. The checks that outside bytes pass before they are parsed are in
// DocumentGuard.cpp.
//
// Readers locate attributes by their position in the element, never by name, so the writers emit
// them in a fixed order. Values are stored in program slots as normalised values (0..1).

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
const char* const rootTag = "velmorPatch";
const char* const propertiesTag = "Properties";
const char* const productId = "com.velmor.BasaltPowerAmp";
const char* const formatVersion = "1.0"; // the root's "version" and "presetVersion"

//==============================================================================
// The framework's integer reading (leading white space, an optional minus sign, then digits,
// wrapping modulo 2^32), computed in unsigned arithmetic: the framework's own negation of the
// accumulated value overflows for "-2147483648".
int readDocumentInt(const juce::String& text)
{
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative)
        ++s;

    juce::uint32 value = 0;
    for (;;)
    {
        const auto c = s.getAndAdvance();
        if (c < '0' || c > '9')
            break;
        value = value * 10u + static_cast<juce::uint32>(c - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

// The framework's lenient number reading (leading white space, a sign, "nan" or "inf", digits with
// one decimal point and an exponent; 0 when there is no number). Its exponent is accumulated in
// an int, which overflows beyond nine significant digits; such an exponent is past every double's
// range anyway, so it is cut to nine digits first and gives the same infinity or zero.
double readDocumentNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    bool point = false;
    while (p.isDigit() || (*p == '.' && !point))
    {
        point = point || *p == '.';
        ++p;
    }
    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();

    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    const auto exponentDigits = p;
    int numDigits = 0;
    while (p.isDigit() && numDigits <= 9)
    {
        ++p;
        ++numDigits;
    }
    if (numDigits <= 9)
        return text.getDoubleValue();

    return (juce::String(text.getCharPointer(), exponentDigits) + "999999999").getDoubleValue();
}

// A page number read from a document. Only pages A (0) and B (1) exist; any other number is read
// as page A, the same as a missing attribute.
int pageFromDocument(const juce::String& text)
{
    const auto page = readDocumentInt(text);
    return page == 1 ? 1 : 0;
}

// A number from a document, turned into a normalised value by `divide`, and limited to the
// normalised range: an out-of-range value would otherwise sit in a slot while the parameter holds
// its clamped value. Not-a-number gives nothing: there is no value to apply. Infinities land on
// the ends of the range.
template <typename Divide>
bool documentNumberToNormalised(const juce::String& text, Divide divide, float& normalised)
{
    auto plain = readDocumentNumber(text);
    if (std::isnan(plain))
        return false;

    // Far beyond every parameter's range, and safely inside float's.
    constexpr double plainLimit = 1.0e6;
    plain = juce::jlimit(-plainLimit, plainLimit, plain);
    normalised = juce::jlimit(0.0f, 1.0f, divide(static_cast<float>(plain)));
    return true;
}

// One value element decoded: the element's tag and its "type" attribute are not examined; its
// first attribute names the parameter (or text parameter) it belongs to.
struct DecodedElement
{
    enum Kind
    {
        nothing,
        value,
        text
    };

    Kind kind = nothing;
    int index = -1;
    float normalised = 0.0f;
    juce::String textValue;
};

bool isTrueText(const juce::XmlElement& element)
{
    return element.getAllSubText().trim() == "true";
}

DecodedElement decode(BasaltPowerAmpAudioProcessor& processor, const juce::XmlElement& element)
{
    DecodedElement decoded;
    const auto name = element.getAttributeValue(0);

    for (const auto& info : processor.getParameterInfos())
    {
        if (info.name != name)
            continue;

        if (info.maxValue == 0)
        {
            decoded.kind = DecodedElement::value;
            decoded.index = info.index;
            decoded.normalised = isTrueText(element) ? 1.0f : 0.0f;
        }
        else if (info.maxValue > 0)
        {
            const auto toNormalisedValue = [&info](float plain) { return toNormalised(info, plain); };
            if (documentNumberToNormalised(element.getAllSubText(), toNormalisedValue, decoded.normalised))
            {
                decoded.kind = DecodedElement::value;
                decoded.index = info.index;
            }
        }
        return decoded;
    }

    for (int i = 0; i < processor.getNumTextParameter(); ++i)
    {
        if (processor.getTextParameterName(i) == name)
        {
            decoded.kind = DecodedElement::text;
            decoded.index = i;
            decoded.textValue = element.getAllSubText();
            return decoded;
        }
    }
    return decoded;
}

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
    root.createNewChildElement("DeviceName")->addTextElement(getName());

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
        auto* element = parent.createNewChildElement("Text");
        element->setAttribute("property", getTextParameterName(index));
        element->setAttribute("type", "text");
        element->addTextElement(texts[static_cast<size_t>(index)]);
        return;
    }

    if (index < 0 || index >= numParameters)
        return;

    const auto stored = slot.pageValues[page][index];
    auto* element = parent.createNewChildElement("Value");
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
        auto* preset = properties->createNewChildElement("Preset");
        preset->setAttribute("preset", program);
        preset->setAttribute("activeChannel", slot.activePage);

        for (int page = 0; page < ProgramSlot::numPages; ++page)
        {
            auto* channel = preset->createNewChildElement("Channel");
            channel->setAttribute("channel", page);
            channel->setAttribute("presetPath", slot.presetPath[static_cast<size_t>(page)]);
            writePageElements(*channel, program, page);
        }
    }
    root.addChildElement(properties);

    auto* view = root.createNewChildElement("MISCELLANEOUS");
    view->setAttribute("id", "VIEW");
    view->setAttribute("value", settingsPageVisible ? 1 : 0);

    auto* scale = root.createNewChildElement("MISCELLANEOUS");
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
        auto* channel = properties->createNewChildElement("Channel");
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
        const auto decoded = decode(*this, *element);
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
        const auto decoded = decode(*this, *element);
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
    if (properties->getAttributeValue(0) != productId)
        return presetOfOtherProduct;

    ProcessingGate::Ownership owner(gate);
    suspendProcessing(true);
    readPresetElement(properties->getFirstChildElement());
    if (isReady)
        recalculateAll();
    suspendProcessing(false);

    return readDocumentNumber(properties->getAttributeValue(2)) > 1.0 ? presetFromNewerVersion : presetApplied;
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
        const auto activePreset = readDocumentInt(properties->getAttributeValue(3));
        int program = 0;

        for (auto* preset : properties->getChildIterator())
        {
            if (!isProgram(program))
                break;
            auto& slot = slots[static_cast<size_t>(program)];
            switchLivePage([&slot, preset] { slot.activePage = pageFromDocument(preset->getAttributeValue(1)); });

            int page = 0;
            for (auto* channel : preset->getChildIterator())
            {
                if (!isPage(page))
                    break;
                slot.presetPath[static_cast<size_t>(page)] = channel->getAttributeValue(1);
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
        const auto value = readDocumentNumber(scale->getStringAttribute("value"));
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
        switchLivePage([&slot, properties] { slot.activePage = pageFromDocument(properties->getAttributeValue(3)); });

        for (auto* channel : properties->getChildIterator())
        {
            if (!isPage(page))
                break;
            slot.presetPath[static_cast<size_t>(page)] = channel->getAttributeValue(1);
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

    const auto name = element->getAttributeValue(0);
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
                if (!documentNumberToNormalised(element->getAllSubText(), divide, presetValue))
                    continue; // not a number: the reader leaves this parameter alone too
            }

            if (std::abs(reference - presetValue) >= tolerance)
                return true;
        }
    }
    return false;
}
