// A mirrored circular buffer of floats with interpolated reads, the building block of the chorus
// and the stereo delay. Every sample is stored twice, N apart, so a read reaching back up to N
// samples from the last written one is a plain indexed access without a wrap test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace trelmon {

class DelayLine {
public:
    enum ReadMode : std::int32_t {
        kReadLinear = 0,  // any mode without a meaning of its own reads linearly
        kReadAllPass = 2,
        kReadSpline = 4,
        kReadTruncated = 5,
    };

    // Room per millisecond of the longest delay: the full length holds up to 192 kHz.
    static constexpr float kSamplesPerMsCapacity = 192.0f;
    // The spline read looks two samples behind the delay's integer part, and the mirror holds
    // N - 1 samples behind the last one written.
    static constexpr std::int32_t kReadMargin = 3;

    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Allocates and zeroes room for `longestMs` at up to 192 kHz; 1 when allocation failed.
    std::int32_t init(float rate, float longestMs);
    void freeBuffers();
    // Makes the contents read as zeros and zeroes the all-pass state; indices and settings stay.
    // Nothing is written: what was written before reads as zero until it is written over, so a
    // clear costs the same whatever the line's length (megabytes, sized for 192 kHz).
    void clear() {
        fresh_ = 0;
        allPass_ = 0.0f;
    }
    // The buffer keeps its size; only the samples per millisecond change.
    void setRate(float rate);
    void setReadMode(std::int32_t mode) { mode_ = mode; }

    std::int32_t readMode() const { return mode_; }
    std::int32_t length() const { return length_; }
    float samplesPerMs() const { return samplesPerMs_; }
    // The longest delay the line can read at its current rate, in milliseconds.
    float longestReadMs() const;
    bool allocated() const { return buffer_ != nullptr; }
    // True when every sample it reads and the all-pass state are finite.
    bool isFinite() const;

    void write(float x) {
        float* buffer = buffer_.get();
        buffer[write_] = x;
        buffer[mirror_] = x;
        last_ = write_;
        if (fresh_ < length_) ++fresh_;
        if (++write_ >= 2 * length_) {
            write_ = length_;
            mirror_ = 0;
        } else {
            ++mirror_;
        }
    }

    // `count` writes of 0.0.
    void writeSilence(std::int32_t count) {
        float* buffer = buffer_.get();
        if (!buffer) return;
        while (count > 0) {
            // Up to the wrap at a time, into both halves.
            const std::int32_t run = std::min(count, 2 * length_ - write_);
            std::fill(buffer + write_, buffer + write_ + run, 0.0f);
            std::fill(buffer + mirror_, buffer + mirror_ + run, 0.0f);
            write_ += run;
            mirror_ += run;
            last_ = write_ - 1;
            if (write_ >= 2 * length_) {
                write_ = length_;
                mirror_ = 0;
            }
            count -= run;
            fresh_ = std::min(fresh_ + run, length_);
        }
    }

    // For a line that reads nothing but zeros: moves the positions on as writeSilence would,
    // without writing the zeros that are already there.
    void skipSilence(std::int32_t count) {
        if (!buffer_) return;
        // Since a clear, the positions passed over may hold what was there before it: the whole
        // line, zeros all along, reads as cleared again.
        if (fresh_ < length_) fresh_ = 0;
        while (count > 0) {
            const std::int32_t run = std::min(count, 2 * length_ - write_);
            write_ += run;
            mirror_ += run;
            last_ = write_ - 1;
            if (write_ >= 2 * length_) {
                write_ = length_;
                mirror_ = 0;
            }
            count -= run;
        }
    }

    // How many of the latest writes a read at `ms` can touch: a line whose latest writes were
    // that many zeros reads 0 there.
    std::int32_t readReach(float ms) const {
        float d = samplesPerMs_ * ms;
        if (!(d >= 0.0f)) d = 0.0f;
        if (d > maxDelay_) d = maxDelay_;
        const std::int32_t behind = mode_ == kReadSpline ? 2 : mode_ == kReadTruncated ? 0 : 1;
        return static_cast<std::int32_t>(d) + behind + 1;
    }

    // The sample `ms` milliseconds before the last one written, by the line's read mode. A delay
    // that is negative, not a number or longer than the line holds reads at the nearest end.
    float read(float ms) {
        float d = samplesPerMs_ * ms;
        if (!(d >= 0.0f)) d = 0.0f;
        if (d > maxDelay_) d = maxDelay_;
        const std::int32_t i = static_cast<std::int32_t>(d);
        const float f = d - static_cast<float>(i);
        const float* b = buffer_.get() + (last_ - i);
        // Samples written before the last clear read as the zeros a clear would have left.
        if (i + kReadMargin <= fresh_) return interpolate(b[0], b[-1], b[-2], f);
        return interpolate(i < fresh_ ? b[0] : 0.0f, i + 1 < fresh_ ? b[-1] : 0.0f, i + 2 < fresh_ ? b[-2] : 0.0f, f);
    }

private:
    // The read by mode from the sample at the delay's integer part (s0) and the two before it.
    float interpolate(float s0, float s1, float s2, float f) {
        switch (mode_) {
        case kReadTruncated:
            return s0;
        case kReadSpline:
            // The weights sum to -1: the read is the negated quadratic spline through the three
            // samples, which gives the chorus its inverted wet signal.
            return (f * f - f - 0.5f) * s1 - 0.5f * (1.0f - f) * (1.0f - f) * s0 - 0.5f * f * f * s2;
        case kReadAllPass:
            allPass_ = (1.0f - f) * (s0 - allPass_) + s1;
            return allPass_;
        default:
            return (1.0f - f) * s0 + f * s1;
        }
    }

    std::unique_ptr<float[]> buffer_;
    std::int32_t length_ = 0;  // N; the buffer holds 2 N floats
    std::int32_t write_ = 0;
    std::int32_t mirror_ = 0;
    std::int32_t last_ = 0;
    float rate_ = 44100.0f;
    float samplesPerMs_ = 44.1f;
    float maxDelay_ = 0.0f;  // N - 3 samples, as a float
    std::int32_t mode_ = kReadSpline;
    float allPass_ = 0.0f;
    // Writes since the last clear, counted up to N: a sample this many writes back or more was
    // written before the clear and reads as zero. At N every sample within reach is newer.
    std::int32_t fresh_ = 0;
};

}  // namespace trelmon
