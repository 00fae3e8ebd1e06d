#include "DelayEffect.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"

namespace trelmon {

namespace {

// Glides shorter than this distance snap to their targets for the whole block.
constexpr float kSnapDistance = 0.0001f;
// Smoothing time of wet and feedback: 0.03 x 0.0001 s, a few samples at most.
constexpr double kGlideSeconds = 0.03 * 0.0001;

bool near(float current, float target) {
    return std::fabs(current - target) <= kSnapDistance;
}

// NaN and values below `low` take `low`, values above `high` take `high`.
float bounded(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// A line input: a sum that overflowed or came from a non-finite sample is dropped, so the line
// never holds a value that would spread through the feedback.
float lineInput(float value) {
    return std::isfinite(value) ? flushTiny(value) : 0.0f;
}

}  // namespace

std::int32_t DelayEffect::init(std::int32_t sampleRate) {
    freeBuffers();
    sampleRate_ = sampleRate > 0 ? static_cast<float>(sampleRate) : 44100.0f;
    for (DelayLine& line : lines_) {
        if (line.init(sampleRate_, kLineMs) != 0) {
            freeBuffers();
            return 1;
        }
        line.setReadMode(DelayLine::kReadTruncated);
    }
    wetTarget_ = wet_ = 1.0f;
    for (int s = 0; s < 2; ++s) feedbackTarget_[s] = feedback_[s] = 1.0f;
    timeLeft_ = timeRight_ = 1000.0f;
    silentRun_[0] = silentRun_[1] = lines_[0].length();
    limitTimes();
    computeCoefficient();
    return 0;
}

std::int32_t DelayEffect::control(const DelayParams& params, std::int32_t code) {
    if (code != kSettingsCode) return 0;
    wetTarget_ = bounded(params.dryWet, 0.0f, 1.0f);
    // Negative feedback would let the echoes grow without end as surely as feedback above 1.
    feedbackTarget_[0] = bounded(params.feedbackLeft, 0.0f, kHighestFeedback);
    feedbackTarget_[1] = bounded(params.feedbackRight, 0.0f, kHighestFeedback);
    float left = params.timeLeft;
    float right = params.timeRight;
    if (params.tempoSync != 0 && params.tempo != 0.0f) {
        const float beat = 60000.0f / params.tempo;
        auto synced = [beat](std::int32_t ratio) {
            const float r = static_cast<float>(ratio);
            return ratio >= 0 ? r * beat : beat / std::fabs(r);
        };
        left = synced(params.ratioLeft);
        right = synced(params.ratioRight);
    }
    timeLeft_ = bounded(left, 0.0f, kLongestTimeMs);
    timeRight_ = bounded(right, 0.0f, kLongestTimeMs);
    limitTimes();
    return 0;
}

template <bool Stereo>
void DelayEffect::process(const float* leftIn, const float* rightIn, float* left, float* right,
                          std::int32_t count) {
    if (!leftIn || !rightIn || !left || !right || count <= 0 || !lines_[0].allocated()) return;
    DelayLine& lineLeft = lines_[0];
    DelayLine& lineRight = lines_[1];
    const float timeLeft = readTimeLeft_;
    const float timeRight = readTimeRight_;
    const bool settled = near(wet_, wetTarget_) && near(feedback_[0], feedbackTarget_[0]) &&
                         near(feedback_[1], feedbackTarget_[1]);
    if (settled) {
        wet_ = wetTarget_;
        feedback_[0] = feedbackTarget_[0];
        feedback_[1] = feedbackTarget_[1];
    }
    const float k = coefficient_;
    float wet = wet_, feedbackLeft = feedback_[0], feedbackRight = feedback_[1];
    const std::int32_t length = lineLeft.length();
    if (skipSilence_ && atRest() && allBelowFlushOrNonFinite(leftIn, count) &&
        (!Stereo || allBelowFlushOrNonFinite(rightIn, count))) {
        // Zeros read from where the lines hold only zeros, and written back: only the glides and the lines'
        // positions move on, and nothing is added to the outputs.
        if (!settled) {
            for (std::int32_t n = 0; n < count; ++n) {
                wet = flushTiny(wet - (wet - wetTarget_) * k);
                feedbackLeft = flushTiny(feedbackLeft - (feedbackLeft - feedbackTarget_[0]) * k);
                feedbackRight = flushTiny(feedbackRight - (feedbackRight - feedbackTarget_[1]) * k);
            }
        }
        lineLeft.writeSilence(count);
        lineRight.writeSilence(count);
        silentRun_[0] = std::min(silentRun_[0] + count, length);
        silentRun_[1] = std::min(silentRun_[1] + count, length);
    } else {
        for (std::int32_t n = 0; n < count; ++n) {
            if (!settled) {
                wet = flushTiny(wet - (wet - wetTarget_) * k);
                feedbackLeft = flushTiny(feedbackLeft - (feedbackLeft - feedbackTarget_[0]) * k);
                feedbackRight = flushTiny(feedbackRight - (feedbackRight - feedbackTarget_[1]) * k);
            }
            // Read both inputs before either output is written: they may share the same arrays.
            const float xLeft = leftIn[n];
            const float xRight = Stereo ? rightIn[n] : xLeft;
            const float c = lineLeft.read(timeLeft);
            const float d = lineRight.read(timeRight);
            const float inLeft = lineInput(xLeft + feedbackLeft * c);
            const float inRight = lineInput(xRight + feedbackRight * d);
            silentRun_[0] = inLeft == 0.0f ? std::min(silentRun_[0] + 1, length) : 0;
            silentRun_[1] = inRight == 0.0f ? std::min(silentRun_[1] + 1, length) : 0;
            lineLeft.write(inLeft);
            lineRight.write(inRight);
            left[n] += wet * c;
            right[n] += wet * d;
        }
    }
    wet_ = wet;
    feedback_[0] = feedbackLeft;
    feedback_[1] = feedbackRight;
}

void DelayEffect::processMono(const float* input, float* left, float* right, std::int32_t count) {
    process<false>(input, input, left, right, count);
}

void DelayEffect::processStereo(const float* leftIn, const float* rightIn, float* left, float* right,
                                std::int32_t count) {
    process<true>(leftIn, rightIn, left, right, count);
}

void DelayEffect::updateSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate_ = rate;
    for (DelayLine& line : lines_) line.setRate(rate);
    limitTimes();
    computeCoefficient();
}

void DelayEffect::clear() {
    for (DelayLine& line : lines_) line.clear();
    silentRun_[0] = silentRun_[1] = lines_[0].length();
}

void DelayEffect::freeBuffers() {
    for (DelayLine& line : lines_) line.freeBuffers();
}

void DelayEffect::computeCoefficient() {
    coefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(sampleRate_) * kGlideSeconds)));
}

void DelayEffect::limitTimes() {
    // The lines hold 3000 ms up to 192 kHz; above that a long time is held at what they hold.
    const float longest = lines_[0].allocated() ? lines_[0].longestReadMs() : kLongestTimeMs;
    readTimeLeft_ = timeLeft_ < longest ? timeLeft_ : longest;
    readTimeRight_ = timeRight_ < longest ? timeRight_ : longest;
}

}  // namespace trelmon
