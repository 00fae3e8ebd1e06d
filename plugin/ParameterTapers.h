// The tapers that turn a knob or slider value from 0 to 1 into an engine value: fixed curves of
// 7, 9, 11 or 21 points with linear interpolation between them, the inverse of the amount taper
// (used to snap a knob onto an exact amount) and the tempo-ratio steps of a rate knob.
#pragma once

#include <array>
#include <span>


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
