#include "DelayLine.h"

#include <algorithm>
#include <new>

namespace trelmon {

std::int32_t DelayLine::init(float rate, float longestMs) {
    freeBuffers();
    if (!(longestMs > 0.0f)) longestMs = 0.0f;
    // At least enough room for the spline read's three samples.
    length_ = std::max(static_cast<std::int32_t>(longestMs * kSamplesPerMsCapacity), kReadMargin + 1);
    buffer_.reset(new (std::nothrow) float[2 * static_cast<std::size_t>(length_)]());
    if (!buffer_) {
        length_ = 0;
        return 1;
    }
    write_ = length_;
    mirror_ = 0;
    last_ = length_;
    maxDelay_ = static_cast<float>(length_ - kReadMargin);
    allPass_ = 0.0f;
    fresh_ = length_;  // zeroed for real
    mode_ = kReadSpline;
    rate_ = 44100.0f;
    samplesPerMs_ = rate_ * 0.001f;
    setRate(rate);
    return 0;
}

void DelayLine::freeBuffers() {
    buffer_.reset();
    length_ = 0;
    write_ = mirror_ = last_ = 0;
    maxDelay_ = 0.0f;
    fresh_ = 0;
}

void DelayLine::setRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    rate_ = rate;
    samplesPerMs_ = rate * 0.001f;
}

float DelayLine::longestReadMs() const {
    return maxDelay_ / samplesPerMs_;
}

bool DelayLine::isFinite() const {
    if (!std::isfinite(allPass_)) return false;
    if (!buffer_ || fresh_ == 0) return true;
    // The mirror keeps every sample within reach in one run that ends at the last one written.
    const float* last = buffer_.get() + last_;
    return std::all_of(last - (fresh_ - 1), last + 1, [](float x) { return std::isfinite(x); });
}

}  // namespace trelmon
