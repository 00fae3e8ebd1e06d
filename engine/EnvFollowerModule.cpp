/*
 * Follows the rectified audio of each voice through a one-pole low-pass. The init function sets up
 * voices and buffers, and processBlock does nothing until outputs are allocated. The control
 * function changes the voice count, the voice states or the time, recomputing the coefficient
 * whenever the time changes. Engine calls acquire and release the single output, and connect or
 * disconnect the audio input per voice. The state in smoothed_ carries each voice's envelope from
 * one block to the next and is zeroed whenever a voice or the module goes inactive.
 */
#include "EnvFollowerModule.h"

#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {
// In tens of milliseconds, so 20 means 200 ms.
constexpr float kInitialTime = 20.0f;
constexpr float kFastBelow = 10.0f;
}  // namespace

std::int32_t EnvFollowerModule::init(const EnvFollowerParams& params, std::int32_t setupCode,
                                     std::int32_t sampleRate) {
    input_.fill(nullptr);
    // A non-positive rate falls back to the default.
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 1)) {
        // A failed set-up releases whatever it allocated and reports 1.
        freeBuffers();
        return 1;
    }
    smoothed_.fill(0.0f);
    holdsData_.fill(false);
    time_ = kInitialTime;
    fast_ = false;
    // The second argument is samples per 10 ms, for example 441 at 44100 Hz, matching the time's
    // unit.
    coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
    return 0;
}

void EnvFollowerModule::freeBuffers() {
    tearDown();
}

std::int32_t EnvFollowerModule::control(const EnvFollowerParams& params, std::int32_t code) {
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // The old count is returned, so a shrink resets each dropped voice from the new count up
        // to the old one. A growth runs no iterations.
        for (std::int32_t v = voiceCount_; v < old; ++v) resetVoice(v);
        break;
    }
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    case kSettingsCode:
        time_ = guardSetting(params.time, 0.0f);
        // Kept in step with time_, so processBlock need not compare the time for every voice.
        fast_ = time_ < kFastBelow;
        coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
        break;
    default:
        break;
    }
    return 0;
}

void EnvFollowerModule::updateSampleRate(float rate) {
    // Unusable rates are ignored, and the old rate and coefficient stay.
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
}

SignalPort* EnvFollowerModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    // The only output port is index 0. Any other code yields null.
    return code == kOutput ? acquire(0, voice) : nullptr;
}

void EnvFollowerModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code != kOutput) return;
    release();
    // The engine renders this module only while it is active: leave silence behind now.
    if (!references_.active) clearAll();
}

void EnvFollowerModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    // Unknown codes and out-of-range voices are ignored.
    if (code == kAudioInput && voiceInRange(voice)) input_[static_cast<std::size_t>(voice)] = port;
}

void EnvFollowerModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    // Disconnecting stores null, so processBlock takes the decay branch.
    connectInput(code, nullptr, voice);
}

void EnvFollowerModule::resetVoice(int v) {
    // Before allocation there is no buffer to silence.
    if (!outputs_.allocated()) return;
    const std::size_t index = static_cast<std::size_t>(v);
    smoothed_[index] = 0.0f;
    silenceVoice(v);
}

void EnvFollowerModule::clearAll() {
    clearReleased();
    smoothed_.fill(0.0f);
}

void EnvFollowerModule::processBlock() {
    if (!outputs_.allocated()) return;
    // The state is cleared so a reactivated module starts from rest rather than a stale envelope.
    if (skipInactive()) {
        clearAll();
        return;
    }
    const float k = coefficient_;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const std::size_t index = static_cast<std::size_t>(v);
        // Inactive voices are zeroed on every block.
        if (voiceStates_[index] != kVoiceActive) {
            resetVoice(v);
            continue;
        }
        // The output is advanced before its block pointer is read, so the writes below go into the
        // new block.
        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        SignalPort& port = outputs_.port(0, v);
        const SignalPort* audio = inputPort(input_, v);
        float y = smoothed_[index];
        if (audio) {
            // When fast, the output takes the input's slow flag; otherwise it is marked 1.
            port.slow = fast_ ? audio->slow : 1;
            const float* in = audio->samples;
            for (int i = 0; i < blockLength_; ++i) {
                // With y = y + k(|x| - y), k 0.1 and a constant |x| of 1, y rises from 0 to 0.1
                // and then 0.19. Input passes through guardSignal first.
                y = flushTiny(y + k * (std::fabs(guardSignal(in[i])) - y));
                out[i] = y;
            }
        } else {
            // Nothing to follow: the envelope falls back to rest.
            port.slow = 1;
            for (int i = 0; i < blockLength_; ++i) {
                // With k 0.1, y falls geometrically: 1, then 0.9, then 0.81.
                y = flushTiny(y - k * y);
                out[i] = y;
            }
        }
        // The last sample is saved so that the next block continues without a jump.
        smoothed_[index] = y;
        holdsData_[index] = true;
    }
}

}  // namespace trelmon
