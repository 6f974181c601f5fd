/*
 * Pins down what the processor reports to the plugin framework: its fixed identity answers, the
 * five parameters in the order hosts see them with their defaults, how host values snap to a
 * parameter's step, and which bus layouts it accepts. Each test builds its own processor, so no
 * test depends on another's changes.
 */
#include "processor/PluginProcessor.h"
#include "helpers/FakePlayHead.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

using audio_plugin::AudioPluginAudioProcessor;

TEST(PluginProcessor, FixedAnswersToTheFramework)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Orvanthe");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
}

TEST(PluginProcessor, ParametersInHostOrderWithDefaults)
{
    AudioPluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 5);

    struct Expected
    {
        const char* id;
        const char* name;
        float value;
        float normalised;
    };
    // Normalised defaults follow from the ranges: intensity and timing span 0 to 5, so 1.8 is 0.36
    // and 0.9 is 0.18; type starts at 1, so its default of 1 is 0.
    const Expected expected[] = {{"intensity", "Intensity", 1.8f, 0.36f},
                                 {"timing", "Timing", 0.9f, 0.18f},
                                 {"randomness", "Randomness", 0.0f, 0.0f},
                                 {"type", "Type", 1.0f, 0.0f},
                                 {"liveTiming", "Live timing", 0.0f, 0.0f}};
    for (int i = 0; i < 5; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), expected[i].id);
        EXPECT_EQ(parameter->getName(100), expected[i].name);
        // getValue is normalised, so converting it back compares the parameter in its own units.
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getValue()), expected[i].value);
        EXPECT_NEAR(parameter->getDefaultValue(), expected[i].normalised, 1e-6);
    }
}

TEST(PluginProcessor, HostValuesSnapToTheParameterStep)
{
    AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    auto* intensity = state.apvts.getParameter("intensity");

    // Host values are normalised over 0 to 5, so 2.346 / 5 stands for 2.346, which snaps to the
    // 0.01 step as 2.35, while 2.344 snaps down to 2.34.
    intensity->setValueNotifyingHost(2.346f / 5.0f);
    EXPECT_NEAR(state.intensity->load(), 2.35f, 1e-6);
    intensity->setValueNotifyingHost(2.344f / 5.0f);
    EXPECT_NEAR(state.intensity->load(), 2.34f, 1e-6);

    // Halfway along the type range of 1 to 3 lands on 2.
    state.apvts.getParameter("type")->setValueNotifyingHost(0.5f);
    EXPECT_EQ(state.getSelectedHumanizerType(), 2);
}

TEST(PluginProcessor, BusLayouts)
{
    AudioPluginAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool accepted;
    };
    // Mono or stereo output is accepted with no, mono or stereo input; 5.1 output and a layout
    // with no output at all are refused.
    const Case cases[] = {
        {Set::disabled(), Set::stereo(), true},         {Set::disabled(), Set::mono(), true},
        {Set::disabled(), Set::create5point1(), false}, {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), true},           {Set::disabled(), Set::disabled(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // A disabled set stands for an absent bus, so it is left out of the layout rather than
        // added as a disabled bus.
        if (!c.input.isDisabled())
            layout.inputBuses.add(c.input);
        if (!c.output.isDisabled())
            layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
