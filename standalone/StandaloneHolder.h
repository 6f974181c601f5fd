#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace detail
{
// Set before the framework's holder opens the device, whose blocks may reach
// the transport from then on.
struct TransportLink
{
    StandaloneTransport& transport;
};
} // namespace detail

// The framework's standalone holder (processor, devices, settings) with the
// app's transport as the processor's play head. Each device block runs
// through the transport, so the processor sees a host's playing transport.
class StandaloneHolder : private detail::TransportLink, public juce::StandalonePluginHolder
{
public:
    // The transport must outlive the holder.
    StandaloneHolder(juce::PropertySet* settingsToUse, StandaloneTransport& transport);
    ~StandaloneHolder() override;

    void createPlugin() override;

private:
    void
    audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                     float* const* outputs, int numOutputs, int numSamples,
                                     const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
};
