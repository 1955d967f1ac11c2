#pragma once

// The "velmorPatch" document's schema: its element names, the positions at which readers find the
// attributes (readers locate attributes by position, never by name, so the writers emit them in
// this order), the format's number reading, and the decoding of one value element. The document
// serves three forms: a preset file, the host state (all programs) and the current-program state.

#include "plugin/ProgramBank.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace PresetSchema
{
inline constexpr const char* rootTag = "velmorPatch";
inline constexpr const char* deviceNameTag = "DeviceName";
inline constexpr const char* propertiesTag = "Properties";
inline constexpr const char* presetTag = "Preset";
inline constexpr const char* channelTag = "Channel";
inline constexpr const char* valueTag = "Value";
inline constexpr const char* textTag = "Text";
inline constexpr const char* miscellaneousTag = "MISCELLANEOUS";
inline constexpr const char* productId = "com.velmor.BasaltPowerAmp";
inline constexpr const char* formatVersion = "1.0"; // the root's "version" and "presetVersion"

// Attribute positions.
namespace Properties
{
constexpr int deviceProductId = 0;
constexpr int deviceVersion = 1;
constexpr int presetVersion = 2;
constexpr int activePreset = 3;  // full state: the current program
constexpr int activeChannel = 3; // current-program state: its active page
} // namespace Properties

namespace Preset
{
constexpr int number = 0;
constexpr int activeChannel = 1;
} // namespace Preset

namespace Channel
{
constexpr int number = 0;
constexpr int presetPath = 1;
} // namespace Channel

namespace ValueElement
{
constexpr int property = 0; // the parameter's (or text parameter's) name
constexpr int type = 1;     // never read
} // namespace ValueElement

// The framework's integer reading (leading white space, an optional minus sign, then digits,
// wrapping modulo 2^32), without its overflow for "-2147483648".
int readInt(const juce::String& text);

// The framework's lenient number reading (leading white space, a sign, "nan" or "inf", digits with
// one decimal point and an exponent; 0 when there is no number), without its overflow for
// exponents beyond nine digits.
double readNumber(const juce::String& text);

// A page number: only pages A (0) and B (1) exist; any other number is read as page A, the same
// as a missing attribute.
int readPage(const juce::String& text);

// A value element's text is "true" (blanks around it allowed, nothing else).
bool isTrueText(const juce::XmlElement& element);

// A number from a document, turned into a normalised value by `divide`, and limited to the
// normalised range: an out-of-range value would otherwise sit in a slot while the parameter holds
// its clamped value. Not-a-number gives nothing: there is no value to apply. Infinities land on
// the ends of the range.
template <typename Divide>
bool numberToNormalised(const juce::String& text, Divide divide, float& normalised)
{
    auto plain = readNumber(text);
    if (std::isnan(plain))
        return false;

    // Far beyond every parameter's range, and safely inside float's.
    constexpr double plainLimit = 1.0e6;
    plain = juce::jlimit(-plainLimit, plainLimit, plain);
    normalised = juce::jlimit(0.0f, 1.0f, divide(static_cast<float>(plain)));
    return true;
}

// One value element decoded: the element's tag and its "type" attribute are not examined; its
// property attribute names the parameter (or text parameter) it belongs to.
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

DecodedElement decode(const std::vector<ParameterInfo>& parameters, const std::vector<TextParameterInfo>& texts,
                      const juce::XmlElement& element);
} // namespace PresetSchema
