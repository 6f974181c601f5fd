// orvanthe-state: the processor's state blocks as the standalone app stores
// them ("filterState" in its settings file).
//
//   orvanthe-state encode intensity=3 [timing=..] [randomness=..] [type=..]
//       prints such a block
//   orvanthe-state decode TEXT
//       prints the parameters the block holds

#include "ProgramArguments.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
int encodeState(const juce::StringArray& assignments)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf("=", false, false);
        auto* parameter = processor.getState().apvts.getParameter(id);
        if (parameter == nullptr)
        {
            std::cerr << "unknown parameter " << id << "\n";
            return 2;
        }
        parameter->setValueNotifyingHost(parameter->convertTo0to1(
            assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue()));
    }
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    std::cout << block.toBase64Encoding() << std::endl;
    return 0;
}

int decodeState(const juce::String& text)
{
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text))
    {
        std::cerr << "not a stored state block\n";
        return 2;
    }
    audio_plugin::AudioPluginAudioProcessor processor;
    processor.setStateInformation(block.getData(), (int)block.getSize());
    auto& state = processor.getState();
    std::cout << "intensity=" << state.intensity->load() << " timing=" << state.timing->load()
              << " randomness=" << state.randomness->load()
              << " type=" << state.getSelectedHumanizerType() << std::endl;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    auto arguments = programArguments(argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    const auto command = arguments[0];
    arguments.remove(0);
    if (command == "encode")
        return encodeState(arguments);
    if (command == "decode" && arguments.size() == 1)
        return decodeState(arguments[0]);
    std::cerr << "usage: orvanthe-state encode id=value... | decode TEXT\n";
    return 2;
}
