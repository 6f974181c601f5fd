#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/StateBlockCheck.h"

#include <cmath>

namespace audio_plugin
{
AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioPluginAudioProcessor(EngineSeeds::fromRandomDevice())
{
}

AudioPluginAudioProcessor::AudioPluginAudioProcessor(const EngineSeeds& seeds)
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      state(*this), hostPosition(state), realTimeHumanizer(state, seeds),
      midiRecorder(state, seeds.take)
{
    juce::Logger::writeToLog("Orvanthe version v1.0.0");
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    juce::Logger::writeToLog("Orvanthe Log ended");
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

    juce::Optional<juce::AudioPlayHead::PositionInfo> reported;
    if (auto* host = getPlayHead())
        reported = host->getPosition();
    const auto located = hostPosition.locate(reported, buffer.getNumSamples());
    // A host that has never said where it is tells nothing of its transport:
    // pass the MIDI on.
    if (!located.hasValue())
        return;
    const auto& position = *located;

    runTransportTransition(position.getIsPlaying());

    if (!position.getIsPlaying())
        return;

    updateTempoAndTimeSignature(position);
    const bool hostSentMidi = !midiMessages.isEmpty();
    realTimeHumanizer.humanizeBlock(position, midiMessages, buffer.getNumSamples());
    midiRecorder.recordBlock(position, midiMessages, hostSentMidi);
}

void AudioPluginAudioProcessor::runTransportTransition(bool hostIsPlaying)
{
    if (hostIsPlaying == state.isPlaying)
        return;

    state.isPlaying = hostIsPlaying;

    // The run goes to the message thread in constant time; there it becomes
    // the take (unless it only carried our own expression messages, which
    // keeps the take the user may still want to drag out) and the observers
    // hear of the change.
    midiRecorder.endRun();
    realTimeHumanizer.getRecordingStateProcessor().clearNotes();
}

void AudioPluginAudioProcessor::updateTempoAndTimeSignature(
    const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto bpm = position.getBpm())
        state.bpm = *bpm;

    if (const auto signature = position.getTimeSignature())
        state.timeSignature =
            TimeSignature::fromFraction(signature->numerator, signature->denominator);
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

namespace
{
// A value tree has no text elements.
void removeTextElements(juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements(*child);
}
} // namespace

void AudioPluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (const auto problem = StateBlockCheck::findProblem(data, sizeInBytes); problem.isNotEmpty())
    {
        juce::Logger::writeToLog("State block refused: " + problem);
        return;
    }

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    const auto treeType = state.apvts.state.getType().toString();
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(treeType))
    {
        juce::Logger::writeToLog(xml == nullptr ? "State block refused: it is not well-formed XML"
                                                : "State block refused: it is another product's");
        return;
    }

    // Same tree type as ours, whatever the letter case of the stored root.
    xml->setTagName(treeType);
    removeTextElements(*xml);

    // A parameter the block lacks keeps its value, and so does one whose stored
    // value is not a finite number (it would reach the parameter as NaN).
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        auto* child = xml->getChildByAttribute("id", ranged->getParameterID());
        if (child == nullptr)
        {
            child = xml->createNewChildElement("PARAM");
            child->setAttribute("id", ranged->getParameterID());
        }
        else if (!child->hasAttribute("value") ||
                 std::isfinite(child->getStringAttribute("value").getDoubleValue()))
        {
            continue;
        }
        child->setAttribute("value", ranged->convertFrom0to1(ranged->getValue()));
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
