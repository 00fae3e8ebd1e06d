/*
 * Implements a per-voice switch that passes input A while a clock is high and input B while it is
 * low. High and low are judged with hysteresis around the middle of the range the clock has shown
 * so far. Between the two thresholds, the last selected value is held. The result passes through a
 * one-pole smoother into the voice's output block. Each voice's VoiceData holds its range, its
 * held and smoothed values, and whether its output holds data. resetVoice and clearAll return this
 * state to defaults.
 */
#include "ElectronicSwitchModule.h"

#include <algorithm>

#include "SignalGuard.h"

namespace trelmon {

namespace {
// Output smoothing in tens of milliseconds (about 0.1 ms): takes the click off each switch.
constexpr float kLagTime = 0.01f;
// Hysteresis either side of the middle of the clock's observed range.
constexpr float kHysteresis = 0.05f;
}  // namespace

std::int32_t ElectronicSwitchModule::init(const ElectronicSwitchParams& params,
                                          std::int32_t setupCode, std::int32_t sampleRate) {
    // Input slots are emptied before setup, so a failed init leaves no ports behind.
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 0)) {
        freeBuffers();
        return 1;
    }
    voices_.fill(VoiceData{});
    // updateSampleRate recomputes this same expression, so both must change together.
    coefficient_ = onePoleCoefficient(kLagTime, sampleRate_ * 0.01f);
    return 0;
}

void ElectronicSwitchModule::freeBuffers() {
    tearDown();
}

std::int32_t ElectronicSwitchModule::control(const ElectronicSwitchParams& params,
                                             std::int32_t code) {
    if (code == kVoiceCountCode) {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // Only voices dropped by a shrinking count are reset, from the new count up to the old
        // one. A growing count resets nothing.
        for (std::int32_t v = voiceCount_; v < old; ++v) resetVoice(v);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    }
    return 0;
}

void ElectronicSwitchModule::updateSampleRate(float rate) {
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    coefficient_ = onePoleCoefficient(kLagTime, sampleRate_ * 0.01f);
}

// Unknown codes give -1, which connectInput and disconnectInput ignore.
int ElectronicSwitchModule::inputIndex(std::int32_t code) {
    switch (code) {
    case kInputA: return kA;
    case kInputB: return kB;
    case kClockInput: return kClock;
    default: return -1;
    }
}

SignalPort* ElectronicSwitchModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return code == kOutput ? acquire(0, voice) : nullptr;
}

void ElectronicSwitchModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code != kOutput) return;
    release();
    // The engine renders this module only while it is active: leave silence behind now.
    if (!references_.active) clearAll();
}

void ElectronicSwitchModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || !voiceInRange(voice)) return;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
    if (index == kClock) {
        // A new clock may swing elsewhere: learn its range afresh.
        VoiceData& data = voices_[static_cast<std::size_t>(voice)];
        // The range starts inverted so the next first sample sets both ends at once.
        data.minimum = 1.0f;
        data.maximum = -1.0f;
    }
}

void ElectronicSwitchModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = nullptr;
}

void ElectronicSwitchModule::resetVoice(int v) {
    if (!outputs_.allocated()) return;
    VoiceData& data = voices_[static_cast<std::size_t>(v)];
    // Only a voice whose output holds data pays for zeroing it.
    if (data.holdsData) outputs_.zero(0, v);
    data = VoiceData{};
    // A silent voice is no longer a shared source that other voices would read.
    outputs_.port(0, v).shared = 0;
}

void ElectronicSwitchModule::clearAll() {
    clearReleased();
    voices_.fill(VoiceData{});
}

void ElectronicSwitchModule::processBlock() {
    if (!outputs_.allocated()) return;
    if (skipInactive()) {
        clearAll();
        return;
    }
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const SignalPort* clock = inputPort(inputs_[kClock], v);
        const SignalPort* a = inputPort(inputs_[kA], v);
        const SignalPort* b = inputPort(inputs_[kB], v);
        // An inactive voice, a missing clock, or a voice with neither A nor B is silenced and its
        // state reset.
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive || !clock || (!a && !b)) {
            resetVoice(v);
            continue;
        }
        SignalPort& port = outputs_.port(0, v);
        if (a && b) {
            // The output is marked slow or shared only when both inputs are.
            port.slow = (a->slow && b->slow) ? 1 : 0;
            port.shared = (a->shared && b->shared) ? 1 : 0;
        } else {
            const SignalPort* only = a ? a : b;
            port.slow = only->slow;
            port.shared = only->shared;
        }

        VoiceData& data = voices_[static_cast<std::size_t>(v)];
        const float* c = clock->samples;
        // The thresholds follow the clock's observed range, from the first sample of each block.
        const float first = guardSignal(c[0]);
        // Only the first sample of each block moves the range. For example, if the first sample is
        // 0.3 on a fresh range, both ends become 0.3, the middle is 0.3, and the thresholds are
        // 0.35 and 0.25.
        data.maximum = std::max(data.maximum, first);
        data.minimum = std::min(data.minimum, first);
        const float middle = 0.5f * (data.maximum + data.minimum);
        const float upper = middle + kHysteresis;
        const float lower = middle - kHysteresis;

        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        const float* inA = a ? a->samples : nullptr;
        const float* inB = b ? b->samples : nullptr;
        float selected = data.selected;
        float y = data.smoothed;
        const float k = coefficient_;
        for (int i = 0; i < blockLength_; ++i) {
            const float x = guardSignal(c[i]);
            // Above the upper threshold the output follows A sample by sample, and below the lower
            // threshold it follows B. A missing side gives 0.
            if (x > upper)
                selected = inA ? guardSignal(inA[i]) : 0.0f;
            else if (x < lower)
                selected = inB ? guardSignal(inB[i]) : 0.0f;
            // Each sample moves y by k times its distance to selected. This rounds off the step at
            // each switch.
            y = flushTiny(y - (y - selected) * k);
            out[i] = y;
        }
        data.selected = selected;
        data.smoothed = y;
        // Marks that the output holds data, so resetVoice knows to zero it later.
        data.holdsData = true;
    }
}

}  // namespace trelmon
