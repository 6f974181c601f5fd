/*
 * Implements the fixed-size plug-in window, which holds the main layout and accepts MIDI files
 * dropped on it. isInterestedInFileDrag and filesDropped both go through firstMidiFile, so only a
 * file with a MIDI extension outside the drag-out folder is taken. The enter and exit callbacks
 * toggle dropHint, which paintOverChildren draws as an overlay above the controls. A drop hands
 * the file to the state, which learns its groove in the background.
 */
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

juce::File AudioPluginAudioProcessorEditor::firstMidiFile(const juce::StringArray& files)
{
    // Files inside the drag-out folder are this plug-in's own exports released back over the
    // window, so they are skipped.
    const auto drags = DragMidiComponent::getDragFolder();
    for (const auto& path : files)
    {
        const juce::File file(path);
        if (file.hasFileExtension(".mid;.midi;.smf") && !file.isAChildOf(drags))
            return file;
    }
    // A default File means no match; the callers compare against it.
    return {};
}

bool AudioPluginAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return firstMidiFile(files) != juce::File();
}

void AudioPluginAudioProcessorEditor::fileDragEnter(const juce::StringArray&, int, int)
{
    dropHint = true;
    repaint();
}

void AudioPluginAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    dropHint = false;
    repaint();
}

void AudioPluginAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    dropHint = false;
    repaint();
    // Only the first matching file is learned; any other dropped files are ignored.
    if (const auto file = firstMidiFile(files); file != juce::File())
        processorRef.getState().learnGrooveInBackground(file);
}

void AudioPluginAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (!dropHint)
        return;
    const auto area = getLocalBounds().toFloat().reduced(3.0f);
    g.setColour(juce::Colour(0xCC1A1A1A));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(juce::Colour(0xFFFFAA00));
    g.drawRoundedRectangle(area, 8.0f, 2.0f);
    g.setFont(juce::FontOptions(16.0f, juce::Font::bold));
    g.drawText("Drop to learn its groove", getLocalBounds(), juce::Justification::centred);
}

void AudioPluginAudioProcessorEditor::resized()
{
    // Fixed size: any other size snaps back.
    setSize(400, 384);
    // The setSize above keeps the editor at 400 by 384, and the layout fills it.
    mainLayout.setBounds(0, 0, getWidth(), getHeight());
}
} // namespace audio_plugin
