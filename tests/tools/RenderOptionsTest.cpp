/*
 * Tests the renderer's command-line parsing against a real processor. First, typed choice texts
 * are matched to choice indices. Then each option must land on its parameter as a normalised
 * value, along with the render settings and file paths resolved against a working folder. Next,
 * malformed lines must give a single-line error naming the problem. Last, the help text must list
 * every option and each valid choice.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

using namespace BasaltRender;
using Processor = BasaltPowerAmpAudioProcessor;

namespace
{
// Tokens are split on spaces, with double quotes keeping a quoted run together. Empty tokens from
// repeated spaces or an empty line are dropped, so "" yields no arguments at all.
juce::StringArray split(const char* line)
{
    auto tokens = juce::StringArray::fromTokens(line, " ", "\"");
    tokens.removeEmptyStrings();
    return tokens;
}

// A fresh processor on every call, so no parse sees parameters set by an earlier one. Relative
// file names resolve against "/work/dir".
ParseOutcome parse(const juce::StringArray& args)
{
    Processor processor;
    return parseCommandLine(args, juce::File("/work/dir"), processor);
}
} // namespace

TEST(RenderOptions, ChoiceTextsAcceptTheFormsUsersTypeAndNothingElse)
{
    Processor p;
    struct Case
    {
        const juce::StringArray* choices;
        const char* typed;
        int expected;
    };
    const auto* boost = &p.inputBoostTypeParameter->choices;
    const auto* cab = &p.cabTypeParameter->choices;
    const auto* oversampling = &p.oversamplingParameter->choices;

    // -1 means no match. Case, surrounding spaces, the space before "x" or "dB" and the leading
    // "+" are all optional, and a bare number works for boost and oversampling. Texts that match
    // no choice are refused even when they are close, such as "18", "3x", "0" or a bare "4" for a
    // cabinet.
    const Case cases[] = {
        { boost, "OFF", 0 },    { boost, "off", 0 },      { boost, "+6 dB", 1 },  { boost, "+6dB", 1 },
        { boost, "6 db", 1 },   { boost, "+12dB", 2 },    { boost, "12", 2 },     { boost, "+24 DB", 3 },
        { boost, "+18dB", -1 }, { boost, "18", -1 },      { boost, "+", -1 },     { boost, "", -1 },
        { boost, "on", -1 },    { boost, "-6dB", -1 },    { boost, "+12 dBFS", -1 },
        { cab, "1 x 12", 0 },   { cab, "1x12", 0 },       { cab, "4X12", 1 },     { cab, " 4 x 12 ", 1 },
        { cab, "bass", 2 },     { cab, "BASS", 2 },       { cab, "off", 3 },      { cab, "Off", 3 },
        { cab, "2x12", -1 },    { cab, "1", -1 },         { cab, "4", -1 },       { cab, "combo", -1 },
        { oversampling, "1 x", 0 }, { oversampling, "1x", 0 }, { oversampling, "2X", 1 },
        { oversampling, "4", 2 },   { oversampling, "8x", 3 }, { oversampling, "8 x", 3 },
        { oversampling, "3x", -1 }, { oversampling, "16x", -1 }, { oversampling, "x", -1 },
        { oversampling, "0", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchChoice(*c.choices, c.typed), c.expected) << "\"" << c.typed << "\" in " << c.choices->joinIntoString("|");
}

TEST(RenderOptions, EveryOptionReachesItsParameterAsANormalisedValue)
{
    const auto outcome = parse(split("--boost +12dB --volume 0.6 --atten=0.2 --cab bass --oversampling 8x --off "
                                     "--block 100 --tail 1.5 --float -f -q in.wav sub/out.flac"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const auto& o = outcome.options;

    // A four-way choice is normalised as index / 3: "+12dB" and "bass" are index 2, giving 2/3,
    // and "8x" is index 3, giving 1. --off gives 0. Entries follow the order of the command line,
    // and "--atten=0.2" is read like "--atten 0.2".
    const std::pair<int, float> expected[] = {
        { Processor::inputBoostTypeIndex, 2.0f / 3.0f }, { Processor::volumeIndex, 0.6f },
        { Processor::attenIndex, 0.2f },                 { Processor::cabTypeIndex, 2.0f / 3.0f },
        { Processor::oversamplingIndex, 1.0f },          { Processor::onBypassIndex, 0.0f },
    };
    ASSERT_EQ(o.parameters.size(), std::size(expected));
    for (size_t i = 0; i < o.parameters.size(); ++i)
    {
        EXPECT_EQ(o.parameters[i].index, expected[i].first) << i;
        EXPECT_FLOAT_EQ(o.parameters[i].normalised, expected[i].second) << i;
    }
    EXPECT_EQ(o.blockSize, 100);
    EXPECT_DOUBLE_EQ(o.tailSeconds, 1.5);
    EXPECT_TRUE(o.floatOutput);
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.input.getFullPathName(), "/work/dir/in.wav");
    EXPECT_EQ(o.output.getFullPathName(), "/work/dir/sub/out.flac");

    // Defaults, "--" before a file name that looks like an option, and the last of two
    // conflicting options winning.
    const auto plain = parse(split("--on --off --on -- -in.wav /abs/out.wav"));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.options.blockSize, 512);
    EXPECT_EQ(plain.options.tailSeconds, 0.0);
    EXPECT_FALSE(plain.options.floatOutput || plain.options.force || plain.options.quiet);
    ASSERT_EQ(plain.options.parameters.size(), 3u);
    EXPECT_EQ(plain.options.parameters.back().normalised, 1.0f);
    EXPECT_EQ(plain.options.input.getFileName(), "-in.wav");
    EXPECT_EQ(plain.options.output.getFullPathName(), "/abs/out.wav");

    EXPECT_TRUE(parse(split("--help")).options.showHelp);
    EXPECT_TRUE(parse(split("--version")).options.showVersion);
}

TEST(RenderOptions, BadCommandLinesGiveOneLineErrors)
{
    struct Case
    {
        const char* line;
        const char* message;
    };
    // Each message is matched as a substring, so some cases check only its tail. A hexadecimal
    // float and "nan" are rejected as numbers. The block size must be a whole number from 1 to
    // 65536, and the tail must be from 0 to 600 seconds.
    const Case cases[] = {
        { "--gain 3 in.wav out.wav", "unknown option \"--gain\"" },
        { "in.wav out.wav --cab", "--cab needs a value (\"1 x 12\", \"4 x 12\", \"Bass\", \"Off\")" },
        { "--cab combo in.wav out.wav", "--cab: unknown value \"combo\" (valid: \"1 x 12\", \"4 x 12\", \"Bass\", \"Off\")" },
        { "--boost +18dB in.wav out.wav", "(valid: \"OFF\", \"+6 dB\", \"+12 dB\", \"+24 dB\")" },
        { "--oversampling 16x in.wav out.wav", "(valid: \"1 x\", \"2 x\", \"4 x\", \"8 x\")" },
        { "--volume 1.5 in.wav out.wav", "--volume: 1.5 is out of range (valid: 0 to 1)" },
        { "--atten -0.1 in.wav out.wav", "--atten: -0.1 is out of range" },
        { "--volume 0.5x in.wav out.wav", "--volume: \"0.5x\" is not a number" },
        { "--volume nan in.wav out.wav", "is not a number" },
        { "--volume 0x1p-1 in.wav out.wav", "is not a number" },
        { "--block 0 in.wav out.wav", "--block: \"0\" is not a block size (valid: 1 to 65536 frames)" },
        { "--block 65537 in.wav out.wav", "is not a block size" },
        { "--block 12.5 in.wav out.wav", "is not a block size" },
        { "--tail -1 in.wav out.wav", "--tail: \"-1\" is not a tail length (valid: 0 to 600 seconds)" },
        { "--tail 601 in.wav out.wav", "is not a tail length" },
        { "--force=yes in.wav out.wav", "--force takes no value" },
        { "in.wav", "missing OUTPUT file" },
        { "", "missing INPUT and OUTPUT files" },
        { "in.wav out.wav extra.wav", "unexpected argument \"extra.wav\"" },
    };
    for (const auto& c : cases)
    {
        const auto outcome = parse(split(c.line));
        EXPECT_FALSE(outcome.ok) << c.line;
        EXPECT_TRUE(outcome.error.contains(c.message)) << c.line << "\n  gave: " << outcome.error;
        // The whole error has to fit on one line.
        EXPECT_FALSE(outcome.error.containsChar('\n')) << c.line;
    }
}

TEST(RenderOptions, HelpNamesEveryOptionAndEveryValidChoice)
{
    Processor p;
    const auto help = helpText(p);
    for (const auto* option : { "--on", "--off", "--boost", "--volume", "--atten", "--cab", "--oversampling", "--block",
                                "--tail", "--float", "--force", "--quiet", "--help", "--version", "EXIT STATUS" })
        EXPECT_TRUE(help.contains(option)) << option;

    // Choices are searched in double quotes, the form the error messages above also use.
    for (auto* choice : { p.inputBoostTypeParameter, p.cabTypeParameter, p.oversamplingParameter })
        for (const auto& text : choice->choices)
            EXPECT_TRUE(help.contains("\"" + text + "\"")) << text;
}
