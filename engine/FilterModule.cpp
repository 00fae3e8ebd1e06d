#include "FilterModule.h"

namespace trelmon {

std::int32_t FilterModule::init(const FilterParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 0)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void FilterModule::freeBuffers() {
    tearDown();
}

std::int32_t FilterModule::control(const FilterParams& params, std::int32_t code) {
    if (code == kVoiceCountCode) {
        applyVoiceCount(params.voiceCount);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == 0 || code == 1 || code == 2 || code == 11) {
        settings_ = params;
    }
    return 0;
}

void FilterModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

SignalPort* FilterModule::acquireOutput(std::int32_t voice) {
    return acquire(0, voice);
}

void FilterModule::releaseOutput(std::int32_t /*voice*/) {
    release();
}

int FilterModule::inputIndex(std::int32_t code) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 5: return 5;
        case 6: return 6;
        case 7: return 7;
        default: return -1;
    }
}

void FilterModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice)) inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void FilterModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

// Signal processing arrives with this module's own work; until then an active module renders
// silence through the protocol, so patches that use it stay well-formed.
void FilterModule::processBlock() {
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
