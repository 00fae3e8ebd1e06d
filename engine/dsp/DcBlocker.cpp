#include "DcBlocker.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"

namespace trelmon {

void DcBlocker::init(float sampleRate) {
    setSampleRate(sampleRate);
    reset();
}

void DcBlocker::setSampleRate(float sampleRate) {
    pole_ = static_cast<float>(std::pow(10.0, -16.0 / static_cast<double>(sampleRate)));
    gain_ = 1.0f - pole_;
}

void DcBlocker::process(float* block, int length) {
    // A state at 0 and input that flushes to 0 give zeros and leave the state at 0: the silent
    // mix of an instrument at rest costs one pass instead of a chain of dependent steps.
    if (skipSilence_ && state_ == 0.0f && allBelowFlush(block, length)) {
        std::fill(block, block + length, 0.0f);
        return;
    }
    const float pole = pole_;
    const float gain = gain_;
    float state = state_;
    for (int i = 0; i < length; ++i) {
        state = flushTiny(block[i] * gain + pole * state);
        block[i] = flushTiny(block[i] - state);
    }
    state_ = state;
}

void DcBlocker::recoverNonFinite() {
    if (!std::isfinite(state_)) state_ = 0.0f;
}

}  // namespace trelmon
