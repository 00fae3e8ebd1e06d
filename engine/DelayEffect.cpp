#include "DelayEffect.h"

namespace trelmon {

std::int32_t DelayEffect::init(std::int32_t sampleRate) {
    sampleRate_ = static_cast<float>(sampleRate);
    return 0;
}

std::int32_t DelayEffect::control(const DelayParams& params, std::int32_t code) {
    if (code == kSettingsCode) settings_ = params;
    return 0;
}

// The delay lines arrive with the effects' own work; until then the effect adds nothing.
void DelayEffect::processMono(const float*, float*, float*, std::int32_t) {}

void DelayEffect::processStereo(const float*, const float*, float*, float*, std::int32_t) {}

void DelayEffect::updateSampleRate(float rate) {
    sampleRate_ = rate;
}

void DelayEffect::clear() {}

void DelayEffect::freeBuffers() {}

}  // namespace trelmon
