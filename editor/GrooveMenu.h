#pragma once

#include "groove/GroovePool.h"
#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The groove menu, shared by the groove line and the Drums button: learn a
// groove from a file, go back to the built-in feel, choose a feel of the
// library or a groove of the user's pool, or remove one from the pool.
class GrooveMenu
{
public:
    explicit GrooveMenu(State& state);

    // Lists the library and the pool as they are now.
    juce::PopupMenu create();
    // Shows the menu beside target; the choice is carried out when it closes.
    void show(juce::Component& target);
    void choose(int item);
    // What the file chooser does with the file the user picks.
    void learnFrom(const juce::File& file);

    enum Items
    {
        learnFromFile = 1,
        builtIn,
        firstOffered = 100,
        firstRemovable = 10000
    };

private:
    State& state;
    std::unique_ptr<juce::FileChooser> chooser;
    // What the last menu offered, by item.
    std::vector<std::shared_ptr<const Groove>> offered;
    std::vector<juce::String> removable;
    // Drawn again once a dialog closes over it.
    juce::Component::SafePointer<juce::Component> lastTarget;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
