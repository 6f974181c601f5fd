#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

namespace audio_plugin
{
AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor(AudioPluginAudioProcessor& owner)
    : AudioProcessorEditor(&owner), processorRef(owner), mainLayout(owner)
{
    juce::Logger::writeToLog("AudioPluginAudioProcessorEditor created");
    setSize(400, 384);
    addAndMakeVisible(mainLayout);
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
    // Fixed size: any other size snaps back.
    setSize(400, 384);
    mainLayout.setBounds(0, 0, getWidth(), getHeight());
}
} // namespace audio_plugin
