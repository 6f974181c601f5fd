#include "MidiRenderer.h"

#include "processor/PluginProcessor.h"
#include "recording/MidiFileFactory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{
// Tempo and time signature as the file states them, in ticks. Built in one
// pass over the sorted events; every look-up is a binary search, so a file
// with a million tempo changes costs no more than its size.
class MusicalMap
{
public:
    MusicalMap(const juce::MidiMessageSequence& merged, int ticksPerQuarterNote)
        : tpq(ticksPerQuarterNote)
    {
        tempos.push_back({0.0, 0.0, 0.5}); // 120 bpm until the file says otherwise
        signatures.push_back({0.0, 4, 4});
        for (const auto* holder : merged)
        {
            const auto& m = holder->message;
            const double tick = m.getTimeStamp();
            if (m.isTempoMetaEvent() && m.getMetaEventLength() >= 3)
            {
                const auto* d = m.getMetaEventData();
                const int microseconds = (d[0] << 16) | (d[1] << 8) | d[2];
                if (microseconds > 0)
                    addTempo(tick, microseconds / 1.0e6);
            }
            else if (m.isTimeSignatureMetaEvent() && m.getMetaEventLength() >= 2)
            {
                const auto* d = m.getMetaEventData();
                // The denominator is a power of two; anything past 64 is nonsense.
                if (d[0] > 0 && d[1] <= 6)
                    addSignature(tick, d[0], 1 << d[1]);
            }
        }
    }

    double ticksToSeconds(double tick) const
    {
        const auto& t = tempoAtTick(tick);
        return t.seconds + (tick - t.tick) / tpq * t.secondsPerQuarter;
    }

    double secondsToTicks(double seconds) const
    {
        // The last tempo that starts at or before this time.
        const auto it =
            std::upper_bound(tempos.begin(), tempos.end(), seconds,
                             [](double value, const Tempo& t) { return value < t.seconds; });
        const auto& current = it == tempos.begin() ? tempos.front() : *std::prev(it);
        return current.tick + (seconds - current.seconds) / current.secondsPerQuarter * tpq;
    }

    double bpmAtTick(double tick) const { return 60.0 / tempoAtTick(tick).secondsPerQuarter; }

    struct Signature
    {
        double tick;
        int numerator;
        int denominator;
    };

    const Signature& signatureAtTick(double tick) const { return lastAtOrBefore(signatures, tick); }

    // Bars count from the tick of the signature in force.
    double lastBarStartPpq(double ppq) const
    {
        const auto& s = signatureAtTick(ppq * tpq);
        const double start = s.tick / tpq;
        const double barLength = s.numerator * 4.0 / s.denominator;
        return start + std::floor((ppq - start) / barLength + 1e-9) * barLength;
    }

    std::vector<double> distinctTempos() const
    {
        std::vector<double> bpms;
        std::set<double> seen;
        for (const auto& t : tempos)
        {
            const double bpm = std::round(600.0 / t.secondsPerQuarter) / 10.0;
            if (seen.insert(bpm).second)
                bpms.push_back(bpm);
        }
        return bpms;
    }

    std::vector<std::string> distinctSignatures() const
    {
        std::vector<std::string> texts;
        std::set<std::string> seen;
        for (const auto& s : signatures)
        {
            const auto text = std::to_string(s.numerator) + "/" + std::to_string(s.denominator);
            if (seen.insert(text).second)
                texts.push_back(text);
        }
        return texts;
    }

private:
    struct Tempo
    {
        double tick;
        double seconds;
        double secondsPerQuarter;
    };

    // Events come in tick order, so each entry follows the last one.
    void addTempo(double tick, double secondsPerQuarter)
    {
        const auto& last = tempos.back();
        const double seconds = last.seconds + (tick - last.tick) / tpq * last.secondsPerQuarter;
        if (last.tick == tick)
            tempos.pop_back();
        tempos.push_back({tick, tempos.empty() ? 0.0 : seconds, secondsPerQuarter});
    }

    void addSignature(double tick, int numerator, int denominator)
    {
        if (signatures.back().tick == tick)
            signatures.pop_back();
        signatures.push_back({tick, numerator, denominator});
    }

    template <typename Entry>
    static const Entry& lastAtOrBefore(const std::vector<Entry>& entries, double tick)
    {
        const auto it =
            std::upper_bound(entries.begin(), entries.end(), tick,
                             [](double value, const Entry& e) { return value < e.tick; });
        return it == entries.begin() ? entries.front() : *std::prev(it);
    }

    const Tempo& tempoAtTick(double tick) const { return lastAtOrBefore(tempos, tick); }

    double tpq;
    std::vector<Tempo> tempos;
    std::vector<Signature> signatures;
};

// Reports playing, tempo, time signature, position and bar start; the
// renderer moves it block by block.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

struct TimedMessage
{
    std::int64_t sample;
    juce::MidiMessage message;
};

bool readAll(const juce::File& file, juce::MemoryBlock& data)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return false;
    stream.readIntoMemoryBlock(data);
    return true;
}

// Writes through a temporary file, so a failure never leaves a partial file.
bool writeFile(const juce::File& target, const juce::MidiFile& file, int type)
{
    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (stream.failedToOpen() || !file.writeTo(stream, type))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool parseNumber(const juce::String& text, double& value)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    value = std::strtod(utf8.c_str(), &end);
    return !utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite(value);
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    return a.getLinkedTarget() == b.getLinkedTarget() || a == b;
}
} // namespace

juce::String MidiRenderer::helpText()
{
    return "Usage: orvanthe-render IN.mid OUT.mid [options]\n"
           "\n"
           "Plays IN.mid (a Standard MIDI File, format 0 or 1) through the Orvanthe\n"
           "humanizer as a host with a playing transport would, then stops the\n"
           "transport and writes the humanized take to OUT.mid, exactly as the\n"
           "plug-in's drag-out strip would.\n"
           "\n"
           "Options:\n"
           "  --type drums|bass|pad   humanizer type (default drums)\n"
           "  --intensity X           0 to 5 (default 1.8)\n"
           "  --timing X              0 to 5 (default 0.9)\n"
           "  --randomness X          0 to 5 (default 0)\n"
           "  --seed N                seed for every random engine (0 to 4294967295);\n"
           "                          the same seed gives the same bytes\n"
           "  --sample-rate HZ        simulated sample rate, 8000 to 384000 (default 48000)\n"
           "  --block-size N          samples per block, 16 to 16384 (default 512)\n"
           "  --live-out LIVE.mid     also write what the host would have received live\n"
           "  --max-hours H           refuse inputs longer than H hours of music (default 24)\n"
           "  --quiet                 print no summary\n"
           "  --version               print the version\n"
           "  --help                  show this text\n"
           "\n"
           "Tempo and time signatures come from the file (120 bpm and 4/4 where it says\n"
           "nothing). A short summary goes to standard output; errors go to standard\n"
           "error with a non-zero exit code, and then no output file is written.\n"
           "Long renders show their progress on standard error when it is a terminal.\n";
}

juce::String MidiRenderer::versionText()
{
    return juce::String("orvanthe-render ") + JUCE_APPLICATION_VERSION_STRING + "\n";
}

MidiRenderer::ParsedArguments MidiRenderer::parseArguments(const juce::StringArray& arguments)
{
    ParsedArguments parsed;
    auto& options = parsed.options;
    juce::StringArray positional;

    const auto fail = [&parsed](const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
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
        if (!argument.startsWith("--"))
        {
            positional.add(argument);
            continue;
        }
        if (i + 1 >= arguments.size())
            return fail(argument + " needs a value");
        const auto value = arguments[++i];

        if (argument == "--type")
        {
            const std::map<juce::String, int> types{{"drums", 1}, {"bass", 2}, {"pad", 3}};
            const auto it = types.find(value.toLowerCase());
            if (it == types.end())
                return fail("--type must be drums, bass or pad, not '" + value + "'");
            options.type = it->second;
        }
        else if (argument == "--intensity" || argument == "--timing" || argument == "--randomness")
        {
            double number = 0.0;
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
            if (!parseNumber(value, number) || number < 0.0 || number > 4294967295.0 ||
                number != std::floor(number))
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
            if (!parseNumber(value, number) || number < 16.0 || number > 16384.0 ||
                number != std::floor(number))
                return fail("--block-size must be a whole number from 16 to 16384, not '" + value +
                            "'");
            options.blockSize = static_cast<int>(number);
        }
        else if (argument == "--max-hours")
        {
            double number = 0.0;
            if (!parseNumber(value, number) || number <= 0.0 || number > 1000.0)
                return fail("--max-hours must be a number above 0, at most 1000, not '" + value +
                            "'");
            options.maxHours = number;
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

    if (positional.size() != 2)
        return fail("expected an input and an output file (see --help)");
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return parsed;
}

juce::String MidiRenderer::Summary::toText() const
{
    juce::StringArray bpms, signatures;
    for (const auto bpm : tempos)
        bpms.add(juce::String(bpm, 1));
    for (const auto& s : timeSignatures)
        signatures.add(s);
    juce::String text;
    text << "notes in: " << notesIn << ", notes out: " << notesOut << "\n"
         << "tempo (bpm): " << bpms.joinIntoString(", ") << "\n"
         << "time signatures: " << signatures.joinIntoString(", ") << "\n"
         << "timing change: mean " << juce::String(meanTimingChangeMs, 2) << " ms, largest "
         << juce::String(largestTimingChangeMs, 2) << " ms\n"
         << "velocity change: " << smallestVelocityChange << " to " << largestVelocityChange
         << "\n";
    return text;
}

MidiRenderer::Result MidiRenderer::render(const Options& options)
{
    Result result;
    const auto fail = [&result](const juce::String& message)
    {
        result.error = message;
        return result;
    };

    if (!options.input.existsAsFile())
        return fail("input file not found: " + options.input.getFullPathName());
    if (sameFile(options.input, options.output) ||
        (options.liveOutput && (sameFile(options.input, *options.liveOutput) ||
                                sameFile(options.output, *options.liveOutput))))
        return fail("output files must differ from the input and from each other");

    // Checked before reading, so an absurd input costs nothing.
    if (options.input.getSize() > maxInputBytes)
        return fail("input file is larger than " + juce::String(maxInputBytes / (1024 * 1024)) +
                    " MiB: " + options.input.getFullPathName());

    juce::MemoryBlock data;
    if (!readAll(options.input, data))
        return fail("cannot read input file: " + options.input.getFullPathName());
    if (data.getSize() < 14 || std::memcmp(data.getData(), "MThd", 4) != 0)
        return fail("not a Standard MIDI File: " + options.input.getFullPathName());

    juce::MidiFile file;
    int fileType = 0;
    {
        juce::MemoryInputStream stream(data, false);
        if (!file.readFrom(stream, false, &fileType) || file.getNumTracks() == 0)
            return fail("not a readable Standard MIDI File (damaged or truncated): " +
                        options.input.getFullPathName());
    }
    if (fileType == 2)
        return fail("format 2 MIDI files (independent sequences) are not supported");
    const int tpq = file.getTimeFormat();
    if (tpq <= 0)
        return fail("SMPTE time division is not supported, only ticks per quarter note");

    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence(*file.getTrack(t), 0.0);
    merged.sort();

    const MusicalMap map(merged, tpq);

    // A file can ask for years of music in a few bytes (one huge delta time):
    // refused before any work, with a limit the user can raise.
    double lastTick = 0.0;
    for (const auto* holder : merged)
        if (!holder->message.isMetaEvent())
            lastTick = std::max(lastTick, holder->message.getTimeStamp());
    const double lastSecond = map.ticksToSeconds(lastTick);
    if (!(lastSecond <= options.maxHours * 3600.0))
        return fail("the input lasts " + juce::String(lastSecond / 3600.0, 1) +
                    " hours of music, more than the limit of " + juce::String(options.maxHours) +
                    " hours (see --max-hours)");
    const double sampleRate = options.sampleRate;

    std::vector<TimedMessage> input;
    std::vector<std::pair<double, juce::MidiMessage>> inputNoteOns; // ppq, message
    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
        if (m.isMetaEvent())
            continue;
        const double tick = m.getTimeStamp();
        input.push_back(
            {static_cast<std::int64_t>(std::llround(map.ticksToSeconds(tick) * sampleRate)), m});
        if (m.isNoteOn())
            inputNoteOns.emplace_back(tick / tpq, m);
    }
    if (inputNoteOns.empty())
        return fail("the input holds no notes");

    const EngineSeeds seeds = options.seed
                                  ? EngineSeeds{*options.seed, *options.seed + 1, *options.seed + 2,
                                                *options.seed + 3, *options.seed + 4}
                                  : EngineSeeds::fromRandomDevice();
    audio_plugin::AudioPluginAudioProcessor processor(seeds);
    auto& state = processor.getState();
    const std::pair<const char*, float> parameters[] = {{"intensity", options.intensity},
                                                        {"timing", options.timing},
                                                        {"randomness", options.randomness},
                                                        {"type", (float)options.type}};
    for (const auto& [id, value] : parameters)
    {
        auto* parameter = state.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    RenderPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(sampleRate, options.blockSize);

    const std::int64_t blockSize = options.blockSize;
    const std::int64_t lastSample = input.empty() ? 0 : input.back().sample;
    const std::int64_t blocks = lastSample / blockSize + 2; // the last events' block, then one more
    // No message loop runs while rendering: the recording gets its room now
    // (every input event, and an expression message per block).
    processor.getMidiRecorder().reserve(input.size() + (std::size_t)blocks);

    juce::AudioBuffer<float> audio(2, options.blockSize);
    juce::MidiBuffer midi;
    std::vector<TimedMessage> live;
    std::size_t next = 0;
    for (std::int64_t block = 0; block < blocks; ++block)
    {
        if (options.onProgress && block % 4096 == 0)
            options.onProgress(ProgressStage::playing, (double)block / (double)blocks);
        const std::int64_t start = block * blockSize;
        const double tick = map.secondsToTicks((double)start / sampleRate);
        const double ppq = tick / tpq;
        const auto& signature = map.signatureAtTick(tick);

        auto& position = playHead.position;
        position.setIsPlaying(true);
        position.setBpm(map.bpmAtTick(tick));
        position.setTimeSignature(
            juce::AudioPlayHead::TimeSignature{signature.numerator, signature.denominator});
        position.setPpqPosition(ppq);
        position.setPpqPositionOfLastBarStart(map.lastBarStartPpq(ppq));
        position.setTimeInSamples(start);

        midi.clear();
        for (; next < input.size() && input[next].sample < start + blockSize; ++next)
            midi.addEvent(input[next].message, (int)(input[next].sample - start));

        processor.processBlock(audio, midi);

        if (options.liveOutput)
            for (const auto metadata : midi)
                live.push_back({start + metadata.samplePosition, metadata.getMessage()});
    }

    // The transport stops: the take is made and handed to the message thread.
    playHead.position.setIsPlaying(false);
    midi.clear();
    const auto versionBefore = state.getTakeVersion();
    processor.processBlock(audio, midi);
    for (int attempt = 0; attempt < 500 && state.getTakeVersion() == versionBefore; ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    processor.setPlayHead(nullptr);

    if (state.getTakeVersion() == versionBefore || state.notes.empty())
        return fail("the run produced no take");

    if (options.onProgress)
        options.onProgress(ProgressStage::writing, 0.0);
    const MidiFileFactory factory(state);
    if (!writeFile(options.output, factory.createMidiFile(state.notes), 0))
        return fail("cannot write output file: " + options.output.getFullPathName());

    if (options.liveOutput)
    {
        juce::MidiMessageSequence sequence;
        for (const auto* holder : merged)
            if (holder->message.isTempoMetaEvent() || holder->message.isTimeSignatureMetaEvent())
                sequence.addEvent(holder->message);
        for (const auto& event : live)
            sequence.addEvent(event.message, map.secondsToTicks((double)event.sample / sampleRate) -
                                                 event.message.getTimeStamp());
        juce::MidiFile liveFile;
        liveFile.setTicksPerQuarterNote(tpq);
        liveFile.addTrack(sequence);
        if (!writeFile(*options.liveOutput, liveFile, 0))
        {
            options.output.deleteFile();
            return fail("cannot write live output file: " + options.liveOutput->getFullPathName());
        }
    }

    // Summary: the k-th note of a pitch in the take is the k-th of that pitch in the input.
    auto& summary = result.summary;
    summary.notesIn = (int)inputNoteOns.size();
    summary.notesOut = (int)state.notes.size();
    summary.tempos = map.distinctTempos();
    summary.timeSignatures = map.distinctSignatures();

    std::map<int, std::vector<const NoteInfo*>> takeByPitch;
    for (const auto& note : state.notes)
        takeByPitch[note.noteNumber].push_back(&note);

    // The take counts from the bar of its first note; that bar is found from
    // the first note itself, as the first recorded note may sit a bar earlier
    // once shifted.
    const double firstBar = map.lastBarStartPpq(inputNoteOns.front().first);
    std::map<int, std::size_t> seen;
    double sumMs = 0.0;
    int matched = 0;
    bool first = true;
    for (const auto& [ppq, message] : inputNoteOns)
    {
        auto& list = takeByPitch[message.getNoteNumber()];
        auto& k = seen[message.getNoteNumber()];
        if (k >= list.size())
            continue;
        const NoteInfo& note = *list[k++];
        const double msPerQuarter = 60000.0 / map.bpmAtTick(ppq * tpq);
        double delta = (firstBar + note.startPosition - ppq) * msPerQuarter;
        if (std::abs(delta) > 0.5 * msPerQuarter * 4.0)
            delta = 0.0; // unmatched order (notes that swapped places): leave out
        sumMs += std::abs(delta);
        summary.largestTimingChangeMs = std::max(summary.largestTimingChangeMs, std::abs(delta));
        const int velocityChange = note.velocity - message.getVelocity();
        summary.smallestVelocityChange =
            first ? velocityChange : std::min(summary.smallestVelocityChange, velocityChange);
        summary.largestVelocityChange =
            first ? velocityChange : std::max(summary.largestVelocityChange, velocityChange);
        first = false;
        ++matched;
    }
    summary.meanTimingChangeMs = matched > 0 ? sumMs / matched : 0.0;
    return result;
}
