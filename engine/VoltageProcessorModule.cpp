/*
 * Manages eight voltage-processor channels, each with a per-voice signal input, an AM input and an
 * output reference count. Every channel argument is clamped to 0–7 before use, so cable calls
 * never index out of range. init clears all ports and counts before the shared setUp, and control
 * routes voice-count, voice-state and four settings codes. acquireOutput and releaseOutput keep a
 * per-channel count alongside the module-wide count. processBlock writes silence on the even
 * channels of each active voice.
 */
#include "VoltageProcessorModule.h"

namespace trelmon {

std::int32_t VoltageProcessorModule::init(const VoltageProcessorParams& params,
                                          std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    for (InputSlot& slot : amInputs_) slot.fill(nullptr);
    // Counts are reset before setUp so a re-init does not carry over earlier references.
    for (OutputReferences& r : channelReferences_) r.reset();
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), kChannels, 0)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void VoltageProcessorModule::freeBuffers() {
    tearDown();
}

// Out-of-range channels snap to the nearest end, for example -3 becomes 0 and 9 becomes 7.
int VoltageProcessorModule::clampChannel(std::int32_t channel) {
    return channel < 0 ? 0 : (channel >= kChannels ? kChannels - 1 : channel);
}

std::int32_t VoltageProcessorModule::control(const VoltageProcessorParams& params,
                                             std::int32_t code) {
    // Codes 119, 120, 121 and 128 each replace the whole settings record, and any other code is
    // ignored.
    if (code == kVoiceCountCode)
        applyVoiceCount(params.voiceCount);
    else if (code == kVoiceStateCode)
        applyVoiceState(params);
    else if (code == 119 || code == 120 || code == 121 || code == 128)
        settings_ = params;
    return 0;
}

void VoltageProcessorModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

SignalPort* VoltageProcessorModule::acquireOutput(std::int32_t channel, std::int32_t voice) {
    const int c = clampChannel(channel);
    SignalPort* port = acquire(c, voice);
    // The channel count grows only when a port was actually acquired, so a failed acquire leaves
    // both counts unchanged.
    if (port) channelReferences_[static_cast<std::size_t>(c)].acquire();
    return port;
}

void VoltageProcessorModule::releaseOutput(std::int32_t channel, std::int32_t /*voice*/) {
    // Both counts are dropped on every call, whatever the channel, so each release must match one
    // successful acquire.
    channelReferences_[static_cast<std::size_t>(clampChannel(channel))].release();
    release();
}

void VoltageProcessorModule::connectInput(std::int32_t channel, SignalPort* port,
                                          std::int32_t voice) {
    // The voice is range-checked, but the channel is clamped rather than rejected.
    if (voiceInRange(voice))
        inputs_[static_cast<std::size_t>(clampChannel(channel))][static_cast<std::size_t>(voice)] = port;
}

void VoltageProcessorModule::disconnectInput(std::int32_t channel, std::int32_t voice) {
    connectInput(channel, nullptr, voice);
}

void VoltageProcessorModule::connectAmInput(std::int32_t channel, SignalPort* port,
                                            std::int32_t voice) {
    if (voiceInRange(voice))
        amInputs_[static_cast<std::size_t>(clampChannel(channel))][static_cast<std::size_t>(voice)] = port;
}

void VoltageProcessorModule::disconnectAmInput(std::int32_t channel, std::int32_t voice) {
    connectAmInput(channel, nullptr, voice);
}

// The processors' signal path arrives with their own work; until then referenced channels
// render silence. The module is rendered every block, active or not.
void VoltageProcessorModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive) continue;
        // Only even channels are written, matching the outputs 0, 2, 4 and 6.
        for (int c = 0; c < kChannels; c += 2) {
            outputs_.advance(c, v);
            float* out = outputs_.block(c, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
