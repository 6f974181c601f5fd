#include "MidiRenderer.h"

#include "GrooveChoice.h"
#include "MusicalMap.h"
#include "RenderPlayHead.h"
#include "processor/PluginProcessor.h"
#include "recording/MidiFileFactory.h"
#include "recording/MidiTrackWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

namespace
{
struct TimedMessage
{
    std::int64_t sample;
    juce::MidiMessage message;
};

// What one processor made of one run through the music.
struct Played
{
    std::vector<NoteInfo> notes;
    std::vector<MidiMessageAndTime> events;
    std::vector<TimedMessage> live;
    std::optional<juce::MidiFile> takeFile;
};

struct PlaySettings
{
    const MidiRenderer::Options& options;
    int type;
    EngineSeeds seeds;
    bool keepLive;
    bool makeTakeFile;
    // The share of the whole render this run covers, for progress.
    double progressFrom;
    double progressTo;
};

std::vector<TimedMessage> toSamples(const std::vector<const juce::MidiMessage*>& events,
                                    const MusicalMap& map, double sampleRate)
{
    std::vector<TimedMessage> timed;
    timed.reserve(events.size());
    for (const auto* m : events)
        timed.push_back(
            {(std::int64_t)std::llround(map.ticksToSeconds(m->getTimeStamp()) * sampleRate), *m});
    return timed;
}

void setParameters(State& state, const PlaySettings& settings)
{
    const auto& options = settings.options;
    const std::pair<const char*, float> parameters[] = {
        {"intensity", options.intensity},
        {"timing", options.timing},
        {"randomness", options.randomness},
        {"type", (float)settings.type},
        {"liveTiming", options.exactLiveTiming ? 1.0f : 0.0f}};
    for (const auto& [id, value] : parameters)
    {
        auto* parameter = state.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
}

// No message loop runs while rendering: the recording gets its room now:
// every input event, an expression message per block for each channel that
// plays notes, and the tempo and time signature at each change.
void reserveRecording(MidiRecorder& recorder, const std::vector<TimedMessage>& input,
                      const MusicalMap& map, std::int64_t blocks)
{
    std::uint16_t channels = 1;
    for (const auto& event : input)
        if (event.message.isNoteOn())
            channels |= (std::uint16_t)(1u << (event.message.getChannel() - 1));
    recorder.reserve(input.size() + (std::size_t)blocks * (std::size_t)std::popcount(channels) +
                     2 * (map.size() + 1));
}

// The blocks of a playing transport, each with the input events that fall in it.
void playBlocks(audio_plugin::AudioPluginAudioProcessor& processor, RenderPlayHead& playHead,
                const std::vector<TimedMessage>& input, std::int64_t blocks,
                const PlaySettings& settings, Played& played)
{
    const auto& options = settings.options;
    const std::int64_t blockSize = options.blockSize;
    juce::AudioBuffer<float> audio(2, options.blockSize);
    juce::MidiBuffer midi;
    std::size_t next = 0;
    // A host that compensates the exact timing's latency reports where each
    // block's output sounds: the latency before its input.
    const std::int64_t outputLead =
        options.exactLiveTiming
            ? audio_plugin::AudioPluginAudioProcessor::exactTimingLatency(options.sampleRate)
            : 0;
    for (std::int64_t block = 0; block < blocks; ++block)
    {
        if (options.onProgress && block % 4096 == 0)
            options.onProgress(MidiRenderer::ProgressStage::playing,
                               settings.progressFrom +
                                   (settings.progressTo - settings.progressFrom) * (double)block /
                                       (double)blocks);
        const std::int64_t start = block * blockSize;
        playHead.moveTo(start - outputLead);

        midi.clear();
        for (; next < input.size() && input[next].sample < start + blockSize; ++next)
            midi.addEvent(input[next].message, (int)(input[next].sample - start));

        processor.processBlock(audio, midi);

        // Where a host that compensates the latency puts the output.
        const auto latency =
            processor.isLiveTimingExact() ? processor.getDelayLine().getLatency() : 0;
        if (settings.keepLive)
            for (const auto metadata : midi)
                played.live.push_back(
                    {start + metadata.samplePosition - latency, metadata.getMessage()});
    }
}

// Plays the input through a processor as a host with a playing transport,
// then stops the transport and turns the run into the take.
std::optional<Played> play(const std::vector<TimedMessage>& input, const MusicalMap& map,
                           const PlaySettings& settings)
{
    const auto& options = settings.options;
    audio_plugin::AudioPluginAudioProcessor processor(settings.seeds);
    auto& state = processor.getState();
    setParameters(state, settings);
    state.groove.set(options.groove);

    RenderPlayHead playHead(map, options.sampleRate);
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(options.sampleRate, options.blockSize);

    // In the exact timing the last notes leave up to twice the latency later
    // (held for it, then shifted late by less than it), and a groove may
    // push them later still: by up to a quarter of a quarter note, times
    // Timing, at the slowest tempo.
    std::int64_t lateness = 0;
    if (options.exactLiveTiming)
        lateness =
            2 * audio_plugin::AudioPluginAudioProcessor::exactTimingLatency(options.sampleRate);
    // A groove's late notes are held in either timing.
    {
        if (options.groove != nullptr)
        {
            const auto tempos = map.distinctTempos();
            const double slowest =
                tempos.empty() ? 120.0 : *std::min_element(tempos.begin(), tempos.end());
            lateness += (std::int64_t)std::ceil(Groove::maxTiming * options.timing * 60.0 /
                                                std::max(slowest, 1.0) * options.sampleRate);
        }
    }
    const std::int64_t lastSample = (input.empty() ? 0 : input.back().sample) + lateness;
    // The last events' block, then one more.
    const std::int64_t blocks = lastSample / options.blockSize + 2;
    reserveRecording(processor.getMidiRecorder(), input, map, blocks);
    Played played;
    playBlocks(processor, playHead, input, blocks, settings, played);

    // The transport stops: the run is handed over and, here on the message
    // thread, made into the take at once.
    playHead.stop();
    juce::AudioBuffer<float> audio(2, options.blockSize);
    juce::MidiBuffer midi;
    const auto versionBefore = state.getTakeVersion();
    processor.processBlock(audio, midi);
    processor.getMidiRecorder().processHandOvers();
    processor.setPlayHead(nullptr);

    if (state.getTakeVersion() == versionBefore || state.notes.empty())
        return std::nullopt;
    played.notes = state.notes;
    played.events = state.events;
    if (settings.makeTakeFile)
        played.takeFile = MidiFileFactory(state).createMidiFile(state.notes);
    return played;
}

EngineSeeds seedsFrom(std::optional<std::uint32_t> seed)
{
    return seed ? EngineSeeds{*seed, *seed + 1, *seed + 2, *seed + 3, *seed + 4}
                : EngineSeeds::fromRandomDevice();
}

// Timing and velocity changes, note by note: the k-th note of a pitch in the
// take is the k-th of that pitch in the input.
struct ChangeMeter
{
    double sumMs = 0.0;
    int matched = 0;

    void measure(const std::vector<std::pair<double, juce::MidiMessage>>& inputNoteOns,
                 const std::vector<NoteInfo>& notes, double origin, const MusicalMap& map,
                 MidiRenderer::Summary& summary)
    {
        std::map<int, std::vector<const NoteInfo*>> takeByPitch;
        for (const auto& note : notes)
            takeByPitch[note.noteNumber].push_back(&note);
        std::map<int, std::size_t> seen;
        const int tpq = map.ticksPerQuarterNote();
        for (const auto& [ppq, message] : inputNoteOns)
        {
            auto& list = takeByPitch[message.getNoteNumber()];
            auto& k = seen[message.getNoteNumber()];
            if (k >= list.size())
                continue;
            const NoteInfo& note = *list[k++];
            const double msPerQuarter = 60000.0 / map.bpmAtTick(ppq * tpq);
            double delta = (origin + note.startPosition - ppq) * msPerQuarter;
            if (std::abs(delta) > 0.5 * msPerQuarter * 4.0)
                delta = 0.0; // unmatched order (notes that swapped places): leave out
            sumMs += std::abs(delta);
            summary.largestTimingChangeMs =
                std::max(summary.largestTimingChangeMs, std::abs(delta));
            const int velocityChange = note.velocity - message.getVelocity();
            summary.smallestVelocityChange =
                matched == 0 ? velocityChange
                             : std::min(summary.smallestVelocityChange, velocityChange);
            summary.largestVelocityChange =
                matched == 0 ? velocityChange
                             : std::max(summary.largestVelocityChange, velocityChange);
            ++matched;
        }
        summary.meanTimingChangeMs = matched > 0 ? sumMs / matched : 0.0;
    }
};

// The take counts from the bar of its first note; that bar is found from the
// first note itself, as the first recorded note may sit a bar earlier once
// shifted.
double takeOrigin(const std::vector<std::pair<double, juce::MidiMessage>>& inputNoteOns,
                  const MusicalMap& map)
{
    return map.lastBarStartPpq(inputNoteOns.front().first);
}

using Part = MidiRenderer::Part;

bool belongsToPart(const Part& part, int track, const juce::MidiMessage& m)
{
    return m.getChannel() > 0 && (part.kind == Part::Kind::channel ? m.getChannel() == part.number
                                                                   : track == part.number - 1);
}

// Which part each event of the file's own order belongs to (-1: none). An
// event claimed twice would come out twice, so overlapping parts are refused.
juce::String claimEvents(const std::vector<Part>& parts, const SongFile& song,
                         std::vector<std::vector<int>>& partOf)
{
    const auto& fileTracks = song.fileOrderTracks;
    const int numTracks = (int)fileTracks.size();
    partOf.assign((std::size_t)numTracks, {});
    for (int t = 0; t < numTracks; ++t)
        partOf[(std::size_t)t].assign((std::size_t)fileTracks[(std::size_t)t].getNumEvents(), -1);
    for (int p = 0; p < (int)parts.size(); ++p)
    {
        const auto& part = parts[(std::size_t)p];
        if (part.kind == Part::Kind::track && part.number > numTracks)
            return part.selector() + ": the file has " + juce::String(numTracks) +
                   " tracks (see --list)";
        for (int t = 0; t < numTracks; ++t)
            for (int i = 0; i < fileTracks[(std::size_t)t].getNumEvents(); ++i)
            {
                const auto& m = fileTracks[(std::size_t)t].getEventPointer(i)->message;
                if (!belongsToPart(part, t, m))
                    continue;
                auto& owner = partOf[(std::size_t)t][(std::size_t)i];
                if (owner >= 0)
                    return "parts " + parts[(std::size_t)owner].selector() + " and " +
                           part.selector() + " share events (track" + juce::String(t + 1) + ", ch" +
                           juce::String(m.getChannel()) + ")";
                owner = p;
            }
    }
    return {};
}

// The song's tracks as they will be written: everything but the parts' notes
// stays as it is, at its own tick, in the file's own order.
struct SongTracks
{
    std::vector<MidiTrackWriter> writers;
    std::vector<double> endOfTrack;

    SongTracks(const SongFile& song, const std::vector<std::vector<int>>& partOf)
        : writers(song.fileOrderTracks.size()), endOfTrack(song.fileOrderTracks.size(), 0.0)
    {
        for (std::size_t t = 0; t < writers.size(); ++t)
        {
            const auto& track = song.fileOrderTracks[t];
            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                const auto& m = track.getEventPointer(i)->message;
                if (m.isEndOfTrackMetaEvent())
                    endOfTrack[t] = std::max(endOfTrack[t], m.getTimeStamp());
                else if (partOf[t][(std::size_t)i] < 0 || !m.isNoteOnOrOff())
                    writers[t].addEvent(m, m.getTimeStamp(), false);
            }
        }
    }

    juce::MidiFile toFile(int ticksPerQuarterNote) const
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote(ticksPerQuarterNote);
        // The end of a track stays where it was, or follows its last event.
        for (std::size_t t = 0; t < writers.size(); ++t)
            file.addTrack(writers[t].toSequence(endOfTrack[t]));
        return file;
    }
};

// One part's events as the framework reads the file (as a clip plays), and
// where its notes came from.
struct PartInput
{
    struct Source
    {
        int track;
        const juce::MidiMessage* message;
    };

    std::vector<Source> sources;
    std::vector<const juce::MidiMessage*> events;
    std::vector<std::pair<double, juce::MidiMessage>> noteOns; // ppq, message
    std::map<int, std::vector<const Source*>> noteOnsByPitch;
    std::set<int> channels; // of its notes

    PartInput(const Part& part, const SongFile& song)
    {
        for (int t = 0; t < (int)song.tracks.size(); ++t)
            for (const auto* holder : song.tracks[(std::size_t)t])
                if (belongsToPart(part, t, holder->message))
                    sources.push_back({t, &holder->message});
        std::stable_sort(sources.begin(), sources.end(),
                         [](const Source& a, const Source& b)
                         { return a.message->getTimeStamp() < b.message->getTimeStamp(); });
        for (const auto& source : sources)
        {
            events.push_back(source.message);
            if (!source.message->isNoteOn())
                continue;
            noteOns.emplace_back(source.message->getTimeStamp() / song.ticksPerQuarterNote,
                                 *source.message);
            noteOnsByPitch[source.message->getNoteNumber()].push_back(&source);
            channels.insert(source.message->getChannel());
        }
    }

    // The part's home: the track of its first note.
    int mainTrack() const
    {
        return noteOnsByPitch.at(noteOns.front().second.getNoteNumber()).front()->track;
    }
};

// The take's notes back on the tracks their input notes came from (the k-th
// note of a pitch in the take is the k-th of that pitch in the input).
// Returns the quarter-note span the notes cover.
std::pair<double, double> addPartNotes(const std::vector<NoteInfo>& notes, const PartInput& input,
                                       double origin, int tpq, SongTracks& tracks)
{
    double firstStart = 0.0, lastEnd = 0.0;
    std::map<int, std::size_t> seen;
    for (std::size_t n = 0; n < notes.size(); ++n)
    {
        const auto& note = notes[n];
        const auto found = input.noteOnsByPitch.find(note.noteNumber);
        auto& k = seen[note.noteNumber];
        const PartInput::Source* source =
            found != input.noteOnsByPitch.end() && k < found->second.size() ? found->second[k++]
                                                                            : nullptr;
        const int track = source != nullptr ? source->track : input.mainTrack();
        tracks.writers[(std::size_t)track].addNote(note.channel, note.noteNumber, note.velocity,
                                                   std::round((origin + note.startPosition) * tpq),
                                                   std::round((origin + note.endPosition) * tpq));
        firstStart = n == 0 ? note.startPosition : std::min(firstStart, note.startPosition);
        lastEnd = n == 0 ? note.endPosition : std::max(lastEnd, note.endPosition);
    }
    return {firstStart, lastEnd};
}

// The expression the humanizer added (Bass and Pad), on the channels of the
// part's notes, within the take's notes; the part's own controllers that
// passed through are not added again, and a value the channel already holds
// adds nothing.
void addPartExpression(const std::vector<MidiMessageAndTime>& played, const PartInput& input,
                       std::pair<double, double> span, double origin, int tpq,
                       MidiTrackWriter& writer)
{
    const auto key = [](double tick, const juce::MidiMessage& m)
    {
        return std::make_pair(
            tick, std::string((const char*)m.getRawData(), (std::size_t)m.getRawDataSize()));
    };
    std::multiset<std::pair<double, std::string>> own;
    for (const auto* m : input.events)
        if (m->isControllerOfType(11))
            own.insert(key(m->getTimeStamp(), *m));
    for (const auto& event : played)
    {
        const auto& m = event.message;
        if (!m.isControllerOfType(11) || input.channels.count(m.getChannel()) == 0 ||
            event.ppqPosition < span.first - 1e-9 || event.ppqPosition > span.second + 1e-9)
            continue;
        const double tick = std::round((origin + event.ppqPosition) * tpq);
        if (const auto found = own.find(key(tick, m)); found != own.end())
            own.erase(found);
        else
            writer.addEvent(m, tick, true);
    }
}

MidiRenderer::Result renderSong(const MidiRenderer::Options& options, const SongFile& song,
                                const MusicalMap& map)
{
    const int tpq = song.ticksPerQuarterNote;
    const auto& parts = options.parts;
    std::vector<std::vector<int>> partOf;
    if (const auto error = claimEvents(parts, song, partOf); error.isNotEmpty())
        return {error, {}};

    SongTracks tracks(song, partOf);
    MidiRenderer::Result result;
    ChangeMeter meter;
    for (int p = 0; p < (int)parts.size(); ++p)
    {
        const auto& part = parts[(std::size_t)p];
        const PartInput input(part, song);
        if (input.noteOns.empty())
            return {"part " + part.selector() + " holds no notes (see --list)", {}};

        MidiRenderer::PartSummary summary{part.selector(), part.type};
        if (options.seed)
            summary.seed = MidiRenderer::partSeed(*options.seed, part);
        const PlaySettings settings{options,
                                    part.type,
                                    seedsFrom(summary.seed),
                                    false,
                                    false,
                                    (double)p / (double)parts.size(),
                                    (double)(p + 1) / (double)parts.size()};
        const auto played = play(toSamples(input.events, map, options.sampleRate), map, settings);
        if (!played)
            return {"part " + part.selector() + ": the run produced no take", {}};

        const double origin = takeOrigin(input.noteOns, map);
        const auto span = addPartNotes(played->notes, input, origin, tpq, tracks);
        if (part.type != 1)
            addPartExpression(played->events, input, span, origin, tpq,
                              tracks.writers[(std::size_t)input.mainTrack()]);

        summary.notesIn = (int)input.noteOns.size();
        summary.notesOut = (int)played->notes.size();
        result.summary.notesIn += summary.notesIn;
        result.summary.notesOut += summary.notesOut;
        result.summary.parts.push_back(summary);
        meter.measure(input.noteOns, played->notes, origin, map, result.summary);
    }

    if (options.onProgress)
        options.onProgress(MidiRenderer::ProgressStage::writing, 0.0);
    if (!SongFile::write(options.output, tracks.toFile(tpq), song.format))
        return {"cannot write output file: " + options.output.getFullPathName(), {}};
    return result;
}

juce::String typeName(int type)
{
    return type == 1 ? "drums" : type == 2 ? "bass" : "pad";
}

// What the host received live, at the input's tempo and time signature.
juce::MidiFile liveFile(const std::vector<TimedMessage>& live,
                        const juce::MidiMessageSequence& merged, const MusicalMap& map,
                        const MidiRenderer::Options& options)
{
    juce::MidiMessageSequence sequence;
    for (const auto* holder : merged)
        if (holder->message.isTempoMetaEvent() || holder->message.isTimeSignatureMetaEvent())
            sequence.addEvent(holder->message);
    // A note sent early from the very start has no earlier place in a file.
    for (const auto& event : live)
        sequence.addEvent(event.message,
                          map.secondsToTicks((double)std::max<std::int64_t>(0, event.sample) /
                                             options.sampleRate) -
                              event.message.getTimeStamp());
    juce::MidiFile file;
    file.setTicksPerQuarterNote(map.ticksPerQuarterNote());
    file.addTrack(sequence);
    return file;
}

MidiRenderer::Result renderClip(const MidiRenderer::Options& options, const SongFile& song,
                                const juce::MidiMessageSequence& merged, const MusicalMap& map)
{
    MidiRenderer::Result result;
    const int tpq = song.ticksPerQuarterNote;
    std::vector<const juce::MidiMessage*> events;
    std::vector<std::pair<double, juce::MidiMessage>> inputNoteOns; // ppq, message
    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
        if (m.isMetaEvent())
            continue;
        events.push_back(&m);
        if (m.isNoteOn())
            inputNoteOns.emplace_back(m.getTimeStamp() / tpq, m);
    }
    if (inputNoteOns.empty())
        return {"the input holds no notes", {}};

    const auto input = toSamples(events, map, options.sampleRate);
    const PlaySettings settings{
        options, options.type, seedsFrom(options.seed), options.liveOutput.has_value(), true,
        0.0,     1.0};
    const auto played = play(input, map, settings);
    if (!played)
        return {"the run produced no take", {}};

    if (options.onProgress)
        options.onProgress(MidiRenderer::ProgressStage::writing, 0.0);
    if (!SongFile::write(options.output, *played->takeFile, 0))
        return {"cannot write output file: " + options.output.getFullPathName(), {}};

    if (options.liveOutput &&
        !SongFile::write(*options.liveOutput, liveFile(played->live, merged, map, options), 0))
    {
        options.output.deleteFile();
        return {"cannot write live output file: " + options.liveOutput->getFullPathName(), {}};
    }

    auto& summary = result.summary;
    summary.notesIn = (int)inputNoteOns.size();
    summary.notesOut = (int)played->notes.size();
    ChangeMeter().measure(inputNoteOns, played->notes, takeOrigin(inputNoteOns, map), map, summary);
    return result;
}

} // namespace

juce::String MidiRenderer::Part::selector() const
{
    return (kind == Kind::channel ? "ch" : "track") + juce::String(number);
}

std::uint32_t MidiRenderer::partSeed(std::uint32_t seed, const Part& part)
{
    // FNV-1a over the selector, mixed with the seed.
    std::uint32_t hash = 2166136261u ^ seed;
    for (const auto c : part.selector().toStdString())
        hash = (hash ^ (std::uint8_t)c) * 16777619u;
    return hash;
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
    for (const auto& part : parts)
        text << "part " << part.selector << " (" << typeName(part.type) << "): "
             << (part.seed ? "seed " + juce::String(*part.seed) : juce::String("random seeds"))
             << ", notes in: " << part.notesIn << ", notes out: " << part.notesOut << "\n";
    return text;
}

MidiRenderer::Result MidiRenderer::render(const Options& options)
{
    const auto fail = [](const juce::String& message) { return Result{message, {}}; };

    const auto sameFile = [](const juce::File& a, const juce::File& b)
    { return a.getLinkedTarget() == b.getLinkedTarget() || a == b; };
    if (options.input.existsAsFile() &&
        (sameFile(options.input, options.output) ||
         (options.liveOutput && (sameFile(options.input, *options.liveOutput) ||
                                 sameFile(options.output, *options.liveOutput)))))
        return fail("output files must differ from the input and from each other");

    SongFile song;
    if (const auto error = song.read(options.input); error.isNotEmpty())
        return fail(error);

    const auto merged = song.merged();
    const MusicalMap map(merged, song.ticksPerQuarterNote);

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

    auto learned = options;
    if (options.grooveFile || options.grooveName.isNotEmpty())
    {
        auto chosen = options.grooveFile ? GrooveChoice::fromFile(*options.grooveFile)
                                         : GrooveChoice::fromName(options.grooveName);
        if (chosen.groove == nullptr)
            return fail(chosen.problem);
        learned.groove = std::move(chosen.groove);
    }

    auto result = options.parts.empty() ? renderClip(learned, song, merged, map)
                                        : renderSong(learned, song, map);
    result.summary.tempos = map.distinctTempos();
    result.summary.timeSignatures = map.distinctSignatures();
    return result;
}
