#pragma once

#include "helpers/FakePlayHead.h"
#include "helpers/MessagePump.h"
#include "processor/PluginProcessor.h"

// A processor driven block by block as a host would, with a fake play head
// that the harness advances.
struct ProcessorHarness
{
    explicit ProcessorHarness(const EngineSeeds& seeds = {1, 2, 3, 4, 5},
                              double sampleRate = 48000.0, int blockSize = 512)
        : processor(seeds), sampleRate(sampleRate), blockSize(blockSize), audio(2, blockSize)
    {
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(sampleRate, blockSize);
        playHead.playing(false).bpm(120.0).ppq(0.0).lastBarStart(0.0).signature(4, 4);
    }

    ~ProcessorHarness() { processor.setPlayHead(nullptr); }

    void setParameter(const juce::String& id, float value)
    {
        auto* parameter = processor.getState().apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    void runInPlace(juce::MidiBuffer& midi)
    {
        audio.setSize(2, blockSize, false, false, true);
        processor.processBlock(audio, midi);
    }

    juce::MidiBuffer run(const juce::MidiBuffer& midi)
    {
        juce::MidiBuffer copy(midi);
        runInPlace(copy);
        return copy;
    }

    // One playing block with a note-on, then a stopped block: the take and
    // the two transport notifications are posted.
    void playOneNoteAndStop()
    {
        playHead.playing(true);
        juce::MidiBuffer note;
        note.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8{100}), 0);
        run(note);
        playHead.playing(false);
        run(juce::MidiBuffer());
    }

    // Runs on this (the message) thread what the recorder's timer would run
    // next: takes handed over are published and the observers notified.
    bool settle()
    {
        processor.getMidiRecorder().processHandOvers();
        return pumpPostedMessages();
    }

    double blockLengthInQuarterNotes(double bpm = 120.0) const
    {
        return blockSize / sampleRate * bpm / 60.0;
    }

    audio_plugin::AudioPluginAudioProcessor processor;
    FakePlayHead playHead;
    double sampleRate;
    int blockSize;
    juce::AudioBuffer<float> audio;
};
