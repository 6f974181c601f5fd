// libFuzzer target: a state block through the processor's restore, then a
// save and a second restore of what was saved.
#include "processor/PluginProcessor.h"

#include <cstdint>
#include <unistd.h>

namespace
{
audio_plugin::AudioPluginAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("orvanthe-fuzz-" + juce::String(getpid()));
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::MessageManager::getInstance();
    processor = new audio_plugin::AudioPluginAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    processor->setStateInformation(data, (int)size);
    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    processor->setStateInformation(saved.getData(), (int)saved.getSize());
    return 0;
}
