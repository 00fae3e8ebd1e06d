#include "ChorusEffect.h"

namespace trelmon {

std::int32_t ChorusEffect::init(std::int32_t sampleRate, std::int32_t /*blockLength*/) {
    sampleRate_ = static_cast<float>(sampleRate);
    return 0;
}

std::int32_t ChorusEffect::control(const ChorusParams& params, std::int32_t code) {
    if (code == kSettingsCode) settings_ = params;
    return 0;
}

// The chorus lines arrive with the effects' own work; until then the effect adds nothing.
void ChorusEffect::processBlock(const float*, float*, float*, std::int32_t) {}

void ChorusEffect::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

void ChorusEffect::clear() {}

void ChorusEffect::freeBuffers() {}

}  // namespace trelmon
