#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The faceplate: brushed metal, a bevelled frame, four screws and two vents.
// It draws only; clicks fall through to the controls above it.
class ConsolePanelBackground : public juce::Component
{
public:
    ConsolePanelBackground();
    ~ConsolePanelBackground() override;

    void paint(juce::Graphics& g) override;
};
