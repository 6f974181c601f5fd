#pragma once

#include "editor/MainLayoutComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace audio_plugin
{
class AudioPluginAudioProcessor;

// The plug-in's fixed 400 x 384 window content.
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit AudioPluginAudioProcessorEditor(AudioPluginAudioProcessor& processor);
    ~AudioPluginAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    MainLayoutComponent& getMainLayout() { return mainLayout; }

private:
    AudioPluginAudioProcessor& processorRef;
    MainLayoutComponent mainLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioPluginAudioProcessorEditor)
};
} // namespace audio_plugin
