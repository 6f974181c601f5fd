#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

namespace audio_plugin
{
AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor(AudioPluginAudioProcessor& processor)
    : AudioProcessorEditor(&processor), processorRef(processor)
{
    juce::Logger::writeToLog("AudioPluginAudioProcessorEditor created");
    setSize(400, 384);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    juce::Logger::writeToLog("AudioPluginAudioProcessorEditor destroyed");
}

void AudioPluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour::fromString("#FF1E1E1E"));
}

void AudioPluginAudioProcessorEditor::resized()
{
    setSize(400, 384);
}
} // namespace audio_plugin
