// A tracking module: a control signal shaped by a user-drawn transfer curve. The input, scaled
// by an amount, picks a position around the curve's middle; an internal phase can also sweep the
// position across the curve (free or on the host's tempo), so the module doubles as a
// curve-shaped LFO. The curve value is held for the block and smoothed per sample.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "SmoothedOutputModule.h"

namespace trelmon {

inline constexpr int kTrackingCurvePoints = 255;

struct TrackingParams : ModuleRecord {
    float amount = 0.0f;
    float smoothing = 0.0f;  // tens of milliseconds
    float rate = 0.0f;       // Hz
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
};

class TrackingModule : public SmoothedOutputModule {
public:
    using Params = TrackingParams;

    TrackingModule() = default;
    TrackingModule(const TrackingModule&) = delete;
    TrackingModule& operator=(const TrackingModule&) = delete;

    std::int32_t init(const TrackingParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    std::int32_t control(const TrackingParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // The first curve fixes the curve length (at most 255 points, at least 2); every load copies
    // its points (up to that length) at once. Points that are not numbers read 0.
    void loadCurve(const float* points, std::int32_t count);
    // The published position for the editor's curve view, read from the GUI thread: 2p/L - 1
    // for position p on a curve of last index L, plus 100 while the position increases and minus
    // 100 while it decreases.
    float currentValue() const { return currentValue_.load(std::memory_order_relaxed); }
    // Whether the module renders, for the editor (read from the GUI thread).
    std::int32_t activeForEditor() const { return activeForEditor_.load(std::memory_order_relaxed); }

private:
    float wrapPosition(float position) const;
    float curveValue(float position) const;
    void publishActivity() { activeForEditor_.store(references_.active, std::memory_order_relaxed); }

    std::array<float, kTrackingCurvePoints> curve_{};
    bool curveLoaded_ = false;
    // Last index L of the curve and its integer half, quarter and three quarters.
    std::int32_t last_ = 100;
    std::int32_t half_ = 50;
    std::int32_t quarter_ = 25;
    std::int32_t threeQuarters_ = 75;
    float amount_ = 1.0f;
    float frequency_ = 0.1f;
    float phase_ = 0.0f;
    float smoothingTime_ = 0.0f;
    float coefficient_ = 1.0f;
    float blockDuration_ = kBlockSize / kDefaultSampleRate;  // seconds
    // Direction of the position: shared by the voices and kept across blocks.
    std::int32_t direction_ = 0;
    std::array<float, kMaxVoices> previousPosition_{};
    std::atomic<float> currentValue_{0.0f};
    std::atomic<std::int32_t> activeForEditor_{0};
};

static_assert(PatchedModule<TrackingModule>);
static_assert(PerVoiceModule<TrackingModule>);

}  // namespace trelmon
