/*
 * Fills the engine's shared lookup arrays on the heap and points a LookupTable descriptor at each:
 * one sine cycle, exponentials of 512, 8, 10 and 16 over exponents from -3 to 3, and a tangent
 * over a quarter turn. build() fills coarse-tune and velocity arrays too; release() frees the heap
 * arrays and clears the descriptors.
 */
#include "EngineTables.h"

#include <cmath>
#include <new>

#include "Numeric.h"

namespace trelmon {

namespace {

// The nothrow form yields null instead of throwing, and the trailing () zeroes every entry.
std::unique_ptr<float[]> allocateZeroed(std::size_t count) {
    return std::unique_ptr<float[]>(new (std::nothrow) float[count]());
}

}  // namespace

bool EngineTables::build() {
    const std::size_t n = kTableSize;
    sineValues_ = allocateZeroed(n + 1);
    exp512Values_ = allocateZeroed(n);
    exp8Values_ = allocateZeroed(n);
    exp10Values_ = allocateZeroed(n);
    exp16Values_ = allocateZeroed(n);
    tangentValues_ = allocateZeroed(n);
    // One failed allocation frees all of them, so build() never leaves a partial set.
    if (!sineValues_ || !exp512Values_ || !exp8Values_ || !exp10Values_ || !exp16Values_ || !tangentValues_) {
        release();
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        sineValues_[i] = static_cast<float>(std::sin(2.0 * kPi * t));
        const double x = -3.0 + 6.0 * t;
        exp512Values_[i] = static_cast<float>(std::pow(512.0, x));
        exp8Values_[i] = static_cast<float>(std::pow(8.0, x));
        exp10Values_[i] = static_cast<float>(std::pow(10.0, x));
        exp16Values_[i] = static_cast<float>(std::pow(16.0, x));
        tangentValues_[i] = static_cast<float>(std::tan(0.5 * kPi * t));
    }
    // The extra point repeats the first, so interpolating from the last entry reads index n
    // without a wrap.
    sineValues_[n] = sineValues_[0];
    sine_ = {kTableSize, sineValues_.get(), 0.0f, static_cast<float>(2.0 * kPi)};
    exp512_ = {kTableSize, exp512Values_.get(), -3.0f, 3.0f};
    exp8_ = {kTableSize, exp8Values_.get(), -3.0f, 3.0f};
    exp10_ = {kTableSize, exp10Values_.get(), -3.0f, 3.0f};
    exp16_ = {kTableSize, exp16Values_.get(), -3.0f, 3.0f};
    tangent_ = {kTableSize, tangentValues_.get(), 0.0f, static_cast<float>(0.5 * kPi)};

    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (int j = 0; j < kCoarseTuneEntries; ++j)
        coarseTune_[static_cast<std::size_t>(j)] = static_cast<float>(std::pow(semitone, j - 24));
    for (int i = 0; i < kVelocityEntries; ++i)
        velocity_[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 127.0f;
    return true;
}

void EngineTables::release() {
    sineValues_.reset();
    exp512Values_.reset();
    exp8Values_.reset();
    exp10Values_.reset();
    exp16Values_.reset();
    tangentValues_.reset();
    sine_ = exp512_ = exp8_ = exp10_ = exp16_ = tangent_ = LookupTable{};
}

}  // namespace trelmon
