#pragma once

#include "editor/GrooveMenu.h"
#include "processor/IStateObserver.h"
#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Which groove is in use ("Built-in", a feel's name or the file it was
// learned from) and a small picture of it: one bar of its meter, each step's
// accent as a bar up or down, drawn where its push or pull puts it against
// the grid. A click on it opens the groove menu, whatever the type.
class GrooveDisplayComponent : public juce::Component, public IStateObserver
{
public:
    explicit GrooveDisplayComponent(State& state);
    ~GrooveDisplayComponent() override;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    // Only the name and the picture take clicks, not the panel's grilles.
    bool hitTest(int x, int y) override { return textAndPicture().contains(x, y); }
    void onStateChange() override;

    GrooveMenu& getGrooveMenu() { return grooveMenu; }

    // What the line of text says.
    juce::String getText() const;
    // The bar the picture shows: the learned 4/4 (else its first meter), or
    // the built-in 4/4 tables.
    Groove::Meter getPictureMeter() const;

private:
    juce::Rectangle<int> textAndPicture() const { return getLocalBounds().reduced(64, 0); }

    State& state;
    GrooveMenu grooveMenu;
    std::shared_ptr<const Groove> shown;
    juce::String problem;
    juce::String learning;
};
