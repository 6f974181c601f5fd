#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One MIDI event with its musical time. The message's time stamp is the
// event's sample offset inside the block it arrived in.
struct MidiMessageAndTime
{
    struct Signature
    {
        int numerator = 4;
        int denominator = 4;
    };

    juce::MidiMessage message;
    double ppqPosition = 0.0;
    double barStartPpq = 0.0;
    Signature timeSignature;
    double positionInBar = 0.0;
};
