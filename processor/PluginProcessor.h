#pragma once

#include "humanizer/RealTimeHumanizer.h"
#include "processor/EngineSeeds.h"
#include "processor/HostPosition.h"
#include "processor/MidiDelayLine.h"
#include "processor/ProcessLog.h"
#include "processor/State.h"
#include "recording/MidiRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace audio_plugin
{
class AudioPluginAudioProcessor : public juce::AudioProcessor, private juce::ValueTree::Listener
{
public:
    AudioPluginAudioProcessor();
    explicit AudioPluginAudioProcessor(const EngineSeeds& seeds);
    ~AudioPluginAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Orvanthe"; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The latency the exact live timing reports at a sample rate: room for
    // the earliest shift Timing and Randomness can ask for.
    static int exactTimingLatency(double sampleRate);
    // Audio thread: whether this run's live timing is exact (a change of the
    // choice takes effect while the transport is stopped or as it starts).
    bool isLiveTimingExact() const { return exactTiming; }
    const MidiDelayLine& getDelayLine() const { return delayLine; }

    State& getState() { return state; }
    MidiRecorder& getMidiRecorder() { return midiRecorder; }

private:
    // Whether the transport started or stopped with this block.
    bool runTransportTransition(bool hostIsPlaying);
    // The take section that follows the parameters in a state block.
    void restoreTake(const char* section, std::size_t size);
    // The learned groove in a state block's XML, which it takes out.
    void restoreGroove(juce::XmlElement& xml);
    void followLoops(const juce::AudioPlayHead::PositionInfo& position, int numSamples,
                     bool runStarted);
    void updateTempoAndTimeSignature(const juce::AudioPlayHead::PositionInfo& position);
    void followLiveTimingChoice(juce::MidiBuffer& midi);
    void moveToInput(juce::AudioPlayHead::PositionInfo& position) const;
    // Message thread: the latency hosts compensate follows the choice.
    void reportLatency();
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected(juce::ValueTree&) override { reportLatency(); }
    // First, so it goes last: every other member may still write a line.
    juce::SharedResourcePointer<ProcessLog> log;
    State state;
    HostPosition hostPosition;
    RealTimeHumanizer realTimeHumanizer;
    MidiRecorder midiRecorder;
    MidiDelayLine delayLine;
    bool exactTiming = false;
    // Where the last playing block ended, in quarter notes (audio thread).
    double runReachedPpq = 0.0;
    double previousBlockPpq = 0.0;
    // The take last found too large to save, so the log says it once (hosts
    // may save from threads of their own).
    std::atomic<const juce::MemoryBlock*> takeLeftOut{nullptr};
    static constexpr char takeSectionMagic[4] = {'O', 'R', 'V', 'T'};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioPluginAudioProcessor)
};
} // namespace audio_plugin
