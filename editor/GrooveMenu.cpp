/*
 * Builds and handles the groove popup menu. Item IDs map back to grooves through the offered and
 * removable lists, which each create() refills, so a result only makes sense against the last menu
 * built. show() opens it asynchronously. Its callback, guarded by a weak_ptr to alive and a
 * SafePointer to the target, passes the chosen ID to choose(). That switches the groove, removes a
 * pooled one, or opens a file chooser whose file State learns in the background.
 */
#include "editor/GrooveMenu.h"

#include "groove/GrooveLibrary.h"

GrooveMenu::GrooveMenu(State& sharedState) : state(sharedState) {}

juce::PopupMenu GrooveMenu::create()
{
    const auto current = state.groove.get();
    // Cleared on every build, so IDs index only this menu's entries.
    offered.clear();
    removable.clear();
    juce::PopupMenu menu;
    menu.addSectionHeader("Groove: " + (current != nullptr ? current->name : "Built-in"));
    menu.addItem(learnFromFile, juce::String::fromUTF8("Learn groove from file\xe2\x80\xa6"));
    menu.addItem(builtIn, "Built-in groove", true, current == nullptr);

    const auto offer = [&](juce::PopupMenu& into, const std::shared_ptr<const Groove>& groove)
    {
        // Ticked by comparing groove contents, so an equal groove held through another pointer is
        // still marked.
        const bool ticked = current != nullptr && *current == *groove;
        // IDs run firstOffered + 0, 1, ...: library grooves first, then the pooled ones.
        into.addItem(firstOffered + (int)offered.size(), groove->name, true, ticked);
        offered.push_back(groove);
    };
    menu.addSectionHeader("Library");
    for (const auto& groove : GrooveLibrary::all())
        offer(menu, groove);

    const auto pooled = GroovePool().list();
    menu.addSectionHeader("Your grooves");
    if (pooled.empty())
        menu.addItem(-1, "(learned grooves appear here)", false);
    juce::PopupMenu remove;
    for (const auto& entry : pooled)
    {
        offer(menu, entry.groove);
        remove.addItem(firstRemovable + (int)removable.size(), entry.groove->name);
        removable.push_back(entry.groove->name);
    }
    if (!pooled.empty())
        menu.addSubMenu("Remove from your grooves", remove);
    return menu;
}

void GrooveMenu::show(juce::Component& target)
{
    lastTarget = &target;
    create().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&target),
        [this, token = std::weak_ptr<bool>(alive),
         safe = juce::Component::SafePointer<juce::Component>(&target)](int result)
        {
            // Does nothing once the shared alive flag has been released or the target component is
            // gone.
            if (token.expired() || safe == nullptr)
                return;
            // Where the menu was: a host's embedded window
            // may not be told to draw it again.
            safe->getTopLevelComponent()->repaint();
            choose(result);
        });
}

void GrooveMenu::choose(int item)
{
    if (item == builtIn)
    {
        state.useBuiltInGroove();
        return;
    }
    // Each range is checked against the lists from the last create(), so an unknown or stale ID
    // falls through and is ignored.
    if (item >= firstRemovable && item - firstRemovable < (int)removable.size())
    {
        const auto& name = removable[(std::size_t)(item - firstRemovable)];
        if (GroovePool().remove(name))
            juce::Logger::writeToLog("Groove removed from the pool: " + name);
        return;
    }
    if (item >= firstOffered && item - firstOffered < (int)offered.size())
    {
        state.useGroove(offered[(std::size_t)(item - firstOffered)]);
        return;
    }
    if (item != learnFromFile)
        return;
    // Held as a member, so the chooser outlives this call while its asynchronous browser is open;
    // the next choice replaces it.
    chooser = std::make_unique<juce::FileChooser>("Learn a groove from a performance", juce::File(),
                                                  "*.mid;*.midi;*.smf");
    chooser->launchAsync(juce::FileBrowserComponent::openMode |
                             juce::FileBrowserComponent::canSelectFiles,
                         [this, token = std::weak_ptr<bool>(alive)](const juce::FileChooser& chosen)
                         {
                             // The result is an empty File when the user cancels.
                             const auto file = chosen.getResult();
                             if (token.expired())
                                 return;
                             if (lastTarget != nullptr)
                                 lastTarget->getTopLevelComponent()->repaint();
                             if (file != juce::File())
                                 learnFrom(file);
                         });
}

void GrooveMenu::learnFrom(const juce::File& file)
{
    // GrooveDisplayComponent follows the learning through State's grooveBeingLearned and
    // grooveProblem.
    state.learnGrooveInBackground(file);
}
