/*
 * Keeps the note-ons still sounding across blocks, and each block's own note-ons, each stamped
 * with its musical time. getRecordingState refreshes both lists from a block's MIDI and hands out
 * references to them. clearNotes empties both lists, and soundingChannels reports which channels
 * their notes use.
 */
#include "processor/RecordingStateProcessor.h"

#include "processor/NoteEvents.h"
#include "processor/State.h"

#include <algorithm>

RecordingStateProcessor::RecordingStateProcessor(State& sharedState)
    : state(sharedState), messageFactory(sharedState)
{
    heldNotes.reserve(maxHeldNotes);
    blockNoteOns.reserve(maxBlockNoteOns);
}

RecordingState
RecordingStateProcessor::getRecordingState(const juce::AudioPlayHead::PositionInfo& position,
                                           const juce::MidiBuffer& midi)
{
    blockNoteOns.clear();

    // A negative start means none is set yet, so the first block's position becomes the start;
    // clearNotes leaves it as it is.
    if (recordingStartPpq < 0.0)
        recordingStartPpq = position.getPpqPosition().orFallback(0.0);

    for (const auto metadata : midi)
    {
        if (NoteEvents::isNoteOn(metadata.data, metadata.numBytes))
        {
            auto record = messageFactory.createMidiMessageAndTime(position, metadata.getMessage());
            // When the list is full, the oldest held note gives way, so push_back stays within the
            // capacity reserved at construction.
            if (heldNotes.size() == maxHeldNotes)
                heldNotes.erase(heldNotes.begin());
            heldNotes.push_back(record);
            if (blockNoteOns.size() < maxBlockNoteOns)
                blockNoteOns.push_back(std::move(record));
        }
        else if (NoteEvents::isNoteOff(metadata.data, metadata.numBytes))
        {
            // Every held entry of this number goes: a leftover would look like a
            // note held forever.
            const int number = metadata.data[1];
            heldNotes.erase(
                std::remove_if(heldNotes.begin(), heldNotes.end(),
                               [number](const MidiMessageAndTime& held)
                               { return NoteEvents::noteNumber(held.message) == number; }),
                heldNotes.end());
        }
    }

    return {recordingStartPpq, heldNotes, blockNoteOns};
}

void RecordingStateProcessor::clearNotes()
{
    heldNotes.clear();
    blockNoteOns.clear();
}

std::uint16_t RecordingStateProcessor::soundingChannels() const
{
    std::uint16_t channels = 0;
    // Each note sets one bit for its channel, taken from the status byte's low nibble: 0x93 sets
    // bit 3.
    for (const auto* list : {&heldNotes, &blockNoteOns})
        for (const auto& note : *list)
            channels |= (std::uint16_t)(1u << (note.message.getRawData()[0] & 0x0F));
    return channels;
}
