/*
 * Generates the reference tone by stepping a phase through the sine table and interpolating
 * between neighbouring points; the phase persists across blocks.
 */
#include "ReferenceSine.h"

#include <cstddef>

#include "Numeric.h"

namespace trelmon {

namespace {

constexpr float kFrequency = 440.0f;
constexpr float kLevel = 0.25f;

}  // namespace

void ReferenceSine::init(const float* table, int points, float sampleRate) {
    table_ = table;
    points_ = points;
    setSampleRate(sampleRate);
    reset();
}

void ReferenceSine::setSampleRate(float sampleRate) {
    const float inverseRate = 1.0f / sampleRate;
    // With 8192 points at 48000 Hz, the step is 8192 × 440 / 48000, about 75.09 points per sample.
    step_ = static_cast<float>(points_) * kFrequency * inverseRate;
}

void ReferenceSine::process(float* out, int length) {
    const float n = static_cast<float>(points_);
    const float step = step_;
    float phase = phase_;
    for (int i = 0; i < length; ++i) {
        // Wrapping once the phase passes n − 1 keeps the index at or below n − 1, so index + 1
        // reads at most the guard point n.
        phase += step;
        while (phase > n - 1.0f) phase -= n;
        // Truncation, not floor: a phase just below 0 reads point 0 and extrapolates.
        const int index = clampValue(static_cast<int>(phase), 0, points_ - 1);
        const float f = phase - static_cast<float>(index);
        out[i] = kLevel * ((1.0f - f) * table_[static_cast<std::size_t>(index)] +
                           f * table_[static_cast<std::size_t>(index) + 1]);
    }
    phase_ = phase;
}

}  // namespace trelmon
