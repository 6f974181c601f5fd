#include "standalone/StandaloneHolder.h"

StandaloneHolder::StandaloneHolder(juce::PropertySet* settingsToUse,
                                   StandaloneTransport& transportToUse)
    : detail::TransportLink{transportToUse}, juce::StandalonePluginHolder(settingsToUse, false)
{
    // The device already runs, and from here on its blocks pass through the
    // transport, which needs the rate it runs at.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        transport.prepare(device->getCurrentSampleRate());
    if (processor != nullptr)
        processor->setPlayHead(&transport);
}

StandaloneHolder::~StandaloneHolder()
{
    // No device block may reach the transport once it is gone. Closing the
    // device keeps its settings, which the framework saves next.
    deviceManager.closeAudioDevice();
    if (processor != nullptr)
        processor->setPlayHead(nullptr);
}

void StandaloneHolder::createPlugin()
{
    juce::StandalonePluginHolder::createPlugin();
    if (processor != nullptr)
        processor->setPlayHead(&transport);
}

void StandaloneHolder::audioDeviceIOCallbackWithContext(
    const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // As the framework's holder does: a muted input reaches the processor as silence.
    if (muteInput)
    {
        emptyBuffer.clear();
        inputs = emptyBuffer.getArrayOfReadPointers();
    }
    transport.runDeviceBlock(player, inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void StandaloneHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // The framework's holder's start, plus the transport's rate.
    emptyBuffer.setSize(device->getActiveInputChannels().countNumberOfSetBits(),
                        device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();
    transport.prepare(device->getCurrentSampleRate());
    player.audioDeviceAboutToStart(device);
    player.setMidiOutput(deviceManager.getDefaultMidiOutput());
}
