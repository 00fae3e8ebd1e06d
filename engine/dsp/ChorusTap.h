// A table oscillator that modulates the chorus: a sine read by linear interpolation, and an
// exponential lookup that turns its last value into a delay factor 4^(depth x value).
#pragma once

#include <cstdint>

namespace trelmon {

class ChorusTap {
public:
    static constexpr std::int32_t kTableSize = 8192;
    // Centre and scale of the exponential table: entry i is 4^((2 i - 8190) / 8190).
    static constexpr float kExpCentre = 4095.0f;
    static constexpr float kHighestExpIndex = 8190.0f;
    static constexpr float kLowestFrequency = 0.000001f;

    ChorusTap() = default;

    // Takes the shared tables (built once per process) and the rate; 0 on success.
    std::int32_t init(float rate);
    void setFrequency(float hz);
    void setRate(float rate);
    // Advances the phase by one sample and answers the sine there.
    float next() {
        phase_ += increment_;
        while (phase_ > static_cast<float>(kTableSize - 1)) phase_ -= static_cast<float>(kTableSize);
        return readPhase();
    }
    // Advances the phase by `count` samples as `count` calls of next() would, and answers the
    // sine at the last one.
    float skip(std::int32_t count) {
        if (count <= 0) return last_;
        advancePhase(count - 1);
        return next();
    }
    // The phase of skip(count) without reading the table (a long silence would otherwise
    // fetch table lines that nothing uses); readPhase() then answers the sine there.
    void skipPhase(std::int32_t count) {
        if (count > 0) advancePhase(count);
    }
    // The sine at the current phase, which becomes the last value.
    float readPhase() {
        // Truncation toward zero, not floor: a phase just below 0 reads point 0 and extrapolates
        // toward point 1, within float noise of the true sine.
        std::int32_t i = static_cast<std::int32_t>(phase_);
        if (i < 0) i = 0;
        if (i > kTableSize - 1) i = kTableSize - 1;
        const float f = phase_ - static_cast<float>(i);
        last_ = (1.0f - f) * sine_[i] + f * sine_[i + 1];
        return last_;
    }
    // 4 to the power (depth x last value), from the exponential table.
    float expMod(float depth) const {
        float index = kExpCentre * (last_ * depth) + kExpCentre;
        if (!(index >= 0.0f)) index = 0.0f;
        if (index > kHighestExpIndex) index = kHighestExpIndex;
        const std::int32_t i = static_cast<std::int32_t>(index);
        const float f = index - static_cast<float>(i);
        return (1.0f - f) * exp_[i] + f * exp_[i + 1];
    }

    float frequency() const { return frequency_; }
    float phase() const { return phase_; }
    float lastValue() const { return last_; }
    void resetPhase() { phase_ = 0.0f; last_ = 0.0f; }

private:
    void updateIncrement();
    // The phase steps of `steps` samples without reading the table, bit for bit as next() would
    // take them, but in runs where each float addition is known to add the same amount.
    void advancePhase(std::int32_t steps);

    const float* sine_ = nullptr;  // kTableSize + 1 points, the last equal to the first
    const float* exp_ = nullptr;   // kTableSize points
    float rate_ = 44100.0f;
    float frequency_ = 0.1f;
    float increment_ = 0.0f;
    float phase_ = 0.0f;
    float last_ = 0.0f;
};

}  // namespace trelmon
