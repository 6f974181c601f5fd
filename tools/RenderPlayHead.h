#pragma once

#include "MusicalMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// The play head of a host whose transport plays a file: tempo, time
// signature, position and bar start from the file's musical map, moved block
// by block by the renderer.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead(const MusicalMap& map, double sampleRate);

    // The block that starts at this sample, with the transport playing.
    void moveTo(std::int64_t startSample);
    void stop();

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    const MusicalMap& map;
    double sampleRate;
    PositionInfo position;
};
