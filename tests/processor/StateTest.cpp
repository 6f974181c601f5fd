/*
 * Checks the processor's shared State: its values right after construction, the order in which
 * registered observers are notified, how the selected humanizer type reaches the host parameter at
 * index 3 and reads as names, the name tables for the types, and bar length and text of time
 * signatures. Each test builds its own processor and reaches the State through getState().
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Appends its id to a shared vector on every notification, so the vector shows both the order of
// calls and how many times each observer ran; the vector is held by reference and must outlive the
// observer.
struct RecordingObserver : IStateObserver
{
    RecordingObserver(std::vector<int>& calls, int id) : calls(calls), id(id) {}
    void onStateChange() override { calls.push_back(id); }
    std::vector<int>& calls;
    int id;
};
} // namespace

TEST(State, FreshStateHasDefaults)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    EXPECT_TRUE(state.notes.empty());
    EXPECT_TRUE(state.events.empty());
    EXPECT_FALSE(state.isPlaying);
    EXPECT_EQ(state.timeSignature, (TimeSignature{4, 4, 4.0}));
    EXPECT_FLOAT_EQ(state.intensity->load(), 1.8f);
    EXPECT_FLOAT_EQ(state.timing->load(), 0.9f);
    EXPECT_FLOAT_EQ(state.randomness->load(), 0.0f);
    EXPECT_EQ(state.getSelectedHumanizerType(), 1);
}

TEST(State, ObserversAreCalledInOrderOncePerEntry)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    std::vector<int> calls;
    RecordingObserver a(calls, 1), b(calls, 2), c(calls, 3);

    state.addObserver(&a);
    state.addObserver(&b);
    state.addObserver(&c);
    // Adding a second time is not ignored: the expected {1, 2, 3, 1} shows a second entry, called
    // again after the others.
    state.addObserver(&a);
    state.notifyObservers();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1}));

    calls.clear();
    // After the two removals of a, only b and c are called, in the order they were added.
    state.removeObserver(&a);
    state.removeObserver(&a); // not there any more: nothing happens
    state.notifyObservers();
    EXPECT_EQ(calls, (std::vector<int>{2, 3}));

    state.removeObserver(&b);
    state.removeObserver(&c);
    EXPECT_TRUE(state.observers.empty());
}

TEST(State, SelectedHumanizerTypeReachesTheHost)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    // Raw values 1, 2, 3 map onto the normalised range over three steps as (raw - 1) / 2, e.g.
    // Bass: (2 - 1) / 2 = 0.5.
    const struct
    {
        HumanizingTypes::Names type;
        int raw;
        float normalised;
    } cases[] = {{HumanizingTypes::Pad, 3, 1.0f},
                 {HumanizingTypes::Bass, 2, 0.5f},
                 {HumanizingTypes::Drums, 1, 0.0f}};
    for (const auto& c : cases)
    {
        state.setSelectedHumanizerType(c.type);
        EXPECT_EQ(state.getSelectedHumanizerType(), c.raw);
        EXPECT_FLOAT_EQ(processor.getParameters()[3]->getValue(), c.normalised);
    }
}

// Hosts show "type" as a choice of names, over the same values and steps.
TEST(State, TypeReadsAsAChoiceOfNames)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    auto* type = processor.getParameters()[3];
    EXPECT_TRUE(type->isDiscrete());
    EXPECT_EQ(type->getNumSteps(), 3);
    EXPECT_EQ(type->getAllValueStrings(), (juce::StringArray{"Drums", "Bass", "Pad"}));
    // "pad" is lower-case yet gives 1.0, so text lookup ignores case.
    const std::pair<const char*, float> cases[] = {{"Drums", 0.0f}, {"Bass", 0.5f}, {"pad", 1.0f}};
    for (const auto& [text, normalised] : cases)
        EXPECT_FLOAT_EQ(type->getValueForText(text), normalised) << text;
    EXPECT_EQ(type->getText(0.5f, 16), "Bass");
}

TEST(State, TypeNameMapsAreInverse)
{
    // The two tables must be exact inverses of each other over the three types.
    ASSERT_EQ(HumanizingTypes::namesFromIndexes.size(), 3u);
    for (const auto& [index, name] : HumanizingTypes::namesFromIndexes)
        EXPECT_EQ(HumanizingTypes::indexesForName.at(name), index);
    EXPECT_EQ(HumanizingTypes::namesFromIndexes.at(HumanizingTypes::Pad), "Pad");
}

TEST(TimeSignature, TextAndBarLength)
{
    const struct
    {
        int n, d;
        double bar;
        const char* text;
    } cases[] = {{2, 4, 2.0, "2/4"}, {6, 8, 3.0, "6/8"}, {7, 8, 3.5, "7/8"}, {12, 8, 6.0, "12/8"}};
    for (const auto& c : cases)
    {
        const auto signature = TimeSignature::fromFraction(c.n, c.d);
        EXPECT_DOUBLE_EQ(signature.quarterNotesPerBar, c.bar);
        EXPECT_EQ(signature.toString(), c.text);
    }
}
