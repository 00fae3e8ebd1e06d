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
    constexpr std::uint32_t kHiddenBit = 0x800000u;
    constexpr std::uint32_t kMantissaMask = kHiddenBit - 1u;
    // The binade [4096, 8192) that holds the wrap threshold, and the threshold on its grid (the
    // phase never lies above it).
    constexpr std::int32_t kTopExponent = 139;
    constexpr std::int64_t kTopPoint = std::int64_t{kTableSize - 1} << 11;
    const float increment = increment_;
    const std::uint32_t incrementBits = std::bit_cast<std::uint32_t>(increment);
    const std::int32_t incrementExponent = std::max(static_cast<std::int32_t>(incrementBits >> 23), 1);
    const std::uint64_t incrementMantissa =
        (incrementBits & kMantissaMask) | ((incrementBits >> 23) != 0 ? kHiddenBit : 0u);
    float phase = phase_;
    while (steps > 0) {
        // A positive normal phase lies on its binade's grid [2^e, 2^(e+1)), spaced by
        // u = 2^(e-23). While phase + increment stays inside the binade, the rounded sum is the
        // phase plus the increment rounded to that grid: the same amount at every step, unless
        // the increment lies exactly half-way between grid points (ties round to even and the
        // amount alternates). Such a run of steps is one integer sum on the grid.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(phase);
        const std::int32_t exponent = static_cast<std::int32_t>(bits >> 23);
        if (phase > 0.0f && exponent >= incrementExponent) {
            // The increment on the phase's grid: its mantissa shifted right, rounded to nearest.
            const std::int32_t shift = exponent - incrementExponent;
            std::int64_t stepPoints = 0;
            bool tie = false;
            if (shift == 0) {
                stepPoints = static_cast<std::int64_t>(incrementMantissa);
            } else if (shift < 40) {
                const std::uint64_t half = std::uint64_t{1} << (shift - 1);
                const std::uint64_t rest = incrementMantissa & ((half << 1) - 1u);
                stepPoints = static_cast<std::int64_t>(incrementMantissa >> shift) + (rest > half ? 1 : 0);
                tie = rest == half;
            }
            if (!tie) {
                // Every addition rounds back onto the phase: it stands still for good.
                if (stepPoints == 0) break;
                // The last grid point below the binade's end, or the wrap threshold in the top one.
                const std::int64_t highest = exponent < kTopExponent    ? std::int64_t{2 * kHiddenBit - 1}
                                             : exponent == kTopExponent ? kTopPoint
                                                                        : 0;
                const std::int64_t position = static_cast<std::int64_t>((bits & kMantissaMask) | kHiddenBit);
                // Mostly a whole block fits; the division is for the run up to a binade's end.
                const std::int64_t room = std::max<std::int64_t>(highest - position, 0);
                const std::int64_t run = steps * stepPoints <= room ? steps : room / stepPoints;
                const auto landed = static_cast<std::uint32_t>(position + run * stepPoints);
                phase = std::bit_cast<float>((bits & ~kMantissaMask) | (landed & kMantissaMask));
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
