// The tapers that turn a knob or slider value from 0 to 1 into an engine value: fixed curves of
// 7, 9, 11 or 21 points with linear interpolation between them, the inverse of the amount taper
// (used to snap a knob onto an exact amount) and the tempo-ratio steps of a rate knob.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ParameterTable.h"

namespace trelmon {

// N points along the knob's travel, rising or falling.
struct TaperCurve {
    std::span<const float> points;
};

namespace taper_points {
// clang-format off
inline constexpr std::array<float, 11> kPan{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
inline constexpr std::array<float, 11> kWidth{0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.46f, 0.38f, 0.3f, 0.2f, 0.02f};
inline constexpr std::array<float, 11> kSequencerWidth{0.001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.99f};
// The ends are the semitone factors 2^(-1/12) and 2^(1/12).
inline constexpr std::array<float, 11> kFineTune{0.9438743f, 0.9615f, 0.9804f, 0.9852f, 0.99f, 1.0f, 1.01f, 1.015f, 1.02f, 1.04f, 1.059463f};
inline constexpr std::array<float, 11> kLowFrequency{0.03f, 0.05f, 0.1f, 0.3f, 0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 20.0f, 30.0f};
inline constexpr std::array<float, 11> kAmount{0.0f, 0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f};
inline constexpr std::array<float, 21> kBipolar{-1.0f, -0.8f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.05f, -0.025f, -0.01f, 0.0f,
                                                0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f};
inline constexpr std::array<float, 11> kLag{0.01f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 5000.0f};
inline constexpr std::array<float, 11> kNoiseColour{0.99f, 0.98f, 0.95f, 0.9f, 0.85f, 0.8f, 0.7f, 0.6f, 0.5f, 0.3f, 0.0f};
inline constexpr std::array<float, 11> kRate{0.001f, 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 12.0f, 15.0f, 20.0f, 100.0f};
inline constexpr std::array<float, 11> kDryWet{0.0f, 0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f};
inline constexpr std::array<float, 9> kAttack{0.5f, 5.0f, 10.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 10000.0f};
inline constexpr std::array<float, 9> kDecay{1.0f, 7.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 30000.0f};
// The same points as the decay, kept as a table of its own.
inline constexpr std::array<float, 9> kRelease{1.0f, 7.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 30000.0f};
inline constexpr std::array<float, 11> kTime{1.0f, 20.0f, 50.0f, 70.0f, 100.0f, 200.0f, 500.0f, 700.0f, 1000.0f, 2000.0f, 3000.0f};
inline constexpr std::array<float, 11> kResonance{0.0f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f};
inline constexpr std::array<float, 11> kSteepResonance{0.0f, 1.0f, 5.0f, 12.0f, 17.0f, 19.0f, 19.2f, 19.6f, 19.8f, 19.99f, 20.0f};
inline constexpr std::array<float, 7> kCutoff{10.0f, 30.0f, 100.0f, 300.0f, 1000.0f, 3000.0f, 20000.0f};
inline constexpr std::array<float, 7> kNotch{0.25f, 0.3333333f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
// Decibels.
inline constexpr std::array<float, 11> kVolume{-200.0f, -80.0f, -60.0f, -40.0f, -30.0f, -20.0f, -10.0f, 0.0f, 5.0f, 10.0f, 20.0f};
// clang-format on
}  // namespace taper_points

inline constexpr TaperCurve PanTaper{taper_points::kPan};
inline constexpr TaperCurve WidthTaper{taper_points::kWidth};
inline constexpr TaperCurve SequencerWidthTaper{taper_points::kSequencerWidth};
inline constexpr TaperCurve FineTuneTaper{taper_points::kFineTune};
inline constexpr TaperCurve LowFrequencyTaper{taper_points::kLowFrequency};
inline constexpr TaperCurve AmountTaper{taper_points::kAmount};
inline constexpr TaperCurve BipolarTaper{taper_points::kBipolar};
inline constexpr TaperCurve LagTaper{taper_points::kLag};
inline constexpr TaperCurve NoiseColourTaper{taper_points::kNoiseColour};
inline constexpr TaperCurve RateTaper{taper_points::kRate};
inline constexpr TaperCurve DryWetTaper{taper_points::kDryWet};
inline constexpr TaperCurve AttackTaper{taper_points::kAttack};
inline constexpr TaperCurve DecayTaper{taper_points::kDecay};
inline constexpr TaperCurve ReleaseTaper{taper_points::kRelease};
inline constexpr TaperCurve TimeTaper{taper_points::kTime};
inline constexpr TaperCurve ResonanceTaper{taper_points::kResonance};
inline constexpr TaperCurve SteepResonanceTaper{taper_points::kSteepResonance};
inline constexpr TaperCurve CutoffTaper{taper_points::kCutoff};
inline constexpr TaperCurve NotchTaper{taper_points::kNotch};
inline constexpr TaperCurve VolumeTaper{taper_points::kVolume};

// Which curve converts which parameter, in the order of the curves above. The amount taper of
// ids 58 to 61 and the bipolar taper of ids 66 to 69 are also applied to 1 - v; the coarse tunes
// 2, 10 and 18 go through the low-frequency taper only in their oscillator's lowest range, and
// the filter resonance 26 through the steep curve in the fifth filter type.
struct TaperUse {
    const TaperCurve* curve;
    std::int16_t first;
    std::int16_t last;
};

// clang-format off
inline constexpr TaperUse kParameterTaperUses[] = {
    {&PanTaper, 48, 48},
    {&WidthTaper, 8, 8}, {&WidthTaper, 16, 16},
    {&SequencerWidthTaper, 111, 111},
    {&FineTuneTaper, 1, 1}, {&FineTuneTaper, 9, 9}, {&FineTuneTaper, 17, 17}, {&FineTuneTaper, 24, 24},
    {&FineTuneTaper, 117, 117},
    {&LowFrequencyTaper, 2, 2}, {&LowFrequencyTaper, 10, 10}, {&LowFrequencyTaper, 18, 18},
    {&LowFrequencyTaper, 86, 86},
    {&AmountTaper, 3, 7}, {&AmountTaper, 11, 15}, {&AmountTaper, 19, 23}, {&AmountTaper, 28, 35},
    {&AmountTaper, 42, 47}, {&AmountTaper, 49, 50}, {&AmountTaper, 52, 53}, {&AmountTaper, 55, 56},
    {&AmountTaper, 83, 83}, {&AmountTaper, 85, 85}, {&AmountTaper, 109, 109}, {&AmountTaper, 113, 113},
    {&AmountTaper, 58, 61},
    {&BipolarTaper, 66, 69}, {&BipolarTaper, 70, 73}, {&BipolarTaper, 110, 110},
    {&LagTaper, 51, 51}, {&LagTaper, 62, 65}, {&LagTaper, 74, 77}, {&LagTaper, 112, 112},
    {&NoiseColourTaper, 54, 54},
    {&RateTaper, 57, 57}, {&RateTaper, 78, 81}, {&RateTaper, 82, 82}, {&RateTaper, 108, 108},
    {&DryWetTaper, 88, 88}, {&DryWetTaper, 91, 91},
    {&AttackTaper, 36, 36}, {&AttackTaper, 40, 40},
    {&DecayTaper, 37, 37},
    {&ReleaseTaper, 39, 39}, {&ReleaseTaper, 41, 41},
    {&TimeTaper, 84, 84}, {&TimeTaper, 136, 137},
    {&ResonanceTaper, 26, 26},
    {&CutoffTaper, 25, 25},
    {&NotchTaper, 27, 27},
    {&VolumeTaper, 116, 116},
};
// clang-format on

namespace taper_detail {
constexpr std::array<const TaperCurve*, kParameterCount> makeParameterTapers() {
    std::array<const TaperCurve*, kParameterCount> tapers{};
    for (const TaperUse& use : kParameterTaperUses)
        for (int id = use.first; id <= use.last; ++id) tapers[static_cast<std::size_t>(id)] = use.curve;
    return tapers;
}
}  // namespace taper_detail

// The curve of each id; nullptr for ids whose value is not tapered.
inline constexpr std::array<const TaperCurve*, kParameterCount> kParameterTaper =
    taper_detail::makeParameterTapers();

// The control value x mapped through the curve: the end points beyond 0 and 1, the straight line
// between the two neighbouring points otherwise. A value that is not a number reads the first
// point, so no table is ever read outside its points.
float applyTaper(const TaperCurve& curve, float x) noexcept;

// The knob position in 0 to 1 whose AmountTaper value is y.
float inverseTaper(float y) noexcept;

// The tempo ratio of a rate knob when its module follows the host tempo: 16 equal steps giving
// -8 to -2 (a divider) and 1 to 9 (a multiplier). The caller truncates it to an integer.
float ratioStep(float x) noexcept;

}  // namespace trelmon
