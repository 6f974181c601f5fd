// orvanthe-plugin-check: checks the built plug-in as a host sees it.
//
//   orvanthe-plugin-check vst3 PATH/Orvanthe.vst3
//       loads the bundle with the framework's VST3 host, checks name,
//       parameters and MIDI flags, plays blocks with a playing transport and
//       checks the humanized MIDI and that controllers come through, saves
//       and restores state

#include "ProgramArguments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
// Counts failed checks; checkVst3 turns any failure into exit status 1.
int failures = 0;

// Prints each check as an ok or FAIL line and counts it instead of stopping, so one run reports
// every result.
void check(bool condition, const juce::String& what)
{
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
    failures += condition ? 0 : 1;
}

// A play head whose position the test sets directly between blocks.
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

juce::String describeParameters(juce::AudioProcessor& processor)
{
    juce::StringArray texts;
    const auto& parameters = processor.getParameters();
    // Lists at most the first five parameters, as name=value.
    for (int i = 0; i < juce::jmin(5, parameters.size()); ++i)
        texts.add(parameters[i]->getName(64) + "=" + parameters[i]->getCurrentValueAsText());
    return texts.joinIntoString(", ");
}

int checkVst3(const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle);
    // With no plug-in in the bundle, nothing below can run, so it stops with status 1.
    check(types.size() == 1, "the bundle holds one plug-in");
    if (types.isEmpty())
        return 1;
    const auto& description = *types[0];
    check(description.name == "Orvanthe", "name: " + description.name);
    check(!description.isInstrument, "not an instrument");

    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
    check(instance != nullptr, "instantiated " + error);
    if (instance == nullptr)
        return 1;

    check(instance->acceptsMidi(), "accepts MIDI");
    check(instance->producesMidi(), "produces MIDI");
    check(instance->getTotalNumOutputChannels() == 2, "stereo output");
    check(instance->getTotalNumInputChannels() == 0, "no audio input");

    const auto& parameters = instance->getParameters();
    const char* names[] = {"Intensity", "Timing", "Randomness", "Type"};
    check(parameters.size() >= 4, "parameters: " + describeParameters(*instance));
    for (int i = 0; i < 4 && i < parameters.size(); ++i)
        check(parameters[i]->getName(64) == names[i],
              juce::String("parameter ") + juce::String(i) + " is " + names[i]);
    if (parameters.size() >= 4)
    {
        // Type is three named steps, which hosts that show choices list.
        auto* type = parameters[3];
        check(type->isDiscrete() && type->getNumSteps() == 3 && !type->isBoolean(),
              "Type has 3 discrete steps: " + juce::String(type->getNumSteps()));
        juce::StringArray steps;
        for (int i = 0; i < 3; ++i)
            steps.add(type->getText((float)i / 2.0f, 64));
        check(steps == juce::StringArray{"Drums", "Bass", "Pad"},
              "Type's steps are named " + steps.joinIntoString(", "));
    }

    PlayingHead head;
    head.position.setIsPlaying(true);
    head.position.setBpm(120.0);
    head.position.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    head.position.setPpqPosition(0.0);
    head.position.setPpqPositionOfLastBarStart(0.0);
    head.position.setTimeInSamples(0); // a VST3 host always knows it
    instance->setPlayHead(&head);
    instance->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    // The host plays a few blocks before the note (the transport starts).
    for (int block = 0; block < 3; ++block)
    {
        midi.clear();
        instance->processBlock(audio, midi);
    }
    // The three earlier blocks all report ppq 0; this one jumps to ppq 4, the start of bar two in
    // 4/4, so the note at sample 100 falls just after a downbeat.
    head.position.setPpqPosition(4.0);
    head.position.setPpqPositionOfLastBarStart(4.0);
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(10, 36, juce::uint8{100}), 100);
    midi.addEvent(juce::MidiMessage::noteOff(10, 36), 400);
    audio.setSize(2, 512);
    // Zeroed before the block, so the silence check below measures only what the plug-in writes.
    audio.applyGain(0.0f);
    instance->processBlock(audio, midi);

    bool sawNoteOn = false;
    // After processBlock the buffer holds the plug-in's output, so this loop reads the humanized
    // events.
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOn())
        {
            sawNoteOn = true;
            check(m.getVelocity() == 104,
                  "downbeat velocity 100 -> " + juce::String(m.getVelocity()) + " (104 expected)");
            check(metadata.samplePosition == 10, "downbeat moved from 100 to " +
                                                     juce::String(metadata.samplePosition) +
                                                     " (10 expected)");
        }
    }
    check(sawNoteOn, "humanized note-on came out");
    check(audio.getMagnitude(0, 512) == 0.0f, "output is silent");

    // A VST3 host hands controllers, pitch bend and channel pressure to the
    // plug-in as changes of the parameters the plug-in maps them to; they
    // must come out as the same MIDI.
    const juce::MidiMessage played[] = {juce::MidiMessage::controllerEvent(10, 64, 127),
                                        juce::MidiMessage::controllerEvent(1, 1, 64),
                                        juce::MidiMessage::controllerEvent(16, 7, 3),
                                        juce::MidiMessage::pitchWheel(10, 12000),
                                        juce::MidiMessage::channelPressureChange(2, 90)};
    midi.clear();
    for (int i = 0; i < (int)std::size(played); ++i)
        midi.addEvent(played[i], 20 + 10 * i);
    instance->processBlock(audio, midi);
    for (const auto& message : played)
    {
        bool cameOut = false;
        for (const auto metadata : midi)
            cameOut = cameOut || metadata.getMessage().getDescription() == message.getDescription();
        check(cameOut, message.getDescription() + " came through");
    }

    // State through the plug-in interface.
    parameters[0]->setValueNotifyingHost(3.0f / 5.0f);
    parameters[3]->setValueNotifyingHost(1.0f);
    midi.clear();
    instance->processBlock(audio, midi); // parameter changes reach a VST3 plug-in with a block
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    instance->releaseResources();

    // A fresh instance, with no play head and no prepareToPlay, shows that the state alone carries
    // the values.
    auto second = format.createInstanceFromDescription(description, 48000.0, 512, error);
    check(second != nullptr, "second instance");
    if (second != nullptr)
    {
        second->setStateInformation(state.getData(), (int)state.getSize());
        const auto& restored = second->getParameters();
        check(std::abs(restored[0]->getValue() - 0.6f) < 1e-4f,
              "intensity restored: " + restored[0]->getCurrentValueAsText());
        check(std::abs(restored[3]->getValue() - 1.0f) < 1e-4f,
              "type restored: " + restored[3]->getCurrentValueAsText());
    }
    // The head is a local declared after the instance, so it is destroyed first; clearing the
    // pointer keeps the instance from holding it afterwards.
    instance->setPlayHead(nullptr);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    auto arguments = programArguments(argc, argv);

    // Sets up the framework, including its message manager, for as long as main runs.
    juce::ScopedJuceInitialiser_GUI juce;
    // With no arguments, arguments[0] is an empty string, so the usage line prints; status 2 marks
    // bad usage and 1 marks failed checks.
    const auto command = arguments[0];
    arguments.remove(0);
    if (command == "vst3" && arguments.size() == 1)
        return checkVst3(arguments[0]);
    std::cerr << "usage: orvanthe-plugin-check vst3 BUNDLE\n";
    return 2;
}
