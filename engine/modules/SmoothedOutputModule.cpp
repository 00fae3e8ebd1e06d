/*
 * Shared set-up, voice-code handling and clearing for modules that keep one smoothed state per
 * voice. setUpSmoothed allocates the single output and zeroes the states. applyVoiceCode handles
 * the voice-count and voice-state codes. resetVoice, clearAll and skipBlock put states back to 0
 * whenever a voice drops out, the module stops being active or a block is skipped.
 */
#include "SmoothedOutputModule.h"

namespace trelmon {

bool SmoothedOutputModule::setUpSmoothed(const ModuleRecord& record, std::int32_t setupCode,
                                         std::int32_t sampleRate) {
    input_.fill(nullptr);
    // A sample rate of 0 or below from the host falls back to the default rate.
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(record, setupCode == kSetupCode, rate, 1, 1)) {
        freeBuffers();
        return false;
    }
    smoothed_.fill(0.0f);
    holdsData_.fill(false);
    return true;
}

bool SmoothedOutputModule::applyVoiceCode(const ModuleRecord& record, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(record.voiceCount);
        // Voices from the new count up to the old one are dropped: with 8 voices cut to 5, voices
        // 5, 6 and 7 lose their state and output.
        for (std::int32_t v = voiceCount_; v < old; ++v) resetVoice(v);
        return true;
    }
    case kVoiceStateCode:
        applyVoiceState(record);
        return true;
    default:
        return false;
    }
}

void SmoothedOutputModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code != kOutput) return;
    release();
    // The engine renders these modules only while they are active: leave silence behind now.
    if (!references_.active) clearAll();
}

bool SmoothedOutputModule::skipBlock() {
    if (!outputs_.allocated()) return true;
    if (!skipInactive()) return false;
    clearAll();
    return true;
}

void SmoothedOutputModule::resetVoice(int v) {
    if (!outputs_.allocated()) return;
    smoothed_[static_cast<std::size_t>(v)] = 0.0f;
    silenceVoice(v);
}

void SmoothedOutputModule::clearAll() {
    clearReleased();
    smoothed_.fill(0.0f);
}

}  // namespace trelmon
