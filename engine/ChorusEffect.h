// The chorus on the final mix: two modulated delay lines read by four taps.
#pragma once

#include <cstdint>

namespace trelmon {

struct ChorusParams {
    float aux = 0.0f;      // stored without effect
    float rate = 0.0f;     // Hz
    float depth = 0.0f;
    float spreadRate = 0.02f;
    float spread = 0.25f;
    float baseDelay = 20.0f;  // ms
    float dryWet = 0.0f;
};

class ChorusEffect {
public:
    static constexpr std::int32_t kSettingsCode = 25;

    ChorusEffect() = default;
    ChorusEffect(const ChorusEffect&) = delete;
    ChorusEffect& operator=(const ChorusEffect&) = delete;

    std::int32_t init(std::int32_t sampleRate, std::int32_t blockLength);
    std::int32_t control(const ChorusParams& params, std::int32_t code);
    // Adds the chorus of a mono input into left and right.
    void processBlock(const float* input, float* left, float* right, std::int32_t count);
    void updateSampleRate(float rate);
    void clear();
    void freeBuffers();

private:
    float sampleRate_ = 44100.0f;
    ChorusParams settings_{};
};

}  // namespace trelmon
