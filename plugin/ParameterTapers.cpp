#include "ParameterTapers.h"

namespace trelmon {

namespace {

// The sixteen steps of a rate knob that follows the tempo: no -1 and no 0, so the step below
// the middle is -2 and the middle step is 1.
constexpr std::array<float, 16> kTempoRatioSteps{-8.0f, -7.0f, -6.0f, -5.0f, -4.0f, -3.0f, -2.0f, 1.0f,
                                                 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,  8.0f, 9.0f};

}  // namespace

float applyTaper(const TaperCurve& curve, float x) noexcept {
    const std::span<const float> p = curve.points;
    const std::size_t n = p.size();
    if (x >= 1.0f) return p[n - 1];
    if (!(x >= 0.0f)) return p[0];  // below 0, or not a number
    const float y = x * static_cast<float>(n - 1);
    std::size_t i = static_cast<std::size_t>(y);
    // A value just below 1 cannot reach the last point for these sizes; the bound keeps the
    // read inside the table all the same.
    if (i > n - 2) i = n - 2;
    const float f = y - static_cast<float>(i);
    return p[i] * (1.0f - f) + f * p[i + 1];
}

float inverseTaper(float y) noexcept {
    const auto& p = taper_points::kAmount;
    constexpr std::size_t last = std::tuple_size_v<std::decay_t<decltype(p)>> - 1;
    if (p[last] <= y) return 1.0f;
    if (!(y >= p[0])) return 0.0f;  // below the first point, or not a number
    std::size_t i = 1;
    while (i < last && !(p[i] > y)) ++i;
    const float d = p[i] - p[i - 1];
    return (y + static_cast<float>(i - 1) * p[i] - static_cast<float>(i) * p[i - 1]) /
           (static_cast<float>(last) * d);
}

float ratioStep(float x) noexcept {
    if (!(x >= 0.0f)) return kTempoRatioSteps.front();  // below 0, or not a number
    if (x >= 1.0f) return kTempoRatioSteps.back();
    // x times 16 is exact in binary floating point, so every step edge k/16 falls where it should.
    std::size_t step = static_cast<std::size_t>(x * 16.0f);
    if (step > kTempoRatioSteps.size() - 1) step = kTempoRatioSteps.size() - 1;
    return kTempoRatioSteps[step];
}

}  // namespace trelmon
