#include "BatchRunner.h"
#include "CommandLine.h"
#include "SongFile.h"
#include "helpers/PerformanceFile.h"
#include "helpers/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Builds small input files: 120 bpm, 4/4, 480 ticks per quarter note.
struct InputFile
{
    juce::MidiMessageSequence track;

    InputFile& note(int channel, int number, double startQuarter, double lengthQuarter,
                    int velocity = 100)
    {
        track.addEvent(juce::MidiMessage::noteOn(channel, number, (juce::uint8)velocity)
                           .withTimeStamp(startQuarter * 480));
        track.addEvent(juce::MidiMessage::noteOff(channel, number)
                           .withTimeStamp((startQuarter + lengthQuarter) * 480));
        return *this;
    }

    juce::File write(const juce::String& name) const
    {
        juce::MidiMessageSequence sequence(track);
        sequence.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));
        sequence.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4).withTimeStamp(0));
        sequence.sort();
        juce::MidiFile file;
        file.setTicksPerQuarterNote(480);
        file.addTrack(sequence);
        const auto target = folder().getChildFile(name);
        target.deleteFile();
        juce::FileOutputStream stream(target);
        file.writeTo(stream, 1);
        return target;
    }

    static juce::File folder()
    {
        static const auto dir = []
        {
            auto d = juce::File::createTempFile("orvanthe-render");
            d.createDirectory();
            return d;
        }();
        return dir;
    }
};

InputFile drumGroove()
{
    InputFile in;
    for (int beat = 0; beat < 16; ++beat)
    {
        in.note(10, beat % 2 == 0 ? 36 : 38, beat, 0.125);
        in.note(10, 42, beat, 0.125);
        in.note(10, 42, beat + 0.5, 0.125);
    }
    return in;
}

struct TakeNote
{
    double start;
    int number;
    double length;
    int velocity;
};

std::vector<TakeNote> readTake(const juce::File& file)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    EXPECT_TRUE(midi.readFrom(stream));
    EXPECT_EQ(midi.getTimeFormat(), 960);
    std::vector<TakeNote> notes;
    auto track = *midi.getTrack(0);
    track.updateMatchedPairs();
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto* event = track.getEventPointer(i);
        if (event->message.isNoteOn())
            notes.push_back(
                {event->message.getTimeStamp() / 960.0, event->message.getNoteNumber(),
                 (track.getTimeOfMatchingKeyUp(i) - event->message.getTimeStamp()) / 960.0,
                 event->message.getVelocity()});
    }
    return notes;
}

MidiRenderer::Options optionsFor(const juce::File& input, const juce::String& output,
                                 const char* type = "drums")
{
    const auto parsed = CommandLine::parse(
        {input.getFullPathName(), InputFile::folder().getChildFile(output).getFullPathName(),
         "--type", type, "--seed", "1"});
    EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error;
    return parsed.options;
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

const TakeNote* find(const std::vector<TakeNote>& notes, int number, double near)
{
    for (const auto& n : notes)
        if (n.number == number && std::abs(n.start - near) < 0.05)
            return &n;
    return nullptr;
}
} // namespace

// Expected values worked out by hand from the groove tables (48 kHz, 512-sample
// blocks, intensity 1.8, timing 0.9, randomness 0).
TEST(MidiRenderer, DrumGrooveFollowsTheTables)
{
    const auto options = optionsFor(drumGroove().write("groove.mid"), "groove-take.mid");
    const auto result = MidiRenderer::render(options);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.summary.notesIn, 48);
    EXPECT_EQ(result.summary.notesOut, 48);

    const auto take = readTake(options.output);
    ASSERT_EQ(take.size(), 48u);
    // Kick on beat 1 at sample 0: live shift clamps at the block start; the
    // take's -0.0225 is clamped to the origin. 100 -> 104.
    const auto* kick = find(take, 36, 0.0);
    ASSERT_NE(kick, nullptr);
    EXPECT_NEAR(kick->start, 0.0, 1e-3);
    EXPECT_EQ(kick->velocity, 104);
    // Hat on the "and" of 1 (sample 12000 = block 23 + 224): -90 samples live
    // (0.49625), then -0.0225 in the take: 0.47375. Table -10: 100 -> 86.
    const auto* hat = find(take, 42, 0.47);
    ASSERT_NE(hat, nullptr);
    EXPECT_NEAR(hat->start, 0.47375, 1.0 / 960);
    EXPECT_EQ(hat->velocity, 86);
    // Its note-off at 0.625 only moves in the take (-0.0225): 0.6025.
    EXPECT_NEAR(hat->length, 0.6025 - 0.47375, 1.0 / 960);
    // Snare on beat 2: +45 samples live (1.001875), +0.01125 in the take. -5: 100 -> 95.
    const auto* snare = find(take, 38, 1.0);
    ASSERT_NE(snare, nullptr);
    EXPECT_NEAR(snare->start, 1.013125, 1.0 / 960);
    EXPECT_EQ(snare->velocity, 95);
}

TEST(MidiRenderer, BassAndPadKeepVelocitiesAndMoveByTheTakeTables)
{
    InputFile bass;
    bass.note(1, 40, 0.0, 4.0, 90).note(1, 43, 4.0, 4.0, 80).note(1, 45, 8.0, 3.0, 70);
    const auto bassOptions = optionsFor(bass.write("bass.mid"), "bass-take.mid", "bass");
    ASSERT_TRUE(MidiRenderer::render(bassOptions).error.isEmpty());
    const auto bassTake = readTake(bassOptions.output);
    ASSERT_EQ(bassTake.size(), 3u);
    // Downbeats move by 0.9 x -0.025; the first is held at the origin.
    EXPECT_NEAR(bassTake[1].start, 4.0 - 0.0225, 1.0 / 960);
    EXPECT_NEAR(bassTake[1].length, 4.0, 1.0 / 960);
    EXPECT_EQ(bassTake[1].velocity, 80);
    // a note-off on beat 4 (11.0) moves by 0.9 x 0.0165
    EXPECT_NEAR(bassTake[2].length, 3.0 + 0.01485 + 0.0225, 1.0 / 960);

    InputFile pad;
    pad.note(1, 60, 0.0, 8.0, 64).note(1, 64, 0.0, 8.0, 64).note(1, 67, 0.0, 8.0, 64);
    const auto padOptions = optionsFor(pad.write("pad.mid"), "pad-take.mid", "pad");
    ASSERT_TRUE(MidiRenderer::render(padOptions).error.isEmpty());
    const auto padTake = readTake(padOptions.output);
    ASSERT_EQ(padTake.size(), 3u);
    for (const auto& n : padTake)
    {
        EXPECT_NEAR(n.start, 0.0, 1e-9);
        EXPECT_NEAR(n.length, 8.0 - 0.0225, 1.0 / 960);
        EXPECT_EQ(n.velocity, 64);
    }
}

TEST(MidiRenderer, SeedMakesTheResultReproducible)
{
    const auto input = drumGroove().write("groove-seeded.mid");
    auto run = [&](const char* seed, const char* name)
    {
        const auto parsed = CommandLine::parse(
            {input.getFullPathName(), InputFile::folder().getChildFile(name).getFullPathName(),
             "--randomness", "1.5", "--seed", seed});
        EXPECT_TRUE(MidiRenderer::render(parsed.options).error.isEmpty());
        return bytesOf(parsed.options.output);
    };
    const auto a = run("7", "a.mid"), b = run("7", "b.mid"), c = run("8", "c.mid");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(MidiRenderer, LiveOutputHoldsWhatTheHostReceived)
{
    auto parsed = CommandLine::parse(
        {drumGroove().write("groove-live.mid").getFullPathName(),
         InputFile::folder().getChildFile("t.mid").getFullPathName(), "--live-out",
         InputFile::folder().getChildFile("live.mid").getFullPathName(), "--seed", "3"});
    ASSERT_TRUE(MidiRenderer::render(parsed.options).error.isEmpty());
    juce::FileInputStream stream(*parsed.options.liveOutput);
    juce::MidiFile live;
    ASSERT_TRUE(live.readFrom(stream));
    int noteOns = 0;
    double snareTick = -1;
    for (const auto* e : *live.getTrack(0))
        if (e->message.isNoteOn())
        {
            ++noteOns;
            if (e->message.getNoteNumber() == 38 && snareTick < 0)
                snareTick = e->message.getTimeStamp();
        }
    EXPECT_EQ(noteOns, 48);
    EXPECT_NEAR(snareTick, 480 + 45.0 / 24000 * 480, 1.0); // beat 2, +45 samples
}

// In the exact live timing the live file is the same music at every block
// size and rate: each note-on within a tick (960 per quarter note) of where
// the 4096-sample, 48 kHz render puts it, and the take as in the block.
TEST(MidiRenderer, ExactLiveTimingGivesOneLiveFileAtAnyBlockSizeAndRate)
{
    const auto input = drumGroove().write("groove-exact.mid");
    const auto render =
        [&](const juce::String& name, const char* timing, const char* blockSize, const char* rate)
    {
        const auto take = InputFile::folder().getChildFile(name + "-take.mid");
        const auto live = InputFile::folder().getChildFile(name + "-live.mid");
        auto parsed = CommandLine::parse(
            {input.getFullPathName(), take.getFullPathName(), "--live-out", live.getFullPathName(),
             "--seed", "3", "--timing", "5", "--randomness", "1", "--live-timing", timing,
             "--block-size", blockSize, "--sample-rate", rate});
        EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error;
        EXPECT_TRUE(MidiRenderer::render(parsed.options).error.isEmpty());
        juce::FileInputStream stream(live);
        juce::MidiFile file;
        EXPECT_TRUE(file.readFrom(stream));
        std::vector<std::pair<int, double>> noteOns; // key, quarter notes
        for (const auto* e : *file.getTrack(0))
            if (e->message.isNoteOn())
                noteOns.emplace_back(e->message.getNoteNumber(),
                                     e->message.getTimeStamp() / file.getTimeFormat());
        return std::pair{noteOns, bytesOf(take)};
    };
    const auto [reference, referenceTake] = render("x4096", "exact", "4096", "48000");
    ASSERT_EQ(reference.size(), 48u);
    for (const auto& [name, blockSize, rate] :
         {std::tuple{"x64", "64", "48000"}, std::tuple{"x16", "16", "48000"},
          std::tuple{"x96k", "512", "96000"}, std::tuple{"x44k", "100", "44100"}})
    {
        SCOPED_TRACE(name);
        auto noteOns = render(name, "exact", blockSize, rate).first;
        ASSERT_EQ(noteOns.size(), reference.size());
        for (const auto& note : reference)
        {
            const int key = note.first;
            const double at = note.second;
            const auto match =
                std::find_if(noteOns.begin(), noteOns.end(),
                             [&](const auto& n)
                             { return n.first == key && std::abs(n.second - at) <= 1.0 / 960; });
            ASSERT_NE(match, noteOns.end()) << key << " at " << at;
            noteOns.erase(match);
        }
    }
    // The take holds what was played, whichever the live timing.
    const auto [inTheBlock, take] = render("b4096", "block", "4096", "48000");
    EXPECT_EQ(take, referenceTake);
    // The second bar's first kick leaves 500 samples early at Timing 5 (within
    // the random 40 either way): exact, not cut at a block's start.
    const auto kick = std::find_if(reference.begin(), reference.end(),
                                   [](const auto& n) { return n.first == 36 && n.second > 3.9; });
    ASSERT_NE(kick, reference.end());
    EXPECT_NEAR(kick->second, 4.0 - 500.0 / 24000, 41.0 / 24000);
}

TEST(MidiRenderer, ArgumentsAreValidatedNotClamped)
{
    const char* bad[][2] = {{"--intensity", "5.01"}, {"--timing", "-0.1"},  {"--randomness", "abc"},
                            {"--type", "flute"},     {"--seed", "-1"},      {"--seed", "1.5"},
                            {"--sample-rate", "0"},  {"--block-size", "0"}, {"--intensity", "nan"}};
    for (const auto& b : bad)
    {
        const auto parsed = CommandLine::parse({"in.mid", "out.mid", b[0], b[1]});
        EXPECT_TRUE(parsed.error.isNotEmpty()) << b[0] << " " << b[1];
    }
    EXPECT_TRUE(CommandLine::parse({"in.mid"}).error.isNotEmpty());
    EXPECT_TRUE(CommandLine::parse({"in.mid", "out.mid", "--bogus", "1"}).error.isNotEmpty());
    EXPECT_TRUE(CommandLine::parse({"--help"}).help);
    EXPECT_TRUE(CommandLine::helpText().contains("--live-out"));
    EXPECT_TRUE(CommandLine::helpText().contains("--live-timing block|exact"));
    EXPECT_TRUE(
        CommandLine::parse({"in.mid", "out.mid", "--live-timing", "late"}).error.isNotEmpty());
    EXPECT_TRUE(CommandLine::parse({"--version"}).version);
    EXPECT_EQ(CommandLine::versionText(), "orvanthe-render 1.1.2\n");

    // --quiet takes no value: the files after it stay positional.
    const auto quiet = CommandLine::parse({"--quiet", "in.mid", "out.mid"});
    EXPECT_TRUE(quiet.error.isEmpty()) << quiet.error;
    EXPECT_TRUE(quiet.quiet);
    EXPECT_EQ(quiet.options.output.getFileName(), "out.mid");

    const auto good = CommandLine::parse({"in.mid", "out.mid", "--type", "pad", "--intensity", "5",
                                          "--sample-rate", "44100", "--block-size", "4096"});
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_EQ(good.options.type, 3);
    EXPECT_EQ(good.options.blockSize, 4096);
}

// Song parts, --list and --out-dir: what the command line accepts and what
// it refuses before any work.
TEST(MidiRenderer, SongAndBatchArgumentsAreChecked)
{
    const auto song = CommandLine::parse(
        {"in.mid", "out.mid", "--part", "ch10=drums", "--part", "TRACK3=Bass", "--seed", "4"});
    ASSERT_TRUE(song.error.isEmpty()) << song.error;
    ASSERT_EQ(song.options.parts.size(), 2u);
    EXPECT_EQ(song.options.parts[0].selector(), "ch10");
    EXPECT_EQ(song.options.parts[0].type, 1);
    EXPECT_EQ(song.options.parts[1].selector(), "track3");
    EXPECT_EQ(song.options.parts[1].type, 2);
    // A part's seed depends on the seed and its own selector only.
    EXPECT_EQ(
        MidiRenderer::partSeed(4, song.options.parts[0]),
        MidiRenderer::partSeed(4, MidiRenderer::Part{MidiRenderer::Part::Kind::channel, 10, 3}));
    EXPECT_NE(MidiRenderer::partSeed(4, song.options.parts[0]),
              MidiRenderer::partSeed(4, song.options.parts[1]));
    EXPECT_NE(MidiRenderer::partSeed(4, song.options.parts[0]),
              MidiRenderer::partSeed(5, song.options.parts[0]));

    const char* badParts[] = {"ch10",       "ch0=drums", "ch17=drums",
                              "track0=pad", "chx=drums", "ch1=flute",
                              "bus2=bass",  "=drums",    "track99999999=pad"};
    for (const auto* part : badParts)
        EXPECT_TRUE(CommandLine::parse({"in.mid", "out.mid", "--part", part}).error.isNotEmpty())
            << part;
    EXPECT_TRUE(
        CommandLine::parse({"in.mid", "out.mid", "--part", "ch10=drums", "--live-out", "l.mid"})
            .error.isNotEmpty());

    const auto list = CommandLine::parse({"--list", "song.mid"});
    EXPECT_TRUE(list.error.isEmpty() && list.list && list.inputs.size() == 1);
    EXPECT_TRUE(CommandLine::parse({"--list", "a.mid", "b.mid"}).error.isNotEmpty());

    const auto batch = CommandLine::parse(
        {"--out-dir", "out", "a.mid", "--seed", "2", "b.mid", "--jobs", "3", "--quiet"});
    ASSERT_TRUE(batch.error.isEmpty()) << batch.error;
    EXPECT_EQ(batch.inputs.size(), 2);
    EXPECT_EQ(batch.jobs, 3);
    // Each render gets the render options, not the batch's own.
    EXPECT_EQ(batch.renderArguments, juce::StringArray({"--seed", "2"}));
    EXPECT_TRUE(CommandLine::parse({"--out-dir", "out"}).error.isNotEmpty());
    EXPECT_TRUE(
        CommandLine::parse({"--out-dir", "out", "a.mid", "--jobs", "0"}).error.isNotEmpty());
    EXPECT_TRUE(BatchRunner::checkNames({juce::File("/x/a.mid"), juce::File("/y/a.mid")},
                                        juce::File("/out"))
                    .isNotEmpty());
    EXPECT_TRUE(BatchRunner::checkNames({juce::File("/x/a.mid")}, juce::File("/x")).isNotEmpty());
    EXPECT_TRUE(BatchRunner::checkNames({juce::File("/x/a.mid"), juce::File("/y/b.mid")},
                                        juce::File("/out"))
                    .isEmpty());
}

// A song with drums on channel 10: only the drums come back humanized, the
// tempo, the tracks and everything else as they were, in the file's order.
TEST(MidiRenderer, SongModeHumanizesOnlyThePart)
{
    juce::MidiMessageSequence conductor, drums, piano;
    conductor.addEvent(juce::MidiMessage::tempoMetaEvent(666667)); // 90 bpm
    conductor.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4));
    drums.addEvent(juce::MidiMessage::textMetaEvent(3, "Drums"));
    drums.addEvent(juce::MidiMessage::programChange(10, 0));
    piano.addEvent(juce::MidiMessage::textMetaEvent(3, "Piano"));
    for (int beat = 0; beat < 24; ++beat)
    {
        const double tick = beat * 480.0;
        drums.addEvent(juce::MidiMessage::noteOn(10, beat % 3 == 0 ? 36 : 42, (juce::uint8)100)
                           .withTimeStamp(tick));
        drums.addEvent(
            juce::MidiMessage::noteOff(10, beat % 3 == 0 ? 36 : 42).withTimeStamp(tick + 120));
    }
    // The piano repeats a key with each note-on written before the previous
    // note-off at the same tick: kept exactly so.
    for (int beat = 0; beat < 24; ++beat)
        piano.addEvent(
            juce::MidiMessage::noteOn(1, 60, (juce::uint8)70).withTimeStamp(beat * 480.0));
    for (int beat = 0; beat < 24; ++beat)
        piano.addEvent(juce::MidiMessage::noteOff(1, 60).withTimeStamp(beat * 480.0 + 480));
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    for (auto* track : {&conductor, &drums, &piano})
        file.addTrack(*track);
    const auto input = InputFile::folder().getChildFile("song.mid");
    input.deleteFile();
    {
        juce::FileOutputStream stream(input);
        ASSERT_TRUE(file.writeTo(stream, 1));
    }

    auto parsed =
        CommandLine::parse({input.getFullPathName(),
                            InputFile::folder().getChildFile("song-out.mid").getFullPathName(),
                            "--part", "ch10=drums", "--seed", "9"});
    ASSERT_TRUE(parsed.error.isEmpty());
    const auto result = MidiRenderer::render(parsed.options);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.summary.notesIn, 24);
    EXPECT_EQ(result.summary.notesOut, 24);
    ASSERT_EQ(result.summary.parts.size(), 1u);
    EXPECT_EQ(result.summary.tempos, std::vector<double>{90.0});

    SongFile in, out;
    ASSERT_TRUE(in.read(input).isEmpty());
    ASSERT_TRUE(out.read(parsed.options.output).isEmpty());
    EXPECT_EQ(out.format, 1);
    EXPECT_EQ(out.ticksPerQuarterNote, 480);
    ASSERT_EQ(out.fileOrderTracks.size(), 3u);
    const auto events = [](const juce::MidiMessageSequence& track, bool drumNotes)
    {
        std::vector<std::pair<double, juce::MemoryBlock>> list;
        for (const auto* holder : track)
        {
            const auto& m = holder->message;
            if (m.isEndOfTrackMetaEvent() ||
                (m.getChannel() == 10 && m.isNoteOnOrOff()) != drumNotes)
                continue;
            list.emplace_back(m.getTimeStamp(),
                              juce::MemoryBlock(m.getRawData(), (size_t)m.getRawDataSize()));
        }
        return list;
    };
    for (std::size_t t = 0; t < 3; ++t)
        EXPECT_EQ(events(in.fileOrderTracks[t], false), events(out.fileOrderTracks[t], false))
            << "track " << t + 1;
    const auto drumNotes = events(out.fileOrderTracks[1], true);
    ASSERT_EQ(drumNotes.size(), 48u);
    int moved = 0, revoiced = 0;
    const auto original = events(in.fileOrderTracks[1], true);
    for (std::size_t i = 0; i < drumNotes.size(); ++i)
    {
        moved += drumNotes[i].first != original[i].first ? 1 : 0;
        revoiced += drumNotes[i].second != original[i].second ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the drums were humanized in time";
    EXPECT_GT(revoiced, 0) << "and in velocity";
    EXPECT_EQ(out.trackName(2), "Piano");
}

TEST(MidiRenderer, BadInputsAndOutputsFailCleanlyWithoutOutput)
{
    const auto folder = InputFile::folder();
    const auto valid = drumGroove().write("valid.mid");
    juce::MemoryBlock validBytes = bytesOf(valid);

    const auto notMidi = folder.getChildFile("text.mid");
    notMidi.replaceWithText("hello, not a MIDI file");
    const auto truncated = folder.getChildFile("truncated.mid");
    truncated.replaceWithData(validBytes.getData(), validBytes.getSize() / 2);
    InputFile controllersOnly;
    controllersOnly.track.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100).withTimeStamp(0));
    const auto noNotes = controllersOnly.write("no-notes.mid");
    const auto notAFolder = folder.getChildFile("plain-file");
    notAFolder.replaceWithText("x");

    const struct
    {
        juce::File input;
        juce::File output;
        const char* expect;
    } cases[] = {
        {folder.getChildFile("missing.mid"), folder.getChildFile("o1.mid"), "not found"},
        {notMidi, folder.getChildFile("o2.mid"), "not a Standard MIDI File"},
        {truncated, folder.getChildFile("o3.mid"), "truncated"},
        {noNotes, folder.getChildFile("o4.mid"), "no notes"},
        {valid, valid, "differ"},
        {valid, notAFolder.getChildFile("o5.mid"), "cannot write"},
    };
    for (const auto& c : cases)
    {
        MidiRenderer::Options options;
        options.input = c.input;
        options.output = c.output;
        const auto result = MidiRenderer::render(options);
        EXPECT_TRUE(result.error.contains(c.expect)) << result.error;
        if (c.output != valid)
            EXPECT_FALSE(c.output.exists()) << c.output.getFullPathName();
    }
    EXPECT_EQ(bytesOf(valid), validBytes); // the input is never touched
}

// Absurd inputs are refused with one clear line and nothing written, before
// any real work: a 37-byte file that asks for years of music used to render
// for hours, and an input of any size was read whole before the first check.
TEST(MidiRenderer, AbsurdInputsAreRefusedBeforeAnyWork)
{
    const auto folder = InputFile::folder();
    // 1 tick per quarter note, one note, its note-off 0x0FFFFFFF ticks later.
    const juce::uint8 years[] = {'M',  'T',  'h',  'd',  0,    0,  0, 6, 0,    0,    0,    1,  0,
                                 1,    'M',  'T',  'r',  'k',  0,  0, 0, 15,   0,    0x90, 60, 100,
                                 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    static_assert(sizeof(years) == 37);
    const auto longFile = folder.getChildFile("years.mid");
    longFile.replaceWithData(years, sizeof(years));

    // Larger than the input limit (sparse: no disk is spent on it).
    const auto huge = folder.getChildFile("huge.mid");
    huge.replaceWithData(years, sizeof(years));
    std::filesystem::resize_file(huge.getFullPathName().toStdString(),
                                 (std::uintmax_t)MidiRenderer::maxInputBytes + 1);

    const struct
    {
        juce::File input;
        double maxHours;
        const char* expect;
    } cases[] = {
        {longFile, 24.0, "more than the limit of 24 hours (see --max-hours)"},
        {longFile, 1000.0, "more than the limit of 1000 hours"},
        {huge, 24.0, "larger than 64 MiB"},
    };
    for (const auto& c : cases)
    {
        for (const int type : {1, 2, 3})
        {
            MidiRenderer::Options options;
            options.input = c.input;
            options.output = folder.getChildFile("absurd-out.mid");
            options.type = type;
            options.maxHours = c.maxHours;
            const auto result = MidiRenderer::render(options);
            EXPECT_TRUE(result.error.contains(c.expect)) << result.error;
            EXPECT_FALSE(result.error.containsChar('\n'));
            EXPECT_FALSE(options.output.exists());
        }
    }
    huge.deleteFile();

    const auto parsed = CommandLine::parse({"in.mid", "out.mid", "--max-hours", "48"});
    EXPECT_TRUE(parsed.error.isEmpty());
    EXPECT_EQ(parsed.options.maxHours, 48.0);
    EXPECT_TRUE(CommandLine::parse({"in.mid", "out.mid", "--max-hours", "0"}).error.isNotEmpty());
}

// Tempo changes on every sixteenth: the map gives the same take and live
// timing as it did, looked up by binary search.
TEST(MidiRenderer, DenseTempoMapKeepsTimingExact)
{
    InputFile groove = drumGroove();
    for (int i = 1; i < 64; ++i)
        groove.track.addEvent(
            juce::MidiMessage::tempoMetaEvent(400000 + (i % 7) * 20000).withTimeStamp(i * 120.0));
    const auto input = groove.write("tempo-map.mid");
    auto options = optionsFor(input, "tempo-map-take.mid");
    options.liveOutput = InputFile::folder().getChildFile("tempo-map-live.mid");
    const auto result = MidiRenderer::render(options);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.summary.tempos.size(), 7u); // 120 bpm is among the seven

    // Note-offs leave live where they came in: ticks to seconds to samples
    // and back through the map land on the input's ticks.
    const auto noteOffTicks = [](const juce::MidiMessageSequence& sequence)
    {
        std::vector<int> ticks;
        for (const auto* holder : sequence)
            if (holder->message.isNoteOff())
                ticks.push_back((int)std::lround(holder->message.getTimeStamp()));
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    };
    juce::MidiFile live;
    juce::FileInputStream stream(*options.liveOutput);
    ASSERT_TRUE(live.readFrom(stream));
    const auto expected = noteOffTicks(groove.track);
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(noteOffTicks(*live.getTrack(0)), expected);
}

// Inputs found by fuzzing and sanitizers, rendered as clips: a sysex (whose
// rebuilt message once leaked) comes out once, and 128 notes held for ten
// minutes (and one more at the end) give a file of each event once instead of one copy per held
// note (21.6 MB before); a controller number above 127 (a malformed data
// byte) is written as it came.
TEST(MidiRenderer, FoundInputsRenderWhole)
{
    const struct
    {
        const char* input;
        const char* type;
        int notes;
        juce::int64 maxBytes;
    } cases[] = {{"leak-long-sysex.mid", "drums", 1, 200},
                 {"held_128notes_10min.mid", "bass", 129, 1024 * 1024},
                 {"held_128notes_10min.mid", "pad", 129, 1024 * 1024},
                 // A controller number of 193 (a data byte above 127).
                 {"controller-number-above-127.mid", "pad", 38, 1024 * 1024}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.input) + " as " + c.type);
        const auto options = optionsFor(testData(c.input), "found-take.mid", c.type);
        ASSERT_TRUE(MidiRenderer::render(options).error.isEmpty());
        EXPECT_EQ((int)readTake(options.output).size(), c.notes);
        EXPECT_LE(options.output.getSize(), c.maxBytes);

        juce::FileInputStream stream(options.output);
        juce::MidiFile midi;
        ASSERT_TRUE(midi.readFrom(stream));
        int sysex = 0;
        for (const auto* holder : *midi.getTrack(0))
            sysex += holder->message.isSysEx() ? 1 : 0;
        EXPECT_EQ(sysex, juce::String(c.input).contains("sysex") ? 1 : 0);
    }
}

namespace
{
// Note-ons of a MIDI file: quarter notes and velocity.
std::vector<std::pair<double, int>> noteOnsOf(const juce::File& file)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    EXPECT_TRUE(midi.readFrom(stream));
    std::vector<std::pair<double, int>> noteOns;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
            if (e->message.isNoteOn())
                noteOns.emplace_back(e->message.getTimeStamp() / midi.getTimeFormat(),
                                     e->message.getVelocity());
    std::sort(noteOns.begin(), noteOns.end());
    return noteOns;
}

juce::File writePerformance(const Performance& performance, const juce::String& name)
{
    const auto file = InputFile::folder().getChildFile(name);
    file.replaceWithData(performance.bytes().getData(), performance.bytes().getSize());
    return file;
}
} // namespace

// Straight eighths take a learned groove as it was played: a swung groove's
// off-beats come a sixth of a quarter note late in the take and live, in
// either live timing, at any block size; an accented one lifts beats 2
// and 4. At Timing 0 and Intensity 0 the groove changes nothing.
TEST(MidiRenderer, LearnedGrooveIsPlayedAsItWasLearned)
{
    const auto straight = writePerformance(eighths(8, 0.0), "straight.mid");
    const auto swung = writePerformance(eighths(4, 1.0 / 6.0), "swung.mid");
    const auto render = [&](const juce::File& groove, juce::StringArray extra)
    {
        const auto take = InputFile::folder().getChildFile("learned-take.mid");
        const auto live = InputFile::folder().getChildFile("learned-live.mid");
        juce::StringArray arguments{straight.getFullPathName(),
                                    take.getFullPathName(),
                                    "--live-out",
                                    live.getFullPathName(),
                                    "--seed",
                                    "2"};
        if (groove != juce::File())
            arguments.addArray({"--groove", groove.getFullPathName()});
        arguments.addArray(extra);
        const auto parsed = CommandLine::parse(arguments);
        EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error;
        const auto result = MidiRenderer::render(parsed.options);
        EXPECT_TRUE(result.error.isEmpty()) << result.error;
        return std::pair{bytesOf(take), bytesOf(live)};
    };
    const auto takeFile = InputFile::folder().getChildFile("learned-take.mid");
    const auto liveFile = InputFile::folder().getChildFile("learned-live.mid");

    // Bass and Pad play the groove too: the same swing, their own expression.
    for (const char* type : {"drums", "bass", "pad"})
        for (const char* liveTiming : {"block", "exact"})
            for (const char* blockSize : {"64", "512", "4096"})
            {
                SCOPED_TRACE(juce::String(type) + " " + liveTiming + " " + blockSize);
                render(swung, {"--type", type, "--timing", "1", "--intensity", "1", "--live-timing",
                               liveTiming, "--block-size", blockSize});
                for (const auto& file : {takeFile, liveFile})
                {
                    const auto noteOns = noteOnsOf(file);
                    ASSERT_EQ(noteOns.size(), 64u);
                    for (std::size_t i = 0; i < noteOns.size(); ++i)
                        EXPECT_NEAR(noteOns[i].first,
                                    (double)i * 0.5 + (i % 2 == 1 ? 1.0 / 6.0 : 0.0), 1.0 / 480)
                            << file.getFileName() << " note " << i;
                }
            }

    // 110 on beats 2 and 4 against 70: +20 and -20 around the mean.
    const auto accented = writePerformance(eighths(2, 0.0), "accented.mid");
    render(accented, {"--timing", "1", "--intensity", "1"});
    const auto noteOns = noteOnsOf(takeFile);
    ASSERT_EQ(noteOns.size(), 64u);
    for (std::size_t bar = 0; bar < 8; ++bar)
    {
        const auto& beats = noteOns;
        const auto at = [&](int eighth) { return beats[bar * 8 + (std::size_t)eighth].second; };
        EXPECT_GE(std::min(at(2), at(6)) - std::max(at(0), at(4)), 30) << "bar " << bar;
    }

    // Knobs at 0: the learned groove leaves what the built-in one leaves.
    // Randomness still varies the live output as it does; the take keeps
    // the learned groove's notes where they came, so it varies only there.
    const juce::StringArray atZero{"--timing", "0", "--intensity", "0"};
    const auto builtIn = render({}, atZero);
    EXPECT_EQ(render(swung, atZero), builtIn);
    EXPECT_EQ(render(accented, atZero), builtIn);
    // With a groove, Randomness's late moves land exactly (held, not cut
    // at the block's end): the same notes, each within its width.
    auto random = atZero;
    random.addArray({"--randomness", "2"});
    render({}, random);
    const auto builtInLive = noteOnsOf(liveFile);
    render(swung, random);
    const auto grooveLive = noteOnsOf(liveFile);
    ASSERT_EQ(grooveLive.size(), builtInLive.size());
    for (std::size_t i = 0; i < grooveLive.size(); ++i)
    {
        EXPECT_NEAR(grooveLive[i].first, (double)i * 0.5, 80.0 / 48000.0 * 2.0 + 1.0 / 480);
        EXPECT_EQ(grooveLive[i].second, builtInLive[i].second);
    }

    // In a song, every named part takes the groove, whatever its type.
    auto song = eighths(4, 0.0);
    for (int beat = 0; beat < 16; ++beat)
        song.hit(beat + 0.5, 40, 90, 2);
    const auto songFile = writePerformance(song, "song.mid");
    const auto songOut = InputFile::folder().getChildFile("song-out.mid");
    auto songParsed = CommandLine::parse({songFile.getFullPathName(), songOut.getFullPathName(),
                                          "--part", "ch10=drums", "--part", "ch2=bass", "--groove",
                                          swung.getFullPathName(), "--timing", "1", "--seed", "4"});
    ASSERT_TRUE(songParsed.error.isEmpty()) << songParsed.error;
    ASSERT_TRUE(MidiRenderer::render(songParsed.options).error.isEmpty());
    juce::FileInputStream songStream(songOut);
    juce::MidiFile songMidi;
    ASSERT_TRUE(songMidi.readFrom(songStream));
    int drums = 0, bass = 0;
    for (int t = 0; t < songMidi.getNumTracks(); ++t)
        for (const auto* e : *songMidi.getTrack(t))
            if (e->message.isNoteOn())
            {
                const double at = e->message.getTimeStamp() / songMidi.getTimeFormat();
                const double inBeat = at - std::floor(at + 1e-9);
                if (e->message.getChannel() == 10)
                {
                    ++drums;
                    EXPECT_TRUE(std::abs(inBeat) < 1e-3 ||
                                std::abs(inBeat - (0.5 + 1.0 / 6.0)) < 1e-3)
                        << at;
                }
                else
                {
                    ++bass;
                    EXPECT_NEAR(inBeat, 0.5 + 1.0 / 6.0, 1e-3) << at;
                }
            }
    EXPECT_EQ(drums, 32);
    EXPECT_EQ(bass, 16);

    // A file that teaches nothing fails the render, with the reason; a name
    // that is neither a file nor a groove, with the close names.
    const auto notMidi = InputFile::folder().getChildFile("text.mid");
    notMidi.replaceWithText("just text");
    const struct
    {
        juce::String groove, error;
    } refusals[] = {
        {notMidi.getFullPathName(), "no groove learned from text.mid: it is not a MIDI file"},
        {"swing 8th 66", "no groove file or groove named \"swing 8th 66\"; close names: "
                         "\"Swing 8ths 62%\", \"Swing 8ths 66%\""},
        {"bossa", "no groove file or groove named \"bossa\" (see --list-grooves)"},
    };
    for (const auto& refusal : refusals)
    {
        auto parsed = CommandLine::parse(
            {straight.getFullPathName(), takeFile.getFullPathName(), "--groove", refusal.groove});
        ASSERT_TRUE(parsed.error.isEmpty());
        EXPECT_EQ(MidiRenderer::render(parsed.options).error, refusal.error);
    }
}
