#include "EnvFollowerModule.h"

namespace trelmon {

std::int32_t EnvFollowerModule::init(const EnvFollowerParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void EnvFollowerModule::freeBuffers() {
    tearDown();
}

std::int32_t EnvFollowerModule::control(const EnvFollowerParams& params, std::int32_t code) {
    if (code == kVoiceCountCode) {
        applyVoiceCount(params.voiceCount);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == 39) {
        settings_ = params;
    }
    return 0;
}

void EnvFollowerModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

int EnvFollowerModule::outputIndex(std::int32_t code) {
    switch (code) {
        case 3: return 0;
        default: return -1;
    }
}

SignalPort* EnvFollowerModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return acquire(outputIndex(code), voice);
}

void EnvFollowerModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (outputIndex(code) >= 0) release();
}

int EnvFollowerModule::inputIndex(std::int32_t code) {
    switch (code) {
        case 1: return 0;
        default: return -1;
    }
}

void EnvFollowerModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice)) inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void EnvFollowerModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

// Signal processing arrives with this module's own work; until then an active module renders
// silence through the protocol, so patches that use it stay well-formed.
void EnvFollowerModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive) continue;
        for (int o = 0; o < outputs_.outputs(); ++o) {
            outputs_.advance(o, v);
            float* out = outputs_.block(o, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
