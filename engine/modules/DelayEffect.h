// The stereo delay on the final mix: two delay lines with feedback, free or tempo-synced times.
#pragma once

#include <cstdint>

#include "DelayLine.h"

namespace trelmon {

struct DelayParams {
    float timeLeft = 0.0f;  // ms
    std::int32_t ratioLeft = 1;
    float feedbackLeft = 0.0f;
    std::int32_t ratioRight = 1;
    float timeRight = 0.0f;
    float feedbackRight = 0.0f;
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    float dryWet = 0.0f;
};

class DelayEffect {
public:
    static constexpr std::int32_t kSettingsCode = 22;
    static constexpr float kLineMs = 3010.0f;
    static constexpr float kLongestTimeMs = 3000.0f;
    static constexpr float kHighestFeedback = 0.99f;

    DelayEffect() = default;
    DelayEffect(const DelayEffect&) = delete;
    DelayEffect& operator=(const DelayEffect&) = delete;

    // Allocates both lines; 1 when an allocation failed (everything freed again).
    std::int32_t init(std::int32_t sampleRate);
    std::int32_t control(const DelayParams& params, std::int32_t code);
    // Adds the echoes of a mono input into left and right.
    void processMono(const float* input, float* left, float* right, std::int32_t count);
    // Adds the echoes of left and right into left and right; the inputs may be the outputs.
    void processStereo(const float* leftIn, const float* rightIn, float* left, float* right,
                       std::int32_t count);
    void updateSampleRate(float rate);
    // Empties both lines, at no cost whatever their length; settings stay.
    void clear();
    // Silent blocks are skipped while the state holds only zeros (the default); off, every
    // block is computed, which tests compare against.
    void setSilenceSkipping(bool on) { skipSilence_ = on; }
    // True when both lines hold nothing but zeros where they are read.
    bool atRest() const {
        return silentRun_[0] >= lines_[0].readReach(readTimeLeft_) && silentRun_[1] >= lines_[1].readReach(readTimeRight_);
    }
    void freeBuffers();

    // The times the lines are read at, after the limits, in ms.
    float timeLeft() const { return readTimeLeft_; }
    float timeRight() const { return readTimeRight_; }
    float feedbackLeftTarget() const { return feedbackTarget_[0]; }
    float feedbackRightTarget() const { return feedbackTarget_[1]; }
    float wetTarget() const { return wetTarget_; }

private:
    template <bool Stereo>
    void process(const float* leftIn, const float* rightIn, float* left, float* right, std::int32_t count);
    void computeCoefficient();
    // Limits the set times to what the lines hold at the current rate.
    void limitTimes();

    float sampleRate_ = 44100.0f;
    float coefficient_ = 1.0f;
    float wetTarget_ = 1.0f;
    float wet_ = 1.0f;
    float feedbackTarget_[2] = {1.0f, 1.0f};
    float feedback_[2] = {1.0f, 1.0f};
    float timeLeft_ = 1000.0f;  // as set, at most 3000 ms
    float timeRight_ = 1000.0f;
    float readTimeLeft_ = 1000.0f;  // as read, also within the lines
    float readTimeRight_ = 1000.0f;
    // Consecutive silent samples written into each line, counted up to the line length: once
    // both reach it, nothing but zeros is left to read.
    std::int32_t silentRun_[2] = {0, 0};
    bool skipSilence_ = true;
    DelayLine lines_[2];
};

}  // namespace trelmon
