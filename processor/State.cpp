/*
 * Holds the plug-in's parameters, the current take, and the groove choice, and carries results
 * from other threads onto the message thread. postTake, postNotification and the background
 * learner capture only a weak pointer to the Liveness block. Their posted calls run under its
 * mutex and act only while its state pointer is set. The destructor first joins the learning
 * thread and then clears that pointer under the same mutex. The take file is swapped under its own
 * mutex so any thread can read the latest bytes. Every groove change or learning result ends by
 * notifying the observers.
 */
#include "processor/State.h"

#include "groove/GroovePool.h"

#include "recording/TakeFile.h"

#include <algorithm>
#include <cmath>

State::State(juce::AudioProcessor& processor)
    : apvts(processor, nullptr, "Orvanthe", createParameterLayout()),
      liveness(std::make_shared<Liveness>())
{
    // Posted calls reach this instance only through this pointer; the destructor clears it again.
    liveness->state = this;
    // These atomics stay owned by apvts and stay valid while it lives; the getters below read them
    // with relaxed loads.
    intensity = apvts.getRawParameterValue("intensity");
    timing = apvts.getRawParameterValue("timing");
    randomness = apvts.getRawParameterValue("randomness");
    type = apvts.getRawParameterValue("type");
    liveTiming = apvts.getRawParameterValue("liveTiming");
}

State::~State()
{
    // Its result, if it still comes, is posted to no one.
    finishGrooveLearning();
    // Taking the lock waits out any posted call already running; once the pointer is null, later
    // calls do nothing.
    const std::lock_guard lock(liveness->mutex);
    liveness->state = nullptr;
}

namespace
{
// 0..5 in steps of 0.01. The framework's own step snapping computes
// start + 0.01f * k, which lands one float below values such as 0.2, so that
// trunc(0.2 x 40) would give 7 instead of 8. Snapping to the float nearest to
// k / 100 keeps every stored value on the decimal step the user sees.
juce::NormalisableRange<float> amountRange()
{
    // Linear mapping both ways. The snap rounds to the nearest hundredth and clamps, so 0.2 gives
    // round(20.0) / 100, which is the float nearest 0.2.
    juce::NormalisableRange<float> range(
        0.0f, 5.0f,
        [](float start, float end, float proportion) { return start + (end - start) * proportion; },
        [](float start, float end, float value) { return (value - start) / (end - start); },
        [](float start, float end, float value)
        { return juce::jlimit(start, end, std::round(value * 100.0f) / 100.0f); });
    // The range still reports a step of 0.01, but stored values come from the snapping function
    // above.
    range.interval = 0.01f;
    return range;
}

std::unique_ptr<juce::AudioParameterFloat> amount(const char* id, const char* name,
                                                  float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 0}, name,
                                                       amountRange(), defaultValue);
}

// "type" keeps its values 1 to 3 (stored states and automation stay as they
// are) but reads as a choice: hosts list Drums, Bass and Pad (LV2 scale
// points, VST3 value texts and steps) instead of a slider from 1 to 3.
class TypeParameter : public juce::AudioParameterInt
{
public:
    // Range 1 to 3, default 1.
    TypeParameter()
        : juce::AudioParameterInt(
              juce::ParameterID{"type", 0}, "Type", 1, 3, 1,
              juce::AudioParameterIntAttributes()
                  .withStringFromValueFunction(
                      [](int index, int)
                      {
                          // An index missing from the map is shown as its number.
                          const auto entry = HumanizingTypes::namesFromIndexes.find(index);
                          return entry != HumanizingTypes::namesFromIndexes.end()
                                     ? juce::String(entry->second)
                                     : juce::String(index);
                      })
                  .withValueFromStringFunction(
                      [](const juce::String& text)
                      {
                          // A name matches after trimming, ignoring case; other text is read as a
                          // number.
                          for (const auto& [index, typeName] : HumanizingTypes::namesFromIndexes)
                              if (text.trim().equalsIgnoreCase(juce::String(typeName)))
                                  return index;
                          return text.getIntValue();
                      }))
    {
    }

    // Marks the parameter as stepped, so hosts treat it as a set of values.
    bool isDiscrete() const override { return true; }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout State::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Defaults are in the 0..5 range with the 0.01 step above.
    layout.add(amount("intensity", "Intensity", 1.8f));
    layout.add(amount("timing", "Timing", 0.9f));
    layout.add(amount("randomness", "Randomness", 0.0f));
    layout.add(std::make_unique<TypeParameter>());
    // Last, so the host's indexes of the parameters above stay as they were.
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{"liveTiming", 0}, "Live timing",
        juce::StringArray{"in the block", "exact"}, 0));
    return layout;
}

void State::addObserver(IStateObserver* observer)
{
    // No duplicate check: an observer added twice is notified twice, and removeObserver drops
    // every copy.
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
    // As one gesture, so hosts record the click in Touch and Write passes.
    if (auto* parameter = apvts.getParameter("type"))
    {
        parameter->beginChangeGesture();
        // The type 1..3 maps into 0..1 over the parameter's range: 2 becomes 0.5.
        parameter->setValueNotifyingHost(
            parameter->convertTo0to1(static_cast<float>(static_cast<int>(newType))));
        parameter->endChangeGesture();
    }
}

bool State::isExactLiveTimingChosen() const
{
    // The choice stores index 0 or 1, so 1 ("exact") is the only value that reaches 0.5.
    return liveTiming->load(std::memory_order_relaxed) >= 0.5f;
}

int State::getSelectedHumanizerType() const
{
    // The float is truncated toward zero, so 2.0 gives type 2.
    return static_cast<int>(type->load(std::memory_order_relaxed));
}

void State::publishTake(Take&& take)
{
    // The bytes are built before locking, so the lock guards only the pointer swap. A reader still
    // holding the old pointer keeps the old bytes.
    auto file = std::make_shared<const juce::MemoryBlock>(TakeFile::write(take));
    {
        const std::lock_guard lock(takeFileMutex);
        takeFile = std::move(file);
    }
    juce::Logger::writeToLog("setNotesAndEvents started");
    // The vectors are moved out, leaving the argument's vectors moved-from.
    notes = std::move(take.notes);
    juce::Logger::writeToLog("# of notes: " + juce::String(notes.size()));
    events = std::move(take.events);
    tempoAndMeter = std::move(take.tempoAndMeter);
    juce::Logger::writeToLog("setNotesAndEvents finished");
    // Observers can compare this counter to tell that notes and events were replaced.
    ++takeVersion;
}

std::shared_ptr<const juce::MemoryBlock> State::getTakeFile() const
{
    const std::lock_guard lock(takeFileMutex);
    return takeFile;
}

void State::postTake(Take&& take)
{
    // If the State and its Liveness are gone when the call runs, lock() fails and nothing happens.
    std::weak_ptr<Liveness> token = liveness;
    // callAsync needs a copyable function, so the take is moved into a shared pointer rather than
    // captured by value.
    juce::MessageManager::callAsync(
        [token, shared = std::make_shared<Take>(std::move(take))]()
        {
            if (const auto alive = token.lock())
            {
                // The lock stays held through publishing and notifying, so a destructor on another
                // thread waits until both finish.
                const std::lock_guard lock(alive->mutex);
                if (alive->state != nullptr)
                {
                    alive->state->publishTake(std::move(*shared));
                    alive->state->notifyObservers();
                }
            }
        });
}

void State::postNotification()
{
    std::weak_ptr<Liveness> token = liveness;
    juce::MessageManager::callAsync(
        [token]()
        {
            if (const auto alive = token.lock())
            {
                const std::lock_guard lock(alive->mutex);
                if (alive->state != nullptr)
                    alive->state->notifyObservers();
            }
        });
}

bool State::learnGroove(const juce::File& file)
{
    // Runs on the calling thread. The result is true when the learning left no problem.
    useLearned(GrooveLearner::learn(file), file.getFileName());
    return grooveProblem.isEmpty();
}

void State::learnGrooveInBackground(const juce::File& file)
{
    // Joins any earlier learner first: assigning a new thread to a joinable std::thread would
    // terminate the program.
    finishGrooveLearning();
    grooveBeingLearned = file.getFileName();
    // Observers hear now, while grooveBeingLearned names the file.
    notifyObservers();
    std::weak_ptr<Liveness> token = liveness;
    grooveLearner = std::thread(
        [token, file]
        {
            // The file is read and learned here, off the message thread. The result goes to the
            // message thread through a shared pointer so the posted lambda stays copyable.
            auto learned = std::make_shared<GrooveLearner::Result>(GrooveLearner::learn(file));
            juce::MessageManager::callAsync(
                [token, learned, name = file.getFileName()]
                {
                    if (const auto alive = token.lock())
                    {
                        const std::lock_guard lock(alive->mutex);
                        if (alive->state != nullptr)
                            alive->state->useLearned(std::move(*learned), name);
                    }
                });
        });
}

void State::finishGrooveLearning()
{
    // Blocks the calling thread until the learner returns; its result has then been posted.
    if (grooveLearner.joinable())
        grooveLearner.join();
}

void State::useLearned(GrooveLearner::Result&& learned, const juce::String& fileName)
{
    // Cleared whatever the outcome, since learning has ended either way.
    grooveBeingLearned.clear();
    if (learned.groove)
    {
        juce::Logger::writeToLog("Groove learned from " + fileName + ": " +
                                 juce::String((int)learned.groove->meters.size()) + " meter(s)");
        // The groove moves into shared ownership, so ActiveGroove can hand it out without copying
        // it.
        auto learnedGroove = std::make_shared<const Groove>(std::move(*learned.groove));
        // Learned once, it can be chosen in every instance.
        if (GroovePool().add(*learnedGroove))
            juce::Logger::writeToLog("Groove kept in the pool: " + learnedGroove->name);
        groove.set(std::move(learnedGroove));
        grooveProblem.clear();
    }
    else
    {
        juce::Logger::writeToLog("No groove learned from " + fileName + ": " + learned.problem);
        // The groove in use stays set; only the reason is recorded.
        grooveProblem = learned.problem;
    }
    notifyObservers();
}

void State::useGroove(std::shared_ptr<const Groove> chosen)
{
    // A null choice means the built-in groove.
    juce::Logger::writeToLog("Groove chosen: " +
                             (chosen != nullptr ? chosen->name : juce::String("Built-in")));
    groove.set(std::move(chosen));
    grooveProblem.clear();
    notifyObservers();
}

void State::useBuiltInGroove()
{
    // Null here stands for the built-in groove, as in useGroove.
    groove.set(nullptr);
    grooveProblem.clear();
    notifyObservers();
}
