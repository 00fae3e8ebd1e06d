/*
 * Generates per-voice low-frequency modulation: one shared phase drives a sine read from a table,
 * and one shared falling ramp with a two-state flag gives saw, square and triangle. Each block,
 * processBlock advances only the shapes that have references and writes one constant per voice and
 * shape, scaled by that voice's fade gain and by a factor from the AM input. A monophonic square
 * output carries the bare flag for all voices. control sets the rate, width, delay and fade, and
 * resets a voice's delay counter and gain on note start, idle or a shrinking voice count, so every
 * voice restarts its delayed fade-in.
 */
#include "LfoModule.h"

#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

constexpr std::int32_t kOwnSineSize = 8192;
constexpr double kTwoPi = 6.283185307179586;
// The lower bound keeps period_ and the divisions in control finite.
constexpr float kMinimumFrequency = 1e-5f;
// Far above any rate the controls reach (100 Hz, or 9 x 350 bpm); keeps the phase arithmetic
// finite for whatever a record holds.
constexpr float kMaximumFrequency = 1e6f;
// Keeps width strictly inside (0, 1), so both 1 - width_ and width_ can be divided by.
constexpr float kMinimumWidth = 1e-6f;
constexpr double kSawLowerBound = -1.0;

}  // namespace

std::int32_t LfoModule::init(const LfoParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    amInput_.fill(nullptr);
    kindReferences_.fill(0);
    shapeReferences_ = 0;
    delayCounters_.fill(0);
    fadeGains_.fill(0.0f);
    zeroGainSettled_.fill(0);
    frequency_ = 0.1f;
    period_ = 10.0f;
    width_ = 0.5f;
    sinePhase_ = 0.0f;
    saw_ = triangle_ = 0.0;
    shapeState_ = 0;
    sawDecrement_ = triangleRise_ = 0.0;
    threshold_ = kSawLowerBound;
    vibratoDelayMs_ = fadeTimeMs_ = 0.0f;
    delayBlocks_ = 0;
    fadeCoefficient_ = 1.0f;
    amAmount_ = 0.0f;

    // A zero or negative rate falls back to the default rather than reaching the divisions in
    // updateSampleRate.
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, kKinds, 1)) {
        freeBuffers();
        return 1;
    }
    // Every voice's mono port is flagged shared, and amFactor reads a shared source from its first
    // sample only.
    for (int v = 0; v < kMaxVoices; ++v) outputs_.port(kMono, v).shared = 1;

    if (params.sineValues && params.sineCount > 0) {
        sine_ = params.sineValues;
        sineSize_ = params.sineCount;
    } else {
        // One extra entry is needed because processBlock interpolates between points i and i + 1,
        // with i as large as the table size minus 1.
        ownSine_.reset(new (std::nothrow) float[kOwnSineSize + 1]);
        if (!ownSine_) {
            freeBuffers();
            return 1;
        }
        for (int i = 0; i < kOwnSineSize; ++i)
            ownSine_[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(kTwoPi * i / kOwnSineSize));
        ownSine_[kOwnSineSize] = ownSine_[0];
        sine_ = ownSine_.get();
        sineSize_ = kOwnSineSize;
    }
    updateSampleRate(rate);
    return 0;
}

void LfoModule::freeBuffers() {
    tearDown();
    ownSine_.reset();
    sine_ = nullptr;
    sineSize_ = 0;
}

void LfoModule::recomputeTimes() {
    const float blocks = blocksPerMs_ * vibratoDelayMs_;
    // The counter must be able to pass the delay, so it stays below the largest count.
    delayBlocks_ = clampValue(saturatingTrunc<std::int32_t>(blocks), 0, std::numeric_limits<std::int32_t>::max() - 1);
    // A one-pole coefficient, applied once per block in processBlock: at 48000 Hz and 100 ms it is
    // 1 - exp(-1/4800), about 0.0002. A fade time of 0 gives 1, so the gain reaches 1 in a single
    // step.
    fadeCoefficient_ = fadeTimeMs_ > 0.0f ? 1.0f - std::exp(-1.0f / (sampleRate_ * fadeTimeMs_ * 0.001f)) : 1.0f;
}

void LfoModule::updateSampleRate(float rate) {
    // Rejects zero, negative, NaN and infinite rates and keeps the previous one.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate_ = rate;
    // At 48000 Hz with 64-sample blocks this is 0.75, so a 200 ms delay becomes 150 blocks.
    blocksPerMs_ = rate / (static_cast<float>(blockLength_) * 1000.0f);
    recomputeTimes();
}

void LfoModule::resetVoice(int voice) {
    delayCounters_[static_cast<std::size_t>(voice)] = 0;
    fadeGains_[static_cast<std::size_t>(voice)] = 0.0f;
}

std::int32_t LfoModule::control(const LfoParams& params, std::int32_t code) {
    switch (code) {
    case kSettingsCode: {
        float f = params.rate;
        if (params.tempoSync) {
            const float beatsPerSecond = params.tempo / 60.0f;
            const std::int32_t ratio = params.tempoRatio;
            // A positive ratio multiplies the beat rate and a negative one divides it: at 120 bpm,
            // ratio 3 gives 6 Hz and ratio -4 gives 0.5 Hz.
            f = ratio > 0   ? beatsPerSecond * static_cast<float>(ratio)
                : ratio < 0 ? beatsPerSecond / -static_cast<float>(ratio)
                            : 0.0f;
        }
        frequency_ = boundedSetting(f, kMinimumFrequency, kMinimumFrequency, kMaximumFrequency);
        period_ = 1.0f / frequency_;
        // Below 1 the falling part of the shape has a length; the plug-in always sends 0.5.
        width_ = boundedSetting(params.width, kMinimumWidth, kMinimumWidth, 1.0f - kMinimumWidth);
        // The ramp falls 2 in (1 - w)/f seconds in state 0 and 2w/(1 - w) in w/f seconds in state
        // 1, so a cycle lasts 1/f. At w = 0.5 the slope is 4f and threshold_ becomes -1.
        const float decrement = 2.0f * frequency_ / (1.0f - width_);
        sawDecrement_ = decrement;
        triangleRise_ = 2.0 * static_cast<double>(frequency_) / static_cast<double>(width_);
        threshold_ = 1.0 - static_cast<double>(decrement) * static_cast<double>(period_) * static_cast<double>(width_);
        vibratoDelayMs_ = params.vibratoDelay;
        fadeTimeMs_ = params.fadeTime;
        recomputeTimes();
        amAmount_ = boundedSetting(params.amount[2], 0.0f, -kSignalLimit, kSignalLimit);
        break;
    }
    case kVoiceStateCode: {
        applyVoiceState(params);
        const std::int32_t v = clampVoiceIndex(params.voiceIndex, voiceCount_);
        if (params.voiceState == kVoiceIdle) resetVoice(v);
        break;
    }
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // Voices between the new count and the old one are reset, and all settled flags are
        // cleared so every voice is written again.
        for (std::int32_t v = voiceCount_; v < old; ++v) resetVoice(v);
        zeroGainSettled_.fill(0);
        break;
    }
    case kNoteStartCode:
        resetVoice(clampVoiceIndex(params.voiceIndex, voiceCount_));
        break;
    default:
        break;
    }
    return 0;
}

int LfoModule::kindOf(std::int32_t code) {
    switch (code) {
    case kSineCode: return kSine;
    case kSquareCode: return kSquare;
    case kSawCode: return kSaw;
    case kTriangleCode: return kTriangle;
    case kMonoSquareCode: return kMono;
    default: return -1;
    }
}

// Cords connect all 32 voices whatever the voice count, so every voice gets its own port.
SignalPort* LfoModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    const int kind = kindOf(code);
    if (kind < 0 || !outputs_.allocated()) return nullptr;
    // Saw, square, triangle and mono all come from advanceShape, so shapeReferences_ counts every
    // non-sine reference and runs that shape while any of them is connected.
    ++kindReferences_[static_cast<std::size_t>(kind)];
    if (kind != kSine) ++shapeReferences_;
    references_.acquire();
    return &outputs_.port(kind, kind == kMono ? 0 : voiceSlot(voice));
}

void LfoModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    const int kind = kindOf(code);
    if (kind < 0) return;
    std::int32_t& count = kindReferences_[static_cast<std::size_t>(kind)];
    // An unmatched release leaves the counts unchanged instead of taking them below zero.
    if (count <= 0) return;
    --count;
    if (kind != kSine && shapeReferences_ > 0) --shapeReferences_;
    references_.release();
}

void LfoModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    // Only the AM input is taken; any other code is ignored.
    if (code == kAmInputCode) amInput_[static_cast<std::size_t>(voiceSlot(voice))] = port;
}

void LfoModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

void LfoModule::clearOutputs() {
    clearReleased();
    for (int v = 0; v < kMaxVoices; ++v) resetVoice(v);
    zeroGainSettled_.fill(0);
}

float LfoModule::amFactor() const {
    const SignalPort* first = amInput_[0];
    if (!first) return 1.0f;
    // With amAmount_ 0.5 and a shared source at 0.4, every voice is scaled by 0.2.
    if (first->shared) return boundedSample(amAmount_ * boundedSample(first->samples[0]));
    // A polyphonic source scales every voice by the sum over the voices.
    float sum = 0.0f;
    for (int v = 0; v < voiceCount_; ++v)
        if (const SignalPort* port = amInput_[static_cast<std::size_t>(v)]) sum += boundedSample(port->samples[0]);
    return boundedSample(amAmount_ * sum);
}

void LfoModule::advanceShape(double dt) {
    // One cycle moves s by 2 in the falling part and by 1 - threshold in the rising part. A step
    // of more than a cycle (a record far beyond the controls) only drops whole cycles.
    const double cycle = 2.0 - kSawLowerBound - threshold_;
    double step = dt * sawDecrement_;
    // At w = 0.5 a cycle is 4, so a step of 9.5 becomes 1.5.
    if (step > cycle) step = std::fmod(step, cycle);
    double s = saw_ - step;
    double t = triangle_;
    std::int32_t state = shapeState_;
    if (state == 0) {
        t = s;
        // Wrapping adds 2, putting s back near 1, and the rising state begins with the triangle
        // still at its low point.
        if (s < kSawLowerBound) {
            s += 2.0;
            state = 1;
        }
    } else {
        t += dt * triangleRise_;
        if (s < threshold_) {
            state = 0;
            // Adds 1 - threshold_, which brings s from just below the threshold back to just below
            // 1, where the next falling part starts.
            s = (1.0 - threshold_) + s;
            t = s;
        }
    }
    // Near the block rate one step can cross a second boundary; without this the shape would
    // drift away below its range.
    for (int crossings = 0; crossings < 4; ++crossings) {
        if (state == 0 && s < kSawLowerBound) {
            s += 2.0;
            state = 1;
        } else if (state == 1 && s < threshold_) {
            state = 0;
            s = (1.0 - threshold_) + s;
            t = s;
        } else {
            break;
        }
    }
    // Square outputs carry shapeState_ as it is, 0 while falling and 1 while rising.
    saw_ = s;
    triangle_ = t;
    shapeState_ = state;
}

void LfoModule::writeVoices(int kind, float value, float am) {
    // An idle voice's gain is 0: its block is the same zero block after block, and once it
    // holds it the voice is not visited again until that zero's sign changes.
    const std::uint32_t zeroBits = std::bit_cast<std::uint32_t>(value * 0.0f * am);
    std::uint32_t& settled = zeroGainSettled_[static_cast<std::size_t>(kind)];
    if (zeroBits != zeroGainBits_[static_cast<std::size_t>(kind)]) {
        zeroGainBits_[static_cast<std::size_t>(kind)] = zeroBits;
        settled = 0;
    }
    forEachVoiceIn(voicesToVisit(~settled), [&](int v) {
        const float gain = fadeGains_[static_cast<std::size_t>(v)];
        outputs_.fillConstant(kind, v, value * gain * am);
        // Only a gain that is exactly +0 may settle a voice; processBlock clears the bit as soon
        // as the voice's fade starts to move.
        if (std::bit_cast<std::uint32_t>(gain) == 0 && outputs_.holdsConstant(kind, v, zeroBits))
            settled |= voiceBit(v);
    });
}

void LfoModule::processBlock() {
    if (!outputs_.allocated()) return;
    // While nothing is referenced, the phase and the ramp stay frozen, and pending clears are
    // still carried out.
    if (!references_.active) {
        if (references_.clearPending) clearOutputs();
        return;
    }
    const float a = amFactor();
    const float dt = static_cast<float>(blockLength_) / sampleRate_;

    if (kindReferences_[kSine] > 0) {
        const float size = static_cast<float>(sineSize_);
        // The phase counts table points: 8192 points, 64-sample blocks at 48000 Hz and 1 Hz move
        // it about 10.9 points per block.
        float phase = sinePhase_ + size * dt * frequency_;
        // Very large steps drop whole table lengths first, so the subtraction loop below runs only
        // a few times.
        if (phase > 2.0f * size) phase = std::fmod(phase, size);
        while (phase > size - 1.0f) phase -= size;
        sinePhase_ = phase;
        // Truncation toward zero: a phase just below 0 reads point 0 and extrapolates slightly.
        const int i = clampValue(static_cast<int>(phase), 0, sineSize_ - 1);
        const float q = phase - static_cast<float>(i);
        const float value = (1.0f - q) * sine_[i] + q * sine_[i + 1];
        writeVoices(kSine, value, a);
    }

    if (shapeReferences_ > 0) {
        advanceShape(static_cast<double>(dt));
        const float state = static_cast<float>(shapeState_);
        if (kindReferences_[kSaw] > 0) writeVoices(kSaw, static_cast<float>(saw_), a);
        if (kindReferences_[kSquare] > 0) writeVoices(kSquare, state, a);
        if (kindReferences_[kTriangle] > 0) writeVoices(kTriangle, static_cast<float>(triangle_), a);
        if (kindReferences_[kMono] > 0) {
            // The bare square, the same for every voice: no fade-in, no AM.
            outputs_.fillConstant(kMono, 0, state);
        }
    }

    const float k = fadeCoefficient_;
    forEachVoiceIn(voicesToVisit(activeVoices()), [&](int v) {
        // Voices outside the active mask are skipped, even when voicesToVisit includes them.
        if (!(activeVoices() & voiceBit(v))) return;
        const std::size_t i = static_cast<std::size_t>(v);
        // The counter stops one past delayBlocks_. With a delay of 0 blocks, it goes from 0 to 1
        // on the first block and the fade starts at once.
        if (delayCounters_[i] <= delayBlocks_) ++delayCounters_[i];
        if (delayCounters_[i] > delayBlocks_) {
            fadeGains_[i] = (1.0f - k) * fadeGains_[i] + k;
            // Clears the voice's settled bit for every shape, so writeVoices writes its new gain
            // on the next block.
            for (std::uint32_t& settled : zeroGainSettled_) settled &= ~voiceBit(v);
        }
    });
}

}  // namespace trelmon
