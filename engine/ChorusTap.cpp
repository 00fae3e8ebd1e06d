#include "ChorusTap.h"

#include <array>
#include <cmath>
#include <numbers>

namespace trelmon {

namespace {

struct ChorusTables {
    std::array<float, ChorusTap::kTableSize + 1> sine{};
    std::array<float, ChorusTap::kTableSize> exp{};
};

const ChorusTables& chorusTables() {
    // Built once, on the first set-up, and shared by every tap of every instance.
    static const ChorusTables tables = [] {
        ChorusTables t;
        const double n = ChorusTap::kTableSize;
        for (int i = 0; i < ChorusTap::kTableSize; ++i)
            t.sine[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / n));
        t.sine[ChorusTap::kTableSize] = t.sine[0];
        const double scale = ChorusTap::kHighestExpIndex;
        for (int i = 0; i < ChorusTap::kTableSize; ++i)
            t.exp[static_cast<std::size_t>(i)] = static_cast<float>(std::pow(4.0, (2.0 * i - scale) / scale));
        return t;
    }();
    return tables;
}

}  // namespace

std::int32_t ChorusTap::init(float rate) {
    const ChorusTables& tables = chorusTables();
    sine_ = tables.sine.data();
    exp_ = tables.exp.data();
    phase_ = 0.0f;
    last_ = 0.0f;
    frequency_ = 0.1f;
    rate_ = 44100.0f;
    setRate(rate);
    return 0;
}

void ChorusTap::setFrequency(float hz) {
    // NaN and anything below the floor take the floor; the increment is bounded separately.
    frequency_ = hz >= kLowestFrequency ? hz : kLowestFrequency;
    updateIncrement();
}

void ChorusTap::setRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    rate_ = rate;
    updateIncrement();
}

void ChorusTap::updateIncrement() {
    const float increment = static_cast<float>(kTableSize) * frequency_ / rate_;
    // More than one cycle per sample would make the wrap loop run without bound; such a tap can
    // only alias anyway, so it is held at one cycle per sample.
    increment_ = increment <= static_cast<float>(kTableSize) ? increment : static_cast<float>(kTableSize);
}

}  // namespace trelmon
