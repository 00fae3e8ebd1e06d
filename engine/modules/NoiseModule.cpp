#include "NoiseModule.h"

#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {

// Each voice follows its own sequence: seeds and parameters step apart per voice.
constexpr double kSeed = 0.1;
constexpr double kSeedStep = 0.01;
constexpr double kRate = 0.9999999;
constexpr double kRateStep = 1e-10;
// The pole stays inside the unit circle; the lower limit only matters for records beyond the
// controls, which send 0 to 0.99.
constexpr float kMaximumPole = 0.9999f;

}  // namespace

std::int32_t NoiseModule::init(const NoiseParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    level_ = 1.0f;
    pole_ = 0.0f;
    g_ = 1.0;
    a1_ = a2_ = 0.0;
    for (int v = 0; v < kMaxVoices; ++v) {
        const std::size_t i = static_cast<std::size_t>(v);
        chaos_[i] = kSeed + kSeedStep * v;
        chaosRate_[i] = kRate + v * kRateStep;
        y1_[i] = y2_[i] = 0.0;
    }
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 0)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void NoiseModule::freeBuffers() {
    tearDown();
}

std::int32_t NoiseModule::control(const NoiseParams& params, std::int32_t code) {
    if (code == kVoiceCountCode) {
        applyVoiceCount(params.voiceCount);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == kSettingsCode) {
        const float p = boundedSetting(params.timbre, 0.0f, -kSignalLimit, kSignalLimit);
        const float level = boundedSetting(params.level, 0.0f, -kSignalLimit, kSignalLimit);
        // The level rises with the pole (up to four times) before the pole is limited, so a dark
        // noise keeps its loudness.
        level_ = boundedSetting(level * (2.0f * p + 2.0f), 0.0f, -kSignalLimit, kSignalLimit);
        pole_ = boundedSetting(p, 0.0f, -kMaximumPole, kMaximumPole);
        const double pole = pole_;
        a1_ = 2.0 * pole;
        a2_ = pole * pole;
        // Unity gain at DC: (1 - p)^2.
        g_ = pole * pole + 1.0 - 2.0 * pole;
    }
    return 0;
}

void NoiseModule::updateSampleRate(float rate) {
    if (rate > 0.0f && std::isfinite(rate)) sampleRate_ = rate;
}

SignalPort* NoiseModule::acquireOutput(std::int32_t voice) {
    return acquire(0, voice);
}

void NoiseModule::releaseOutput(std::int32_t /*voice*/) {
    if (references_.count <= 0) return;
    release();
    // The engine stops calling an inactive noise module, so the once-only clear happens here.
    if (!references_.active && outputs_.allocated()) clearReleased();
}

void NoiseModule::renderVoice(int voice) {
    const std::size_t v = static_cast<std::size_t>(voice);
    outputs_.advance(0, voice);
    float* out = outputs_.block(0, voice);
    const double r4 = chaosRate_[v] * 4.0;
    const double a1 = a1_;
    const double a2 = a2_;
    const double g = g_;
    const double level = level_;
    double x = chaos_[v];
    double y1 = y1_[v];
    double y2 = y2_[v];
    for (int i = 0; i < blockLength_; ++i) {
        x = r4 * x * (1.0 - x);
        const double y = a1 * y1 + (2.0 * x - 1.0) * g - a2 * y2;
        out[i] = static_cast<float>(y * level);
        y2 = y1;
        y1 = y;
    }
    chaos_[v] = x;
    y1_[v] = y1;
    y2_[v] = y2;
}

void NoiseModule::processBlock() {
    if (!outputs_.allocated()) return;
    if (skipInactive()) return;
    for (int v = 0; v < voiceCount_; ++v)
        if (voiceStates_[static_cast<std::size_t>(v)] == kVoiceActive) renderVoice(v);
}

}  // namespace trelmon
