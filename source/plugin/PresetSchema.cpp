/*
 * Implements the schema's readers and the decoding of one value element. readInt and readNumber
 * parse as leniently as the framework's own readers but avoid its overflows. readPage and
 * isTrueText build on those readers. decode looks up an element's name among the parameters first,
 * then among the text parameters, and yields a normalised value, a text, or nothing.
 */
#include "plugin/PresetSchema.h"

namespace PresetSchema
{
// Computed in unsigned arithmetic: the framework's own negation of the accumulated value
// overflows for "-2147483648".
int readInt(const juce::String& text)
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
        // Wraps modulo 2^32 instead of overflowing.
        value = value * 10u + static_cast<juce::uint32>(c - '0');
    }
    // For "-2147483648" the digits give 2147483648u, and 0u minus that is again 2147483648u, which
    // converts to -2147483648.
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

// The framework accumulates the exponent in an int, which overflows beyond nine significant
// digits; such an exponent is past every double's range anyway, so it is cut to nine digits first
// and gives the same infinity or zero.
double readNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    bool point = false;
    // Scans only the mantissa to find whether an exponent follows; a second point ends the scan.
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
    // Leading zeros are not counted, so "1e0000000000005" still takes the short path.
    while (*p == '0')
        ++p;
    const auto exponentDigits = p;
    int numDigits = 0;
    // Stops at ten digits; reaching ten means the exponent is too long.
    while (p.isDigit() && numDigits <= 9)
    {
        ++p;
        ++numDigits;
    }
    if (numDigits <= 9)
        return text.getDoubleValue();

    // Keeps the text up to the exponent's first significant digit, sign included, and appends nine
    // nines, so "1e-12345678901" reads as "1e-999999999", which is 0.
    return (juce::String(text.getCharPointer(), exponentDigits) + "999999999").getDoubleValue();
}

int readPage(const juce::String& text)
{
    return readInt(text) == 1 ? 1 : 0;
}

bool isTrueText(const juce::XmlElement& element)
{
    return element.getAllSubText().trim() == "true";
}

DecodedElement decode(const std::vector<ParameterInfo>& parameters, const std::vector<TextParameterInfo>& texts,
                      const juce::XmlElement& element)
{
    DecodedElement decoded;
    const auto name = element.getAttributeValue(ValueElement::property);

    for (const auto& info : parameters)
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
            // A non-number leaves the kind as nothing, so the parameter stays unchanged.
            if (numberToNormalised(element.getAllSubText(), toNormalisedValue, decoded.normalised))
            {
                decoded.kind = DecodedElement::value;
                decoded.index = info.index;
            }
        }
        // The first name match decides; a negative maxValue decodes to nothing.
        return decoded;
    }

    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (texts[i].name == name)
        {
            decoded.kind = DecodedElement::text;
            decoded.index = static_cast<int>(i);
            decoded.textValue = element.getAllSubText();
            return decoded;
        }
    }
    return decoded;
}
} // namespace PresetSchema
