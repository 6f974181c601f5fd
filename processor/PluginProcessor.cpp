#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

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
// The framework's XML reader trips its own assertions on some malformed text
// (broken multi-byte characters, zero bytes). Our blocks are plain ASCII, so
// anything else is refused here first, along with the framework's own header
// checks.
bool hasReadableXmlText(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp(data, "VC2!", 4) != 0)
        return false;
    juce::uint32 length = 0;
    std::memcpy(&length, static_cast<const char*>(data) + 4, 4);
    length = juce::ByteOrder::swapIfBigEndian(length);
    const int textLength = static_cast<int>(length);
    if (textLength <= 0)
        return false;
    const auto* text = static_cast<const char*>(data) + 8;
    const int available = juce::jmin(sizeInBytes - 8, textLength);
    for (int i = 0; i < available; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool terminator = c == 0 && i == available - 1;
        if (!terminator && (c > 0x7E || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')))
            return false;
    }
    return true;
}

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
    if (!hasReadableXmlText(data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    const auto treeType = state.apvts.state.getType().toString();
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(treeType))
        return;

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
