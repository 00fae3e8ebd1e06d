#include "SampleHoldModule.h"

#include <algorithm>
#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {
// The clock toggles at twice the knob rate, so a full square cycle takes two toggles and both
// edges take a sample.
constexpr float kToggleFactor = 2.0f;
// A rate of 0 or less (or one that is not a number) leaves the clock this slow instead of
// stopping it with an infinite period.
constexpr float kLowestClockFrequency = 1.0e-6f;
// Voice v's clock starts this many samples into its cycle, so the voices' clocks are staggered.
constexpr double kVoiceStagger = 100.0;
// Edges of a clock input: above the upper threshold is high, below the lower one low; in
// between nothing changes, so a hovering clock takes no sample.
constexpr float kClockHigh = 0.5f;
constexpr float kClockLow = 0.4f;
}  // namespace

std::int32_t SampleHoldModule::init(const SampleHoldParams& params, std::int32_t setupCode,
                                    std::int32_t sampleRate) {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    outputReferences_.fill(0);
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, kOutputCount, 1)) {
        freeBuffers();
        return 1;
    }
    clockFrequency_ = 10.0f;
    lagTime_ = 0.01f;
    level_ = 0.0f;
    recomputeRateTerms();
    for (int v = 0; v < kMaxVoices; ++v) {
        VoiceData& voice = voices_[static_cast<std::size_t>(v)];
        voice = VoiceData{};
        voice.counter = std::fmod(kVoiceStagger * v, period_);
    }
    return 0;
}

void SampleHoldModule::freeBuffers() {
    tearDown();
}

void SampleHoldModule::recomputeRateTerms() {
    samplesPerTenMs_ = sampleRate_ * 0.01f;
    lagCoefficient_ = onePoleCoefficient(lagTime_, samplesPerTenMs_);
    // At least one sample between toggles: a faster clock would only toggle once per sample.
    period_ = std::max(1.0, static_cast<double>(sampleRate_) / static_cast<double>(clockFrequency_));
}

std::int32_t SampleHoldModule::control(const SampleHoldParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        for (std::int32_t v = voiceCount_; v < old; ++v) {
            resetValue(v);
            stopClock(v);
        }
        break;
    }
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    case kSettingsCode: {
        level_ = guardSetting(params.level, 0.0f);
        lagTime_ = guardSetting(params.lagTime, 0.0f);
        float frequency = params.tempoSync ? tempoFrequency(params.tempo, params.tempoRatio)
                                           : kToggleFactor * params.rate;
        if (!(frequency >= kLowestClockFrequency)) frequency = kLowestClockFrequency;
        clockFrequency_ = std::min(frequency, kSignalLimit);
        recomputeRateTerms();
        break;
    }
    default:
        break;
    }
    return 0;
}

void SampleHoldModule::updateSampleRate(float rate) {
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    recomputeRateTerms();
}

int SampleHoldModule::outputIndex(std::int32_t code) {
    switch (code) {
    case kValueOutput: return kValue;
    case kClockOutput: return kClock;
    default: return -1;
    }
}

int SampleHoldModule::inputIndex(std::int32_t code) {
    switch (code) {
    case kAudioInput: return kAudio;
    case kClockInput: return kExternalClock;
    default: return -1;
    }
}

SignalPort* SampleHoldModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    const int index = outputIndex(code);
    SignalPort* port = acquire(index, voice);
    if (port) ++outputReferences_[static_cast<std::size_t>(index)];
    return port;
}

void SampleHoldModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    const int index = outputIndex(code);
    if (index < 0) return;
    std::int32_t& count = outputReferences_[static_cast<std::size_t>(index)];
    if (count > 0) --count;
    release();
    // The engine renders this module only while it is active: leave silence behind now.
    if (!references_.active) clearAll();
}

void SampleHoldModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void SampleHoldModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

void SampleHoldModule::clearAll() {
    clearReleased();
    for (VoiceData& voice : voices_) {
        voice.counter = 0.0;
        voice.latch = 0;
        voice.held = voice.smoothed = 0.0f;
        voice.valueHoldsData = voice.clockHoldsData = false;
    }
}

void SampleHoldModule::renderClock(int v) {
    VoiceData& voice = voices_[static_cast<std::size_t>(v)];
    outputs_.advance(kClock, v);
    float* out = outputs_.block(kClock, v);
    double counter = voice.counter;
    float level = voice.clockLevel;
    if (counter >= period_ - blockLength_) {
        for (int i = 0; i < blockLength_; ++i) {
            counter += 1.0;
            if (counter >= period_) {
                counter -= period_;
                // After the period shrank (a faster rate), one toggle starts the new cycle
                // instead of a burst of toggles while the counter works its way down.
                if (counter >= period_) counter = std::fmod(counter, period_);
                level = 1.0f - level;
            }
            out[i] = level;
        }
    } else {
        counter += blockLength_;
        std::fill(out, out + blockLength_, level);
    }
    voice.counter = counter;
    voice.clockLevel = level;
    voice.clockHoldsData = true;
}

void SampleHoldModule::stopClock(int v) {
    if (!outputs_.allocated()) return;
    VoiceData& voice = voices_[static_cast<std::size_t>(v)];
    voice.counter = 0.0;
    if (voice.clockHoldsData) {
        outputs_.zero(kClock, v);
        voice.clockHoldsData = false;
    }
}

void SampleHoldModule::resetValue(int v) {
    if (!outputs_.allocated()) return;
    VoiceData& voice = voices_[static_cast<std::size_t>(v)];
    voice.latch = 0;
    voice.held = voice.smoothed = 0.0f;
    if (voice.valueHoldsData) {
        outputs_.zero(kValue, v);
        voice.valueHoldsData = false;
    }
    // A silent voice is no longer a shared source that other voices would read.
    outputs_.port(kValue, v).shared = 0;
}

void SampleHoldModule::renderValue(int v, const SignalPort& audio, const float* clock) {
    VoiceData& voice = voices_[static_cast<std::size_t>(v)];
    outputs_.advance(kValue, v);
    float* out = outputs_.block(kValue, v);
    const float* in = audio.samples;
    std::int32_t latch = voice.latch;
    float held = voice.held;
    float smoothed = voice.smoothed;
    const float k = lagCoefficient_;
    for (int i = 0; i < blockLength_; ++i) {
        const float c = guardSignal(clock[i]);
        if (c > kClockHigh && latch) {
            held = guardSignal(in[i]);
            latch = 0;
        } else if (c < kClockLow && !latch) {
            held = guardSignal(in[i]);
            latch = 1;
        }
        smoothed = flushTiny(smoothed - (smoothed - held) * k);
        out[i] = flushTiny(smoothed * level_);
    }
    voice.latch = latch;
    voice.held = held;
    voice.smoothed = smoothed;
    voice.valueHoldsData = true;
}

void SampleHoldModule::processBlock() {
    if (!outputs_.allocated()) return;
    if (skipInactive()) {
        clearAll();
        return;
    }
    const InputSlot& audioSlot = inputs_[kAudio];
    const InputSlot& clockSlot = inputs_[kExternalClock];
    const bool valueWanted = outputReferences_[kValue] > 0;
    const bool internalClock = clockSlot[0] == nullptr;
    const bool clockWanted = outputReferences_[kClock] > 0 || (valueWanted && internalClock);

    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        if (clockWanted)
            renderClock(v);
        else
            stopClock(v);
    }

    const SignalPort* firstAudio = audioSlot[0];
    const bool monoSource = firstAudio && firstAudio->shared;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const SignalPort* audio = inputPort(audioSlot, v);
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive || !audio) {
            resetValue(v);
            continue;
        }
        SignalPort& port = outputs_.port(kValue, v);
        port.shared = monoSource ? 1 : 0;
        // A mono source gives every voice the same value: voice 0 renders it for all.
        if (!valueWanted || (monoSource && v != 0)) {
            resetValue(v);
            continue;
        }
        const float* clock = outputs_.block(kClock, v);
        port.slow = 1;
        if (!internalClock) {
            if (const SignalPort* external = inputPort(clockSlot, v)) {
                clock = external->samples;
                port.slow = external->slow;
            }
        }
        renderValue(v, *audio, clock);
    }
}

}  // namespace trelmon
