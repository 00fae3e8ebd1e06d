#include "ChorusEffect.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"

namespace trelmon {

namespace {

constexpr float kInitialTapFrequency = 0.015f;  // Hz, until the first settings
constexpr float kSpreadScale = 0.25f;           // spread amount = spread setting x 0.25
constexpr float kSpreadMs = 50.0f;              // spread offset = spread amount x 50 ms

// A setting that must be a finite value inside [low, high]; NaN takes the low end.
float boundedSetting(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

}  // namespace

std::int32_t ChorusEffect::init(std::int32_t sampleRate, std::int32_t blockLength) {
    freeBuffers();
    sampleRate_ = sampleRate > 0 ? static_cast<float>(sampleRate) : 44100.0f;
    blockLength_ = blockLength;
    for (DelayLine& line : lines_) {
        if (line.init(sampleRate_, kLineMs) != 0) {
            freeBuffers();
            return 1;
        }
        line.setReadMode(DelayLine::kReadSpline);
    }
    modulation_.init(sampleRate_);
    spreadTap_.init(sampleRate_);
    modulation_.setFrequency(kInitialTapFrequency);
    spreadTap_.setFrequency(kInitialTapFrequency);
    aux_ = 0.0f;
    wetTarget_ = wet_ = 1.0f;
    depthTarget_ = depth_ = 0.5f;
    baseDelayTarget_ = baseDelay_ = 5.0f;
    spreadAmount_ = 0.1f;
    modulationFactor_ = leftOffset_ = rightOffset_ = 0.0f;
    sweepsSkipped_ = false;
    silentRun_ = lines_[0].length();
    computeCoefficient();
    return 0;
}

std::int32_t ChorusEffect::control(const ChorusParams& params, std::int32_t code) {
    if (code != kSettingsCode) return 0;
    aux_ = params.aux;
    wetTarget_ = boundedSetting(params.dryWet, 0.0f, 1.0f);
    // Reads beyond the line are held at its end; the bounds keep the glides finite.
    baseDelayTarget_ = boundedSetting(params.baseDelay, 0.0f, kLineMs);
    depthTarget_ = boundedSetting(params.depth, 0.0f, 1.0f);
    modulation_.setFrequency(params.rate);
    spreadAmount_ = boundedSetting(params.spread * kSpreadScale, 0.0f, 1.0f);
    spreadTap_.setFrequency(params.spreadRate);
    return 0;
}

void ChorusEffect::processBlock(const float* input, float* left, float* right, std::int32_t count) {
    if (!input || !left || !right || count <= 0 || !lines_[0].allocated()) return;
    if (silentBlock(input, count)) {
        skipSilentBlock(count);
        return;
    }
    if (sweepsSkipped_) readSkippedSweeps();
    DelayLine& line1 = lines_[0];
    DelayLine& line2 = lines_[1];
    const float k = coefficient_;
    float wet = wet_, depth = depth_, base = baseDelay_;
    float factor = modulationFactor_, leftOffset = leftOffset_, rightOffset = rightOffset_;
    const float spread = spreadAmount_ * kSpreadMs;
    for (std::int32_t n = 0; n < count; ++n) {
        wet = flushTiny(wet - (wet - wetTarget_) * k);
        depth = flushTiny(depth - (depth - depthTarget_) * k);
        base = flushTiny(base - (base - baseDelayTarget_) * k);

        // A non-finite sample from the mix must not stay in the lines.
        const float x = std::isfinite(input[n]) ? flushTiny(input[n]) : 0.0f;
        silentRun_ = x == 0.0f ? std::min(silentRun_ + 1, line1.length()) : 0;
        line1.write(x);
        line2.write(x);
        const float swept = factor * base;
        const float read1 = line1.read(swept + leftOffset);
        const float read2 = line2.read(swept + rightOffset);

        modulation_.next();
        factor = modulation_.expMod(depth);  // from the next sample on

        left[n] += wet * read1;
        right[n] += wet * read2;

        const float g = spreadTap_.next();
        leftOffset = spread + spread * g;
        rightOffset = spread - spread * g;
    }
    wet_ = wet;
    depth_ = depth;
    baseDelay_ = base;
    modulationFactor_ = factor;
    leftOffset_ = leftOffset;
    rightOffset_ = rightOffset;
}

bool ChorusEffect::silentBlock(const float* input, std::int32_t count) const {
    // The sweep may reach anywhere in the line, so the whole line must have fallen silent.
    if (!skipSilence_ || !atRest()) return false;
    return allBelowFlushOrNonFinite(input, count);
}

void ChorusEffect::skipSilentBlock(std::int32_t count) {
    // A glide that one step leaves where it is stays there for good: only a moving one is
    // stepped through the block.
    const float k = coefficient_;
    const auto glide = [k, count](float& current, float target) {
        if (flushTiny(current - (current - target) * k) == current) return;
        for (std::int32_t n = 0; n < count; ++n) current = flushTiny(current - (current - target) * k);
    };
    glide(wet_, wetTarget_);
    glide(depth_, depthTarget_);
    glide(baseDelay_, baseDelayTarget_);
    // At rest both lines read only zeros (the whole length was written silent, or cleared).
    for (DelayLine& line : lines_) line.skipSilence(count);
    silentRun_ = std::min(silentRun_ + count, lines_[0].length());
    // The sweeps only matter where the block leaves them: the factor and offsets of its last
    // sample are the ones the next block starts from, and they are read when one renders.
    modulation_.skipPhase(count);
    spreadTap_.skipPhase(count);
    sweepsSkipped_ = true;
    skippedSpread_ = spreadAmount_ * kSpreadMs;
}

void ChorusEffect::readSkippedSweeps() {
    // The depth glide moves only while blocks pass, so it still stands where the last skipped
    // block left it; the spread setting may have changed since and is taken as it was then.
    modulation_.readPhase();
    modulationFactor_ = modulation_.expMod(depth_);
    const float spread = skippedSpread_;
    const float g = spreadTap_.readPhase();
    leftOffset_ = spread + spread * g;
    rightOffset_ = spread - spread * g;
    sweepsSkipped_ = false;
}

void ChorusEffect::updateSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate_ = rate;
    for (DelayLine& line : lines_) line.setRate(rate);
    modulation_.setRate(rate);
    spreadTap_.setRate(rate);
    computeCoefficient();
}

void ChorusEffect::clear() {
    for (DelayLine& line : lines_) line.clear();
    silentRun_ = lines_[0].length();
}

void ChorusEffect::freeBuffers() {
    for (DelayLine& line : lines_) line.freeBuffers();
}

void ChorusEffect::computeCoefficient() {
    const double samplesPerGlide = static_cast<double>(sampleRate_) * kGlideMs * 0.001;
    coefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / samplesPerGlide));
}

}  // namespace trelmon
