/*
 * Keeps each voice's trigger port and segment code, plus a copy of the last parameters, and so far
 * renders silence. init stores the parameters, clears every trigger and sets every voice idle
 * before setUp runs; if setUp fails, the buffers are freed and 1 is returned. control changes the
 * voice count, silences one voice or replaces the stored settings. processBlock advances each
 * active voice's output block and fills it with zeros.
 */
#include "EnvelopeModule.h"

namespace trelmon {

std::int32_t EnvelopeModule::init(const EnvelopeParams& params, std::int32_t setupCode,
                                  std::int32_t sampleRate) {
    settings_ = params;
    trigger_.fill(nullptr);
    // All kMaxVoices voices start idle, not just the active ones, so a later rise in voice count
    // finds them idle.
    segments_.fill(kSegmentIdle);
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 1, 1)) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void EnvelopeModule::freeBuffers() {
    tearDown();
}

std::int32_t EnvelopeModule::control(const EnvelopeParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = voiceCount_;
        applyVoiceCount(params.voiceCount);
        // Voices dropped by a smaller count go idle. A later larger count then brings them back
        // idle instead of in a stale segment.
        for (std::int32_t v = voiceCount_; v < old; ++v) segments_[static_cast<std::size_t>(v)] = kSegmentIdle;
        break;
    }
    case kSilenceVoiceCode:
        segments_[static_cast<std::size_t>(clampVoiceIndex(params.voiceIndex, voiceCount_))] =
            kSegmentIdle;
        break;
    case kSettingsCode:
        settings_ = params;
        break;
    default:
        break;
    }
    return 0;
}

void EnvelopeModule::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

SignalPort* EnvelopeModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    // Both output codes hand out the same port, output 0 of the voice.
    return (code == kOutputCode || code == kOutputCode + 1) ? acquire(0, voice) : nullptr;
}

void EnvelopeModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code == kOutputCode || code == kOutputCode + 1) release();
}

void EnvelopeModule::connectInput(SignalPort* port, std::int32_t voice) {
    if (voiceInRange(voice)) trigger_[static_cast<std::size_t>(voice)] = port;
}

void EnvelopeModule::disconnectInput(std::int32_t voice) {
    connectInput(nullptr, voice);
}

std::int32_t EnvelopeModule::voiceState(int voice) const {
    // While no output reference is active, every voice reports idle whatever its stored code.
    if (!references_.active || !voiceInRange(voice)) return kSegmentIdle;
    return segments_[static_cast<std::size_t>(voice)];
}

// The segment machine arrives with the envelopes' own work; until then every voice stays idle
// and the output reads silence.
void EnvelopeModule::processBlock() {
    if (skipInactive()) return;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
    }
}

}  // namespace trelmon
