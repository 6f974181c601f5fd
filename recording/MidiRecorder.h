#pragma once

#include "processor/ExactPlace.h"

#include "humanizer/MidiRecorderTimingHumanizer.h"
#include "processor/MidiMessageAndTimeFactory.h"
#include "processor/Take.h"
#include "processor/TimeSignature.h"
#include "recording/RecorderTimer.h"
#include "recording/RecordingBuffer.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <limits>
#include <optional>

class State;

// Keeps every event that leaves the processor during a transport run and
// turns the run into the take when the transport changes.
//
// Threads: the audio thread records into a buffer prepared ahead and, at a
// transport change, hands the whole buffer over in constant time through a
// lock-free queue. The message thread polls that queue (the process's one
// RecorderTimer), finalises the take (shifts, random draws, pairing),
// publishes it in the State, notifies the observers and gives back the
// storage the run grew. The audio thread never allocates, locks or waits
// here.
class MidiRecorder
{
public:
    MidiRecorder(State& state, std::uint32_t takeSeed);
    ~MidiRecorder();

    // Audio thread. hostSentMidi: whether the block brought MIDI from the
    // host, as opposed to only what the plug-in adds itself (the expression
    // controller).
    // played: where each event of the buffer came (in buffer order), to
    // record them there rather than where the live timing put them.
    void recordBlock(const juce::AudioPlayHead::PositionInfo& position,
                     const juce::MidiBuffer& midi, bool hostSentMidi = true,
                     const std::vector<ExactPlace>* played = nullptr);

    // Audio thread, at every transport change: a run that got MIDI from the
    // host goes to the message thread to become the take; any other run is
    // dropped and the previous take stays. Either way the observers hear of it.
    // reachedPpq: where the run's last block ended. A loop pass that stops
    // short of where the previous pass ended is dropped too: the last
    // complete pass stays the take.
    void endRun(double reachedPpq = std::numeric_limits<double>::infinity());

    // Musical positions closer than this (quarter notes) are the same place:
    // hosts round them. A smaller step back is no loop, a pass that ends this
    // close to the previous one's end is complete.
    static constexpr double samePlace = 0.1;

    // Audio thread: the host jumped back while playing (a loop). The pass up
    // to passEndPpq ends as at a stop, and the next pass is a run of its own.
    void endLoopPass(double passEndPpq);

    // Message thread: finalises the current recording at once and empties it
    // (what the hand-over does with a run, for tests and tools on one thread).
    Take setNotesAndEvents();

    // Message thread: turns every run handed over so far into the take and
    // notifies the observers once per transport change (the timer's work).
    void processHandOvers();
    // Message thread: whether a run is being recorded or waits to be handed
    // over (the timer then ticks often).
    bool isBusy() const;
    // Message thread: room for `events` in the current recording now (tools
    // that record without running the message loop).
    void reserve(std::size_t events);

    bool hasRecordedEvents() const { return active != nullptr && !active->empty(); }
    const RecordingBuffer& getRecordedEvents() const { return *active; }
    double getLastPpqPosition() const { return active->lastPpqPosition; }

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
    enum BufferState
    {
        free,
        recording,
        handedOver
    };

    struct HandOver
    {
        int buffer = -1; // -1: a transport change without a take
        TimeSignature timeSignature;
    };

    void recordTempoAndTimeSignature(const juce::AudioPlayHead::PositionInfo& position,
                                     RecordingBuffer& buffer);
    // Whether a recorded message is one of the run's tempo or time-signature
    // events that the recorder adds itself.
    static bool isTempoOrMeter(const juce::MidiMessage& message);
    Take finalise(RecordingBuffer& buffer, const TimeSignature& signature);
    RecordingBuffer* claimFreeBuffer();
    int indexOf(const RecordingBuffer* buffer) const;

    State& state;
    MidiRecorderTimingHumanizer timingHumanizer;
    MidiMessageAndTimeFactory messageFactory;

    std::array<RecordingBuffer, 3> buffers;
    std::array<std::atomic<int>, 3> bufferStates;
    // The buffer being recorded into; nullptr when every buffer is still
    // waiting for the message thread (that run is then not recorded).
    RecordingBuffer* active = nullptr;

    juce::AbstractFifo handOvers{1024};
    std::array<HandOver, 1024> handOverSlots;
    std::atomic<bool> handOverDropped{false};
    std::atomic<bool> runNotRecorded{false};
    // Where the previous loop pass ended, while the current run is a loop
    // pass (audio thread).
    std::optional<double> loopPassEnd;

    std::shared_ptr<RecorderTimer> timer = RecorderTimer::shared();
};
