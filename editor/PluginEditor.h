#pragma once

#include "editor/MainLayoutComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace audio_plugin
{
class AudioPluginAudioProcessor;

// The plug-in's fixed 400 x 384 window content.
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::FileDragAndDropTarget
{
public:
    explicit AudioPluginAudioProcessorEditor(AudioPluginAudioProcessor& processor);
    ~AudioPluginAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    MainLayoutComponent& getMainLayout() { return mainLayout; }

    // A MIDI file dropped anywhere on the window teaches its groove. Our own
    // dragged takes are not taken back (a drag out released over the window).
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool isShowingDropHint() const { return dropHint; }

private:
    AudioPluginAudioProcessor& processorRef;
    MainLayoutComponent mainLayout;
    bool dropHint = false;

    static juce::File firstMidiFile(const juce::StringArray& files);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioPluginAudioProcessorEditor)
};
} // namespace audio_plugin
