#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "groove/GrooveXml.h"
#include "humanizer/MidiSampleTimingHumanizer.h"
#include "processor/StateBlockCheck.h"
#include "recording/TakeFile.h"

#include <cmath>
#include <cstring>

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
    state.apvts.state.addListener(this);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    state.apvts.state.removeListener(this);
    juce::Logger::writeToLog("Orvanthe Log ended");
}

void AudioPluginAudioProcessor::prepareToPlay(double sampleRate, int)
{
    if (std::isfinite(sampleRate) && sampleRate > 0.0)
        state.sampleRate = sampleRate;
    delayLine.setLatency(exactTiming ? exactTimingLatency(state.sampleRate) : 0);
    reportLatency();
}

int AudioPluginAudioProcessor::exactTimingLatency(double sampleRate)
{
    return (int)std::ceil(MidiSampleTimingHumanizer::largestEarlyShift() * sampleRate /
                          MidiSampleTimingHumanizer::tableSampleRate);
}

void AudioPluginAudioProcessor::reportLatency()
{
    setLatencySamples(state.isExactLiveTimingChosen() ? exactTimingLatency(state.sampleRate) : 0);
}

void AudioPluginAudioProcessor::valueTreePropertyChanged(juce::ValueTree& tree,
                                                         const juce::Identifier&)
{
    // The parameters' tree is brought up to date on the message thread.
    if (tree.getProperty("id").toString() == "liveTiming")
        reportLatency();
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

    if (!state.isPlaying)
        followLiveTimingChoice(midiMessages);

    // A host that has never said where it is tells nothing of its transport:
    // the MIDI passes on.
    const bool playing = located.hasValue() && located->getIsPlaying();
    const bool transportChanged = located.hasValue() && runTransportTransition(playing);

    const std::vector<ExactPlace>* exactPlaces = nullptr;
    bool learned = false;
    if (playing)
    {
        state.liveGroove = state.groove.acquire();
        auto position = *located;
        if (exactTiming)
            moveToInput(position);
        updateTempoAndTimeSignature(position);
        followLoops(position, buffer.getNumSamples(), transportChanged);
        const bool hostSentMidi = !midiMessages.isEmpty();
        realTimeHumanizer.humanizeBlock(position, midiMessages, buffer.getNumSamples());
        exactPlaces = realTimeHumanizer.getExactPlaces();
        // The take holds the notes where they were played, whichever the
        // live timing: the buffer as it stands, before any delay. A learned
        // groove's push and pull are the take's own, so its notes are kept
        // where they came, not also where the block put them.
        learned = MidiSampleTimingHumanizer::learnedMeter(state) != nullptr;
        midiRecorder.recordBlock(position, midiMessages, hostSentMidi,
                                 learned ? exactPlaces : nullptr);
    }

    // In the exact timing, everything leaves through the delay, stopped or
    // playing, so the output stays in order. When the transport stops, note-ons
    // still held are not sent (nor their note-offs): the host ends its notes
    // as it stops, and a late note would sound after that.
    // In the block, a groove's late notes are held (without a latency: the
    // delay is the feel) and sent at their own samples in a later block;
    // early ones move only within their block. Held notes still leave after
    // the groove is gone; with none held, the built-in feel passes straight on.
    if (exactTiming || learned || !delayLine.isEmpty())
        delayLine.process(midiMessages, exactTiming || learned ? exactPlaces : nullptr,
                          buffer.getNumSamples(), transportChanged && !playing);
}

void AudioPluginAudioProcessor::moveToInput(juce::AudioPlayHead::PositionInfo& position) const
{
    // A host that compensates the latency (Ardour, in both formats) reports
    // where this block's output will sound: its input lies the latency
    // further on in the music, and that is where the grooves and the take
    // place it.
    const int latency = delayLine.getLatency();
    if (const auto ppq = position.getPpqPosition())
        position.setPpqPosition(*ppq + latency / state.sampleRate *
                                           position.getBpm().orFallback(state.bpm) / 60.0);
    if (const auto samples = position.getTimeInSamples())
        position.setTimeInSamples(*samples + latency);
    if (const auto seconds = position.getTimeInSeconds())
        position.setTimeInSeconds(*seconds + latency / state.sampleRate);
}

void AudioPluginAudioProcessor::followLiveTimingChoice(juce::MidiBuffer& midi)
{
    const bool chosen = state.isExactLiveTimingChosen();
    if (chosen == exactTiming)
        return;
    // What the delay still holds leaves now, in order, ahead of this block.
    if (exactTiming)
        delayLine.flush(midi);
    exactTiming = chosen;
    delayLine.setLatency(exactTiming ? exactTimingLatency(state.sampleRate) : 0);
}

bool AudioPluginAudioProcessor::runTransportTransition(bool hostIsPlaying)
{
    if (hostIsPlaying == state.isPlaying)
        return false;

    state.isPlaying = hostIsPlaying;

    // The run goes to the message thread in constant time; there it becomes
    // the take (unless it only carried our own expression messages, which
    // keeps the take the user may still want to drag out) and the observers
    // hear of the change.
    midiRecorder.endRun(runReachedPpq);
    realTimeHumanizer.getRecordingStateProcessor().clearNotes();
    return true;
}

void AudioPluginAudioProcessor::followLoops(const juce::AudioPlayHead::PositionInfo& position,
                                            int numSamples, bool runStarted)
{
    const auto ppq = position.getPpqPosition();
    if (!ppq.hasValue())
        return;

    // A host that loops a section keeps playing and jumps back: each pass is
    // a run of its own, so a take never lays passes on top of each other.
    // Only a real step back counts: not rounding (under the 0.1 quarter note
    // that restarts the Pad's swell) nor a host playing slower than its tempo.
    if (!runStarted && *ppq <= runReachedPpq - MidiRecorder::samePlace && *ppq < previousBlockPpq)
        midiRecorder.endLoopPass(runReachedPpq);

    previousBlockPpq = *ppq;
    runReachedPpq = *ppq + numSamples / state.sampleRate * state.bpm / 60.0;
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
    {
        if (const auto groove = state.groove.get())
            xml->addChildElement(GrooveXml::toXml(*groove).release());
        copyXmlToBinary(*xml, destData);
    }

    // The take follows the parameters' block, where releases that know
    // nothing of it never look: "ORVT", its length, its file's bytes.
    const auto take = state.getTakeFile();
    if (take == nullptr || take->isEmpty() || destData.isEmpty())
        return;
    if (take->getSize() > TakeFile::maxBytes)
    {
        if (takeLeftOut.exchange(take.get()) != take.get())
            juce::Logger::writeToLog(
                "Take left out of the state: its file is " +
                juce::String((juce::int64)take->getSize()) + " bytes, more than the limit of " +
                juce::String((juce::int64)(TakeFile::maxBytes >> 20)) + " MiB");
        return;
    }
    juce::MemoryOutputStream stream(destData, true);
    stream.write(takeSectionMagic, 4);
    stream.writeInt((int)take->getSize());
    stream.write(take->getData(), take->getSize());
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
    const auto parametersSize = StateBlockCheck::parametersSize(data, sizeInBytes);
    if (const auto problem = StateBlockCheck::findProblem(data, parametersSize);
        problem.isNotEmpty())
    {
        juce::Logger::writeToLog("State block refused: " + problem);
        return;
    }

    const auto xml = getXmlFromBinary(data, parametersSize);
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
    restoreGroove(*xml);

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
        else if (!child->hasAttribute("value"))
        {
            continue;
        }
        else
        {
            // The framework reads the text again as it restores the value.
            const auto text =
                StateBlockCheck::withReadableExponent(child->getStringAttribute("value"));
            child->setAttribute("value", text);
            if (std::isfinite(text.getDoubleValue()))
                continue;
        }
        child->setAttribute("value", ranged->convertFrom0to1(ranged->getValue()));
    }

    state.apvts.replaceState(juce::ValueTree::fromXml(*xml));
    restoreTake(static_cast<const char*>(data) + parametersSize,
                (std::size_t)(sizeInBytes - parametersSize));

    // Observers are components: they may only be called on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        state.notifyObservers();
    else
        state.postNotification();
}

void AudioPluginAudioProcessor::restoreGroove(juce::XmlElement& xml)
{
    // Taken out: the parameters' tree has no place for it.
    auto* element = xml.getChildByName(GrooveXml::tag);
    if (element == nullptr)
    {
        state.groove.set(nullptr);
        return;
    }
    auto read = GrooveXml::fromXml(*element);
    xml.removeChildElement(element, true);
    if (!read.groove)
    {
        // The groove there is stays, as a refused take does.
        juce::Logger::writeToLog("State block's groove refused: " + read.problem);
        return;
    }
    juce::Logger::writeToLog("Groove restored from the state: " + read.groove->name);
    state.groove.set(std::make_shared<const Groove>(std::move(*read.groove)));
}

void AudioPluginAudioProcessor::restoreTake(const char* section, std::size_t size)
{
    // A block without a take keeps the take there is.
    if (size == 0)
        return;
    juce::String problem;
    std::optional<Take> take;
    if (size < 8 || std::memcmp(section, takeSectionMagic, 4) != 0 ||
        juce::ByteOrder::littleEndianInt(section + 4) != size - 8)
    {
        problem = "its take section is damaged";
    }
    else
    {
        auto read = TakeFile::read(section + 8, size - 8);
        problem = read.problem;
        take = std::move(read.take);
    }
    if (!take)
    {
        juce::Logger::writeToLog("State block's take refused: " + problem);
        return;
    }
    juce::Logger::writeToLog("Take restored from the state: " +
                             juce::String((juce::int64)take->notes.size()) + " notes");
    if (juce::MessageManager::existsAndIsCurrentThread())
        state.publishTake(std::move(*take));
    else
        state.postTake(std::move(*take));
}
} // namespace audio_plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new audio_plugin::AudioPluginAudioProcessor();
}
