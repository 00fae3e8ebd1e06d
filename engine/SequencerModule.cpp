/*
 * Runs the sequencer as a module with ten outputs and ten patched inputs per voice, mapping codes
 * 48 to 57 and 32 to 41 onto indexes 0 to 9. init clears every input link and the lamp state
 * before allocating through setUp, and frees the buffers again if that fails. control passes voice
 * counts on and copies the whole record for the step, bus, clock and step-button codes.
 * processBlock writes zeros into every output of voices 0 to voiceCount_ - 1 unless skipInactive
 * stops it, while the two atomics hand lamp state to the editor thread.
 */
#include "SequencerModule.h"

namespace trelmon {

namespace {
// Outputs: codes 48 (A) to 57 (first-step marker); inputs: codes 32 to 41.
constexpr int kOutputs = 10;
constexpr std::int32_t kFirstOutputCode = 48;
constexpr std::int32_t kFirstInputCode = 32;
}  // namespace

std::int32_t SequencerModule::init(const SequencerParams& params, std::int32_t setupCode,
                                   std::int32_t sampleRate) {
    settings_ = params;
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    // -1 lights no lamp, so isStepLampOn returns 0 for every step until a step is stored.
    lampStep_.store(-1, std::memory_order_relaxed);
    stepChanged_.store(0, std::memory_order_relaxed);
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), kOutputs, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void SequencerModule::freeBuffers() {
    tearDown();
}

std::int32_t SequencerModule::control(const SequencerParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode:
        applyVoiceCount(params.voiceCount);
        break;
    case kStepValueCode:
    case kStepBusCode:
    case kClockCode:
    case kStepButtonCode:
        settings_ = params;
        break;
    default:
        break;
    }
    return 0;
}

void SequencerModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

int SequencerModule::outputIndex(std::int32_t code) {
    const std::int32_t index = code - kFirstOutputCode;
    // Example: code 50 gives index 2; codes 47 and 58 give -1, which releaseOutput skips.
    return (index >= 0 && index < kOutputs) ? index : -1;
}

int SequencerModule::inputIndex(std::int32_t code) {
    const std::int32_t index = code - kFirstInputCode;
    return (index >= 0 && index < 10) ? index : -1;
}

SignalPort* SequencerModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return acquire(outputIndex(code), voice);
}

void SequencerModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (outputIndex(code) >= 0) release();
}

void SequencerModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    // Codes outside 32 to 41 and voices out of range are ignored; disconnectInput reuses this with
    // a null port.
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void SequencerModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

std::int32_t SequencerModule::isStepLampOn(std::int32_t step) const {
    if (step < 0 || step >= kSequencerSteps) return 0;
    return lampStep_.load(std::memory_order_relaxed) == step ? 1 : 0;
}

std::int32_t SequencerModule::takeStepChangedFlag() {
    // Reading and clearing in one exchange means a flag raised in between is kept for the next
    // call instead of being lost.
    return stepChanged_.exchange(0, std::memory_order_relaxed);
}

// The clock and steps arrive with the sequencer's own work; until then it renders silence while
// one of its outputs is held.
void SequencerModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        for (int o = 0; o < kOutputs; ++o) {
            outputs_.advance(o, v);
            float* out = outputs_.block(o, v);
            for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
        }
    }
}

}  // namespace trelmon
