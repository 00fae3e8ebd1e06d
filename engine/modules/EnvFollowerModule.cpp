/*
 * Follows the magnitude of one audio input per voice with a one-pole low-pass whose coefficient
 * comes from the time setting and the sample rate. init, control and updateSampleRate each
 * recompute that coefficient whenever the time or the rate changes. processBlock applies it sample
 * by sample and carries each voice's filter value across blocks in smoothed_. Voices that are not
 * active are reset, and a voice with no input decays toward zero.
 */
#include "EnvFollowerModule.h"

#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {
constexpr float kInitialTime = 20.0f;
constexpr float kFastBelow = 10.0f;
}  // namespace

std::int32_t EnvFollowerModule::init(const EnvFollowerParams& params, std::int32_t setupCode,
                                     std::int32_t sampleRate) {
    if (!setUpSmoothed(params, setupCode, sampleRate)) return 1;
    time_ = kInitialTime;
    fast_ = false;
    // sampleRate_ * 0.01 is the number of samples in 10 ms (480 at 48000 Hz), matching the time's
    // unit of tens of milliseconds.
    coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
    return 0;
}

std::int32_t EnvFollowerModule::control(const EnvFollowerParams& params, std::int32_t code) {
    // Returns early when applyVoiceCode took the code or the code is not the settings code, so
    // only settings recompute the time.
    if (applyVoiceCode(params, code) || code != kSettingsCode) return 0;
    time_ = guardSetting(params.time, 0.0f);
    fast_ = time_ < kFastBelow;
    coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
    return 0;
}

void EnvFollowerModule::updateSampleRate(float rate) {
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    coefficient_ = onePoleCoefficient(time_, sampleRate_ * 0.01f);
}

void EnvFollowerModule::processBlock() {
    if (skipBlock()) return;
    const float k = coefficient_;
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const std::size_t index = static_cast<std::size_t>(v);
        if (voiceStates_[index] != kVoiceActive) {
            resetVoice(v);
            continue;
        }
        outputs_.advance(0, v);
        float* out = outputs_.block(0, v);
        SignalPort& port = outputs_.port(0, v);
        const SignalPort* audio = inputPort(input_, v);
        float y = smoothed_[index];
        if (audio) {
            // A slow port is read as one value per block (the filter reads only its first sample),
            // so a fast follower is marked slow only when its input is.
            port.slow = fast_ ? audio->slow : 1;
            const float* in = audio->samples;
            for (int i = 0; i < blockLength_; ++i) {
                // Each sample moves y a fraction k of the way toward |x|; flushTiny stops the
                // state from lingering at tiny values.
                y = flushTiny(y + k * (std::fabs(guardSignal(in[i])) - y));
                out[i] = y;
            }
        } else {
            // Nothing to follow: the envelope falls back to rest.
            port.slow = 1;
            for (int i = 0; i < blockLength_; ++i) {
                y = flushTiny(y - k * y);
                out[i] = y;
            }
        }
        smoothed_[index] = y;
        holdsData_.set(index, true);
    }
}

}  // namespace trelmon
