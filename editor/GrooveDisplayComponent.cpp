/*
 * Shows the State's current groove as a caption line and a one-bar picture. The groove pointer,
 * problem text and learning name are cached, so a notification repaints only when one of them
 * changed. getText prefers the learning message, then the problem, then the groove's name.
 * getPictureMeter supplies the learned bar or one built from the built-in 4/4 tables, which paint
 * spreads linearly across a centred strip. A mouse-up inside the bounds opens the groove menu.
 */
#include "editor/GrooveDisplayComponent.h"

#include "editor/ConsoleLookAndFeel.h"
#include "humanizer/DrumVelocityEvents.h"
#include "humanizer/TimingShiftEvents.h"

using Colours = ConsoleLookAndFeel::ConsoleColours;

GrooveDisplayComponent::GrooveDisplayComponent(State& sharedState)
    : state(sharedState), grooveMenu(sharedState)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    state.addObserver(this);
    // Fills the cached fields from the State before the first paint.
    onStateChange();
}

GrooveDisplayComponent::~GrooveDisplayComponent()
{
    state.removeObserver(this);
}

void GrooveDisplayComponent::mouseUp(const juce::MouseEvent& e)
{
    // Only a release inside the component opens the menu, so dragging off cancels it.
    if (getLocalBounds().contains(e.getPosition()))
        grooveMenu.show(*this);
}

void GrooveDisplayComponent::onStateChange()
{
    auto groove = state.groove.get();
    // shared_ptr equality compares pointers, so a new groove object with equal contents still
    // repaints.
    if (groove == shown && problem == state.grooveProblem && learning == state.grooveBeingLearned)
        return;
    shown = std::move(groove);
    problem = state.grooveProblem;
    learning = state.grooveBeingLearned;
    repaint();
}

juce::String GrooveDisplayComponent::getText() const
{
    if (learning.isNotEmpty())
        return "LEARNING THE GROOVE OF " + learning + juce::String::fromUTF8("\xe2\x80\xa6");
    if (problem.isNotEmpty())
        return "GROOVE NOT LEARNED: " + problem;
    return "GROOVE: " + (shown != nullptr ? shown->name : juce::String("Built-in"));
}

Groove::Meter GrooveDisplayComponent::getPictureMeter() const
{
    if (shown != nullptr)
    {
        if (const auto* fourFour = shown->find(4, 4))
            return *fourFour;
        // Without a 4/4, the first meter the groove lists.
        return shown->meters.front();
    }
    // Every built-in position is played; the take's table gives the push
    // and pull in quarter notes.
    Groove::Meter meter;
    const auto& velocities = DrumFourByFourVelocityEvents::velocityDifferenceValues;
    const auto& timings = TimingFourByFourShiftEvents::quarterNoteDifferenceValues;
    // Each grid step gets one hit. Its velocity comes from an exact-position lookup, or 0 if there
    // is none. Its timing comes from the last table entry at or before the step: upper_bound then
    // prev, or 0 before the first entry.
    for (int i = 0; i < Groove::stepsPerBar(4, 4); ++i)
    {
        const double at = i * Groove::gridStep;
        const auto velocity = velocities.find(at);
        auto timing = timings.upper_bound(at);
        const double push = timing == timings.begin() ? 0.0 : std::prev(timing)->second;
        meter.steps.push_back(
            {1, velocity != velocities.end() ? (double)velocity->second : 0.0, push});
    }
    return meter;
}

void GrooveDisplayComponent::paint(juce::Graphics& g)
{
    // Between the panel's grilles.
    auto area = textAndPicture();
    g.setFont(juce::FontOptions(11.0f, juce::Font::bold));
    g.setColour(problem.isNotEmpty() ? Colours::knobPointer : Colours::labelText);
    g.drawFittedText(getText(), area.removeFromTop(14), juce::Justification::centred, 1);

    const auto meter = getPictureMeter();
    // At most 224 px wide, centred in the area, 2 px shorter than it.
    const auto strip = area.withSizeKeepingCentre(juce::jmin(area.getWidth(), 224),
                                                  juce::jmax(0, area.getHeight() - 2));
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0x66}));
    g.fillRoundedRectangle(strip.toFloat(), 3.0f);

    // xAt maps 0 to barLength quarter notes linearly onto left to left + width, so a step's timing
    // shifts its bar in proportion.
    const double barLength = (double)meter.steps.size() * Groove::gridStep;
    const float left = (float)strip.getX() + 4.0f;
    const float width = (float)strip.getWidth() - 8.0f;
    const float middle = (float)strip.getCentreY();
    const float reach = (float)strip.getHeight() * 0.5f - 2.0f;
    const auto xAt = [&](double quarterNotes)
    { return left + width * (float)(quarterNotes / barLength); };

    for (std::size_t i = 0; i < meter.steps.size(); ++i)
    {
        // The grid: beats (every fourth sixteenth) stronger.
        const float x = xAt((double)i * Groove::gridStep);
        g.setColour(
            Colours::highlight.withAlpha(i % 4 == 0 ? juce::uint8{0x55} : juce::uint8{0x22}));
        g.drawVerticalLine(juce::roundToInt(x), middle - reach, middle + reach);
    }
    g.setColour(Colours::highlight.withAlpha(juce::uint8{0x33}));
    g.drawHorizontalLine(juce::roundToInt(middle), left, left + width);

    for (std::size_t i = 0; i < meter.steps.size(); ++i)
    {
        const auto& step = meter.steps[i];
        if (step.hits == 0)
            continue;
        const float x = xAt((double)i * Groove::gridStep + step.timing);
        // 24 velocity steps fill the half height: most accents are smaller.
        const float accent = juce::jlimit(-1.0f, 1.0f, (float)step.velocity / 24.0f) * reach;
        const float top = accent >= 0.0f ? middle - juce::jmax(2.0f, accent) : middle;
        const float height = juce::jmax(2.0f, std::abs(accent));
        // Positive accents rise in the pointer colour, negative ones hang below in the pressed
        // colour.
        g.setColour(accent >= 0.0f ? Colours::knobPointer : Colours::buttonPressed);
        g.fillRect(juce::Rectangle<float>(x - 2.0f, top, 4.0f, height));
    }
}
