/*
 * Builds the three type buttons; a click on one writes its type to the state. The toggle states
 * are then recomputed from the state on every paint, and whenever the 15 Hz timer finds the wrong
 * button unlit, so changes made elsewhere appear. A right-click on the Drums button opens the
 * groove menu instead of selecting Drums.
 */
#include "editor/TypeSelectionComponent.h"

#include "editor/ConsoleLookAndFeel.h"

using Colours = ConsoleLookAndFeel::ConsoleColours;

TypeSelectionComponent::TypeSelectionComponent(State& sharedState)
    : state(sharedState), grooveMenu(sharedState)
{
    // The order matters: showSelectedType and timerCallback treat button i as type value i + 1.
    const std::pair<const char*, HumanizingTypes::Names> setup[] = {
        {"DRUMS", HumanizingTypes::Drums},
        {"BASS", HumanizingTypes::Bass},
        {"PAD", HumanizingTypes::Pad}};
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = *buttons[i];
        const auto type = setup[i].second;
        addAndMakeVisible(button);
        button.setButtonText(setup[i].first);
        button.onClick = [this, type]
        {
            state.setSelectedHumanizerType(type);
            repaint();
        };
        // A click toggles the button itself, but the repaint in onClick runs paint, which sets
        // every button from the state again.
        button.setClickingTogglesState(true);
    }
    drumsButton.onPopupMenu = [this] { grooveMenu.show(drumsButton); };
    startTimerHz(15);
}

TypeSelectionComponent::~TypeSelectionComponent() = default;

void TypeSelectionComponent::paint(juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced(5.0f);
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0x33}));
    g.fillRoundedRectangle(panel, 8.0f);
    g.setColour(Colours::highlight.withAlpha(juce::uint8{0x1A}));
    g.drawRoundedRectangle(panel, 8.0f, 1.0f);

    // Toggle states set here send no notification, so painting never triggers onClick.
    showSelectedType();
}

void TypeSelectionComponent::showSelectedType()
{
    const int type = state.getSelectedHumanizerType();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(type == (int)i + 1, juce::dontSendNotification);
}

void TypeSelectionComponent::timerCallback()
{
    const int type = state.getSelectedHumanizerType();
    // Only a type from 1 to 3 whose button is unlit causes an update; for example, automation
    // switching to 2 while Drums is lit finds the Bass button unlit and repaints.
    if (type >= 1 && type <= 3 && !buttons[(size_t)type - 1]->getToggleState())
    {
        showSelectedType();
        repaint();
    }
}

void TypeSelectionComponent::resized()
{
    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::center;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::center;
    for (auto* button : buttons)
        flex.items.add(juce::FlexItem(*button)
                           .withMinWidth(75.0f)
                           .withMinHeight(juce::jmax(0.0f, (float)getHeight() - 16.0f))
                           .withMargin(juce::FlexItem::Margin(16.0f, 0.0f, 16.0f, 0.0f)));
    flex.performLayout(getLocalBounds().toFloat());
}
