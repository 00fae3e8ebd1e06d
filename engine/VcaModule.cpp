/*
 * Keeps the VCA's settings and four per-voice input-port tables, and renders its single output.
 * init clears the ports and calls the shared setUp, and control dispatches voice-count,
 * voice-state and settings codes. Cable calls first translate a port code into a slot index
 * through outputIndex or inputIndex. processBlock writes silence into each output block of each
 * active voice.
 */
#include "VcaModule.h"

namespace trelmon {

std::int32_t VcaModule::init(const VcaParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    // The set-up flag is true only when setupCode is 100.
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 0)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void VcaModule::freeBuffers() {
    tearDown();
}

std::int32_t VcaModule::control(const VcaParams& params, std::int32_t code) {
    // Code 100 doubles as set-up and voice count. Code 102 replaces the whole settings record, and
    // any other code is ignored.
    if (code == kVoiceCountCode) {
        applyVoiceCount(params.voiceCount);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == 102) {
        settings_ = params;
    }
    return 0;
}

void VcaModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

// Only port code 2 is an output, in slot 0. Every other code yields -1.
int VcaModule::outputIndex(std::int32_t code) {
    switch (code) {
        case 2: return 0;
        default: return -1;
    }
}

SignalPort* VcaModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return acquire(outputIndex(code), voice);
}

void VcaModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (outputIndex(code) >= 0) release();
}

// Codes 0, 1, 3 and 4 map to slots 0–3. Code 2 is skipped because it is the output.
int VcaModule::inputIndex(std::int32_t code) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 3: return 2;
        case 4: return 3;
        default: return -1;
    }
}

void VcaModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    // Unknown codes and out-of-range voices are ignored, so a bad cable leaves every slot
    // unchanged.
    if (index >= 0 && voiceInRange(voice)) inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void VcaModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

// Signal processing arrives with this module's own work; until then an active module renders
// silence through the protocol, so patches that use it stay well-formed.
void VcaModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive) continue;
        // Every output slot is advanced before it is written, once per active voice.
        for (int o = 0; o < outputs_.outputs(); ++o) {
            outputs_.advance(o, v);
            float* out = outputs_.block(o, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
