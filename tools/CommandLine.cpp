/*
 * Turns the tool's argument list into a Parsed value. That value holds the flags, the render
 * options with their ranges checked, the files resolved against the working directory, and the
 * arguments to hand on to each child render of a batch. parse walks the arguments once and returns
 * at the first bad value with its error set. Afterwards it settles the mode: a listing, a batch
 * with --out-dir, or one clip or song with exactly two files. helpText and versionText only build
 * the texts that --help and --version print.
 */
#include "CommandLine.h"

#include <cmath>
#include <map>

namespace
{
// A number is accepted only when strtod consumes the whole text and the result is finite. So '',
// '1.5x', 'inf' and 'nan' are refused, while '2.5' and '1e3' pass.
bool parseNumber(const juce::String& text, double& value)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    value = std::strtod(utf8.c_str(), &end);
    return !utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite(value);
}

// A whole number from min to max.
bool parseWholeNumber(const juce::String& text, double min, double max, double& value)
{
    // The floor test refuses fractions such as '2.5', while '1e3' still counts as the whole number
    // 1000.
    return parseNumber(text, value) && value >= min && value <= max && value == std::floor(value);
}
} // namespace

juce::String CommandLine::helpText()
{
    return "Usage: orvanthe-render IN.mid OUT.mid [options]            (a clip)\n"
           "       orvanthe-render IN.mid OUT.mid --part SEL=TYPE...     (a song)\n"
           "       orvanthe-render --out-dir DIR IN.mid... [options]     (many files)\n"
           "       orvanthe-render --list IN.mid\n"
           "       orvanthe-render --show-groove FILE.mid|NAME\n"
           "       orvanthe-render --list-grooves\n"
           "\n"
           "Plays IN.mid (a Standard MIDI File, format 0 or 1) through the Orvanthe\n"
           "humanizer as a host with a playing transport would, then stops the\n"
           "transport. Without --part it writes the humanized take to OUT.mid,\n"
           "exactly as the plug-in's drag-out strip would: format 0, one track\n"
           "named \"Melody\", 960 ticks per quarter note, with the run's tempo and\n"
           "time signature; each note on the channel it was played on, and every\n"
           "controller, program change, pitch bend, aftertouch and sysex message at\n"
           "its own position (a repeated controller value is left out).\n"
           "\n"
           "With --part it keeps the song: format, division, tempo map, time and key\n"
           "signatures, track names and every event of no part stay as they are, and\n"
           "each part's notes come back humanized on their own channel and track.\n"
           "\n"
           "Options:\n"
           "  --part SEL=TYPE         humanize a part of a song; SEL is a channel (ch10)\n"
           "                          or a track (track3), TYPE is drums, bass or pad;\n"
           "                          repeat for more parts (--list shows what exists)\n"
           "  --type drums|bass|pad   humanizer type of a clip (default drums)\n"
           "  --intensity X           0 to 5 (default 1.8)\n"
           "  --timing X              0 to 5 (default 0.9)\n"
           "  --randomness X          0 to 5 (default 0)\n"
           "  --seed N                seed for every random engine (0 to 4294967295);\n"
           "                          the same seed gives the same bytes\n"
           "  --sample-rate HZ        simulated sample rate, 8000 to 384000 (default 48000)\n"
           "  --block-size N          samples per block, 16 to 16384 (default 512)\n"
           "  --live-out LIVE.mid     also write what the host would have received live\n"
           "                          (clips only)\n"
           "  --live-timing block|exact\n"
           "                          the live output's timing: in the block (default),\n"
           "                          or exact, each note at its own sample (the live file\n"
           "                          then holds it there, the latency taken out)\n"
           "  --groove FILE.mid|NAME  play every part with a groove: one learned from a\n"
           "                          performance in FILE.mid, or a feel of the library\n"
           "                          or the user's pool by name (\"Swing 8ths 66%\");\n"
           "                          its accents for velocity, its push and pull for\n"
           "                          timing (an existing file wins over a name)\n"
           "  --show-groove FILE.mid|NAME\n"
           "                          print that groove and exit\n"
           "  --list-grooves          print the names of the library and the pool and exit\n"
           "  --max-hours H           refuse inputs longer than H hours of music (default 24)\n"
           "  --out-dir DIR           render every IN.mid given to DIR/ under its own name,\n"
           "                          several at once, and print a table at the end\n"
           "  --jobs N                renders at once with --out-dir (default: one per core)\n"
           "  --list                  print the tracks and channels of IN.mid\n"
           "  --quiet                 print no summary\n"
           "  --version               print the version\n"
           "  --help                  show this text\n"
           "\n"
           "Tempo and time signatures come from the file (120 bpm and 4/4 where it says\n"
           "nothing). A short summary goes to standard output; errors go to standard\n"
           "error with a non-zero exit code, and then no output file is written.\n"
           "Long renders show their progress on standard error when it is a terminal.\n";
}

juce::String CommandLine::versionText()
{
    return juce::String("orvanthe-render ") + JUCE_APPLICATION_VERSION_STRING + "\n";
}

CommandLine::Parsed CommandLine::parse(const juce::StringArray& arguments)
{
    Parsed parsed;
    auto& options = parsed.options;
    juce::StringArray positional;

    // Every error return goes through here, handing back what was parsed so far with the message
    // set.
    const auto fail = [&parsed](const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Help, version, --list-grooves and --show-groove return at once, so arguments after them
        // are never looked at.
        if (argument == "--help" || argument == "-h")
        {
            parsed.help = true;
            return parsed;
        }
        if (argument == "--version")
        {
            parsed.version = true;
            return parsed;
        }
        if (argument == "--quiet" || argument == "-q")
        {
            parsed.quiet = true;
            continue;
        }
        if (argument == "--list")
        {
            parsed.list = true;
            continue;
        }
        if (argument == "--list-grooves")
        {
            parsed.listGrooves = true;
            return parsed;
        }
        // Only -h and -q are short forms, so any other word, including one with a single dash,
        // counts as a positional file.
        if (!argument.startsWith("--"))
        {
            positional.add(argument);
            continue;
        }
        // Every other --option takes the next argument as its value, even when that argument
        // itself starts with --.
        if (i + 1 >= arguments.size())
            return fail(argument + " needs a value");
        const auto value = arguments[++i];
        // Each option is stored as typed so BatchRunner can pass it to every render. It is added
        // before its value is checked, but a failed check returns the error anyway.
        if (argument != "--out-dir" && argument != "--jobs")
            parsed.renderArguments.addArray({argument, value});

        // A repeated option overwrites the earlier value, except --part, which adds one more part
        // each time.
        if (argument == "--type")
        {
            // The numbers 1, 2 and 3 stand for drums, bass and pad, the same as in the --part
            // table below; the lookup ignores case.
            const std::map<juce::String, int> types{{"drums", 1}, {"bass", 2}, {"pad", 3}};
            const auto it = types.find(value.toLowerCase());
            if (it == types.end())
                return fail("--type must be drums, bass or pad, not '" + value + "'");
            options.type = it->second;
        }
        else if (argument == "--intensity" || argument == "--timing" || argument == "--randomness")
        {
            double number = 0.0;
            // Both ends of the range are allowed, so 0 and 5 are valid.
            if (!parseNumber(value, number) || number < 0.0 || number > 5.0)
                return fail(argument + " must be a number from 0 to 5, not '" + value + "'");
            auto& target = argument == "--intensity" ? options.intensity
                           : argument == "--timing"  ? options.timing
                                                     : options.randomness;
            target = static_cast<float>(number);
        }
        else if (argument == "--seed")
        {
            double number = 0.0;
            // The upper bound is the largest std::uint32_t, so the cast below cannot wrap.
            if (!parseWholeNumber(value, 0.0, 4294967295.0, number))
                return fail("--seed must be a whole number from 0 to 4294967295, not '" + value +
                            "'");
            options.seed = static_cast<std::uint32_t>(number);
        }
        else if (argument == "--sample-rate")
        {
            double number = 0.0;
            if (!parseNumber(value, number) || number < 8000.0 || number > 384000.0)
                return fail("--sample-rate must be from 8000 to 384000, not '" + value + "'");
            options.sampleRate = number;
        }
        else if (argument == "--block-size")
        {
            double number = 0.0;
            if (!parseWholeNumber(value, 16.0, 16384.0, number))
                return fail("--block-size must be a whole number from 16 to 16384, not '" + value +
                            "'");
            options.blockSize = static_cast<int>(number);
        }
        else if (argument == "--max-hours")
        {
            double number = 0.0;
            // Zero is refused, while 1000 itself is allowed.
            if (!parseNumber(value, number) || number <= 0.0 || number > 1000.0)
                return fail("--max-hours must be a number above 0, at most 1000, not '" + value +
                            "'");
            options.maxHours = number;
        }
        else if (argument == "--part")
        {
            const std::map<juce::String, int> types{{"drums", 1}, {"bass", 2}, {"pad", 3}};
            // For 'CH10=Drums' the selector becomes 'ch10' and the type 'drums'. Without '=' the
            // type text is empty and never matches.
            const auto selector = value.upToFirstOccurrenceOf("=", false, false).toLowerCase();
            const auto type =
                types.find(value.fromFirstOccurrenceOf("=", false, false).toLowerCase());
            MidiRenderer::Part part;
            // A selector that does not start with ch is read as a track, so for 'track3' the
            // digits are '3'.
            const bool channel = selector.startsWith("ch");
            const auto digits =
                selector.fromFirstOccurrenceOf(channel ? "ch" : "track", false, false);
            part.kind =
                channel ? MidiRenderer::Part::Kind::channel : MidiRenderer::Part::Kind::track;
            part.number = digits.getIntValue();
            // The digits must be plain decimal and at most five long, which keeps getIntValue
            // within int. Selectors such as 'ch', 'chx' or 'foo3' are not known.
            const bool known = (channel || selector.startsWith("track")) && digits.isNotEmpty() &&
                               digits.containsOnly("0123456789") && digits.length() <= 5;
            // Channels must be 1 to 16, while tracks only need to be at least 1.
            if (!value.contains("=") || !known || type == types.end() || part.number < 1 ||
                (channel && part.number > 16))
                return fail("--part must look like ch10=drums or track3=bass (channels 1 to 16, "
                            "types drums, bass or pad), not '" +
                            value + "'");
            part.type = type->second;
            options.parts.push_back(part);
        }
        else if (argument == "--out-dir")
        {
            // A relative folder is taken from the working directory.
            parsed.outputDir = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        }
        else if (argument == "--jobs")
        {
            double number = 0.0;
            if (!parseWholeNumber(value, 1.0, 256.0, number))
                return fail("--jobs must be a whole number from 1 to 256, not '" + value + "'");
            // Zero is refused here, unlike the constructor's default of one job per core, which
            // only applies when --jobs is absent.
            parsed.jobs = (int)number;
        }
        else if (argument == "--live-timing")
        {
            if (value != "block" && value != "exact")
                return fail("--live-timing must be block or exact, not '" + value + "'");
            // Only the exact lower-case words block and exact are accepted.
            options.exactLiveTiming = value == "exact";
        }
        else if (argument == "--groove")
        {
            // An existing file wins over a name.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            if (file.existsAsFile())
            {
                options.grooveFile = file;
                // The renders of a batch learn it wherever they run.
                parsed.renderArguments.set(parsed.renderArguments.size() - 1,
                                           file.getFullPathName());
            }
            else
            {
                // A value that names no existing file is kept as typed, case included.
                options.grooveName = value;
            }
        }
        else if (argument == "--show-groove")
        {
            // This is resolved the same way as --groove, and like --help it ends parsing.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            if (file.existsAsFile())
                parsed.showGroove = file;
            else
                parsed.showGrooveName = value;
            return parsed;
        }
        else if (argument == "--live-out")
        {
            options.liveOutput = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        }
        else
        {
            return fail("unknown option " + argument);
        }
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    // With --list or --out-dir every positional is an input. --list wants exactly one, and
    // --out-dir at least one.
    if (parsed.list || parsed.outputDir)
    {
        if (parsed.list && parsed.outputDir)
            return fail("--list and --out-dir do not go together");
        if (positional.isEmpty() || (parsed.list && positional.size() != 1))
            return fail(parsed.list ? "--list takes one input file"
                                    : "--out-dir needs input files");
        // A live file has a single name, so it cannot serve several renders.
        if (parsed.outputDir && options.liveOutput)
            return fail("--live-out works with one file, not with --out-dir");
        for (const auto& path : positional)
            parsed.inputs.add(here.getChildFile(path));
        return parsed;
    }
    // Otherwise the first positional is the input and the second the output, whether it renders a
    // clip or, with --part, a song.
    if (positional.size() != 2)
        return fail("expected an input and an output file (see --help)");
    // The live output is only written for clips, so a song with parts refuses it.
    if (!options.parts.empty() && options.liveOutput)
        return fail("--live-out works with clips, not with --part");
    options.input = here.getChildFile(positional[0]);
    options.output = here.getChildFile(positional[1]);
    return parsed;
}
