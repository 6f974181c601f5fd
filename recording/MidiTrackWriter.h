#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// Collects one track's events, each added once, and writes them in the order a
// player needs at one tick: note-offs first (so a note that ends where the
// next one of its key starts never swallows it), then the other events in the
// order they were added (a program change or pedal before the notes it
// affects), then note-ons. Notes of one key on one channel never overlap: one
// ends at the latest where the next starts, and a note of no length gets its
// note-off right after its note-on, so nothing sticks. Ticks are rounded to
// whole ticks as they are added. Shared by the take file and the song writer.
class MidiTrackWriter
{
public:
    void addNote(int channel, int pitch, int velocity, double onTick, double offTick);

    // dropIfRepeated: a controller that sets the value its channel already
    // holds at that point of the track is left out.
    void addEvent(const juce::MidiMessage& message, double tick, bool dropIfRepeated);

    // Time-stamped in ticks; an end-of-track event at endOfTrackTick (or
    // after the last event), or none (the file writer adds one).
    juce::MidiMessageSequence toSequence(std::optional<double> endOfTrackTick = std::nullopt) const;

private:
    enum Rank
    {
        noteOff,
        other,
        noteOn
    };

    struct Entry
    {
        double tick;
        Rank rank;
        std::size_t order;
        juce::MidiMessage message;
        bool dropIfRepeated;
    };

    struct Note
    {
        int channel;
        int pitch;
        int velocity;
        double on;
        double off;
    };

    std::vector<Entry> orderedEntries() const;

    std::vector<Entry> events;
    std::vector<Note> notes;
};
