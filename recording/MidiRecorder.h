#pragma once

#include "humanizer/MidiRecorderTimingHumanizer.h"
#include "processor/MidiMessageAndTimeFactory.h"
#include "processor/Take.h"

#include <deque>

class State;

// Keeps every event that leaves the processor during a transport run and
// turns the run into the take when the transport changes.
class MidiRecorder
{
public:
    MidiRecorder(State& state, std::uint32_t takeSeed);

    // hostSentMidi: whether the block brought MIDI from the host, as opposed
    // to only what the plug-in adds itself (the expression controller).
    void recordBlock(const juce::AudioPlayHead::PositionInfo& position,
                     const juce::MidiBuffer& midi, bool hostSentMidi = true);

    // A run that got no MIDI from the host makes no take: the previous take
    // stays. Such a run's recording is dropped with discardRecording.
    bool hasTakeToMake() const { return hostMidiRecorded && !recordedEvents.empty(); }
    void discardRecording();

    // Builds the take from the recording (audio thread) and empties the
    // recording. The take is published on the message thread.
    Take setNotesAndEvents();

    bool hasRecordedEvents() const { return !recordedEvents.empty(); }
    const std::deque<MidiMessageAndTime>& getRecordedEvents() const { return recordedEvents; }
    double getLastPpqPosition() const { return lastPpqPosition; }

    // The take's pairing pass on an already shifted list: exposed so it can be
    // checked against a direct implementation.
    static std::vector<NoteInfo> pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                           double origin, double lastPpqPosition);

    // The same, with the shifted positions apart from the events (the i-th
    // position belongs to the i-th event), so the recording need not be copied.
    template <typename Events>
    static std::vector<NoteInfo> pairNotes(const Events& events,
                                           const std::vector<double>& positions, double origin,
                                           double lastPpqPosition);

private:
    State& state;
    MidiRecorderTimingHumanizer timingHumanizer;
    MidiMessageAndTimeFactory messageFactory;
    // A deque grows without moving what it holds: no whole-run copy inside
    // an audio callback.
    std::deque<MidiMessageAndTime> recordedEvents;
    double lastPpqPosition = 0.0;
    bool hostMidiRecorded = false;
};
