#pragma once

#include "editor/ParameterKnobComponent.h"

// The Timing knob. A right-click on it chooses the live timing: in the block,
// or exact (the plug-in then reports a latency that hosts compensate).
class TimingSelectionComponent : public ParameterKnobComponent
{
public:
    explicit TimingSelectionComponent(State& sharedState);

    void mouseDown(const juce::MouseEvent& e) override;

    // The right-click menu: item 1 in the block, item 2 exact.
    juce::PopupMenu createLiveTimingMenu() const;
    void chooseLiveTiming(bool exact);

private:
    juce::ParameterAttachment liveTiming;
};
