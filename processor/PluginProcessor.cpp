#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/HostPosition.h"

#include <cmath>

namespace audio_plugin
{
AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioPluginAudioProcessor(EngineSeeds::fromRandomDevice())
{
}

AudioPluginAudioProcessor::AudioPluginAudioProcessor(const EngineSeeds& seeds)
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      state(*this),
      realTimeHumanizer(state, seeds),
      midiRecorder(state, seeds.take)
{
    openLog();
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    juce::Logger::writeToLog("Orvanthe Log ended");
    // Another instance may have installed its own logger since; leave that one.
    if (juce::Logger::getCurrentLogger() == logger.get())
        juce::Logger::setCurrentLogger(nullptr);
    logger.reset();
}

void AudioPluginAudioProcessor::openLog()
{
    const auto file = CustomLogger::getDefaultLogFile();
    // A folder that cannot be made only costs us the log lines.
    file.getParentDirectory().createDirectory();
    logger = std::make_unique<CustomLogger>(file, "Orvanthe Log started");
    juce::Logger::setCurrentLogger(logger.get());
    juce::Logger::writeToLog("Orvanthe version v1.0.0");
}

void AudioPluginAudioProcessor::prepareToPlay(double sampleRate, int)
{
    if (std::isfinite(sampleRate) && sampleRate > 0.0)
        state.sampleRate = sampleRate;
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void AudioPluginAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                             juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    juce::Optional<juce::AudioPlayHead::PositionInfo> rawPosition;
    if (auto* host = getPlayHead())
        rawPosition = host->getPosition();
    // Without a position nothing is known about the transport: pass the MIDI on.
    if (!rawPosition.hasValue())
        return;
    const auto position = HostPosition::sanitise(*rawPosition);

    runTransportTransition(position.getIsPlaying());

    if (!position.getIsPlaying())
        return;

    updateTempoAndTimeSignature(position);
    realTimeHumanizer.humanizeBlock(position, midiMessages, buffer.getNumSamples());
    midiRecorder.recordBlock(position, midiMessages);
}

void AudioPluginAudioProcessor::runTransportTransition(bool hostIsPlaying)
{
    if (hostIsPlaying == state.isPlaying)
        return;

    state.isPlaying = hostIsPlaying;

    std::shared_ptr<Take> take;
    if (midiRecorder.hasRecordedEvents())
        take = std::make_shared<Take>(midiRecorder.setNotesAndEvents());

    realTimeHumanizer.getRecordingStateProcessor().clearNotes();
    state.postNotification(std::move(take));
}

void AudioPluginAudioProcessor::updateTempoAndTimeSignature(
    const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto bpm = position.getBpm())
        state.bpm = *bpm;

    if (const auto signature = position.getTimeSignature())
        state.timeSignature = TimeSignature::fromFraction(signature->numerator, signature->denominator);
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor(*this);
}

void AudioPluginAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto copy = state.apvts.copyState();
    if (const auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(state.apvts.state.getType()))
        return;

    // Same tree type as ours, whatever the letter case of the stored root.
    xml->setTagName(state.apvts.state.getType().toString());

    // A value that is not a finite number would reach the parameters as NaN:
    // such a value is dropped, so its parameter keeps what it had.
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasAttribute("value") &&
            !std::isfinite(child->getStringAttribute("value").getDoubleValue()))
            xml->removeChildElement(child, true);
        child = next;
    }

    state.apvts.replaceState(juce::ValueTree::fromXml(*xml));

    // Observers are components: they may only be called on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        state.notifyObservers();
    else
        state.postNotification();
}
} // namespace audio_plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new audio_plugin::AudioPluginAudioProcessor();
}
