#include "TrackingModule.h"

#include <algorithm>
#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {
// Up to this frequency the swept position counts as moving forwards for the editor's view.
constexpr float kForwardViewLimit = 7.0f;
// The published value carries the direction as an offset of +-100 around the position.
constexpr float kDirectionOffset = 100.0f;
}  // namespace

std::int32_t TrackingModule::init(const TrackingParams& params, std::int32_t setupCode,
                                  std::int32_t sampleRate) {
    if (!setUpSmoothed(params, setupCode, sampleRate)) return 1;
    // The curve table is part of the module from set-up on, so a load never allocates.
    curve_.fill(0.0f);
    curveLoaded_ = false;
    last_ = 100;
    half_ = 50;
    quarter_ = 25;
    threeQuarters_ = 75;
    amount_ = 1.0f;
    frequency_ = 0.1f;
    phase_ = 0.0f;
    smoothingTime_ = 0.0f;
    coefficient_ = 1.0f;
    direction_ = 0;
    blockDuration_ = static_cast<float>(blockLength_) / sampleRate_;
    previousPosition_.fill(0.0f);
    currentValue_.store(0.0f, std::memory_order_relaxed);
    publishActivity();
    return 0;
}

std::int32_t TrackingModule::control(const TrackingParams& params, std::int32_t code) {
    if (applyVoiceCode(params, code) || code != kSettingsCode) return 0;
    const float frequency = params.tempoSync ? tempoFrequency(params.tempo, params.tempoRatio)
                                             : params.rate;
    frequency_ = guardSetting(frequency, 0.0f);
    smoothingTime_ = guardSetting(params.smoothing, 0.0f);
    coefficient_ = onePoleCoefficient(smoothingTime_, sampleRate_ * 0.01f);
    amount_ = guardSetting(params.amount, 0.0f);
    return 0;
}

void TrackingModule::updateSampleRate(float rate) {
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    blockDuration_ = static_cast<float>(blockLength_) / rate;
    // The smoothing keeps its time at the new rate.
    coefficient_ = onePoleCoefficient(smoothingTime_, sampleRate_ * 0.01f);
}

SignalPort* TrackingModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    SignalPort* port = SmoothedOutputModule::acquireOutput(code, voice);
    publishActivity();
    return port;
}

void TrackingModule::releaseOutput(std::int32_t code, std::int32_t voice) {
    SmoothedOutputModule::releaseOutput(code, voice);
    publishActivity();
}

void TrackingModule::loadCurve(const float* points, std::int32_t count) {
    if (!points || count <= 0) return;
    if (!curveLoaded_) {
        // A curve needs two points to have a span; the plug-in always sends 255.
        if (count < 2) return;
        last_ = std::min(count, kTrackingCurvePoints) - 1;
        half_ = last_ / 2;
        quarter_ = last_ / 4;
        threeQuarters_ = 3 * last_ / 4;
        curveLoaded_ = true;
    }
    const std::int32_t n = std::min(count, last_ + 1);
    for (std::int32_t i = 0; i < n; ++i) curve_[static_cast<std::size_t>(i)] = guardSetting(points[i], 0.0f);
}

// Brings a position into [0, L): any distance wraps around the curve, and a position that is
// not a number reads the middle.
float TrackingModule::wrapPosition(float position) const {
    const float span = static_cast<float>(last_);
    float p = std::fmod(position, span);
    if (p < 0.0f) p += span;
    if (p >= 0.0f && p < span) return p;
    if (p >= span) return 0.0f;  // just below 0, rounded up to L: the same point as 0
    return static_cast<float>(half_);
}

float TrackingModule::curveValue(float position) const {
    if (!curveLoaded_) return 0.0f;
    const std::int32_t i = clampValue(static_cast<std::int32_t>(position), 0, last_ - 1);
    const float f = position - static_cast<float>(i);
    const float a = curve_[static_cast<std::size_t>(i)];
    if (f == 0.0f) return a;
    return (1.0f - f) * a + f * curve_[static_cast<std::size_t>(i) + 1];
}

void TrackingModule::processBlock() {
    if (skipBlock()) return;
    const float span = static_cast<float>(last_);
    if (frequency_ == 0.0f)
        phase_ = static_cast<float>(half_);
    else
        phase_ = wrapPosition(phase_ + frequency_ * span * blockDuration_);

    const float half = static_cast<float>(half_);
    const float quarter = static_cast<float>(quarter_);
    const float threeQuarters = static_cast<float>(threeQuarters_);
    float published = currentValue_.load(std::memory_order_relaxed);
    const float k = coefficient_;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const std::size_t voice = static_cast<std::size_t>(v);
        if (voiceStates_[voice] != kVoiceActive) {
            resetVoice(v);
            continue;
        }
        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        float p = phase_;
        if (const SignalPort* in = inputPort(input_, v)) {
            p = amount_ * guardSignal(in->samples[0]) * half + phase_;
            const float q = previousPosition_[voice];
            if (p < quarter && q > threeQuarters)
                direction_ = 1;  // wrapped forwards
            else if (p > threeQuarters && q < quarter)
                direction_ = -1;  // wrapped backwards
            else if (p > q)
                direction_ = 1;
            else if (p < q)
                direction_ = -1;
            previousPosition_[voice] = p;
        } else {
            direction_ = frequency_ <= kForwardViewLimit ? 1 : 0;
        }
        p = wrapPosition(p);
        published = 2.0f * p / span - 1.0f;
        if (direction_ == 1) published += kDirectionOffset;
        if (direction_ == -1) published -= kDirectionOffset;

        const float y = curveValue(p);
        float s = smoothed_[voice];
        if (k >= 1.0f) {
            // No smoothing: the output steps once per block, exactly onto the curve.
            s = y;
            std::fill(out, out + blockLength_, s);
        } else {
            for (int i = 0; i < blockLength_; ++i) {
                s = flushTiny(s + k * (y - s));
                out[i] = s;
            }
        }
        smoothed_[voice] = s;
        holdsData_.set(voice, true);
    }
    currentValue_.store(published, std::memory_order_relaxed);
}

}  // namespace trelmon
