// Bounds that keep hostile settings and input signals from turning a module's arithmetic
// non-finite. A chunk, a preset or a host can hand the engine any float, and a patch can feed a
// module with another module's runaway output; NaN then becomes a neutral value and absurd
// magnitudes are held far outside anything a patch produces, so products of a few bounded
// values stay well inside the float range.
#pragma once

namespace trelmon {

// Patch signals stay within a few units; this is far beyond them, and the product of three such
// values (1e18) is still far from the float limit.
inline constexpr float kSignalBound = 1.0e6f;

// NaN becomes 0 and the magnitude is held to kSignalBound. Written as compare-and-select so the
// compiler can keep sample loops branch-free.
inline float boundedSample(float x) {
    x = x == x ? x : 0.0f;
    x = x < kSignalBound ? x : kSignalBound;
    return x > -kSignalBound ? x : -kSignalBound;
}

// A setting from a record: NaN takes the fallback, everything else is clamped into [low, high].
inline float boundedSetting(float x, float fallback, float low, float high) {
    if (x != x) return fallback;
    return x < low ? low : (x > high ? high : x);
}

}  // namespace trelmon
