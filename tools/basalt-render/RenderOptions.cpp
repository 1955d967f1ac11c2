/*
 * Turns basalt-render's argument list into an Options value and builds the help and version texts.
 * parseCommandLine walks the arguments once. Each option is matched by name, its value is taken
 * from after "=" or from the next argument, and it is checked on the spot; the first error stops
 * the parse and comes back in ParseOutcome.error. Parameter options are table-driven:
 * parameterOptions maps an option name to a processor parameter index and a kind. parameterValue
 * turns the typed text into a normalised ParameterSetting, using matchChoice against the
 * processor's own choice texts for choice parameters. File names are collected as they come and
 * resolved against the working directory only after every option has been read.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace BasaltRender
{
namespace
{
using Processor = BasaltPowerAmpAudioProcessor;

// Lower case, without blanks and without a leading "+".
juce::String normaliseChoiceText(const juce::String& text)
{
    // Only spaces and tabs are removed, so "+12 dB" becomes "+12db"; the next step drops the plus,
    // giving "12db".
    auto s = text.toLowerCase().removeCharacters(" \t");
    // Only one leading plus is dropped, and a minus is kept, so "-6 dB" stays "-6db".
    if (s.startsWithChar('+'))
        s = s.substring(1);
    return s;
}

// A choice's number without its unit ("8x" -> "8", "12db" -> "12"), so that a bare number names
// it; empty when the text is not a number followed by a unit ("1x12", "bass", "off").
juce::String withoutUnit(const juce::String& normalised)
{
    int end = normalised.length();
    // Walks back over the trailing letters; for "12db" end stops at 2, just before the "d".
    while (end > 0 && juce::CharacterFunctions::isLetter(normalised[end - 1]))
        --end;
    // end == 0 means the text is all letters ("bass"), and end == length means it has no trailing
    // letters ("1x12" ends in a digit); otherwise the letters must follow a digit for the text to
    // count as a number plus unit.
    if (end == 0 || end == normalised.length() || !juce::CharacterFunctions::isDigit(normalised[end - 1]))
        return {};
    return normalised.substring(0, end);
}

// A whole-string decimal number; no trailing text, no inf or nan.
bool parseNumber(const juce::String& text, double& value)
{
    // Trimmed first, so " 0.5 " is accepted.
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    // errno is cleared because strtod sets it only on a range error, and a value left over from an
    // earlier call would reject a good number.
    errno = 0;
    value = std::strtod(utf8.c_str(), &end);
    // end must reach the terminator, so "0.5x" or "1 2" fail; isfinite rejects the "inf" and "nan"
    // that strtod accepts, and the search for x or p rejects hexadecimal text that strtod would
    // also read.
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value)
           && utf8.find_first_of("xXpP") == std::string::npos; // no hexadecimal forms
}

// Accepts only unsigned decimal digits, at most nine of them, so the value always fits an int (at
// most 999999999); signs, inner blanks and points such as "512.0" fail.
bool parseInteger(const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789") || trimmed.length() > 9)
        return false;
    value = trimmed.getIntValue();
    return true;
}

juce::String quoted(const juce::String& s)
{
    return "\"" + s + "\"";
}

// How an option's text becomes a value: choice matches one of a parameter's choice names, and
// unitFloat takes a plain number from 0 to 1 that is used directly as the normalised value.
enum class Kind
{
    choice,
    unitFloat
};

// One row of the parameter-option table: the option name, the processor parameter it sets and how
// its value is parsed.
struct ParameterOption
{
    const char* name; // without the leading "--"
    // Handed to the processor's getParameterObject, so it must be one of the processor's parameter
    // indices.
    int index;
    Kind kind;
};

// Searched in order by parseCommandLine for any option it does not handle by name. Adding a row
// adds an option, and a choice row must name a parameter that is an AudioParameterChoice, because
// choicesOf casts to that type.
constexpr ParameterOption parameterOptions[] = {
    { "boost", Processor::inputBoostTypeIndex, Kind::choice },
    { "volume", Processor::volumeIndex, Kind::unitFloat },
    { "atten", Processor::attenIndex, Kind::unitFloat },
    { "cab", Processor::cabTypeIndex, Kind::choice },
    { "oversampling", Processor::oversamplingIndex, Kind::choice },
};

// The returned reference lives as long as the processor. The cast is checked only by the debug
// assertion, so the table above must pair each choice kind with a choice parameter.
const juce::StringArray& choicesOf(const Processor& processor, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.getParameterObject(index));
    jassert(choice != nullptr);
    return choice->choices;
}

// Writes setting.index first, then the normalised value on success; returns an empty string on
// success, otherwise the whole error message, beginning with the option name.
juce::String parameterValue(const Processor& processor, const ParameterOption& option, const juce::String& text,
                            ParameterSetting& setting)
{
    setting.index = option.index;
    const auto optionName = juce::String("--") + option.name;

    if (option.kind == Kind::choice)
    {
        const auto& choices = choicesOf(processor, option.index);
        const int index = matchChoice(choices, text);
        if (index < 0)
            return optionName + ": unknown value " + quoted(text) + " (valid: " + listChoices(choices) + ")";
        // The choice index becomes a normalised value through the parameter's own range; with four
        // choices, index 2 maps to 2/3.
        setting.normalised = processor.getParameterObject(option.index)->convertTo0to1(static_cast<float>(index));
        return {};
    }

    double value = 0.0;
    // This error quotes the raw text; the range error below shows the trimmed text, which did
    // parse as a number.
    if (!parseNumber(text, value))
        return optionName + ": " + quoted(text) + " is not a number (valid: 0 to 1)";
    // Both ends are valid: 0 and 1 pass, 1.0001 fails.
    if (value < 0.0 || value > 1.0)
        return optionName + ": " + text.trim() + " is out of range (valid: 0 to 1)";
    setting.normalised = static_cast<float>(value);
    return {};
}
} // namespace

// Two passes: first the normalised texts must be equal, then the typed text is compared with each
// choice's bare number, so an exact name always beats a bare-number reading. For typed "8" and the
// choices "1 x" and "8 x", the first pass finds nothing and the second matches "8 x", whose bare
// form is "8". On ties the lowest index wins.
int matchChoice(const juce::StringArray& choices, const juce::String& typed)
{
    const auto wanted = normaliseChoiceText(typed);
    // Empty or blank-only input names no choice, even if some choice would also normalise to
    // empty.
    if (wanted.isEmpty())
        return -1;

    for (int i = 0; i < choices.size(); ++i)
        if (normaliseChoiceText(choices[i]) == wanted)
            return i;

    for (int i = 0; i < choices.size(); ++i)
    {
        // Choices with no number-plus-unit form give an empty bare text and are skipped, so "4 x
        // 12" matches only as "4x12".
        const auto bare = withoutUnit(normaliseChoiceText(choices[i]));
        if (bare.isNotEmpty() && bare == wanted)
            return i;
    }
    return -1;
}

// Each choice is quoted and the quoted names are joined with ", "; an empty array gives an empty
// string.
juce::String listChoices(const juce::StringArray& choices)
{
    juce::StringArray q;
    for (const auto& c : choices)
        q.add(quoted(c));
    return q.joinIntoString(", ");
}

// Options may be mixed freely with the two file names. On the first error the result has ok set to
// false and holds the options parsed up to that point.
ParseOutcome parseCommandLine(const juce::StringArray& args, const juce::File& workingDirectory,
                              const Processor& processor)
{
    ParseOutcome outcome;
    auto& options = outcome.options;
    juce::StringArray positional;

    // Sets the failure fields and returns outcome by value, so every error path is a single return
    // fail(...).
    auto fail = [&outcome](const juce::String& message) {
        outcome.ok = false;
        outcome.error = message;
        return outcome;
    };

    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];

        // File names are any argument after "--", any argument not starting with "-", and a lone
        // "-"; "--" itself reaches the next test because it starts with "-".
        if (optionsEnded || !arg.startsWith("-") || arg == "-")
        {
            positional.add(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" and "--name value" are the same.
        juce::String name = arg;
        juce::String inlineValue;
        bool hasInlineValue = false;
        // Only long options are split at "=", and only at the first one: "--preset=a=b.vbpap"
        // names "a=b.vbpap", while "-f=1" stays whole as a name and is reported as unknown.
        if (arg.startsWith("--") && arg.containsChar('='))
        {
            name = arg.upToFirstOccurrenceOf("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf("=", false, false);
            hasInlineValue = true;
        }

        // A flag sets its target and rejects an inline value, so "--force=yes" is an error.
        auto flag = [&](bool& target) -> juce::String {
            if (hasInlineValue)
                return name + " takes no value";
            target = true;
            return {};
        };

        // The value of an option that needs one; an error when it is missing.
        juce::String value;
        // Takes the next argument by advancing i, so the loop skips it. That argument is taken
        // even if it starts with "-": "--cab --force" gives the value "--force". validValues is
        // used only in the message for a missing value.
        auto takeValue = [&](const juce::String& validValues) -> juce::String {
            if (hasInlineValue)
            {
                value = inlineValue;
                return {};
            }
            if (i + 1 >= args.size())
                return name + " needs a value (" + validValues + ")";
            value = args[++i];
            return {};
        };

        juce::String error;
        bool known = true;

        if (name == "-h" || name == "--help")
            error = flag(options.showHelp);
        else if (name == "--version")
            error = flag(options.showVersion);
        else if (name == "-f" || name == "--force")
            error = flag(options.force);
        else if (name == "-q" || name == "--quiet")
            error = flag(options.quiet);
        else if (name == "--float")
            error = flag(options.floatOutput);
        else if (name == "--on" || name == "--off")
        {
            // flag is called here only to reject "--on=..."; the switch is queued as a parameter
            // setting, so the later of --on and --off wins and both override the preset.
            bool unused = false;
            error = flag(unused);
            options.parameters.push_back({ Processor::onBypassIndex, name == "--on" ? 1.0f : 0.0f });
        }
        else if (name == "--preset")
        {
            error = takeValue("a .vbpap preset file");
            if (error.isEmpty() && value.trim().isEmpty())
                error = "--preset: empty file name";
            // A relative name resolves against workingDirectory; whether the file exists is
            // checked only when applyParameters applies the preset.
            options.preset = workingDirectory.getChildFile(value);
        }
        else if (name == "--block")
        {
            // Built once and used in both the missing-value and the bad-value messages.
            const auto valid = "valid: " + juce::String(minBlockSize) + " to " + juce::String(maxBlockSize);
            error = takeValue("frames, " + valid);
            int n = 0;
            // Both bounds are inclusive: 1 and 65536 pass, while 0 and 65537 fail.
            if (error.isEmpty() && (!parseInteger(value, n) || n < minBlockSize || n > maxBlockSize))
                error = "--block: " + quoted(value) + " is not a block size (" + valid + " frames)";
            options.blockSize = n;
        }
        else if (name == "--tail")
        {
            // maxTailSeconds is printed with no decimals, as "600".
            const auto valid = "valid: 0 to " + juce::String(maxTailSeconds, 0) + " seconds";
            error = takeValue(valid);
            double seconds = 0.0;
            // Fractional seconds such as 1.5 are accepted; renderFile rounds them to whole frames.
            if (error.isEmpty() && (!parseNumber(value, seconds) || seconds < 0.0 || seconds > maxTailSeconds))
                error = "--tail: " + quoted(value) + " is not a tail length (" + valid + ")";
            options.tailSeconds = seconds;
        }
        else
        {
            // Any name not matched above is looked up in parameterOptions; known stays false only
            // when no row matches.
            known = false;
            for (const auto& option : parameterOptions)
            {
                if (name != juce::String("--") + option.name)
                    continue;
                known = true;
                // In a missing-value error the hint lists the parameter's choices, or reads "0 to
                // 1" for a unit value.
                error = takeValue(option.kind == Kind::choice ? listChoices(choicesOf(processor, option.index))
                                                              : juce::String("0 to 1"));
                if (error.isEmpty())
                {
                    ParameterSetting setting;
                    error = parameterValue(processor, option, value, setting);
                    options.parameters.push_back(setting);
                }
                break;
            }
        }

        // An unknown option fails at once, even when a later argument asks for help.
        if (!known)
            return fail("unknown option " + quoted(name) + " (see basalt-render --help)");
        if (error.isNotEmpty())
            return fail(error);
    }

    // Help or version ends the parse with success and needs no file names; an earlier error has
    // already returned from inside the loop.
    if (options.showHelp || options.showVersion)
    {
        outcome.ok = true;
        return outcome;
    }

    // Exactly two file names are required: one gives "missing OUTPUT file", none gives "missing
    // INPUT and OUTPUT files".
    if (positional.size() < 2)
        return fail(juce::String(positional.isEmpty() ? "missing INPUT and OUTPUT files" : "missing OUTPUT file")
                    + " (usage: basalt-render [OPTIONS] INPUT OUTPUT; see --help)");
    if (positional.size() > 2)
        return fail("unexpected argument " + quoted(positional[2]) + " (usage: basalt-render [OPTIONS] INPUT OUTPUT)");

    // A blank name such as "" or " " is refused before any path is resolved from it.
    for (const auto& path : positional)
        if (path.trim().isEmpty())
            return fail("empty file name");

    // getChildFile keeps an absolute path as it is and resolves a relative one against
    // workingDirectory.
    options.input = workingDirectory.getChildFile(positional[0]);
    options.output = workingDirectory.getChildFile(positional[1]);
    outcome.ok = true;
    return outcome;
}

juce::String versionText()
{
    // The version string is a macro from the plug-in's build settings.
    return juce::String("basalt-render ") + JucePlugin_VersionString + " (Basalt Power Amp by Velmor)";
}

// The choice lists are read from the processor's own parameters, so the page names exactly what
// matchChoice accepts. The block and tail limits come from the same constants that
// parseCommandLine checks.
juce::String helpText(const Processor& p)
{
    const auto boost = listChoices(p.inputBoostTypeParameter->choices);
    const auto cab = listChoices(p.cabTypeParameter->choices);
    const auto oversampling = listChoices(p.oversamplingParameter->choices);

    juce::String text;
    text << "NAME\n"
            "    basalt-render - run an audio file through Basalt Power Amp\n"
            "\n"
            "SYNOPSIS\n"
            "    basalt-render [OPTIONS] INPUT OUTPUT\n"
            "\n"
            "DESCRIPTION\n"
            "    Reads INPUT (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo), runs it through the\n"
            "    Basalt Power Amp processor the way a host does (parameter values set through the\n"
            "    plug-in's parameter objects, then prepareToPlay, then processBlock on blocks of\n"
            "    --block frames) and writes OUTPUT at the input's sample rate and channel count.\n"
            "    The format of OUTPUT follows its extension: .wav, .aif or .aiff, .flac. Samples are\n"
            "    24-bit integers unless --float is given.\n"
            "\n"
            "    The output is written to a temporary file beside OUTPUT and renamed into place only\n"
            "    when the whole render has succeeded: a failed or interrupted render leaves no partial\n"
            "    file and never touches an existing one.\n"
            "\n"
            "    A WAV or AIFF file that holds less audio than its header says (a recording or a copy\n"
            "    that was cut off) is rendered as far as it goes, with a warning; one whose header\n"
            "    claims more than four times what the file holds is refused as damaged.\n"
            "\n"
            "    Every parameter starts at the plug-in's default, or at the value of the preset given\n"
            "    with --preset; the parameter options below change it (the last of two conflicting\n"
            "    options wins).\n"
            "\n"
            "PARAMETER OPTIONS\n"
            "    --preset FILE\n"
            "        Start from the values of a Basalt Power Amp preset (.vbpap), as the plug-in's\n"
            "        preset list loads it; parameters the preset does not name keep their defaults.\n"
            "\n"
            "    --on, --off\n"
            "        Switch the effect on (the default) or off: off, the power amp and the cabinet\n"
            "        pass the signal unchanged.\n"
            "\n"
            "    --boost LEVEL\n"
            "        Input boost before the power amp: " << boost << ".\n"
            "        Default \"OFF\".\n"
            "\n"
            "    --volume VALUE\n"
            "        The volume knob, 0 to 1 (a gain of 0 to 2 into the tubes). Default 0.483.\n"
            "\n"
            "    --atten VALUE\n"
            "        The output attenuator, 0 (full level) to 1 (silence). Default 0.\n"
            "\n"
            "    --cab TYPE\n"
            "        Speaker cabinet: " << cab << ". Default \"4 x 12\".\n"
            "\n"
            "    --oversampling FACTOR\n"
            "        Oversampling of the tube stage: " << oversampling << ".\n"
            "        Default \"1 x\". Above 68.1 kHz at most 4 x is used, above 136.2 kHz at most 2 x.\n"
            "\n"
            "    Choice values ignore case, blanks and a leading \"+\", and the unit may be left out:\n"
            "    \"8x\", \"8 X\" and \"8\" all mean \"8 x\"; \"+12dB\" and \"12\" mean \"+12 dB\"; \"bass\"\n"
            "    means \"Bass\"; \"4x12\" means \"4 x 12\".\n"
            "\n"
            "RENDER OPTIONS\n"
            "    --block N\n"
            "        Frames per processing block, " << minBlockSize << " to " << maxBlockSize << ". Default 512.\n"
            "\n"
            "    --tail SECONDS\n"
            "        Silence appended to the input so that the cabinet can ring out, 0 to "
         << juce::String(maxTailSeconds, 0) << ".\n"
            "        Default 0: the output is exactly as long as the input.\n"
            "\n"
            "    --float\n"
            "        Write 32-bit floating-point samples (WAV only); nothing is clipped.\n"
            "\n"
            "    -f, --force\n"
            "        Replace OUTPUT if it exists. Without it an existing OUTPUT is an error.\n"
            "\n"
            "    -q, --quiet\n"
            "        Print nothing but errors and warnings.\n"
            "\n"
            "    -h, --help\n"
            "        Print this text.\n"
            "\n"
            "    --version\n"
            "        Print the version.\n"
            "\n"
            "    Options take their value as the next argument or after \"=\" (--cab=bass); \"--\" ends\n"
            "    the options.\n"
            "\n"
            "OUTPUT\n"
            "    On a terminal, a progress bar on standard error follows files longer than five\n"
            "    seconds. When the file is written, one line on standard output names it with its\n"
            "    length, rate, channels, sample format, peak level and the parameter values used.\n"
            "    An integer output whose peak exceeds full scale is clipped, with a warning.\n"
            "\n"
            "EXIT STATUS\n"
            "    0    the output was written\n"
            "    1    the render failed: input or preset missing, unreadable or of an unsupported\n"
            "         format, output not writable, already existing or the same file as the input\n"
            "    2    the command line is wrong: unknown option, value out of range, missing file\n"
            "    130  interrupted (Ctrl-C); nothing was written\n"
            "\n"
            "EXAMPLES\n"
            "    basalt-render di.wav amp.wav\n"
            "    basalt-render --boost +12dB --volume 0.7 --cab 1x12 --oversampling 8x di.wav amp.wav\n"
            "    basalt-render --boost +24dB --volume 1 --atten 0.5 --tail 1.5 --float di.flac amp.wav\n"
            "    basalt-render --cab off --block 64 -f bass-di.aiff bass-amp.aiff\n"
            "    basalt-render --preset \"Crunch.vbpap\" --cab bass di.wav amp.wav\n";
    return text;
}
} // namespace BasaltRender
