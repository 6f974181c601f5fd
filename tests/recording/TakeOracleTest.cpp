/*
 * Checks the recorder's note pairing and the take file code against a direct pairing from the test
 * helpers, on randomly generated messy recordings. randomShiftedList produces the input lists. One
 * test compares MidiRecorder::pairNotes with direct::pairNotes, and one checks the files
 * MidiFileFactory builds for balanced notes and deduplicated controllers. One replays events
 * through two identically seeded processors to compare the recorded take with a direct pairing of
 * the humanised positions, one compares handed-over takes with takes finalised in place, and one
 * round-trips TakeFile write and read. Fixed generator seeds make every run reproducible, and
 * failures report the run index.
 */
#include "helpers/DirectTake.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/TakeBuilder.h"
#include "processor/PluginProcessor.h"
#include "recording/MidiFileFactory.h"
#include "recording/TakeFile.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
// A shifted take list as a long, messy run can leave it: few pitches (many
// overlaps), positions on a coarse grid (many exact ties, same-position
// note-offs), loops that jump back, controllers in between.
std::vector<MidiMessageAndTime> randomShiftedList(std::mt19937& random, int size)
{
    std::vector<MidiMessageAndTime> list;
    double position = 0.0;
    // Only one to six pitches are used, so the same key often sounds again before its note-off,
    // which forces overlaps.
    const int pitches = 1 + (int)(random() % 6);
    for (int i = 0; i < size; ++i)
    {
        // One roll decides both the position step and the event kind, so a backward jump (roll
        // below 3) always lands on a note-on.
        const auto roll = random() % 100;
        // A jump goes back up to 15 quarter notes, clamped at zero: from 2.0 with a draw of 5 the
        // position becomes 0. Otherwise the step is 0, 0.125, 0.25 or 0.375, and a zero step gives
        // exact ties.
        if (roll < 3)
            position = std::max(0.0, position - (double)(random() % 16)); // a loop
        else
            position += (double)(random() % 4) * 0.125;
        const int pitch = 36 + (int)(random() % pitches);
        juce::MidiMessage message;
        // Note-ons use channel 1 or 2 with velocity 1 to 127, while every note-off is on channel
        // 1, and a quarter of them are velocity-0 note-ons.
        if (roll < 40)
            message = juce::MidiMessage::noteOn(1 + (int)(random() % 2), pitch,
                                                (juce::uint8)(1 + random() % 127));
        else if (roll < 75)
            message = random() % 4 == 0 ? juce::MidiMessage::noteOn(1, pitch, juce::uint8{0})
                                        : juce::MidiMessage::noteOff(1, pitch);
        else
            message = juce::MidiMessage::controllerEvent(1, 11, (int)(random() % 128));
        list.push_back(takeEvent(message, position));
    }
    return list;
}
} // namespace

TEST(TakeOracle, IndexedPairingMatchesTheDirectOneOnRandomRecordings)
{
    // A fixed seed makes the reported run number reproducible.
    std::mt19937 random(2024);
    for (int run = 0; run < 400; ++run)
    {
        // The size is 1 to 300, so the list is never empty and back() is valid.
        const auto list = randomShiftedList(random, 1 + (int)(random() % 300));
        // The origin is 0 to 3 quarter notes, and the end lies at or up to 2 beyond the last
        // position.
        const double origin = (double)(random() % 4);
        const double last = list.back().ppqPosition + (double)(random() % 3);
        const auto expected = direct::pairNotes(list, origin, last);
        const auto actual = MidiRecorder::pairNotes(list, origin, last);
        ASSERT_EQ(actual, expected) << "run " << run;
    }
}

// On messy random takes the file holds every note once, never a note-on of
// a key that is still sounding on its channel nor a note-off of one that is
// not (nothing sticks), and every other event once unless it repeats the
// controller value its channel holds.
TEST(TakeOracle, FilesOfRandomTakesHoldEveryEventOnceAndNothingSticks)
{
    std::mt19937 random(77);
    audio_plugin::AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    MidiFileFactory factory(state);

    for (int run = 0; run < 150; ++run)
    {
        const auto list = randomShiftedList(random, 2 + (int)(random() % 200));
        // The notes are paired over the whole list, ending one quarter note after the last event.
        const auto notes = direct::pairNotes(list, 0.0, list.back().ppqPosition + 1.0);
        // The state's events are replaced each run by the non-note events, shifted by 0 or -1
        // quarter notes, so some positions go negative.
        state.events.clear();
        for (const auto& event : list)
            if (!NoteEvents::isNote(event.message))
                state.events.push_back(
                    takeEvent(event.message, event.ppqPosition - (double)(random() % 2)));

        const auto file = factory.createMidiFile(notes);
        // For example, channel 2 key 40 gives 2 * 128 + 40 = 296.
        std::map<int, bool> sounding; // channel * 128 + key
        std::size_t noteOns = 0, controllers = 0;
        double lastTick = 0.0;
        for (const auto* holder : *file.getTrack(0))
        {
            const auto& m = holder->message;
            // Ticks in the track must never decrease.
            ASSERT_GE(m.getTimeStamp(), lastTick) << "run " << run;
            lastTick = m.getTimeStamp();
            const int key = m.getChannel() * 128 + m.getNoteNumber();
            if (m.isNoteOn())
            {
                ASSERT_FALSE(sounding[key]) << "run " << run << " tick " << lastTick;
                sounding[key] = true;
                ++noteOns;
            }
            else if (m.isNoteOff())
            {
                ASSERT_TRUE(sounding[key]) << "run " << run << " tick " << lastTick;
                sounding[key] = false;
            }
            else if (m.isController())
                ++controllers;
        }
        // Each paired note must appear as exactly one note-on.
        EXPECT_EQ(noteOns, notes.size()) << "run " << run;

        // The controllers a direct replay keeps: those that change the value.
        std::vector<const MidiMessageAndTime*> byTime;
        for (const auto& event : state.events)
            byTime.push_back(&event);
        // Positions are clamped at zero so that events before the start count as at the start, and
        // the stable sort keeps list order among ties.
        std::stable_sort(byTime.begin(), byTime.end(),
                         [](const auto* a, const auto* b)
                         { return std::max(0.0, a->ppqPosition) < std::max(0.0, b->ppqPosition); });
        std::map<int, int> held;
        std::size_t changes = 0;
        for (const auto* event : byTime)
        {
            // Each channel starts at -1, so its first controller always counts as a change. Values
            // 5, 5, 7 give two changes.
            const auto [entry, fresh] = held.try_emplace(event->message.getChannel(), -1);
            if (entry->second != event->message.getControllerValue())
                ++changes;
            entry->second = event->message.getControllerValue();
        }
        EXPECT_EQ(controllers, changes) << "run " << run;
    }
}

// The whole chain from recording to file, against the direct pairing, with
// extreme timing and randomness and loops.
TEST(TakeOracle, RecordedTakesMatchTheDirectPairing)
{
    std::mt19937 random(5);
    for (int run = 0; run < 40; ++run)
    {
        // a and b get the same seeds and the same blocks, so b's raw recording shows what a
        // recorded before finalising.
        audio_plugin::AudioPluginAudioProcessor a{EngineSeeds{1, 2, 3, 4, (std::uint32_t)run}};
        audio_plugin::AudioPluginAudioProcessor b{EngineSeeds{1, 2, 3, 4, (std::uint32_t)run}};
        for (auto* p : {&a, &b})
        {
            auto& state = p->getState();
            state.isPlaying = true;
            state.sampleRate = 48000.0;
            // Dividing by 5 passes 1.0, the top of the normalised range, for both parameters.
            for (auto [id, value] : {std::pair{"timing", 5.0f}, std::pair{"randomness", 5.0f}})
                state.apvts.getParameter(id)->setValueNotifyingHost(value / 5.0f);
        }

        const auto list = randomShiftedList(random, 300);
        for (const auto& event : list)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setPpqPosition(event.ppqPosition);
            position.setPpqPositionOfLastBarStart(std::floor(event.ppqPosition / 4.0) * 4.0);
            juce::MidiBuffer midi;
            // Each event goes into its own block at a random sample offset from 0 to 511.
            midi.addEvent(event.message, (int)(random() % 512));
            a.getMidiRecorder().recordBlock(position, midi);
            b.getMidiRecorder().recordBlock(position, midi);
        }

        // b's recording, shifted exactly as the product shifts it, paired directly.
        const auto take = a.getMidiRecorder().setNotesAndEvents();
        const auto& recorded = b.getMidiRecorder().getRecordedEvents();
        double origin = 0.0;
        // The origin is the bar start of the first recorded note-on, and stays 0 if there is none.
        for (const auto& event : recorded)
            if (NoteEvents::isNoteOn(event.message))
            {
                origin = event.barStartPpq;
                break;
            }
        MidiRecorderTimingHumanizer humanizer(b.getState(), (std::uint32_t)run);
        std::vector<MidiMessageAndTime> shifted;
        for (const auto& event : recorded)
        {
            shifted.push_back(event);
            // Only notes are shifted, and never before the origin or zero: with origin 4, a
            // humanised 3.9 becomes 4. Other events keep their recorded positions.
            if (NoteEvents::isNote(event.message))
                shifted.back().ppqPosition =
                    std::max(origin, std::max(0.0, humanizer.humanizeEventTiming(event)));
        }
        ASSERT_EQ(take.notes,
                  direct::pairNotes(shifted, origin, b.getMidiRecorder().getLastPpqPosition()))
            << "run " << run;
    }
}

// The take that the audio thread hands over and the message thread finalises
// equals the take finalised in place at the stop, as it was before the
// hand-over: same seeds, same draws, same notes, events and file bytes, run
// after run.
TEST(TakeOracle, HandedOverTakesEqualTakesFinalisedInPlace)
{
    const EngineSeeds seeds{21, 22, 23, 24, 25};
    ProcessorHarness handed(seeds), inPlace(seeds);
    // Both harnesses get identical parameters, and later identical blocks, so their draws line up.
    for (auto* harness : {&handed, &inPlace})
    {
        harness->setParameter("timing", 5.0f);
        harness->setParameter("randomness", 5.0f);
        harness->setParameter("type", 1.0f);
    }
    std::mt19937 random(7);
    double ppq = 0.0;
    for (int run = 0; run < 6; ++run)
    {
        // Blocks of random notes, controllers and a sysex.
        std::vector<juce::MidiBuffer> blocks;
        // 200 blocks of 0 to 5 random events each, built once and played into both harnesses.
        for (int b = 0; b < 200; ++b)
        {
            MidiBuilder midi;
            for (int e = 0; e < (int)(random() % 6); ++e)
            {
                const int pitch = 36 + (int)(random() % 8);
                const int at = (int)(random() % 512);
                switch (random() % 4)
                {
                case 0:
                case 1:
                    midi.add(MidiBuilder::noteOn(pitch, 1 + (int)(random() % 127)), at);
                    break;
                case 2:
                    midi.add(MidiBuilder::noteOff(pitch), at);
                    break;
                default:
                    midi.add(MidiBuilder::cc(1, (int)(random() % 128)), at);
                    break;
                }
            }
            if (b == 17)
            {
                // A sysex goes into block 17 of every run, so non-channel events take part in the
                // comparison.
                const juce::uint8 sysex[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
                midi.add(juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex)), 100);
            }
            blocks.push_back(midi.buffer);
        }

        Take expected;
        for (auto* harness : {&handed, &inPlace})
        {
            harness->playHead.playing(true);
            double at = ppq;
            for (const auto& block : blocks)
            {
                harness->playHead.ppq(at).lastBarStart(std::floor(at / 4.0) * 4.0);
                at += harness->blockLengthInQuarterNotes();
                harness->run(block);
            }
            // The in-place take is finalised directly while the transport still plays. The
            // handed-over one comes only from the stop and the message-thread settle.
            if (harness == &inPlace)
                expected = harness->processor.getMidiRecorder().setNotesAndEvents();
            harness->playHead.playing(false);
            harness->run({});
            ASSERT_TRUE(harness->settle());
        }
        // The next run starts three quarter notes after this one ends, so the runs never overlap
        // in position.
        ppq += 200 * handed.blockLengthInQuarterNotes() + 3.0;

        const auto& state = handed.processor.getState();
        ASSERT_FALSE(expected.notes.empty());
        EXPECT_EQ(state.notes, expected.notes) << "run " << run;
        ASSERT_EQ(state.events.size(), expected.events.size());
        for (size_t i = 0; i < expected.events.size(); ++i)
        {
            // Events are compared by their description and position.
            EXPECT_TRUE(state.events[i].message.getDescription() ==
                        expected.events[i].message.getDescription());
            EXPECT_EQ(state.events[i].ppqPosition, expected.events[i].ppqPosition);
        }

        juce::MemoryOutputStream handedFile, inPlaceFile;
        MidiFileFactory(handed.processor.getState())
            .createMidiFile(state.notes)
            .writeTo(handedFile, 0);
        // The in-place state is given the expected take so that the factory builds its file from
        // the same kind of inputs as the handed-over state.
        auto& other = inPlace.processor.getState();
        other.notes = expected.notes;
        other.events = expected.events;
        other.tempoAndMeter = expected.tempoAndMeter;
        MidiFileFactory(other).createMidiFile(other.notes).writeTo(inPlaceFile, 0);
        // The two files must match byte for byte.
        EXPECT_TRUE(handedFile.getMemoryBlock() == inPlaceFile.getMemoryBlock());
    }
}

// A take's file read back (as a restored state reads it) and written again
// gives the same bytes, on messy random takes with positions between ticks.
TEST(TakeOracle, TakeFilesReadBackToTheSameBytes)
{
    std::mt19937 random(91);
    for (int run = 0; run < 200; ++run)
    {
        auto list = randomShiftedList(random, 2 + (int)(random() % 200));
        for (auto& event : list)
            event.ppqPosition += (double)(random() % 2000) / 1e6; // up to two ticks
        Take take;
        take.notes = direct::pairNotes(list, 0.0, list.back().ppqPosition + 1.0);
        for (const auto& event : list)
            if (!NoteEvents::isNote(event.message))
                take.events.push_back(event);
        // 500000 microseconds per quarter note is 120 bpm in 3/4 at the start. At 2.5 the tempo
        // changes to 400000 to 400999 microseconds, about 150 bpm.
        take.tempoAndMeter.push_back(takeEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0));
        take.tempoAndMeter.push_back(
            takeEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4), 0.0));
        take.tempoAndMeter.push_back(
            takeEvent(juce::MidiMessage::tempoMetaEvent(400000 + (int)(random() % 1000)), 2.5));
        // A list of only note-offs and controllers pairs to no notes, and such runs are skipped.
        if (take.notes.empty())
            continue;

        const auto bytes = TakeFile::write(take);
        // The read gives an optional take together with a problem text that is printed on failure.
        const auto read = TakeFile::read(bytes.getData(), bytes.getSize());
        ASSERT_TRUE(read.take.has_value()) << "run " << run << ": " << read.problem;
        EXPECT_EQ(read.take->notes.size(), take.notes.size()) << "run " << run;
        // Writing the read-back take must reproduce the first bytes, so positions read from ticks
        // must map back to the same ticks.
        ASSERT_EQ(TakeFile::write(*read.take), bytes) << "run " << run;
    }
}
