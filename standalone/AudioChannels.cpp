/*
 * Base behaviour of both channel kinds over their SampleFifo. Input spans are peeked, then
 * consumed in a separate call; output spans are peeked, then committed. readWithGain copies input
 * out with a gain ramp and a decaying peak.
 */
#include "AudioChannels.h"

#include <algorithm>
#include <cmath>

namespace trelmon::standalone {

int AudioIn::getAvailableFrames(int wanted) {
    return std::max(0, std::min(wanted, fifo_.getContiguousReadable()));
}

int AudioIn::readSpan(int frames, float*& span, int& got) {
    fifo_.makeReadableContiguous(frames);
    got = fifo_.peekReadSpan(frames, span);
    return 0;
}

void AudioIn::consumeSpan(int frames) {
    fifo_.consumeRead(frames);
}

int AudioIn::readWithGain(int frames, float* destination) {
    frames = std::clamp(frames, 0, fifo_.getFill());
    fifo_.readInto(destination, frames);
    if (currentGain_ != targetGain_) {
        // A gain change ramps linearly across this block: from 1.0 to 0.5 over 4 frames the step
        // is -0.125, giving 1.0, 0.875, 0.75, 0.625. With no frames the gain jumps straight to the
        // target.
        const float step = frames > 0 ? (targetGain_ - currentGain_) / static_cast<float>(frames) : 0.0f;
        float gain = currentGain_;
        for (int i = 0; i < frames; ++i) {
            destination[i] *= gain;
            gain += step;
        }
        currentGain_ = targetGain_;
    } else if (currentGain_ != 1.0f) {
        for (int i = 0; i < frames; ++i) destination[i] *= currentGain_;
    }
    float largest = 0.0f;
    for (int i = 0; i < frames; ++i) largest = std::max(largest, std::fabs(destination[i]));
    // A louder block sets the peak at once; otherwise the peak decays by 0.1% per call.
    peak_ = largest > peak_ ? largest : peak_ * 0.999f;
    return frames;
}

int AudioOut::writeSpan(int frames, float*& span, int& got) {
    got = fifo_.peekWriteSpan(frames, span);
    return 0;
}

void AudioOut::commitSpan(int frames) {
    fifo_.commitWrite(frames);
}

}  // namespace trelmon::standalone
