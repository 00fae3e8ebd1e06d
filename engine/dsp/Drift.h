// The slow wander of an analogue part's frequency, shared by the oscillators and the filter: a
// chaotic value in (0, 1), owned by the module, is followed by a one-pole smoother at the drift
// rate, and the result, scaled by the depth, is the relative offset of the frequency.
#pragma once

#include "Numeric.h"

namespace trelmon {

class Drift {
public:
    void reset() {
        smoothed_ = 0.0;
        rate_ = 2e-6;
        depth_ = 1.0;
    }
    void set(float rate, float depth) {
        // A rate above 1 would overshoot the drift's target and diverge.
        rate_ = clampFinite(static_cast<double>(rate), 0.0, 1.0);
        depth_ = finiteOr(depth, 0.0f);
    }
    // One step toward the chaotic value; answers the relative frequency offset.
    double follow(double chaos) {
        smoothed_ -= (smoothed_ - (1.0 - 2.0 * chaos)) * rate_;
        return smoothed_ * depth_;
    }

private:
    double smoothed_ = 0.0;
    double rate_ = 2e-6;
    double depth_ = 1.0;
};

}  // namespace trelmon
