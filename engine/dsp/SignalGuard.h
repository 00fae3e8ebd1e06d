// Guards for the values that reach the modules and the engine's own stages from outside: input
// samples from any other module, a feedback cord or the host, and settings from records that a
// chunk or a host may fill with anything. A guarded value is finite and bounded, so products and
// one-pole states built from guarded values stay finite as well; the bound lies far beyond any
// value that a patch produces, and the product of three bounded values (1e18) is still far from
// the float limit.
#pragma once

#include <cmath>
#include <cstdint>

#include "Numeric.h"

namespace trelmon {

// Magnitude limit of an input sample or a setting. Patches move within a few units; this only
// keeps an overflowed or corrupt value from turning into infinity further down.
inline constexpr float kSignalLimit = 1.0e6f;

// An input sample as the modules use it: NaN reads 0, infinities and huge values the limit, and
// values below the flush threshold 0.
inline float guardSignal(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= kSignalLimit) return magnitude < kFlushThreshold ? 0.0f : x;
    if (x > 0.0f) return kSignalLimit;
    if (x < 0.0f) return -kSignalLimit;
    return 0.0f;  // NaN
}

// The same bound without the flush, written as compare-and-select so sample loops stay
// branch-free.
inline float boundedSample(float x) {
    x = x == x ? x : 0.0f;
    x = x < kSignalLimit ? x : kSignalLimit;
    return x > -kSignalLimit ? x : -kSignalLimit;
}

// What the instrument hands its host: a patch may feed an output back into the mixer and grow
// without end, so no sample of its own leaves beyond this, and one that is not a number leaves as
// silence. Presets peak near 0.5; this only ever cuts a runaway patch.
inline constexpr float kHostOutputLimit = 16.0f;

inline float hostOutputSample(float x) {
    x = x == x ? x : 0.0f;
    x = x < kHostOutputLimit ? x : kHostOutputLimit;
    return x > -kHostOutputLimit ? x : -kHostOutputLimit;
}

// A setting from a record: NaN takes the fallback, everything else is clamped into [low, high].
inline float boundedSetting(float x, float fallback, float low, float high) {
    if (x != x) return fallback;
    return x < low ? low : (x > high ? high : x);
}

// A setting from a record: NaN reads the fallback, anything else is bounded like a signal.
inline float guardSetting(float x, float fallback) {
    if (x != x) return fallback;
    return clampValue(x, -kSignalLimit, kSignalLimit);
}

// Coefficient of a one-pole smoother: 1 - exp(-1 / (time x samples per unit)). A time of 0 (or
// one that is negative or not a number) gives 1, direct output; the result lies in [0, 1], so
// the smoothed state never leaves the range of its targets.
inline float onePoleCoefficient(float time, float samplesPerUnit) {
    if (!(time > 0.0f) || !(samplesPerUnit > 0.0f)) return 1.0f;
    const float c = 1.0f - std::exp(-1.0f / (time * samplesPerUnit));
    return (c >= 0.0f && c <= 1.0f) ? c : 1.0f;
}

// The same coefficient in double precision, from a rate in Hz and a time in milliseconds, for
// modules whose state is double.
inline double glideCoefficient(float rate, double milliseconds) {
    return 1.0 - std::exp(-1.0 / (milliseconds * static_cast<double>(rate) / 1000.0));
}

// A clock or LFO frequency that follows the host tempo: tempo / 60 beats per second, times the
// ratio, or divided by its magnitude when the ratio is negative.
inline float tempoFrequency(float tempo, std::int32_t ratio) {
    const float beatsPerSecond = tempo / 60.0f;
    if (ratio < 0) return beatsPerSecond / std::fabs(static_cast<float>(ratio));
    return beatsPerSecond * static_cast<float>(ratio);
}

// A usable sample rate for the modules' own set-up and rate calls; the engine already keeps the
// rate inside 8 kHz to 384 kHz, a direct caller may not.
inline bool usableSampleRate(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

}  // namespace trelmon
