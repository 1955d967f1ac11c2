/*
 * Tests how the processor writes, reads, compares and refuses its XML documents: the
 * single-program preset text, the full host state and the current-program state, round trips
 * through framed state blobs, and documents whose structure, numbers or bytes fall outside the
 * model. Helpers in the anonymous namespace build document text by hand, give every page of every
 * program its own values (scramble), and compare two processors slot by slot and parameter by
 * parameter within the document's precision. A typical test builds a processor, often calls
 * prepareToPlay, hands it a blob or a parsed element, and then checks slots, parameters, flags and
 * lastStateDocument.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Processor = BasaltPowerAmpAudioProcessor;

// Slot counts from the processor itself, so every loop below covers exactly the programs and pages
// the model has.
constexpr int numPrograms = Processor::numProgramSlots;
constexpr int numPages = ProgramSlot::numPages;
// Floats are written with five decimals: a value off that grid (the 0.483 default as the
// parameter snaps it) comes back within half a step.
constexpr float documentPrecision = 0.000006f;

// Every page of every program different: each parameter gets a plain value from its own pattern,
// floats on the 0.00001 grid the document keeps.
void scramble(Processor& p)
{
    // Parameter infos turn the plain values below into the normalised values the slots hold.
    const auto& infos = p.getParameterInfos();
    for (int program = 0; program < numPrograms; ++program)
    {
        auto& slot = p.slots[static_cast<size_t>(program)];
        // (program * 5) % 2 is 0 for even programs and 1 for odd ones, so odd programs remember
        // page B; program 7, which scramble leaves current, ends on page B (index 1).
        slot.activePage = (program * 5) % 2;
        for (int page = 0; page < numPages; ++page)
        {
            // k differs for every (program, page) pair, so no two pages share a pattern and a page
            // landing in the wrong place shows as a mismatch.
            const int k = program * numPages + page; // 0..23
            // One entry per parameter in document order: onBypass, inputBoostType, volume, atten,
            // cabType, oversampling. For k = 7 volume is (1000 + 28007) / 100000 = 0.29007; atten
            // for k = 23 is (99000 - 90091) / 100000 = 0.08909, so both stay inside 0..1 across
            // all k.
            const float plain[] = {
                static_cast<float>(k % 2),
                static_cast<float>(k % 4),
                static_cast<float>(1000 + 4001 * k) / 100000.0f,
                static_cast<float>(99000 - 3917 * k) / 100000.0f,
                static_cast<float>((k / 2) % 4),
                static_cast<float>((k / 3 + 1) % 4),
            };
            // Written straight into the slot rather than through the parameters, so only the slot
            // model is set here; the parameters follow when setCurrentProgram runs at the end.
            for (int i = 0; i < Processor::numParameters; ++i)
                slot.pageValues[page][i] = toNormalised(infos[static_cast<size_t>(i)], plain[i]);
            // A path unique to each program and page, suffixed A or B, lets the comparisons catch
            // paths that swap pages or programs.
            slot.presetPath[static_cast<size_t>(page)] =
                "/home/user/Music/Velmor/Presets/BasaltPowerAmp/P" + juce::String(program) + (page == 0 ? "A" : "B") + ".vbpap";
        }
    }
    // A non-default scale and a visible settings page, so the SCALE and VIEW entries of the full
    // state carry something to check.
    p.uiScale = 1.5f;
    p.settingsPageVisible = true;
    // Done last so the live parameters show program 7's page B, the values the current-program
    // tests expect to be written.
    p.setCurrentProgram(7);
}

// Active page and paths must match exactly; values only within documentPrecision, since they went
// through five-decimal text.
void expectSameSlots(Processor& a, Processor& b)
{
    for (int program = 0; program < numPrograms; ++program)
    {
        const auto& sa = a.slots[static_cast<size_t>(program)];
        const auto& sb = b.slots[static_cast<size_t>(program)];
        EXPECT_EQ(sa.activePage, sb.activePage) << "program " << program;
        for (int page = 0; page < numPages; ++page)
        {
            EXPECT_EQ(sa.presetPath[static_cast<size_t>(page)], sb.presetPath[static_cast<size_t>(page)]);
            for (int i = 0; i < Processor::numParameters; ++i)
                EXPECT_NEAR(sa.pageValues[page][i], sb.pageValues[page][i], documentPrecision)
                    << "program " << program << " page " << page << " parameter " << i;
        }
    }
}

// Compares the live parameters through their normalised getValue, the same scale the slots use.
void expectSameParameters(Processor& a, Processor& b)
{
    for (int i = 0; i < Processor::numParameters; ++i)
        EXPECT_NEAR(a.getParameterObject(i)->getValue(), b.getParameterObject(i)->getValue(), documentPrecision)
            << "parameter " << i;
}

// juce::parseXML gives nullptr for text it cannot parse; callers that must not get null check it.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
{
    return juce::parseXML(text);
}

// Dereferences the parse result, so only well-formed text may be passed; copyXmlToBinary frames it
// the way the state readers expect to receive it.
juce::MemoryBlock blobOf(const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*parse(text), blob);
    return blob;
}

// A preset document with the given "Properties" attributes and children.
juce::String presetText(const juce::String& propertiesAttributes, const juce::String& children)
{
    // The attributes go in verbatim, so a test can reorder or replace them to see how readPreset
    // reacts.
    return "<velmorPatch version=\"1.0\"><DeviceName>Basalt Power Amp</DeviceName><Properties "
           + propertiesAttributes + ">" + children + "</Properties></velmorPatch>";
}

// The accepted attributes in the accepted order; the "attributes reordered" case below shows the
// same three in another order are refused.
const juce::String ourAttributes =
    R"(deviceProductID="com.velmor.BasaltPowerAmp" deviceVersion="1.0.0" presetVersion="1.0")";

// Every value is tagged as a number; only onBypass is written as boolean, and tests spell it out.
juce::String value(const juce::String& name, const juce::String& text)
{
    return "<Value property=\"" + name + "\" type=\"number\">" + text + "</Value>";
}

// A full state in which program p's pages hold the given Channel children.
juce::String stateText(const juce::String& activePreset, const juce::String& presets)
{
    // A full state with a chosen activePreset attribute, the given Preset children, and VIEW 1 and
    // SCALE 1.25, so loading it also sets the settings page and the UI scale.
    return "<velmorPatch version=\"1.0\"><DeviceName>Basalt Power Amp</DeviceName><Properties " + ourAttributes
           + " activePreset=\"" + activePreset + "\">" + presets
           + "</Properties><MISCELLANEOUS id=\"VIEW\" value=\"1\"/><MISCELLANEOUS id=\"SCALE\" value=\"1.25\"/></velmorPatch>";
}

// Every channel of the program gets the same volume text and a path "P<program>-<channel>.vbpap";
// the program-name checks below expect the active channel's path without its extension.
juce::String presetElement(int program, const juce::String& activeChannel, int numChannels, const juce::String& volume)
{
    juce::String s = "<Preset preset=\"" + juce::String(program) + "\" activeChannel=\"" + activeChannel + "\">";
    for (int c = 0; c < numChannels; ++c)
        s << "<Channel channel=\"" << c << "\" presetPath=\"P" << program << "-" << c << ".vbpap\">"
          << value("volume", volume) << "</Channel>";
    return s + "</Preset>";
}

// Cleared before a load so the round trip test can see that setStateInformation itself raises all
// three.
void clearFlags(Processor& p)
{
    p.compareNeeded = false;
    p.controlsNeedRefresh = false;
    p.programChanged = false;
}
} // namespace

// The single-program preset as written for a file: CRLF line endings, the boolean as text, choices
// as integers and floats with five decimals, as the framework's writer formats the element.
TEST(PresetDocument, FactoryPresetText)
{
    Processor p;
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<velmorPatch version=\"1.0\">\r\n"
        "  <DeviceName>Basalt Power Amp</DeviceName>\r\n"
        // The framework's writer wraps attributes past its 60-column line length.
        "  <Properties deviceProductID=\"com.velmor.BasaltPowerAmp\" deviceVersion=\"1.0.0\"\r\n"
        "              presetVersion=\"1.0\">\r\n"
        "    <Value property=\"onBypass\" type=\"boolean\">true</Value>\r\n"
        "    <Value property=\"inputBoostType\" type=\"number\">0</Value>\r\n"
        "    <Value property=\"volume\" type=\"number\">0.48300</Value>\r\n"
        "    <Value property=\"atten\" type=\"number\">0.00000</Value>\r\n"
        "    <Value property=\"cabType\" type=\"number\">1</Value>\r\n"
        "    <Value property=\"oversampling\" type=\"number\">0</Value>\r\n"
        "  </Properties>\r\n"
        "</velmorPatch>\r\n";
    EXPECT_EQ(p.writePreset(true).toString(), expected);
}

// After scramble the full state carries program 7, page B of odd programs, the distinct paths and
// the non-default view settings, so each check below reads a value scramble set.
TEST(PresetDocument, FullAndCurrentProgramFormsInOrder)
{
    Processor p;
    scramble(p);

    // The full form: DeviceName, Properties with one Preset per program, then the VIEW and SCALE
    // entries, in that order.
    const auto state = p.writePreset(false);
    ASSERT_EQ(state.getNumChildElements(), 4);
    EXPECT_EQ(state.getChildElement(0)->getTagName(), "DeviceName");
    const auto* properties = state.getChildElement(1);
    EXPECT_EQ(properties->getTagName(), "Properties");
    // Attribute order is checked as well as presence, since the reader refuses reordered product
    // attributes.
    const char* propertyAttributes[] = { "deviceProductID", "deviceVersion", "presetVersion", "activePreset" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(properties->getAttributeName(i), propertyAttributes[i]);
    EXPECT_EQ(properties->getAttributeValue(3), "7");
    ASSERT_EQ(properties->getNumChildElements(), 12);
    // Program 3 is odd, so its activeChannel is 1; the 100-character prefix stops inside the first
    // path.
    const auto* program3 = properties->getChildElement(3);
    EXPECT_EQ(program3->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()).substring(0, 100),
              juce::String("<Preset preset=\"3\" activeChannel=\"1\"><Channel channel=\"0\" presetPath=\"/home/user/Music/Velmor/Preset"));
    // Channel 1 is page B, and its third Value is volume: k = 3 * 2 + 1 = 7 gives 0.29007.
    EXPECT_EQ(program3->getChildElement(1)->getChildElement(2)->getAllSubText(), "0.29007"); // k = 7
    // VIEW is 1 because scramble made the settings page visible; SCALE carries scramble's 1.5.
    EXPECT_EQ(state.getChildElement(2)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<MISCELLANEOUS id=\"VIEW\" value=\"1\"/>");
    EXPECT_EQ(state.getChildElement(3)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<MISCELLANEOUS id=\"SCALE\" value=\"1.5\"/>");

    // The current-program form has only DeviceName and Properties, with activeChannel as the
    // fourth attribute and one Channel per page of program 7.
    const auto current = p.writeCurrentProgram();
    ASSERT_EQ(current.getNumChildElements(), 2);
    const auto* currentProperties = current.getChildElement(1);
    EXPECT_EQ(currentProperties->getAttributeName(3), "activeChannel");
    EXPECT_EQ(currentProperties->getAttributeValue(3), "1");
    ASSERT_EQ(currentProperties->getNumChildElements(), 2);
    EXPECT_EQ(currentProperties->getChildElement(1)->getAttributeValue(1),
              "/home/user/Music/Velmor/Presets/BasaltPowerAmp/P7B.vbpap");
}

// Run once with factory state and once with every page distinct, so the round trip is checked on
// both defaults and values that differ everywhere.
TEST(PresetDocument, HostStateRoundTrip)
{
    for (const bool scrambled : { false, true })
    {
        SCOPED_TRACE(scrambled ? "scrambled" : "fresh");
        Processor a;
        a.prepareToPlay(48000.0, 256);
        if (scrambled)
            scramble(a);

        juce::MemoryBlock state;
        a.getStateInformation(state);

        Processor b;
        b.prepareToPlay(48000.0, 256);
        // Flags cleared on the receiving side, so the check after loading proves
        // setStateInformation raised them.
        clearFlags(b);
        b.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        expectSameSlots(a, b);
        expectSameParameters(a, b);
        EXPECT_EQ(b.getCurrentProgram(), a.getCurrentProgram());
        EXPECT_EQ(b.uiScale, a.uiScale);
        EXPECT_EQ(b.settingsPageVisible, a.settingsPageVisible);
        // A full load marks the program as changed and asks for a compare and a control refresh;
        // parameters are recalculated and processing is not left suspended.
        EXPECT_TRUE(b.programChanged && b.compareNeeded && b.controlsNeedRefresh);
        EXPECT_TRUE(b.paramsCalculated);
        EXPECT_FALSE(b.isSuspended());
        // The parsed document is kept, and it must equal what a writes now, attribute order
        // included (the false argument).
        ASSERT_NE(b.lastStateDocument, nullptr);
        const auto written = a.writePreset(false);
        EXPECT_TRUE(b.lastStateDocument->isEquivalentTo(&written, false));
        // Program names come from the slots, so equal names confirm the paths arrived for every
        // program.
        for (int i = 0; i < numPrograms; ++i)
            EXPECT_EQ(b.getProgramName(i), a.getProgramName(i));
    }
}

// The current-program blob holds only program 7; loading it must write into whatever program b has
// current, here 4, and leave b's other slots alone.
TEST(PresetDocument, CurrentProgramStateRoundTrip)
{
    Processor a;
    scramble(a); // current program 7, page B

    juce::MemoryBlock state;
    a.getCurrentProgramStateInformation(state);

    Processor b;
    b.prepareToPlay(44100.0, 128);
    b.setCurrentProgram(4);
    b.setCurrentProgramStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // Lands in b's current program; every other slot keeps its factory values.
    EXPECT_EQ(b.getCurrentProgram(), 4);
    // Compared exactly here: the test expects scramble's values to survive the five-decimal text
    // unchanged.
    const auto& from = a.slots[7];
    const auto& to = b.slots[4];
    EXPECT_EQ(to.activePage, from.activePage);
    for (int page = 0; page < numPages; ++page)
    {
        EXPECT_EQ(to.presetPath[static_cast<size_t>(page)], from.presetPath[static_cast<size_t>(page)]);
        for (int i = 0; i < Processor::numParameters; ++i)
            EXPECT_EQ(to.pageValues[page][i], from.pageValues[page][i]);
    }
    // Both processors now show the same program content on the same page, so their parameters
    // agree.
    expectSameParameters(a, b);

    // Copying a fresh slot 4 into b turns the whole comparison into a check that slots other than
    // 4 kept their factory values.
    Processor fresh;
    b.slots[4] = fresh.slots[4];
    expectSameSlots(fresh, b);
}

TEST(PresetDocument, PresetReadingEdgeCases)
{
    // Every value differs from its default (onBypass true, volume 0.483, atten 0, cabType 1,
    // oversampling 0), so an applied preset is visible in each parameter.
    const auto allValues = [](const juce::String& cab) {
        return "<Value property=\"onBypass\" type=\"boolean\">false</Value>" + value("inputBoostType", "2")
               + value("volume", "0.25000") + value("atten", "0.50000") + value("cabType", cab)
               + value("oversampling", "3");
    };
    // code is readPreset's return value: 1 for an accepted preset, 4 for a newer preset version
    // that is still applied, 2 for a refused product or attribute order, 0 when there is no usable
    // preset at all.
    struct Case
    {
        const char* what;
        juce::String text;
        int code;
        bool applied;
        // "two" has no leading number and reads as 0, so that case expects index 0; refused cases
        // keep the default index 1.
        int cabIndex; // expected "cabType" index when applied
    };
    const Case cases[] = {
        { "ours", presetText(ourAttributes, allValues("2")), 1, true, 2 },
        { "newer preset version", presetText(R"(deviceProductID="com.velmor.BasaltPowerAmp" deviceVersion="1.0.0" presetVersion="1.5")", allValues("2")), 4, true, 2 },
        { "no leading number", presetText(ourAttributes, allValues("two")), 1, true, 0 },
        { "attributes reordered", presetText(R"(presetVersion="1.0" deviceProductID="com.velmor.BasaltPowerAmp" deviceVersion="1.0.0")", allValues("2")), 2, false, 1 },
        { "another product", presetText(R"(deviceProductID="com.velmor.Other" deviceVersion="1.0.0" presetVersion="1.0")", allValues("2")), 2, false, 1 },
        { "other root", "<otherPatch><Properties " + ourAttributes + ">" + allValues("2") + "</Properties></otherPatch>", 0, false, 1 },
        { "no Properties", "<velmorPatch version=\"1.0\"><DeviceName>x</DeviceName></velmorPatch>", 0, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Processor p;
        p.prepareToPlay(48000.0, 256);
        // A path set before reading, to show readPreset leaves paths to its caller.
        p.slots[0].presetPath[0] = "Keep.vbpap";
        const auto doc = parse(c.text);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(p.readPreset(doc.get(), true), c.code);
        // Whatever the code, reading never leaves processing suspended.
        EXPECT_FALSE(p.isSuspended());
        EXPECT_EQ(p.cabTypeParameter->getIndex(), c.cabIndex);
        // onBypass defaults to true and the preset says false, so it is false only when applied.
        EXPECT_EQ(p.onBypassParameter->get(), !c.applied);
        EXPECT_EQ(p.oversamplingParameter->getIndex(), c.applied ? 3 : 0);
        EXPECT_NEAR(p.volumeParameter->get(), c.applied ? 0.25f : 0.483f, 1e-6f);
        // The live page follows the parameters; program, page and path are the caller's business.
        EXPECT_FLOAT_EQ(p.slots[0].pageValues[0][2], p.getParameterObject(2)->getValue());
        EXPECT_EQ(p.slots[0].presetPath[0], "Keep.vbpap");
        EXPECT_EQ(p.getCurrentProgram(), 0);
    }

    // A null element returns 0 whatever the second argument is.
    Processor p;
    EXPECT_EQ(p.readPreset(nullptr, true), 0);
    EXPECT_EQ(p.readPreset(nullptr, false), 0);
}

// Only the exact lowercase word true, with surrounding whitespace trimmed, turns the bypass on;
// other case, "1" and empty text read as false.
TEST(PresetDocument, BooleanTextIsExact)
{
    const struct
    {
        const char* text;
        bool on;
    } cases[] = { { " true ", true }, { "\n\ttrue\n", true }, { "true", true }, { "True", false },
                  { "TRUE", false }, { "1", false }, { "", false }, { "false", false } };
    for (const auto& c : cases)
    {
        Processor p;
        // The parameter starts opposite to the expected result, so each read has to set it rather
        // than leave it.
        p.onBypassParameter->setValueNotifyingHost(c.on ? 0.0f : 1.0f);
        const auto doc = parse(presetText(ourAttributes, "<Value property=\"onBypass\" type=\"boolean\">"
                                                             + juce::String(c.text) + "</Value>"));
        // A preset with only the onBypass value is still accepted with code 1; parameters it does
        // not name are left as they are.
        EXPECT_EQ(p.readPreset(doc.get()), 1);
        EXPECT_EQ(p.onBypassParameter->get(), c.on) << "'" << c.text << "'";
    }
}

// comparePreset returns true when the live page differs from the document, and compares only the
// properties the document names.
TEST(PresetDocument, CompareWithLoadedPreset)
{
    Processor p;
    p.prepareToPlay(48000.0, 256);

    // A preset without "atten": loading keeps atten, comparing ignores it.
    const auto doc = parse(presetText(ourAttributes,
                                      "<Value property=\"onBypass\" type=\"boolean\">true</Value>"
                                          + value("inputBoostType", "1") + value("volume", "0.62000")
                                          + value("cabType", "2") + value("oversampling", "1")));
    // Atten is set before loading a preset that lacks it, to show the load keeps it and the
    // comparison ignores it.
    p.attenParameter->setValueNotifyingHost(0.3f);
    ASSERT_EQ(p.readPreset(doc.get()), 1);
    EXPECT_NEAR(p.attenParameter->get(), 0.3f, 1e-6f);
    EXPECT_FALSE(p.comparePreset(doc.get()));

    p.attenParameter->setValueNotifyingHost(0.9f);
    EXPECT_FALSE(p.comparePreset(doc.get()));

    // A thousandth either way counts as changed; half a step of the 0.00001 grid or nothing does
    // not.
    const struct
    {
        float delta;
        bool modified;
    } moves[] = { { 0.001f, true }, { -0.001f, true }, { 0.000005f, false }, { 0.0f, false } };
    for (const auto& m : moves)
    {
        // Straight into the live page, as the comparison reads it (the parameter would snap the
        // smaller moves to its 0.00001 grid).
        p.slots[0].pageValues[0][Processor::volumeIndex] = 0.62f + m.delta;
        EXPECT_EQ(p.comparePreset(doc.get()), m.modified) << m.delta;
    }
    // Restored so the cabType and onBypass checks start from an unmodified page.
    p.slots[0].pageValues[0][Processor::volumeIndex] = 0.62f;

    // With four cab types, normalised 1.0 is index 3 against the document's 2; 2/3 times 3 is
    // index 2 again, so the page matches.
    p.cabTypeParameter->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(p.comparePreset(doc.get()));
    p.cabTypeParameter->setValueNotifyingHost(2.0f / 3.0f);
    EXPECT_FALSE(p.comparePreset(doc.get()));
    // onBypass off against the document's true is a change.
    p.onBypassParameter->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(p.comparePreset(doc.get()));

    // Null, a document without Properties and a foreign root all report no change rather than a
    // modification.
    EXPECT_FALSE(p.comparePreset(nullptr));
    EXPECT_FALSE(p.comparePreset(parse("<velmorPatch/>").get()));
    EXPECT_FALSE(p.comparePreset(parse("<other><Properties>" + value("volume", "0.1") + "</Properties></other>").get()));

    // An unknown property reports kind -1 and reference -1 through the out-parameters.
    int kind = 0;
    float reference = 0.0f;
    p.comparePresetElement(parse("<Value property=\"nothing\">1</Value>").get(), kind, reference);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(reference, -1.0f);
}

TEST(PresetDocument, StateActivatesTheRememberedProgramAndPage)
{
    // Program n's volume text is "0.<10 + n>000", so program 7 reads 0.17 and each program is told
    // apart by its volume.
    juce::String presets;
    for (int program = 0; program < numPrograms; ++program)
        presets << presetElement(program, program == 7 ? "1" : "0", 2, "0." + juce::String(10 + program) + "000");

    Processor p;
    p.prepareToPlay(48000.0, 256);
    // activePreset 7 and program 7's activeChannel 1 should leave program 7, page B, live after
    // the load.
    const auto blob = blobOf(stateText("7", presets));
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    EXPECT_EQ(p.getCurrentProgram(), 7);
    EXPECT_EQ(p.slots[7].activePage, 1);
    EXPECT_NEAR(p.volumeParameter->get(), 0.17f, 1e-6f);
    // Program names follow the active page's path: program 7 uses channel 1, program 3 channel 0.
    EXPECT_EQ(p.getProgramName(7), "P7-1");
    EXPECT_EQ(p.getProgramName(3), "P3-0");
    EXPECT_TRUE(p.settingsPageVisible);
    EXPECT_EQ(p.uiScale, 1.25f);
}

// Documents from outside with indices and numbers the model has no place for. Extras are skipped,
// an invalid page reads as page A, numbers are limited to the normalised range, and nothing
// outside the model is touched.
TEST(PresetDocument, MalformedStateDocumentsStayInsideTheModel)
{
    // Twelve programs with identical pages and volume 0.2, so the live volume is 0.2 whichever
    // program and page end up active.
    const auto twelve = [](const juce::String& activeChannel) {
        juce::String s;
        for (int program = 0; program < numPrograms; ++program)
            s << presetElement(program, activeChannel, 2, "0.20000");
        return s;
    };

    {
        // Three channels per program and an extra program 12: the third channels and program 12
        // (volume 0.9) must be dropped, and activePreset 12 matches no program.
        SCOPED_TRACE("thirteen programs, three pages");
        juce::String presets;
        for (int program = 0; program < numPrograms; ++program)
            presets << presetElement(program, "0", 3, "0.20000");
        presets << presetElement(12, "1", 2, "0.90000");
        Processor p;
        const auto blob = blobOf(stateText("12", presets));
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(p.getCurrentProgram(), 0); // program 12 does not exist: nothing matched
        for (int program = 0; program < numPrograms; ++program)
            for (int page = 0; page < numPages; ++page)
                EXPECT_EQ(p.slots[static_cast<size_t>(program)].pageValues[page][2], 0.2f);
        EXPECT_EQ(p.slots[11].presetPath[1], "P11-1.vbpap");
        // Program 0's activeChannel is 0, and the unmatched activePreset leaves program 0 current.
        EXPECT_EQ(p.slots[0].activePage, 0);
    }

    // activePreset selects the program, activeChannel its page. 4294967297 is 2^32 + 1 and reads
    // as 1 after the 32-bit wrap; text without a number reads 0, so program 0 with its channel 1.
    const struct
    {
        const char* what;
        const char* activePreset;
        const char* activeChannel;
        int program;
        int page;
    } indexCases[] = {
        { "activeChannel 7", "3", "7", 3, 0 },
        { "activeChannel -1", "3", "-1", 3, 0 },
        { "activeChannel wraps as ever to 1", "3", "4294967297", 3, 1 },
        { "activePreset 40", "40", "1", 0, 0 }, // nothing matched: program 0, page A
        { "activePreset -1", "-1", "0", 0, 0 },
        { "activePreset -2147483648", "-2147483648", "0", 0, 0 },
        { "activePreset without a number reads 0", "x", "1", 0, 1 },
    };
    for (const auto& c : indexCases)
    {
        SCOPED_TRACE(c.what);
        Processor p;
        p.prepareToPlay(48000.0, 256);
        const auto blob = blobOf(stateText(c.activePreset, twelve(c.activeChannel)));
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(p.getCurrentProgram(), c.program);
        // Every slot's page stays 0 or 1, even where the document asked for another index.
        for (const auto& slot : p.slots)
            EXPECT_TRUE(slot.activePage == 0 || slot.activePage == 1);
        EXPECT_EQ(p.currentSlot().activePage, c.page);
        EXPECT_NEAR(p.volumeParameter->get(), 0.2f, 1e-6f);
        EXPECT_FALSE(p.isSuspended());
    }

    // The same text is given to volume and to cabType. Out-of-range and infinite numbers clamp to
    // 0 or 1 normalised, which is cab index 0 or 3; NaN leaves the factory values in place.
    const struct
    {
        const char* text;
        float volume; // normalised, in the slot and the parameter
        int cabIndex;
    } numberCases[] = {
        { "nan", 0.483f, 1 },   // no number: the slot keeps its value
        { "-nan", 0.483f, 1 },
        { "inf", 1.0f, 3 },
        { "-inf", 0.0f, 0 },
        { "1e300", 1.0f, 3 },
        { "-1e300", 0.0f, 0 },
        { "7.5", 1.0f, 3 },
        { "-3", 0.0f, 0 },
        { "0.75 and more", 0.75f, 1 }, // the leading number, as ever; cabType 0.75 / 3 snaps to 1
        { "5e-1", 0.5f, 0 },
        { "1e99999999999", 1.0f, 3 }, // an exponent past the framework's int arithmetic
        { "-1e-000099999999999", 0.0f, 0 },
    };
    // A state naming only program 0, page A, so every other slot and value keeps its factory
    // state.
    for (const auto& c : numberCases)
    {
        SCOPED_TRACE(c.text);
        juce::String presets = "<Preset preset=\"0\" activeChannel=\"0\"><Channel channel=\"0\" presetPath=\"x\">"
                               + value("volume", c.text) + value("cabType", c.text) + "</Channel></Preset>";
        Processor p;
        p.prepareToPlay(48000.0, 256);
        const auto blob = blobOf(stateText("0", presets));
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_FLOAT_EQ(p.slots[0].pageValues[0][2], c.volume);
        EXPECT_FLOAT_EQ(p.getParameterObject(2)->getValue(), c.volume);
        EXPECT_EQ(p.cabTypeParameter->getIndex(), c.cabIndex);
        // The audio engine's value for parameter 2 must stay finite, whatever text arrived.
        EXPECT_TRUE(std::isfinite(p.powerAmp.getParameter(2)));

        // The same numbers in a preset file, and the comparison agrees with what was loaded.
        Processor q;
        // The same text read as a preset file gives the same value, and the comparison reads it
        // the same way, so it reports no change right after loading.
        const auto preset = parse(presetText(ourAttributes, value("volume", c.text)));
        EXPECT_EQ(q.readPreset(preset.get()), 1);
        EXPECT_FLOAT_EQ(q.getParameterObject(2)->getValue(), c.volume);
        EXPECT_FLOAT_EQ(q.slots[0].pageValues[0][2], c.volume);
        EXPECT_FALSE(q.comparePreset(preset.get()));
    }

    // A SCALE that is not a number, not positive, too large or overflowing is ignored, keeping the
    // previous 1.2.
    for (const char* scale : { "nan", "inf", "-1", "1e30", "2e99999999999" })
    {
        Processor p;
        p.uiScale = 1.2f;
        const auto blob = blobOf("<velmorPatch><MISCELLANEOUS id=\"SCALE\" value=\"" + juce::String(scale) + "\"/></velmorPatch>");
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(p.uiScale, 1.2f) << scale;
    }
}

TEST(PresetDocument, MalformedCurrentProgramDocuments)
{
    Processor a;
    // Each page uses its volume text as its path too, so a path shows which page text landed
    // where.
    const auto page = [](const juce::String& volume) {
        return "<Channel channel=\"0\" presetPath=\"" + volume + "\">" + value("volume", volume) + "</Channel>";
    };
    // Two "Properties": the page counter runs on, so the third and fourth pages have no place.
    const juce::String text = "<velmorPatch><Properties " + ourAttributes + " activeChannel=\"1\">" + page("0.10000")
                              + page("0.20000") + page("0.30000") + "</Properties><Properties " + ourAttributes
                              + " activeChannel=\"9\">" + page("0.40000") + "</Properties></velmorPatch>";
    const auto blob = blobOf(text);

    // The blob goes to program 11. The first two Channels fill pages A and B; the third and the
    // one under the second Properties have no page, and the last activeChannel, 9, reads as page
    // A.
    Processor p;
    p.setCurrentProgram(11);
    p.setCurrentProgramStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(p.getCurrentProgram(), 11);
    EXPECT_EQ(p.slots[11].activePage, 0); // the last "activeChannel" (9) reads as page A
    EXPECT_EQ(p.slots[11].pageValues[0][2], 0.1f);
    EXPECT_EQ(p.slots[11].pageValues[1][2], 0.2f);
    EXPECT_EQ(p.slots[11].presetPath[1], "0.20000");
    EXPECT_FLOAT_EQ(p.getParameterObject(2)->getValue(), 0.1f);
    // Slot 11 reset to factory so the comparison checks that no other slot was touched.
    p.slots[11] = a.slots[11];
    expectSameSlots(a, p);
}

// The blob framing and the bytes inside it are checked before anything is parsed; a refused blob
// empties lastStateDocument and changes nothing else.
TEST(PresetDocument, RefusedBlobsChangeNothing)
{
    // The reference is scrambled like each processor below, so an untouched processor still
    // matches it.
    Processor reference;
    scramble(reference);
    juce::MemoryBlock good;
    reference.getStateInformation(good);

    // Frames raw bytes by hand: a header word, the text's byte count, the text and a zero byte, so
    // invalid UTF-8 or hostile markup reaches the reader inside a well-formed frame.
    const auto withText = [](const std::string& text) {
        juce::MemoryBlock blob;
        {
            juce::MemoryOutputStream out(blob, false);
            out.writeInt(0x21324356);
            out.writeInt(static_cast<int>(text.size()));
            out.write(text.data(), text.size());
            out.writeByte(0);
        }
        return blob;
    };

    // 1100 nested open tags, never closed.
    std::string deep;
    for (int i = 0; i < 1100; ++i)
        deep += "<a>";
    // An entity whose definition refers to itself, used in an attribute value.
    const std::string selfEntity =
        "<!DOCTYPE velmorPatch [<!ENTITY a \"&a;\">]><velmorPatch><Properties x=\"&a;\"/></velmorPatch>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back({ "empty", {} });
    // The first 8 bytes are the header word and the length, with no text after them.
    cases.push_back({ "header only", juce::MemoryBlock(good.getData(), 8) });
    auto badMagic = good;
    // Flipping the low bit of the first byte breaks the header word.
    static_cast<char*>(badMagic.getData())[0] ^= 1;
    cases.push_back({ "wrong magic", badMagic });
    auto zeroLength = good;
    // The second 32-bit word is the text length; zero claims an empty document.
    static_cast<juce::uint32*>(zeroLength.getData())[1] = 0;
    cases.push_back({ "zero length", zeroLength });
    auto negativeLength = good;
    // With the top bit set the length reads as negative when taken as a signed int.
    static_cast<juce::uint32*>(negativeLength.getData())[1] = 0x80000000u;
    cases.push_back({ "negative length", negativeLength });
    cases.push_back({ "truncated", juce::MemoryBlock(good.getData(), good.getSize() / 2) });
    // A sequence cut off at the end of an attribute: the parser would step over the terminating
    // null (found by fuzzing; shows as a heap overflow under AddressSanitizer).
    cases.push_back({ "cut sequence in an attribute", withText("<velmorPatch version=\"\xe2\x82") });
    // A four-byte lead byte with no continuation bytes before the end.
    cases.push_back({ "lead byte at the end", withText("<velmorPatch\xf0") });
    // A continuation byte with no lead byte before it.
    cases.push_back({ "stray continuation byte", withText("<velmorPatch>\x80</velmorPatch>") });
    // A two-byte encoding of a character that fits in one byte.
    cases.push_back({ "overlong slash", withText("<velmorPatch>\xc0\xaf</velmorPatch>") });
    // The encoding of a UTF-16 surrogate half, which is not valid UTF-8.
    cases.push_back({ "surrogate", withText("<velmorPatch>\xed\xa0\x80</velmorPatch>") });
    cases.push_back({ "self-referencing entity", withText(selfEntity) });
    // Text after a processing instruction inside an element sends the parser into an endless
    // loop (found by fuzzing).
    cases.push_back({ "processing instruction inside", withText("<velmorPatch><?x?>b</velmorPatch>") });
    cases.push_back({ "deep nesting", withText(deep) });
    cases.push_back({ "not XML", withText("velmorPatch") });
    // One byte over the document limit, framed correctly.
    cases.push_back({ "too large", withText(std::string(Processor::maxDocumentBytes + 1, ' ')) });

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both entry points must refuse each blob the same way.
        for (const bool currentProgramOnly : { false, true })
        {
            Processor p;
            scramble(p);
            // A marker document, so the check below proves the refusal cleared it.
            p.lastStateDocument = std::make_unique<juce::XmlElement>("previous");
            const auto size = static_cast<int>(c.blob.getSize());
            if (currentProgramOnly)
                p.setCurrentProgramStateInformation(c.blob.getData(), size);
            else
                p.setStateInformation(c.blob.getData(), size);
            EXPECT_EQ(p.lastStateDocument, nullptr);
            expectSameSlots(reference, p);
            expectSameParameters(reference, p);
        }
    }

    // A blob a host hands back with bytes after the text still loads, as the framework reads it.
    auto padded = good;
    padded.append("\0\0\0\0", 4);
    Processor p;
    p.setStateInformation(padded.getData(), static_cast<int>(padded.getSize()));
    expectSameSlots(reference, p);
    ASSERT_NE(p.lastStateDocument, nullptr);

    // A blob whose root is not ours is parsed and kept, and changes nothing.
    const auto foreign = blobOf("<otherPatch><Properties/></otherPatch>");
    p.setStateInformation(foreign.getData(), static_cast<int>(foreign.getSize()));
    ASSERT_NE(p.lastStateDocument, nullptr);
    EXPECT_EQ(p.lastStateDocument->getTagName(), "otherPatch");
    expectSameSlots(reference, p);
}

// readDocumentFile returns nullptr for a file it will not parse and the parsed element otherwise.
TEST(PresetDocument, PresetFilesAreCheckedBeforeParsing)
{
    // createTempFile gives an unused name; a directory is then created under it.
    const auto folder = juce::File::createTempFile("presets");
    ASSERT_TRUE(folder.createDirectory());

    Processor a;
    // Non-default volume and cab type, so a successful read shows in the parameters.
    a.volumeParameter->setValueNotifyingHost(0.7f);
    a.cabTypeParameter->setValueNotifyingHost(0.0f);
    const auto written = folder.getChildFile("Written.vbpap");
    ASSERT_TRUE(a.writePreset(true).writeTo(written));

    Processor b;
    auto doc = Processor::readDocumentFile(written);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(b.readPreset(doc.get()), 1);
    expectSameParameters(a, b);
    EXPECT_FALSE(b.comparePreset(doc.get()));

    // A byte-order mark in front, as some editors save.
    const auto withMark = folder.getChildFile("Mark.vbpap");
    // The three bytes of the UTF-8 byte-order mark, then the preset text.
    juce::MemoryBlock marked("\xef\xbb\xbf", 3);
    marked.append(a.writePreset(true).toString().toRawUTF8(), a.writePreset(true).toString().getNumBytesAsUTF8());
    ASSERT_TRUE(withMark.replaceWithData(marked.getData(), marked.getSize()));
    EXPECT_NE(Processor::readDocumentFile(withMark), nullptr);

    // Each file is refused: a byte that is never valid UTF-8, a cut sequence, an external entity,
    // empty content, a processing instruction followed by text, and one byte past the limit.
    const struct
    {
        const char* name;
        std::string content;
    } refused[] = {
        { "Invalid.vbpap", "<velmorPatch version=\"1.0\">\xff</velmorPatch>" },
        { "Cut.vbpap", "<velmorPatch version=\"\xe2" },
        { "Entity.vbpap", "<!DOCTYPE v SYSTEM \"Written.vbpap\"><velmorPatch>&e;</velmorPatch>" },
        { "Empty.vbpap", "" },
        { "Instruction.vbpap", "<?xml version=\"1.0\"?><velmorPatch> <?x?> b</velmorPatch>" },
        { "Huge.vbpap", std::string(Processor::maxDocumentBytes + 1, ' ') },
    };
    for (const auto& r : refused)
    {
        const auto file = folder.getChildFile(r.name);
        ASSERT_TRUE(file.replaceWithData(r.content.data(), r.content.size()));
        EXPECT_EQ(Processor::readDocumentFile(file), nullptr) << r.name;
    }
    // A missing file and a directory are refused as well.
    EXPECT_EQ(Processor::readDocumentFile(folder.getChildFile("Missing.vbpap")), nullptr);
    EXPECT_EQ(Processor::readDocumentFile(folder), nullptr);

    // Removes the temporary folder and every file written into it.
    folder.deleteRecursively();
}
