#pragma once

#include "processor/IStateObserver.h"
#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Which drum groove is in use ("Built-in" or the file it was learned from)
// and a small picture of it: one bar of its meter, each step's accent as a
// bar up or down, drawn where its push or pull puts it against the grid.
class GrooveDisplayComponent : public juce::Component, public IStateObserver
{
public:
    explicit GrooveDisplayComponent(State& state);
    ~GrooveDisplayComponent() override;

    void paint(juce::Graphics& g) override;
    void onStateChange() override;

    // What the line of text says.
    juce::String getText() const;
    // The bar the picture shows: the learned 4/4 (else its first meter), or
    // the built-in 4/4 tables.
    Groove::Meter getPictureMeter() const;

private:
    State& state;
    std::shared_ptr<const Groove> shown;
    juce::String problem;
    juce::String learning;
};
