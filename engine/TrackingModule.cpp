/*
 * Holds the settings, per-voice input ports and a 255-point curve for one tracking module, and
 * renders its per-voice output block. init stores the settings and clears the inputs and curve
 * before the shared setUp. control then routes voice-count, voice-state and settings messages by
 * code. Cable calls attach ports per voice, and loadCurve replaces the whole curve. processBlock
 * publishes the module's activity for the editor and writes a silent block for each active voice.
 */
#include "TrackingModule.h"

#include <algorithm>

namespace trelmon {

namespace {
constexpr std::int32_t kOutputCode = 3;
constexpr std::int32_t kInputCode = 1;
}  // namespace

std::int32_t TrackingModule::init(const TrackingParams& params, std::int32_t setupCode,
                                  std::int32_t sampleRate) {
    settings_ = params;
    input_.fill(nullptr);
    curve_.fill(0.0f);
    // On failure the partly built buffers are freed before returning 1.
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void TrackingModule::freeBuffers() {
    tearDown();
}

std::int32_t TrackingModule::control(const TrackingParams& params, std::int32_t code) {
    // kSetupCode and kVoiceCountCode are both 36, so the set-up code also acts here as the
    // voice-count message. Unknown codes change nothing and still return 0.
    if (code == kVoiceCountCode)
        applyVoiceCount(params.voiceCount);
    else if (code == kVoiceStateCode)
        applyVoiceState(params);
    else if (code == kSettingsCode)
        settings_ = params;
    return 0;
}

void TrackingModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

SignalPort* TrackingModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    // Only code 3 names an output. Any other code yields null, and releaseOutput ignores it in the
    // same way.
    return code == kOutputCode ? acquire(0, voice) : nullptr;
}

void TrackingModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code == kOutputCode) release();
}

void TrackingModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    // Only code 1 names an input, and out-of-range voices are dropped.
    if (code == kInputCode && voiceInRange(voice)) input_[static_cast<std::size_t>(voice)] = port;
}

void TrackingModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

void TrackingModule::loadCurve(const float* points, std::int32_t count) {
    // The curve is cleared first, so a short or null load leaves zeros behind. For example, count
    // 10 fills points 0–9 and points 10–254 read 0, while count 300 copies only 255 points.
    curve_.fill(0.0f);
    if (!points || count <= 0) return;
    const int n = std::min<std::int32_t>(count, kTrackingCurvePoints);
    std::copy(points, points + n, curve_.begin());
}

// The curve shaping arrives with the tracking modules' own work; until then they render silence.
void TrackingModule::processBlock() {
    // Stored before the inactive check, so the editor sees the state even on blocks that render
    // nothing.
    activeForEditor_.store(references_.active, std::memory_order_relaxed);
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        if (voiceStates_[static_cast<std::size_t>(v)] != kVoiceActive) continue;
        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
    }
}

}  // namespace trelmon
