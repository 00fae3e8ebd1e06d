/*
 * Implements one oscillator's side of the module protocol. init stores the settings and instance,
 * clears all six input slots, and builds five outputs sized by fixed block and history lengths. It
 * then marks the sync output ports so only they can be patched into a sync input. control routes
 * voice-count, voice-state and five settings codes. Ports are found by code through outputIndex
 * and inputIndex. processBlock zeros the four waveform outputs of active voices.
 */
#include "OscillatorModule.h"

namespace trelmon {

namespace {
// Outputs: saw, square, triangle, sine, sync positions.
constexpr int kOutputs = 5;
// Index 4 is last, so processBlock's loop (o < kSyncOutput) never writes the sync output.
constexpr int kSyncOutput = 4;
}  // namespace

std::int32_t OscillatorModule::init(const OscillatorParams& params, std::int32_t setupCode,
                                    std::int32_t sampleRate, std::int32_t instance) {
    settings_ = params;
    instance_ = instance;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    // setUp is given a copy with constant block and history lengths, so buffer sizes ignore the
    // caller's values. settings_ still keeps what the caller passed.
    OscillatorParams sized = params;
    sized.blockLength = kBlockSize;
    sized.historyLength = kHistoryLength;
    if (!setUp(sized, setupCode == kSetupCode, static_cast<float>(sampleRate), kOutputs, 0)) {
        freeBuffers();
        return 1;
    }
    // This must come after setUp, since the ports are built there. It covers all kMaxVoices, not
    // just voiceCount_, so voices added later by applyVoiceCount already carry the flag.
    for (int v = 0; v < kMaxVoices; ++v) outputs_.port(kSyncOutput, v).syncFlag = 1;
    return 0;
}

void OscillatorModule::freeBuffers() {
    tearDown();
}

std::int32_t OscillatorModule::control(const OscillatorParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode:
        applyVoiceCount(params.voiceCount);
        break;
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    // All five codes copy the entire record, so any one of them replaces every field, not only the
    // group it names.
    case kVoiceSettingsCode:
    case kFmAmountsCode:
    case kPwmAmountCode:
    case kLowFrequencyModeCode:
    case kDriftCode:
        settings_ = params;
        break;
    default:
        break;
    }
    return 0;
}

void OscillatorModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

// For example, code 16 gives 4, and codes 5 to 15 give -1, so acquireOutput receives -1 for them.
int OscillatorModule::outputIndex(std::int32_t code) {
    switch (code) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case kSyncPortCode: return kSyncOutput;
    default: return -1;
    }
}

// Code 13 has no case and gets -1, and connectInput then drops it. Code 16 is both an input and an
// output code, looked up separately.
int OscillatorModule::inputIndex(std::int32_t code) {
    switch (code) {
    case 9: return 0;
    case 10: return 1;
    case 11: return 2;
    case 12: return 3;
    case 14: return 4;
    case kSyncPortCode: return 5;
    default: return -1;
    }
}

SignalPort* OscillatorModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return acquire(outputIndex(code), voice);
}

void OscillatorModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (outputIndex(code) >= 0) release();
}

void OscillatorModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || !voiceInRange(voice)) return;
    // A null port passes this check and clears the sync slot. A non-null port without the flag is
    // refused and leaves the earlier port in place.
    if (code == kSyncPortCode && port && !port->syncFlag) return;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

// Disconnecting writes nullptr directly and skips the sync-flag check.
void OscillatorModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = nullptr;
}

// Signal processing arrives with the oscillators' own work; until then an active oscillator
// renders silence through the protocol.
void OscillatorModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        // Voices that are not active are skipped, so their blocks are neither advanced nor
        // overwritten.
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive) continue;
        for (int o = 0; o < kSyncOutput; ++o) {
            outputs_.advance(o, v);
            float* out = outputs_.block(o, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
