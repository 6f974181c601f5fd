#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Hosts can report nonsense (NaN tempo, 4/0 time signature, infinite
// positions). Such fields are dropped here, so the rest of the engine keeps
// the last valid tempo and time signature and treats bad positions as absent.
struct HostPosition
{
    static juce::AudioPlayHead::PositionInfo sanitise(juce::AudioPlayHead::PositionInfo position);
};
