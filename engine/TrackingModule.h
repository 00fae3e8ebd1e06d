// A tracking module: a control signal shaped by a user-drawn 255-point curve, or the curve swept
// by an internal phase as a curve-shaped LFO.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

inline constexpr int kTrackingCurvePoints = 255;

struct TrackingParams : ModuleRecord {
    float amount = 0.0f;
    float smoothing = 0.0f;  // ms
    float rate = 0.0f;       // Hz
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
};

class TrackingModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;
    static constexpr std::int32_t kSettingsCode = 39;

    TrackingModule() = default;
    TrackingModule(const TrackingModule&) = delete;
    TrackingModule& operator=(const TrackingModule&) = delete;

    std::int32_t init(const TrackingParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const TrackingParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);
    // Copies up to 255 points; missing points read 0.
    void loadCurve(const float* points, std::int32_t count);
    // The current input value, for the editor's curve view (read from the GUI thread).
    float currentValue() const { return currentValue_.load(std::memory_order_relaxed); }
    // Whether the module renders, for the editor (read from the GUI thread).
    std::int32_t activeForEditor() const { return activeForEditor_.load(std::memory_order_relaxed); }

private:
    InputSlot input_{};
    std::array<float, kTrackingCurvePoints> curve_{};
    TrackingParams settings_{};
    std::atomic<float> currentValue_{0.0f};
    std::atomic<std::int32_t> activeForEditor_{0};
};

}  // namespace trelmon
