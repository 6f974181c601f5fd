#pragma once

#include "humanizer/DrumRealTimeHumanizer.h"
#include "humanizer/MonophonicRealTimeHumanizer.h"
#include "humanizer/PolyphonicRealTimeHumanizer.h"
#include "processor/EngineSeeds.h"
#include "processor/RecordingStateProcessor.h"

class State;

// Hands each playing block to the humanizer that "type" selects.
class RealTimeHumanizer
{
public:
    RealTimeHumanizer(State& state, const EngineSeeds& seeds);

    void humanizeBlock(const juce::AudioPlayHead::PositionInfo& position, juce::MidiBuffer& midi,
                       int numSamples);

    // The last block's unclamped positions, in buffer order, when its
    // note-ons moved; otherwise null (every event stays where it is).
    const std::vector<ExactPlace>* getExactPlaces() const;

    RecordingStateProcessor& getRecordingStateProcessor() { return recordingStateProcessor; }

private:
    // The expression goes to the channels of the notes it shapes: those
    // sounding now, else those that sounded last (channel 1 before any).
    void addExpression(const juce::MidiMessage& message, juce::MidiBuffer& midi);

    // With a groove chosen, Bass and Pad notes take its accents and its push
    // and pull too, so the whole band plays one feel.
    void applyGroove(juce::MidiBuffer& midi, int numSamples);

    State& state;
    std::uint16_t expressionChannels = 1;
    bool drumBlock = false;
    bool bandNotesMoved = false;
    RecordingStateProcessor recordingStateProcessor;
    DrumRealTimeHumanizer drumHumanizer;
    MonophonicRealTimeHumanizer monophonicHumanizer;
    PolyphonicRealTimeHumanizer polyphonicHumanizer;
    MidiSampleTimingHumanizer bandTiming;
    LiveNoteMover bandMover;
};
