#include "processor/State.h"

#include <algorithm>

State::State(juce::AudioProcessor& processor)
    : apvts(processor, nullptr, "Orvanthe", createParameterLayout()),
      liveness(std::make_shared<State*>(this))
{
    intensity = apvts.getRawParameterValue("intensity");
    timing = apvts.getRawParameterValue("timing");
    randomness = apvts.getRawParameterValue("randomness");
    type = apvts.getRawParameterValue("type");
}

State::~State() = default;

juce::AudioProcessorValueTreeState::ParameterLayout State::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"intensity", 0},
                                                           "Intensity", 0.0f, 5.0f, 1.8f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"timing", 0}, "Timing",
                                                           0.0f, 5.0f, 0.9f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"randomness", 0},
                                                           "Randomness", 0.0f, 5.0f, 0.0f));
    layout.add(
        std::make_unique<juce::AudioParameterInt>(juce::ParameterID{"type", 0}, "Type", 1, 3, 1));
    return layout;
}

void State::addObserver(IStateObserver* observer)
{
    observers.push_back(observer);
}

void State::removeObserver(IStateObserver* observer)
{
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void State::notifyObservers()
{
    juce::Logger::writeToLog("before notifyObservers");
    // Walk a copy: the walk covers the entries present when it began.
    const auto snapshot = observers;
    for (auto* observer : snapshot)
        observer->onStateChange();
    juce::Logger::writeToLog("after notifyObservers");
}

void State::setSelectedHumanizerType(HumanizingTypes::Names newType)
{
    if (auto* parameter = apvts.getParameter("type"))
        parameter->setValueNotifyingHost(
            parameter->convertTo0to1(static_cast<float>(static_cast<int>(newType))));
}

int State::getSelectedHumanizerType() const
{
    return static_cast<int>(type->load(std::memory_order_relaxed));
}

void State::publishTake(Take&& take)
{
    juce::Logger::writeToLog("setNotesAndEvents started");
    notes = std::move(take.notes);
    juce::Logger::writeToLog("# of notes: " + juce::String(notes.size()));
    events = std::move(take.events);
    juce::Logger::writeToLog("setNotesAndEvents finished");
    ++takeVersion;
}

void State::postNotification(std::shared_ptr<Take> take)
{
    std::weak_ptr<State*> token = liveness;
    juce::MessageManager::callAsync([token, take]() {
        const auto alive = token.lock();
        if (alive == nullptr)
            return;
        State& state = **alive;
        if (take != nullptr)
            state.publishTake(std::move(*take));
        state.notifyObservers();
    });
}
