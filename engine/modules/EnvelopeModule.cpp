#include "EnvelopeModule.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// Each segment aims past its end level so that the exponential reaches it in finite time.
constexpr float kAttackOvershoot = 1.5f;
constexpr float kUndershoot = 0.1f;
constexpr float kSegmentEndThreshold = 0.001f;
constexpr float kReleaseEndThreshold = 0.0001f;
constexpr float kIdleLevel = 0.0f;
constexpr float kSustainGlideMs = 2.0f;

// Shortest times: below them a segment would click.
constexpr float kAttackScale = 1.5f;
constexpr float kMinimumAttackMs = 0.3f;
constexpr float kDecayScale = 1.1f;
constexpr float kMinimumDecayMs = 1.0f;
constexpr float kMinimumReleaseMs = 10.0f;

// A time from a record: NaN and anything below the minimum take the minimum.
float segmentTime(float milliseconds, float minimum) {
    return milliseconds >= minimum ? milliseconds : minimum;
}

}  // namespace

std::int32_t EnvelopeModule::init(const EnvelopeParams& params, std::int32_t setupCode,
                                  std::int32_t sampleRate) {
    trigger_.fill(nullptr);
    segments_.fill(kSegmentIdle);
    busy_ = 0;
    triggerLevels_.fill(0);
    peakScales_.fill(1.0f);
    lastOutputs_.fill(0.0f);
    running_.fill(0);
    runningVoices_ = 0;
    readEveryTrigger_ = true;
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    samplesPerMs_ = rate / 1000.0f;
    attackMs_ = decayMs_ = releaseMs_ = 0.0f;
    sustain_ = 1.0f;
    recomputeCoefficients();
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void EnvelopeModule::freeBuffers() {
    tearDown();
}

float EnvelopeModule::coefficient(float milliseconds) const {
    if (!(milliseconds > 0.0f)) return 1.0f;
    return 1.0f - std::exp(-1.0f / (milliseconds * samplesPerMs_));
}

void EnvelopeModule::recomputeCoefficients() {
    attackCoefficient_ = coefficient(attackMs_);
    decayCoefficient_ = coefficient(decayMs_);
    releaseCoefficient_ = coefficient(releaseMs_);
    sustainGlideCoefficient_ = coefficient(kSustainGlideMs);
}

std::int32_t EnvelopeModule::control(const EnvelopeParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        readEveryTrigger_ = true;
        for (std::int32_t v = voiceCount_; v < old; ++v) {
            const std::size_t i = static_cast<std::size_t>(v);
            setSegment(i, kSegmentIdle);
            setRunning(i, 0);
            lastOutputs_[i] = 0.0f;
        }
        break;
    }
    case kSilenceVoiceCode:
        setSegment(static_cast<std::size_t>(clampVoiceIndex(params.voiceIndex, voiceCount_)), kSegmentIdle);
        break;
    case kSettingsCode:
        // A raw sustain (a chunk can hold any float) only has to stay a number; the times are
        // raised to their minimums, which also turns NaN into the minimum.
        sustain_ = boundedSetting(params.sustain, 0.0f, -kSignalLimit, kSignalLimit);
        attackMs_ = segmentTime(kAttackScale * params.attack, kMinimumAttackMs);
        decayMs_ = segmentTime(kDecayScale * params.decay, kMinimumDecayMs);
        releaseMs_ = segmentTime(params.release, kMinimumReleaseMs);
        recomputeCoefficients();
        break;
    default:
        break;
    }
    return 0;
}

void EnvelopeModule::updateSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate_ = rate;
    samplesPerMs_ = rate / 1000.0f;
    recomputeCoefficients();
}

SignalPort* EnvelopeModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    return (code == kOutputCode || code == kOutputCode + 1) ? acquire(0, voice) : nullptr;
}

void EnvelopeModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code == kOutputCode || code == kOutputCode + 1) release();
}

void EnvelopeModule::connectInput(SignalPort* port, std::int32_t voice) {
    if (voiceInRange(voice)) trigger_[static_cast<std::size_t>(voice)] = port;
    readEveryTrigger_ = true;
}

void EnvelopeModule::disconnectInput(std::int32_t voice) {
    connectInput(nullptr, voice);
}


void EnvelopeModule::gateOn(std::int32_t voice) {
    const std::size_t v = static_cast<std::size_t>(clampVoiceIndex(voice, voiceCount_));
    peakScales_[v] = 1.0f;
    setSegment(v, kSegmentAttack);
    setRunning(v, 1);
}

void EnvelopeModule::gateOff(std::int32_t voice) {
    setSegment(static_cast<std::size_t>(clampVoiceIndex(voice, voiceCount_)), kSegmentRelease);
}

void EnvelopeModule::silenceVoice(int voice) {
    const std::size_t v = static_cast<std::size_t>(voice);
    setSegment(v, kSegmentIdle);
    setRunning(v, 0);
    lastOutputs_[v] = 0.0f;
}

void EnvelopeModule::readTrigger(int voice) {
    const SignalPort* port = inputPort(trigger_, voice);
    if (!port) return;
    // Hysteresis: between the two thresholds (and for NaN) the gate keeps its level.
    const float x = port->samples[0];
    std::int32_t& level = triggerLevels_[static_cast<std::size_t>(voice)];
    std::int32_t next = level;
    if (x > 0.4f)
        next = 1;
    else if (x < 0.1f)
        next = 0;
    if (next == level) return;
    level = next;
    if (next)
        gateOn(voice);
    else
        gateOff(voice);
}

void EnvelopeModule::renderVoice(int voice) {
    const std::size_t v = static_cast<std::size_t>(voice);
    std::int32_t segment = segments_[v];
    const bool rendering = segment == kSegmentAttack || segment == kSegmentDecay ||
                           segment == kSegmentSustain || segment == kSegmentRelease;
    if (!rendering) {
        // Idle: the first block after the voice stopped writes the idle level once.
        if (running_[v]) {
            setRunning(v, 0);
            setSegment(v, kSegmentIdle);
            outputs_.advance(0, voice);
            float* out = outputs_.block(0, voice);
            std::fill(out, out + blockLength_, kIdleLevel);
            lastOutputs_[v] = kIdleLevel;
        }
        return;
    }

    outputs_.advance(0, voice);
    float* out = outputs_.block(0, voice);
    const float peak = peakScales_[v];
    const float sustain = sustain_;
    float y = lastOutputs_[v];
    int i = 0;
    // Each segment runs until the block ends or its end level is reached; a segment change takes
    // effect from the next sample of the same block.
    while (i < blockLength_) {
        if (segment == kSegmentAttack) {
            const float target = kAttackOvershoot * peak;
            const float top = peak - kSegmentEndThreshold;
            const float c = attackCoefficient_;
            for (; i < blockLength_; ++i) {
                y = flushTiny(y + (target - y) * c);
                if (y > top) {
                    // The second-stage level is always 1, so the peak leads straight to the decay.
                    y = peak;
                    out[i++] = y;
                    segment = kSegmentDecay;
                    break;
                }
                out[i] = y;
            }
        } else if (segment == kSegmentDecay) {
            const float target = sustain - kUndershoot * peak;
            const float end = sustain + kSegmentEndThreshold;
            const float c = decayCoefficient_;
            for (; i < blockLength_; ++i) {
                if (y < end) {
                    segment = kSegmentSustain;
                    break;
                }
                y = flushTiny(y + (target - y) * c);
                out[i] = y;
            }
            if (segment == kSegmentDecay && y < end) segment = kSegmentSustain;
        } else if (segment == kSegmentSustain) {
            // The glide follows a changed sustain level smoothly.
            const float c = sustainGlideCoefficient_;
            const float next = y + (sustain - y) * c;
            if ((sustain == 0.0f ? flushTiny(next) : next) == y) {
                // Settled: every sample of the glide would give this same value.
                std::fill(out + i, out + blockLength_, y);
                i = blockLength_;
            } else if (sustain == 0.0f) {
                for (; i < blockLength_; ++i) {
                    y = flushTiny(y + (sustain - y) * c);
                    out[i] = y;
                }
            } else {
                for (; i < blockLength_; ++i) {
                    y += (sustain - y) * c;
                    out[i] = y;
                }
            }
        } else if (segment == kSegmentRelease) {
            const float target = kIdleLevel - kUndershoot * peak;
            const float end = kIdleLevel + kReleaseEndThreshold;
            const float c = releaseCoefficient_;
            for (; i < blockLength_; ++i) {
                y = flushTiny(y + (target - y) * c);
                if (y < end) {
                    y = kIdleLevel;
                    // Reaching the end on the block's first sample means the previous block
                    // already ended at the idle level: the voice is done.
                    if (i == 0) segment = kSegmentIdle;
                }
                out[i] = y;
            }
        } else {
            break;
        }
    }
    setSegment(v, segment);
    lastOutputs_[v] = y;
}

void EnvelopeModule::processBlock() {
    if (!outputs_.allocated()) return;
    const std::uint32_t reads = readEveryTrigger_ ? kAllVoices : triggerReads_;
    triggerReads_ = kAllVoices;
    if (!references_.active) {
        if (references_.clearPending) {
            references_.clearPending = 0;
            outputs_.zeroAll();
            for (int v = 0; v < kMaxVoices; ++v) silenceVoice(v);
        }
        readEveryTrigger_ = true;
        return;
    }
    readEveryTrigger_ = false;
    // Idle voices whose trigger cannot have changed have nothing to do.
    forEachVoiceIn(voicesToVisit(reads | busy_ | runningVoices_), [this](int v) {
        readTrigger(v);
        renderVoice(v);
    });
}

}  // namespace trelmon
