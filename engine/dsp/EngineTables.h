// The tables the engine builds once at set-up and hands to the modules: the six lookup tables
// read by linear interpolation (sine, tangent and four powers), the coarse-tune ratios of the
// oscillators and the velocity values of the keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

inline constexpr int kTableSize = 8192;
inline constexpr int kCoarseTuneEntries = 49;
inline constexpr int kVelocityEntries = 127;

class EngineTables {
public:
    // Allocates and fills every table; false when an allocation failed (nothing is then held).
    bool build();
    void release();

    // Sine over 0 to 2 pi with one guard point equal to the first; tangent over 0 to pi/2;
    // 512, 8, 10 and 16 to the power x over x from -3 to 3.
    const LookupTable& sine() const { return sine_; }
    const LookupTable& tangent() const { return tangent_; }
    const LookupTable& exp512() const { return exp512_; }
    const LookupTable& exp8() const { return exp8_; }
    const LookupTable& exp10() const { return exp10_; }
    const LookupTable& exp16() const { return exp16_; }

    // 2^((j - 24) / 12) for j = 0..48: two octaves down to two octaves up in semitones.
    float coarseTune(int j) const { return coarseTune_[static_cast<std::size_t>(j)]; }
    // (i + 1) / 127 for velocity i = 0..126.
    float velocity(int i) const { return velocity_[static_cast<std::size_t>(i)]; }

private:
    std::unique_ptr<float[]> sineValues_;
    std::unique_ptr<float[]> exp512Values_;
    std::unique_ptr<float[]> exp8Values_;
    std::unique_ptr<float[]> exp10Values_;
    std::unique_ptr<float[]> exp16Values_;
    std::unique_ptr<float[]> tangentValues_;
    LookupTable sine_, exp512_, exp8_, exp10_, exp16_, tangent_;
    std::array<float, kCoarseTuneEntries> coarseTune_{};
    std::array<float, kVelocityEntries> velocity_{};
};

}  // namespace trelmon
