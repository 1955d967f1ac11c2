// Outside bytes to XML: the byte checks of DocumentGuard.h and the processor's three parsing entry
// points (document text, preset file, host state blob). The fuzz targets in tests/fuzz drive
// exactly this file and the framework's parser behind it.

#include "plugin/DocumentGuard.h"
#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// copyXmlToBinary frames the XML text with this little-endian magic number and the text length.
constexpr juce::uint32 xmlBlobMagic = 0x21324356;
constexpr int xmlBlobHeaderBytes = 8;

// The bytes of a reference name, as the parser's identifier test takes them (ASCII only: every
// name the format uses is ASCII, and a non-ASCII byte never closes a reference safely).
bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == '.' || c == ':';
}

int digitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isScalarValue(std::uint64_t codePoint)
{
    return codePoint != 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

// The number of bytes of the reference that starts with the '&' at `text[at]`, its ';' included,
// or 0 when the parser could not read it to a ';' of its own.
//
// Why the numeric forms need this: on a character that is not a digit, the parser's hexadecimal
// reading steps over it as if it were the ';', and when that character is the text's terminating
// null it goes on reading past the end of the buffer. Its decimal reading takes any character as
// a digit. A named reference the parser cannot expand comes back as its own name, and a name
// beginning with '<' is parsed again as elements, outside the text's bounds checks: hence names of
// identifier bytes only.
size_t referenceLength(const char* text, size_t numBytes, size_t at)
{
    size_t i = at + 1;
    if (i < numBytes && text[i] == '#')
    {
        ++i;
        const bool hex = i < numBytes && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const int base = hex ? 16 : 10;
        const size_t maxDigits = hex ? 8 : 12; // beyond these the parser gives up mid-reference
        std::uint64_t value = 0;
        size_t digits = 0;
        for (; i < numBytes && text[i] != ';'; ++i)
        {
            const int digit = digitValue(text[i], base);
            if (digit < 0 || ++digits > maxDigits)
                return 0;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
        if (i == numBytes || digits == 0 || !isScalarValue(value))
            return 0;
        return i + 1 - at;
    }

    const size_t nameStart = i;
    while (i < numBytes && isNameByte(text[i]))
        ++i;
    if (i == numBytes || i == nameStart || text[i] != ';')
        return 0;
    return i + 1 - at;
}
} // namespace

namespace DocumentGuard
{
// The framework's parser steps over a lead byte's continuation bytes without looking at them, so a
// lead byte at the end of the text would take it past the terminating null.
bool isValidUtf8(const unsigned char* bytes, size_t numBytes)
{
    size_t i = 0;
    while (i < numBytes)
    {
        const std::uint32_t lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t codePoint = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const std::uint32_t next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }
    return true;
}

// A reference is checked wherever its '&' stands, comments and CDATA sections included, where the
// parser would not read it: a scan that followed the parser's idea of where those sections begin
// and end could be led to disagree with it. The product never writes either section.
bool hasClosedReferences(const char* text, size_t numBytes)
{
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '&')
            continue;
        const auto length = referenceLength(text, numBytes, i);
        if (length == 0)
            return false;
        i += length - 1;
    }
    return true;
}

// What the parser cannot take safely, even as valid UTF-8:
// - a document type declaration: its entities are expanded recursively without a depth or size
//   limit (a self-referencing entity never returns). No document of this format has one;
// - a processing instruction after the first element: followed by text inside an element, the
//   parser skips it, rolls back to it and skips it again forever. The XML declaration in front of
//   the root stays allowed;
// - nesting deep enough to exhaust the stack: bounded through the count of possible openings.
//
// The parser's other look-aheads are safe on any text that passes here: each peek past a character
// (a '<' followed by "!--", "![CDATA[", "?" or "/", a "/>", "]]>", a "\r\n") compares with a
// character other than the terminating null, so it stops at the null at the latest, and the ends
// of comments, CDATA sections, processing instructions and closing tags are searched for with
// bounded scans that stop there too.
bool hasParsableStructure(const char* text, size_t numBytes)
{
    static constexpr char doctype[] = "<!DOCTYPE";
    constexpr size_t doctypeLength = sizeof(doctype) - 1;
    int openings = 0;
    bool insideRoot = false;

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = i + 1 < numBytes ? text[i + 1] : '\0';
        if (next == '/')
            continue;
        if (++openings > maxElementOpenings)
            return false;
        if (next == '?' && insideRoot)
            return false;
        if (numBytes - i >= doctypeLength && std::memcmp(text + i, doctype, doctypeLength) == 0)
            return false;
        if (next != '?' && next != '!')
            insideRoot = true;
    }
    return true;
}

bool isSafeToParse(const char* text, size_t numBytes)
{
    return isValidUtf8(reinterpret_cast<const unsigned char*>(text), numBytes) && hasClosedReferences(text, numBytes)
           && hasParsableStructure(text, numBytes);
}
} // namespace DocumentGuard

//==============================================================================
// The processor's parsing entry points

std::unique_ptr<juce::XmlElement> BasaltPowerAmpAudioProcessor::parseDocumentText(const void* utf8Text,
                                                                                 size_t numBytes)
{
    if (utf8Text == nullptr || numBytes == 0 || numBytes > maxDocumentBytes)
        return {};

    auto* text = static_cast<const char*>(utf8Text);
    // A byte-order mark, as text editors may write one.
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark(text))
    {
        text += 3;
        numBytes -= 3;
    }

    if (!DocumentGuard::isSafeToParse(text, numBytes))
        return {};

    return juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(numBytes)));
}

std::unique_ptr<juce::XmlElement> BasaltPowerAmpAudioProcessor::readDocumentFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    const auto size = file.getSize();
    if (size <= 0 || size > static_cast<juce::int64>(maxDocumentBytes))
        return {};

    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return {};

    // Parsed from memory: the framework's file parser would also resolve external entities
    // against the preset's folder.
    return parseDocumentText(data.getData(), data.getSize());
}

std::unique_ptr<juce::XmlElement> BasaltPowerAmpAudioProcessor::readStateBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= xmlBlobHeaderBytes)
        return {};
    if (juce::ByteOrder::littleEndianInt(data) != xmlBlobMagic)
        return {};

    // As the framework reads it: the declared length, cut to what the block holds.
    const auto declared = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (declared == 0 || declared > static_cast<juce::uint32>(std::numeric_limits<int>::max()))
        return {};

    const auto textBytes = juce::jmin(static_cast<size_t>(sizeInBytes - xmlBlobHeaderBytes), static_cast<size_t>(declared));
    if (textBytes > maxDocumentBytes)
        return {};

    auto* text = static_cast<const char*>(data) + xmlBlobHeaderBytes;
    if (!DocumentGuard::isSafeToParse(text, textBytes))
        return {};

    return getXmlFromBinary(data, sizeInBytes);
}
