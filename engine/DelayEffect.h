// The stereo delay on the final mix: two delay lines with feedback, free or tempo-synced times.
#pragma once

#include <cstdint>

namespace trelmon {

struct DelayParams {
    float timeLeft = 0.0f;  // ms
    std::int32_t ratioLeft = 1;
    float feedbackLeft = 0.0f;
    std::int32_t ratioRight = 1;
    float timeRight = 0.0f;
    float feedbackRight = 0.0f;
    float unused1 = 0.0f;
    float unused2 = 0.0f;
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    float dryWet = 0.0f;
};

class DelayEffect {
public:
    static constexpr std::int32_t kSettingsCode = 22;

    DelayEffect() = default;
    DelayEffect(const DelayEffect&) = delete;
    DelayEffect& operator=(const DelayEffect&) = delete;

    std::int32_t init(std::int32_t sampleRate);
    std::int32_t control(const DelayParams& params, std::int32_t code);
    // Adds the echoes of a mono input into left and right.
    void processMono(const float* input, float* left, float* right, std::int32_t count);
    // Echoes of left and right, in place.
    void processStereo(const float* leftIn, const float* rightIn, float* left, float* right,
                       std::int32_t count);
    void updateSampleRate(float rate);
    void clear();
    void freeBuffers();

private:
    float sampleRate_ = 44100.0f;
    DelayParams settings_{};
};

}  // namespace trelmon
