/*
 * Implements the LFO side of the module protocol. init copies the settings, clears the per-voice
 * AM inputs and builds five outputs through setUp. control routes the voice-count, voice-state and
 * settings codes. Outputs are found by numeric code through outputIndex, and the AM input by code
 * 70. processBlock writes zeros to all five outputs of every voice below voiceCount_, whatever
 * each voice's state, unless skipInactive says to skip.
 */
#include "LfoModule.h"

namespace trelmon {

namespace {
// Outputs: sine, square, saw, triangle, mono square.
constexpr int kOutputs = 5;
// Code 70 is also the mono-square output code. Inputs and outputs are looked up separately, so the
// two uses do not meet.
constexpr std::int32_t kAmInputCode = 70;
}  // namespace

std::int32_t LfoModule::init(const LfoParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    settings_ = params;
    // The slots are cleared before setUp, so a repeated init keeps no ports from an earlier patch.
    amInput_.fill(nullptr);
    // The setup code becomes a bool by comparison with kSetupCode. On failure, freeBuffers tears
    // down whatever was built and init returns 1.
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), kOutputs, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void LfoModule::freeBuffers() {
    tearDown();
}

std::int32_t LfoModule::control(const LfoParams& params, std::int32_t code) {
    if (code == kVoiceCountCode)
        applyVoiceCount(params.voiceCount);
    else if (code == kVoiceStateCode)
        applyVoiceState(params);
    else if (code == kSettingsCode)
        settings_ = params;
    // Unrecognised codes are ignored, and the result is always 0.
    return 0;
}

void LfoModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

// Codes 65, 66, 67, 69 and 70 map to 0 to 4. Code 68 has no case, so it gets -1, while code 69
// gives index 3.
int LfoModule::outputIndex(std::int32_t code) {
    switch (code) {
    case 65: return 0;
    case 66: return 1;
    case 67: return 2;
    case 69: return 3;
    case 70: return 4;
    default: return -1;
    }
}

SignalPort* LfoModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return acquire(outputIndex(code), voice);
}

// The voice is ignored. release runs only for a code that maps to an output.
void LfoModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (outputIndex(code) >= 0) release();
}

void LfoModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    // voiceInRange guards the index into amInput_. Any other code is dropped silently.
    if (code == kAmInputCode && voiceInRange(voice)) amInput_[static_cast<std::size_t>(voice)] = port;
}

void LfoModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    // Passing nullptr through connectInput applies the same code and range checks.
    connectInput(code, nullptr, voice);
}

// The LFO's waveforms arrive with its own work; until then it renders silence.
void LfoModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        for (int o = 0; o < kOutputs; ++o) {
            // Each output is advanced before its block is fetched and zeroed.
            outputs_.advance(o, v);
            float* out = outputs_.block(o, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
