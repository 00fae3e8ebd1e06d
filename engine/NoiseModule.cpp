#include "NoiseModule.h"

namespace trelmon {

std::int32_t NoiseModule::init(const NoiseParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 0)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void NoiseModule::freeBuffers() {
    tearDown();
}

std::int32_t NoiseModule::control(const NoiseParams& params, std::int32_t code) {
    if (code == kVoiceCountCode) {
        applyVoiceCount(params.voiceCount);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == 39) {
        settings_ = params;
    }
    return 0;
}

void NoiseModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

SignalPort* NoiseModule::acquireOutput(std::int32_t voice) {
    return acquire(0, voice);
}

void NoiseModule::releaseOutput(std::int32_t /*voice*/) {
    release();
}

// Signal processing arrives with this module's own work; until then an active module renders
// silence through the protocol, so patches that use it stay well-formed.
void NoiseModule::processBlock() {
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
