// orvanthe-state: the processor's state blocks as the standalone app stores
// them ("filterState" in its settings file).
//
//   orvanthe-state encode intensity=3 [timing=..] [randomness=..] [type=..] [take=TAKE.mid]
//                         [groove=PERFORMANCE.mid|NAME]
//       prints such a block (with the take a dragged-out file holds, and the
//       groove learned from a performance or a feel of the library)
//   orvanthe-state decode TEXT [TAKE.mid]
//       prints the parameters the block holds and its take's notes, and
//       writes the take as the drag-out strip would

#include "ProgramArguments.h"
#include "groove/GrooveLibrary.h"
#include "processor/PluginProcessor.h"
#include "recording/TakeFile.h"

#include <iostream>

namespace
{
int encodeState(const juce::StringArray& assignments)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf("=", false, false);
        if (id == "take")
        {
            juce::MemoryBlock bytes;
            juce::File(assignment.fromFirstOccurrenceOf("=", false, false)).loadFileAsData(bytes);
            auto read = TakeFile::read(bytes.getData(), bytes.getSize());
            if (!read.take)
            {
                std::cerr << "not a take: " << read.problem << "\n";
                return 2;
            }
            processor.getState().publishTake(std::move(*read.take));
            continue;
        }
        if (id == "groove")
        {
            // A feel of the library by name, else a performance to learn from.
            const auto value = assignment.fromFirstOccurrenceOf("=", false, false);
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            if (!file.existsAsFile())
            {
                if (auto feel = GrooveLibrary::find(value))
                {
                    processor.getState().useGroove(std::move(feel));
                    continue;
                }
            }
            if (!processor.getState().learnGroove(file))
            {
                std::cerr << "no groove learned: " << processor.getState().grooveProblem << "\n";
                return 2;
            }
            continue;
        }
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

int decodeState(const juce::String& text, const juce::String& takeOut)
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
              << " type=" << state.getSelectedHumanizerType();
    if (!state.notes.empty())
        std::cout << " take=" << state.notes.size() << " notes";
    if (const auto groove = state.groove.get())
        std::cout << " groove=\"" << groove->name << "\"";
    std::cout << std::endl;
    if (takeOut.isNotEmpty())
    {
        const auto file = state.getTakeFile();
        if (file == nullptr ||
            !juce::File(takeOut).replaceWithData(file->getData(), file->getSize()))
        {
            std::cerr << "no take written\n";
            return 1;
        }
    }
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
    if (command == "decode" && (arguments.size() == 1 || arguments.size() == 2))
        return decodeState(arguments[0], arguments[1]);
    std::cerr
        << "usage: orvanthe-state encode id=value... [take=TAKE.mid] [groove=FILE.mid] | decode "
           "TEXT [TAKE.mid]\n";
    return 2;
}
