// The byte checks in front of the XML parser: texts the parser cannot end safely are refused
// before it sees them (several of them read past the text's buffer, which only AddressSanitizer
// shows), and every reference the product's writer emits still parses to the same tree.

#include "plugin/DocumentGuard.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using Processor = BasaltPowerAmpAudioProcessor;

juce::MemoryBlock blobOf(const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size() + 1));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return blob;
}

std::string wrapped(const std::string& body)
{
    return "<velmorPatch version=\"1.0\"><DeviceName>" + body + "</DeviceName></velmorPatch>";
}
} // namespace

TEST(DocumentGuard, RefusesTextsTheParserCannotEnd)
{
    const struct
    {
        const char* what;
        std::string text;
    } refused[] = {
        // Found by fuzzing: the hexadecimal reading steps over the terminating null as if it were
        // the ';' and reads on past the buffer.
        { "hex reference cut by the end of the text", "<ch version=\"1.0\">\r\n  &&#xd" },
        { "hex reference cut by the end of an attribute", "<velmorPatch version=\"&#x31" },
        { "hex reference cut by the end, no other '&'", "<velmorPatch>&#x4" },
        // An unknown name comes back as itself; one starting with '<' is parsed again as elements,
        // and the cut reference inside it runs past that copy's buffer.
        { "name re-parsed as an element", "<velmorPatch>&<a b='&#x1;</velmorPatch>" },
        { "hex reference with a letter that is no digit", wrapped("&#x4g;") },
        { "hex reference of nine digits", wrapped("&#x000000041;") },
        { "hex reference without digits", wrapped("&#x;") },
        { "decimal reference taking '<' as a digit", wrapped("&#1<a>;") },
        { "decimal reference cut by the end of the text", "<velmorPatch>&#65" },
        { "decimal reference of thirteen digits", wrapped("&#0000000000065;") },
        { "reference to code point 0", wrapped("&#0;") },
        { "reference to a surrogate", wrapped("&#xD800;") },
        { "reference beyond U+10FFFF", wrapped("&#1114112;") },
        { "'&#' alone", wrapped("&#;") },
        { "bare '&' followed by a space", wrapped("bass & treble") },
        { "named reference cut by the end of the text", "<velmorPatch>&amp" },
        { "named reference closed after a space", wrapped("&amp x;") },
        { "'&' as the last byte", "<velmorPatch>&" },
        { "reference inside a comment", "<velmorPatch><!-- &#x4 --></velmorPatch>" },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Processor::parseDocumentText(r.text.data(), r.text.size()), nullptr);
        const auto blob = blobOf(r.text);
        EXPECT_EQ(Processor::readStateBlob(blob.getData(), static_cast<int>(blob.getSize())), nullptr);
    }
}

TEST(DocumentGuard, ReferencesTheWriterEmitsStillParse)
{
    const struct
    {
        const char* what;
        std::string reference;
        juce::String expected;
    } accepted[] = {
        { "the five named ones", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'" },
        { "named ones in capitals", "&AMP;&Lt;", "&<" },
        { "a control character, in decimal", "&#1;", juce::String::charToString(1) },
        { "a line feed, in decimal", "&#10;", "\n" },
        { "a non-ASCII letter, in decimal", "&#233;", juce::String::charToString(0xe9) },
        { "twelve decimal digits", "&#000000000065;", "A" },
        { "the highest code point, in hex", "&#x10FFFF;", juce::String::charToString(0x10ffff) },
        { "eight hex digits", "&#x00000041;", "A" },
        { "lower-case x and digits", "&#x1f3b8;", juce::String::charToString(0x1f3b8) },
        { "an unknown name, kept as its name", "&nbsp;", "nbsp" },
    };

    for (const auto& a : accepted)
    {
        SCOPED_TRACE(a.what);
        const auto text = wrapped("x" + a.reference + "y");
        EXPECT_TRUE(DocumentGuard::isSafeToParse(text.data(), text.size()));
        const auto document = Processor::parseDocumentText(text.data(), text.size());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->getChildByName("DeviceName")->getAllSubText(), "x" + a.expected + "y");
    }
}

// Whatever a user names a preset, the state the product writes passes its own guard and comes back
// the same: the writer escapes '&', '<', '>', quotes, control characters and everything beyond
// ASCII as references.
TEST(DocumentGuard, StatesTheProductWritesPassWithEveryCharacter)
{
    juce::String path("/home/user/Music/Velmor/Presets/BasaltPowerAmp/");
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        path += juce::String::charToString(c);
    path += juce::String::charToString(0xfffd) + juce::String::charToString(0x1f3b8) + " & <b> \"'.vbpap";

    Processor a;
    a.slots[3].presetPath[1] = path;
    juce::MemoryBlock state;
    a.getStateInformation(state);

    const auto* text = static_cast<const char*>(state.getData()) + 8;
    EXPECT_TRUE(DocumentGuard::isSafeToParse(text, std::strlen(text)));

    Processor b;
    b.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(b.lastStateDocument, nullptr);
    EXPECT_EQ(b.slots[3].presetPath[1], path);
}

TEST(DocumentGuard, EveryFactoryPresetPasses)
{
    const auto presets = juce::File(BASALT_SOURCE_DIR).getChildFile("presets");
    const auto files = presets.findChildFiles(juce::File::findFiles, true, "*.vbpap");
    ASSERT_GT(files.size(), 20);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFullPathName());
        juce::MemoryBlock data;
        ASSERT_TRUE(file.loadFileAsData(data));
        EXPECT_TRUE(DocumentGuard::isSafeToParse(static_cast<const char*>(data.getData()), data.getSize()));
        Processor p;
        const auto document = Processor::readDocumentFile(file);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(p.readPreset(document.get(), true), 1);
    }
}
