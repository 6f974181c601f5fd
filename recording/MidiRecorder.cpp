/*
 * Records each block's MIDI into one of three fixed buffers on the audio thread and, at every
 * transport change, queues a small HandOver record naming the finished buffer through a lock-free
 * FIFO. The message thread, driven by the shared RecorderTimer, drains that queue: finalise
 * computes the origin bar, shifts note positions through the timing humanizer, pairs note-ons with
 * note-offs per channel and key, publishes the take and frees the buffer. Each buffer's atomic
 * state (free, recording, handedOver) decides which thread may touch it: the audio thread claims
 * free buffers, the message thread frees handed-over ones.
 */
#include "recording/MidiRecorder.h"

#include "processor/NoteEvents.h"
#include "processor/State.h"
#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

// Every buffer starts free, so the first claim takes buffer 0; registering with the shared timer
// is what makes processHandOvers run at all.
MidiRecorder::MidiRecorder(State& sharedState, std::uint32_t takeSeed)
    : state(sharedState), timingHumanizer(sharedState, takeSeed), messageFactory(sharedState)
{
    for (auto& bufferState : bufferStates)
        bufferState.store(free);
    active = claimFreeBuffer();
    timer->add(this);
}

// The timer holds its mutex while ticking, so after remove returns no tick calls into this
// recorder.
MidiRecorder::~MidiRecorder()
{
    // Runs still waiting are dropped with the processor.
    timer->remove(this);
}

void MidiRecorder::recordBlock(const juce::AudioPlayHead::PositionInfo& position,
                               const juce::MidiBuffer& midi, bool hostSentMidi,
                               const std::vector<ExactPlace>* played)
{
    // No active buffer means all three are still waiting for the message thread: the run goes
    // unrecorded until endRun claims one again.
    if (!state.isPlaying || active == nullptr)
        return;

    auto& buffer = *active;
    // Sticky for the whole run: one block of host MIDI is enough for endRun to hand the run over.
    buffer.hostMidiRecorded = buffer.hostMidiRecorded || (hostSentMidi && !midi.isEmpty());
    // Kept as the end of any note still sounding when the take is finalised.
    buffer.lastPpqPosition = position.getPpqPosition().orFallback(0.0);
    recordTempoAndTimeSignature(position, buffer);

    // The exact places are used only when they match the buffer one to one; otherwise every event
    // keeps its sample position.
    if (played != nullptr && played->size() != (std::size_t)midi.getNumEvents())
        played = nullptr;
    std::size_t index = 0;
    for (const auto metadata : midi)
    {
        if (buffer.reachedCapacity)
            return;
        const int samplePosition =
            played != nullptr ? (*played)[index].came : metadata.samplePosition;
        ++index;
        bool stored = false;
        // A longer message would allocate when copied: its bytes go aside.
        if (metadata.numBytes <= (int)sizeof(void*))
        {
            stored = buffer.push(messageFactory.createMidiMessageAndTime(
                position,
                juce::MidiMessage(metadata.data, metadata.numBytes, (double)samplePosition)));
        }
        else
        {
            const juce::MidiMessage placeholder(0xF8, (double)samplePosition);
            stored = buffer.pushLong(messageFactory.createMidiMessageAndTime(position, placeholder),
                                     metadata.data, metadata.numBytes);
        }
        // Once a push fails the buffer stays full, and later events of this block and the
        // following blocks return at the check above.
        buffer.reachedCapacity = !stored;
    }
}

void MidiRecorder::recordTempoAndTimeSignature(const juce::AudioPlayHead::PositionInfo& position,
                                               RecordingBuffer& buffer)
{
    // The file plays at the run's tempo and meter outside the host too. Both
    // meta events fit a MidiMessage's inline bytes: nothing allocates.
    if (std::abs(buffer.recordedBpm - state.bpm) > 1e-9 && state.bpm > 0.0)
    {
        // Microseconds per quarter note, held by the meta event in three bytes: 120 bpm gives
        // 60,000,000 / 120 = 500,000; the clamp keeps it within 1 to 16,777,215.
        const auto tempo = juce::MidiMessage::tempoMetaEvent(
            (int)std::clamp(std::round(60'000'000.0 / state.bpm), 1.0, 16'777'215.0));
        if (!buffer.push(messageFactory.createMidiMessageAndTime(position, tempo)))
            return;
        // Updated only after the push succeeds, so a full buffer leaves the change to be retried
        // next block.
        buffer.recordedBpm = state.bpm;
    }
    const auto& signature = state.timeSignature;
    if (buffer.recordedNumerator != signature.numerator ||
        buffer.recordedDenominator != signature.denominator)
    {
        const auto meter =
            juce::MidiMessage::timeSignatureMetaEvent(signature.numerator, signature.denominator);
        if (!buffer.push(messageFactory.createMidiMessageAndTime(position, meter)))
            return;
        buffer.recordedNumerator = signature.numerator;
        buffer.recordedDenominator = signature.denominator;
    }
}

bool MidiRecorder::isTempoOrMeter(const juce::MidiMessage& message)
{
    // Exactly the forms recordTempoAndTimeSignature writes: no bytes a host
    // sends (a reset is one 0xFF byte) look like them.
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    // Tempo is FF 51 03 plus three data bytes (6 bytes); time signature is FF 58 04 plus four (7
    // bytes).
    return (size == 6 && data[0] == 0xFF && data[1] == 0x51 && data[2] == 3) ||
           (size == 7 && data[0] == 0xFF && data[1] == 0x58 && data[2] == 4);
}

RecordingBuffer* MidiRecorder::claimFreeBuffer()
{
    for (std::size_t i = 0; i < buffers.size(); ++i)
    {
        int expected = free;
        // The acquire pairs with the message thread's release of free, so the storage it rebuilt
        // is visible here; a buffer that is recording or handed over is skipped.
        if (bufferStates[i].compare_exchange_strong(expected, recording, std::memory_order_acquire))
            return &buffers[i];
    }
    return nullptr;
}

int MidiRecorder::indexOf(const RecordingBuffer* buffer) const
{
    // Position within the buffers array, used as the HandOver's buffer index.
    return buffer == nullptr ? -1 : (int)(buffer - buffers.data());
}

void MidiRecorder::endLoopPass(double passEndPpq)
{
    // endRun resets loopPassEnd, so the new pass end must be stored after it, not before.
    endRun(passEndPpq);
    loopPassEnd = passEndPpq;
}

void MidiRecorder::endRun(double reachedPpq)
{
    HandOver handOver;
    handOver.timeSignature = state.timeSignature;
    // With a previous pass ending at 16.0, reaching 15.95 still counts as complete (within
    // samePlace), reaching 12.0 does not; the infinite default never cuts short.
    const bool cutShortPass = loopPassEnd.has_value() && reachedPpq < *loopPassEnd - samePlace;
    loopPassEnd.reset();

    // A run that had no buffer: the flag is logged by the message thread, and a buffer freed
    // meanwhile is claimed for the next run.
    if (active == nullptr)
    {
        runNotRecorded.store(true, std::memory_order_relaxed);
        active = claimFreeBuffer();
    }
    else if (active->hostMidiRecorded && !active->empty() && !cutShortPass)
    {
        handOver.buffer = indexOf(active);
    }
    else
    {
        // Only our own expression messages, nothing, or a loop pass stopped
        // part-way: the previous take stays.
        active->clear();
    }

    // A full FIFO yields a zero-length first block; the ScopedWrite publishes the slot when it
    // goes out of scope at the end of this function.
    const auto scope = handOvers.write(1);
    if (scope.blockSize1 == 0)
    {
        // The message thread has not run for 1023 transport changes: this run
        // is dropped rather than waited for.
        handOverDropped.store(true, std::memory_order_relaxed);
        if (handOver.buffer >= 0)
            active->clear();
        return;
    }
    // Queued even with buffer -1, so the message thread notifies the observers once per transport
    // change.
    handOverSlots[(std::size_t)scope.startIndex1] = handOver;

    if (handOver.buffer >= 0)
    {
        // Release, so the message thread's acquire sees every event written before handing it
        // over; the active buffer is then replaced, possibly by nullptr.
        bufferStates[(std::size_t)handOver.buffer].store(handedOver, std::memory_order_release);
        active = claimFreeBuffer();
    }
}

bool MidiRecorder::isBusy() const
{
    // A queued hand-over, or a buffer being recorded that already holds events, keeps the timer at
    // its busy interval.
    if (handOvers.getNumReady() > 0)
        return true;
    for (std::size_t i = 0; i < buffers.size(); ++i)
        if (bufferStates[i].load(std::memory_order_acquire) == recording && !buffers[i].empty())
            return true;
    return false;
}

void MidiRecorder::processHandOvers()
{
    while (handOvers.getNumReady() > 0)
    {
        HandOver handOver;
        {
            // The read scope ends at the closing brace, returning the slot to the audio thread
            // before the slower finalise runs.
            const auto scope = handOvers.read(1);
            handOver = handOverSlots[(std::size_t)scope.startIndex1];
        }
        if (handOver.buffer >= 0)
        {
            auto& buffer = buffers[(std::size_t)handOver.buffer];
            // Read before finalise, which clears the buffer.
            const bool full = buffer.reachedCapacity;
            const auto recorded = buffer.size();
            auto take = finalise(buffer, handOver.timeSignature);
            buffer.releaseGrowth();
            // Freed only after finalise and releaseGrowth are done; the release store lets
            // claimFreeBuffer on the audio thread take it with its storage reset.
            bufferStates[(std::size_t)handOver.buffer].store(free, std::memory_order_release);
            if (full)
                juce::Logger::writeToLog(
                    "Recording stopped at " + juce::String((juce::int64)recorded) +
                    " events (capacity " + juce::String((juce::int64)RecordingBuffer::capacity) +
                    "): the take keeps what was recorded until then");
            state.publishTake(std::move(take));
        }
        state.notifyObservers();
    }

    // exchange clears each flag as it is read, so one log line covers every drop since the last
    // tick.
    if (handOverDropped.exchange(false))
        juce::Logger::writeToLog("A transport run was dropped: the message thread did not keep up");
    if (runNotRecorded.exchange(false))
        juce::Logger::writeToLog(
            "A transport run was not recorded: the message thread did not keep up");

    // Storage ahead of the audio thread for the buffers it may write into.
    for (std::size_t i = 0; i < buffers.size(); ++i)
        if (bufferStates[i].load(std::memory_order_acquire) != handedOver)
            buffers[i].prepareSpareChunks();
}

void MidiRecorder::reserve(std::size_t events)
{
    if (active != nullptr)
        active->reserve(events);
}

Take MidiRecorder::setNotesAndEvents()
{
    if (active == nullptr)
        return {};
    // Finalised with the current time signature; the buffer is left empty but stays active.
    return finalise(*active, state.timeSignature);
}

Take MidiRecorder::finalise(RecordingBuffer& recordedEvents, const TimeSignature& signature)
{
    // Done first so that the note tests and pairing below see the real bytes of long messages.
    recordedEvents.rebuildLongMessages();

    // The take starts at the bar of its first note.
    double origin = 0.0;
    // Origin is the bar start of the first note-on in recording order; with no note-on it stays 0.
    for (const auto& event : recordedEvents)
    {
        if (NoteEvents::isNoteOn(event.message))
        {
            origin = event.barStartPpq;
            break;
        }
    }

    // Shifted positions of every event, in recording order (other events keep theirs).
    // The groove is the one in use as the take is made, for every type.
    const auto groove = state.groove.get();
    // With a groove, a Bass or Pad note keeps its length: its note-off moves
    // with its note-on, but never past the next note-on of its key.
    const bool notesKeepLength =
        groove != nullptr && state.getSelectedHumanizerType() != HumanizingTypes::Drums;
    // Indexed by channel * 128 + key: keyShift holds the shift of that key's latest note-on,
    // keyOff the position index of its latest note-off.
    std::array<double, 16 * 128> keyShift{};
    std::array<std::size_t, 16 * 128> keyOff;
    constexpr auto noOff = std::numeric_limits<std::size_t>::max();
    keyOff.fill(noOff);
    std::vector<double> positions;
    positions.reserve(recordedEvents.size());
    std::size_t otherEvents = 0;
    for (const auto& event : recordedEvents)
    {
        if (!NoteEvents::isNote(event.message))
        {
            positions.push_back(event.ppqPosition);
            ++otherEvents;
            continue;
        }
        const auto* data = event.message.getRawData();
        const auto key = static_cast<std::size_t>((data[0] & 0x0F) * 128 + (data[1] & 0x7F));
        if (notesKeepLength && NoteEvents::isNoteOff(event.message))
        {
            // The note-off moves by its key's latest note-on shift: an on at 4.0 shifted to 4.05
            // moves an off at 4.5 to 4.55.
            keyOff[key] = positions.size();
            positions.push_back(std::max(origin, std::max(0.0, event.ppqPosition + keyShift[key])));
            continue;
        }
        // Every note event not handled above, note-ons always and note-offs in Drums mode or
        // without a groove, is timed by the humanizer; every note position is clamped to at least
        // the origin and 0.
        const double shifted = std::max(origin, std::max(0.0, timingHumanizer.humanizeEventTiming(
                                                                  event, signature, groove.get())));
        if (notesKeepLength)
        {
            keyShift[key] = shifted - event.ppqPosition;
            // A later note-on of the key pulls the key's latest note-off back to it: with that off
            // at 4.55 and the next on shifted to 4.52, the off becomes 4.52.
            if (keyOff[key] != noOff)
                positions[keyOff[key]] = std::min(positions[keyOff[key]], shifted);
        }
        positions.push_back(shifted);
    }

    Take take;
    // Pairing uses the shifted positions; the events stay unmodified in the buffer.
    take.notes = pairNotes(recordedEvents, positions, origin, recordedEvents.lastPpqPosition);

    take.events.reserve(otherEvents);
    for (const auto& event : recordedEvents)
    {
        if (NoteEvents::isNote(event.message))
            continue;
        // Not clamped: an event before the origin gets a negative position.
        auto& list = isTempoOrMeter(event.message) ? take.tempoAndMeter : take.events;
        auto& entry = list.emplace_back(event);
        entry.ppqPosition = event.ppqPosition - origin;
        entry.positionInBar = std::max(0.0, entry.ppqPosition - entry.barStartPpq);
    }

    // After this the buffer is empty; processHandOvers still reads its capacity flag and size
    // taken beforehand.
    recordedEvents.releaseLongMessages();
    recordedEvents.clear();
    return take;
}

namespace
{
// One channel's and key's note-ons and note-offs in list order, with the indexes the
// pairing needs.
struct PitchIndex
{
    std::vector<double> onPositions;
    std::vector<double> offPositions;
    // Searched by start position: the next note-on of this pitch, and the next note-off not yet
    // paired.
    FirstAboveIndex firstOnAbove;
    FirstAboveIndex firstUnusedOffAbove;
    // Note-offs grouped by exact position: once one is paired, every
    // note-off of the same channel and key at that position counts as used.
    std::vector<std::size_t> offsByPosition;
    std::vector<std::size_t> groupBegin;
    std::vector<std::size_t> groupEnd;

    void build()
    {
        firstOnAbove.assign(onPositions);
        firstUnusedOffAbove.assign(offPositions);

        const std::size_t n = offPositions.size();
        offsByPosition.resize(n);
        std::iota(offsByPosition.begin(), offsByPosition.end(), std::size_t{0});
        // Stable sort, so equal positions keep list order: offs at 2.0, 1.0, 2.0 sort to indexes
        // 1, 0, 2.
        std::stable_sort(offsByPosition.begin(), offsByPosition.end(),
                         [this](std::size_t a, std::size_t b)
                         { return offPositions[a] < offPositions[b]; });
        groupBegin.resize(n);
        groupEnd.resize(n);
        // Each off gets the half-open range of sorted slots holding its position: in that example
        // off 1 gets [0,1), offs 0 and 2 get [1,3).
        for (std::size_t begin = 0; begin < n;)
        {
            const double position = offPositions[offsByPosition[begin]];
            std::size_t end = begin + 1;
            // The list is sorted, so not greater means equal.
            while (end < n && !(offPositions[offsByPosition[end]] > position))
                ++end;
            for (std::size_t k = begin; k < end; ++k)
            {
                groupBegin[offsByPosition[k]] = begin;
                groupEnd[offsByPosition[k]] = end;
            }
            begin = end;
        }
    }

    // Disables the whole group, so marking off 0 above also disables off 2.
    void markUsed(std::size_t off)
    {
        for (std::size_t k = groupBegin[off]; k < groupEnd[off]; ++k)
            firstUnusedOffAbove.disable(static_cast<int>(offsByPosition[k]));
    }
};

// The sounding notes of each channel and key, made as they are first met: a
// part doubled on two channels, or two parts sharing keys, never end each
// other's notes.
class KeyIndexes
{
public:
    // -1 marks a channel and key with no PitchIndex yet.
    KeyIndexes() { slots.fill(-1); }

    PitchIndex& of(const juce::MidiMessage& message)
    {
        // channel * 256 + note number; the first message of a pair creates its PitchIndex, later
        // ones reuse it.
        const auto key = static_cast<std::size_t>((message.getRawData()[0] & 0x0F) * 256 +
                                                  NoteEvents::noteNumber(message));
        if (slots[key] < 0)
        {
            slots[key] = static_cast<int>(keys.size());
            keys.emplace_back();
        }
        return keys[static_cast<std::size_t>(slots[key])];
    }

    std::vector<PitchIndex>& all() { return keys; }

private:
    std::array<int, 16 * 256> slots;
    std::vector<PitchIndex> keys;
};
} // namespace

// Copies the positions out of the already shifted list, then pairs as the template does.
std::vector<NoteInfo> MidiRecorder::pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                              double origin, double lastPpqPosition)
{
    std::vector<double> positions;
    positions.reserve(shifted.size());
    for (const auto& entry : shifted)
        positions.push_back(entry.ppqPosition);
    return pairNotes(shifted, positions, origin, lastPpqPosition);
}

template <typename Events>
std::vector<NoteInfo> MidiRecorder::pairNotes(const Events& events,
                                              const std::vector<double>& positions, double origin,
                                              double lastPpqPosition)
{
    // First pass: each note-on and note-off is sorted into its channel and key, in list order.
    KeyIndexes pitches;
    std::size_t index = 0;
    for (const auto& entry : events)
    {
        const double position = positions[index++];
        if (NoteEvents::isNoteOn(entry.message))
            pitches.of(entry.message).onPositions.push_back(position);
        else if (NoteEvents::isNoteOff(entry.message))
            pitches.of(entry.message).offPositions.push_back(position);
    }
    // A key with only note-offs is never queried, so its indexes are not built.
    for (auto& pitch : pitches.all())
        if (!pitch.onPositions.empty())
            pitch.build();

    std::vector<NoteInfo> notes;
    index = 0;
    for (const auto& entry : events)
    {
        const double start = positions[index++];
        if (!NoteEvents::isNoteOn(entry.message))
            continue;

        auto& pitch = pitches.of(entry.message);
        // With no unused note-off above the start, the note runs to where the recording's last
        // block ended.
        double end = lastPpqPosition;

        if (const int off = pitch.firstUnusedOffAbove.findFirstAbove(start); off >= 0)
        {
            pitch.markUsed(static_cast<std::size_t>(off));
            end = pitch.offPositions[static_cast<std::size_t>(off)];
            // Cut where the next note of the same pitch starts.
            if (const int next = pitch.firstOnAbove.findFirstAbove(start); next >= 0)
                end = std::min(end, pitch.onPositions[static_cast<std::size_t>(next)]);
        }

        NoteInfo note;
        // Positions are relative to the origin; the channel is stored 1-based from the status
        // byte's low nibble.
        note.startPosition = start - origin;
        note.noteNumber = NoteEvents::noteNumber(entry.message);
        note.duration = (end - origin) - note.startPosition;
        note.velocity = std::clamp(NoteEvents::velocity(entry.message), 0, 127);
        note.endPosition = note.duration + note.startPosition;
        note.channel = (entry.message.getRawData()[0] & 0x0F) + 1;
        notes.push_back(note);
    }
    return notes;
}

// The template is defined here, so only these two event list types can be linked: the recording
// buffer and a plain list.
template std::vector<NoteInfo> MidiRecorder::pairNotes(const RecordingBuffer&,
                                                       const std::vector<double>&, double, double);
template std::vector<NoteInfo> MidiRecorder::pairNotes(const std::vector<MidiMessageAndTime>&,
                                                       const std::vector<double>&, double, double);
