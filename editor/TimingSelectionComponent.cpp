/*
 * Adds a second parameter, liveTiming, to the timing knob through a ParameterAttachment. The
 * attachment's callback rewrites the caption, and a right-click menu writes the parameter as one
 * complete gesture. The menu's label works out the latency of exact mode from the humanizer's
 * largest early shift.
 */
#include "editor/TimingSelectionComponent.h"

#include "humanizer/MidiSampleTimingHumanizer.h"

TimingSelectionComponent::TimingSelectionComponent(State& sharedState)
    : ParameterKnobComponent(sharedState, "timing", "TIMING"),
      liveTiming(*sharedState.apvts.getParameter("liveTiming"),
                 [this](float value)
                 {
                     // The caption says so only when the timing is exact: the
                     // default look stays as it is.
                     setCaptionText(value >= 0.5f ? "TIMING (EXACT)" : "TIMING");
                 })
{
    // Runs the callback once now, so the caption matches the stored value from the start.
    liveTiming.sendInitialUpdate();
}

void TimingSelectionComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    // showMenuAsync returns at once; the SafePointer skips the choice if the component was deleted
    // while the menu was open, and a result of 0 (dismissed) changes nothing.
    createLiveTimingMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(this),
        [safe = juce::Component::SafePointer<TimingSelectionComponent>(this)](int result)
        {
            if (safe != nullptr && result > 0)
                safe->chooseLiveTiming(result == 2);
        });
}

juce::PopupMenu TimingSelectionComponent::createLiveTimingMenu() const
{
    const bool exact = getState().isExactLiveTimingChosen();
    // Samples divided by the table's sample rate give seconds, and times 1000 give milliseconds; a
    // shift of 441 samples at 44100 Hz would show 10.0 ms.
    const auto latencyMs = MidiSampleTimingHumanizer::largestEarlyShift() /
                           MidiSampleTimingHumanizer::tableSampleRate * 1000.0;
    juce::PopupMenu menu;
    menu.addSectionHeader("Live timing");
    menu.addItem(1, "In the block: no latency", true, !exact);
    menu.addItem(2,
                 "Exact: adds " + juce::String(latencyMs, 1) +
                     " ms of latency (hosts compensate it, the standalone app does not)",
                 true, exact);
    return menu;
}

void TimingSelectionComponent::chooseLiveTiming(bool exact)
{
    // 1.0 and 0.0 fall on either side of the 0.5 threshold that the caption callback tests.
    liveTiming.setValueAsCompleteGesture(exact ? 1.0f : 0.0f);
}
