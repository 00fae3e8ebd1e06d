// Small numeric helpers shared by the engine and the plug-in: saturating float-to-integer
// conversion (NaN never reaches an index) and the flush of tiny values that keeps denormals out
// of the signal path without touching the processor's floating-point modes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace trelmon {

inline constexpr double kPi = std::numbers::pi;

// Values whose magnitude falls below this become exactly 0.
inline constexpr float kFlushThreshold = 1e-37f;

inline float flushTiny(float x) {
    return std::fabs(x) < kFlushThreshold ? 0.0f : x;
}

// True when every sample lies below the flush threshold in magnitude (NaN does not). The whole
// block is read without an early exit, so the test vectorizes and costs far less than the
// sample loop of a stage it lets the caller skip.
inline bool allBelowFlush(const float* samples, int count) {
    int loud = 0;
    for (int i = 0; i < count; ++i) loud |= !(std::fabs(samples[i]) < kFlushThreshold);
    return loud == 0;
}

// True when every sample lies below the flush threshold or is not finite: silence for a stage
// that takes non-finite input as 0.
inline bool allBelowFlushOrNonFinite(const float* samples, int count) {
    int loud = 0;
    for (int i = 0; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        loud |= (magnitude >= kFlushThreshold) & (magnitude <= std::numeric_limits<float>::max());
    }
    return loud == 0;
}

// Truncation toward zero that saturates at the integer type's range; NaN gives nanValue.
template <typename Int, typename Real>
constexpr Int saturatingTrunc(Real value, Int nanValue = 0) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
    if (value != value) return nanValue;
    constexpr Real lowest = static_cast<Real>(std::numeric_limits<Int>::min());
    constexpr Real highest = static_cast<Real>(std::numeric_limits<Int>::max());
    if (value <= lowest) return std::numeric_limits<Int>::min();
    if (value >= highest) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

template <typename T>
constexpr T clampValue(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// A clamp for values that may be NaN: NaN takes the low end.
template <typename T>
constexpr T clampFinite(T x, T low, T high) {
    if (!(x >= low)) return low;
    return x > high ? high : x;
}

// A finite value, or the fallback for NaN and the infinities.
inline float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace trelmon
