/*
 * Builds drum performances as a one-track MIDI file at 960 ticks per quarter note and feeds them
 * to GrooveLearner. Hits, meters and tempos go into a sequence with tick timestamps. bytes() sorts
 * a copy and writes it, and learn() passes those bytes on. eighths() is a ready-made pattern.
 */
#pragma once

#include "groove/GrooveLearner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// A performance written as a MIDI file: 960 ticks per quarter note.
struct Performance
{
    juce::MidiMessageSequence track;

    Performance& hit(double quarterNotes, int key, int velocity, int channel = 10)
    {
        // Each hit is a note-on plus a note-off a tenth of a quarter note later, so a hit at 1.5
        // quarters gives ticks 1440 and 1536.
        track.addEvent(juce::MidiMessage::noteOn(channel, key, (juce::uint8)velocity)
                           .withTimeStamp(quarterNotes * 960.0));
        track.addEvent(
            juce::MidiMessage::noteOff(channel, key).withTimeStamp((quarterNotes + 0.1) * 960.0));
        return *this;
    }
    Performance& meter(double quarterNotes, int numerator, int denominator)
    {
        track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(numerator, denominator)
                           .withTimeStamp(quarterNotes * 960.0));
        return *this;
    }
    Performance& tempo(double quarterNotes, double bpm)
    {
        // The tempo is stored in microseconds per quarter note, so 120 bpm gives 500000.
        track.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60e6 / bpm))
                           .withTimeStamp(quarterNotes * 960.0));
        return *this;
    }
    juce::MemoryBlock bytes() const
    {
        juce::MidiMessageSequence sorted(track);
        sorted.sort();
        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        file.addTrack(sorted);
        juce::MemoryOutputStream stream;
        // Written as a type 1 MIDI file.
        file.writeTo(stream, 1);
        return stream.getMemoryBlock();
    }
    GrooveLearner::Result learn() const
    {
        const auto data = bytes();
        return GrooveLearner::learn(data.getData(), data.getSize(), "performance");
    }
};

// Eighths on a kick, velocity 110 on beats 2 and 4, 70 elsewhere; each
// off-beat `late` quarter notes after its eighth.
inline Performance eighths(int bars, double late)
{
    Performance p;
    for (int bar = 0; bar < bars; ++bar)
        for (int eighth = 0; eighth < 8; ++eighth)
            p.hit(bar * 4.0 + eighth * 0.5 + (eighth % 2 == 1 ? late : 0.0), 36,
                  eighth == 2 || eighth == 6 ? 110 : 70);
    return p;
}
