#include "ChorusTap.h"

#include <algorithm>
#include <array>
#include <bit>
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

void ChorusTap::advancePhase(std::int32_t steps) {
    constexpr float kTop = static_cast<float>(kTableSize - 1);
    constexpr std::int64_t kGridPoints = std::int64_t{1} << 24;
    const float increment = increment_;
    float phase = phase_;
    while (steps > 0) {
        // A positive normal phase lies on its binade's grid [2^e, 2^(e+1)) in steps of
        // u = 2^(e-23). While phase + increment stays inside the binade, the rounded sum is the
        // phase plus the increment rounded to that grid: the same amount at every step, unless
        // the increment lies exactly half-way between grid points (ties round to even and the
        // amount alternates). Such a run of steps is one integer sum on the grid.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(phase);
        const std::int32_t biasedExponent = static_cast<std::int32_t>(bits >> 23);
        if (phase > 0.0f && biasedExponent > 0) {
            // 1 / u, a power of two, so products and quotients with it are exact.
            const double pointsPerUnit =
                std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 150 - biasedExponent) << 52);
            const double points = static_cast<double>(increment) * pointsPerUnit;
            const double whole = std::floor(points);
            if (points - whole != 0.5 && points < static_cast<double>(kGridPoints)) {
                const auto stepPoints = static_cast<std::int64_t>(points - whole > 0.5 ? whole + 1.0 : whole);
                // Every addition rounds back onto the phase: it stands still for good.
                if (stepPoints == 0) break;
                // The last grid point below the binade's end, or the wrap threshold in the top one.
                const auto highest = static_cast<std::int64_t>(
                    std::min(static_cast<double>(kGridPoints - 1), static_cast<double>(kTop) * pointsPerUnit));
                const std::int64_t position = static_cast<std::int64_t>(bits & 0x7fffffu) | 0x800000;
                // Mostly a whole block fits; the division is for the run up to a binade's end.
                const std::int64_t room = std::max<std::int64_t>(highest - position, 0);
                const std::int64_t run = steps * stepPoints <= room ? steps : room / stepPoints;
                phase = static_cast<float>(static_cast<double>(position + run * stepPoints) / pointsPerUnit);
                steps -= static_cast<std::int32_t>(run);
                if (steps == 0) break;
            }
        }
        // The step out of the binade, across the wrap, from a phase at or below 0, or on a tie.
        phase += increment;
        while (phase > kTop) phase -= static_cast<float>(kTableSize);
        --steps;
    }
    phase_ = phase;
}

}  // namespace trelmon
