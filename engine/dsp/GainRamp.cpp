/*
 * Applies the gliding gains to audio blocks: each process call either snaps onto a target already
 * within kGainSnap and applies it flat, or steps the one-pole glide once per sample and keeps the
 * value reached for the next block.
 */
#include "GainRamp.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"

namespace trelmon {

namespace {

// Inclusive on the edge; a NaN on either side is never near, so it stays on the gliding path until
// recoverNonFinite resets it.
bool near(float a, float b) {
    return std::fabs(a - b) <= kGainSnap;
}

}  // namespace

void GainRamp::process(float* left, float* right, int length, float target) {
    if (near(value_, target)) {
        value_ = target;
        // The input is not read here, so whatever it holds leaves as exact zeros.
        if (target == 0.0f) {
            std::fill(left, left + length, 0.0f);
            std::fill(right, right + length, 0.0f);
        } else {
            // This is the last stage of the output: a dying tail leaves it as exact zeros, never
            // as subnormal dust that would slow down every stage of the host after it.
            for (int i = 0; i < length; ++i) {
                left[i] = flushTiny(left[i] * target);
                right[i] = flushTiny(right[i] * target);
            }
        }
        return;
    }
    const float coefficient = coefficient_;
    float value = value_;
    for (int i = 0; i < length; ++i) {
        // With value 1, target 0 and coefficient 0.5, the gain runs 0.5, 0.25, 0.125 over three
        // samples.
        value -= (value - target) * coefficient;
        left[i] = flushTiny(left[i] * value);
        right[i] = flushTiny(right[i] * value);
    }
    // Flushed so that a glide toward 0 does not carry a subnormal gain into the next block.
    value_ = flushTiny(value);
}

void GainRamp::recoverNonFinite(float target) {
    if (!std::isfinite(value_)) value_ = target;
}

void PanGainRamp::process(const float* mono, float* left, float* right, int length, float targetLeft,
                          float targetRight) {
    if (near(left_, targetLeft) && near(right_, targetRight)) {
        left_ = targetLeft;
        right_ = targetRight;
        for (int i = 0; i < length; ++i) {
            left[i] = mono[i] * targetLeft;
            right[i] = mono[i] * targetRight;
        }
        return;
    }
    const float coefficient = coefficient_;
    float gainLeft = left_;
    float gainRight = right_;
    for (int i = 0; i < length; ++i) {
        gainLeft -= (gainLeft - targetLeft) * coefficient;
        gainRight -= (gainRight - targetRight) * coefficient;
        left[i] = mono[i] * gainLeft;
        right[i] = mono[i] * gainRight;
    }
    left_ = gainLeft;
    right_ = gainRight;
}

void PanGainRamp::recoverNonFinite() {
    // Both gains return to 0.5 even when only one of them went non-finite.
    if (!std::isfinite(left_) || !std::isfinite(right_)) left_ = right_ = 0.5f;
}

}  // namespace trelmon
