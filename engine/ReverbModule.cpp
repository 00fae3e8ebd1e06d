/*
 * Brings up the reverb module with two outputs, each a single buffer marked shared for all voices,
 * and fills them with zeros every block while they are allocated. A failed setUp frees everything
 * again and init returns 1; control stores only the mode.
 */
#include "ReverbModule.h"

namespace trelmon {

std::int32_t ReverbModule::init(const ReverbParams& params, std::int32_t setupCode,
                                std::int32_t sampleRate) {
    settings_ = params;
    if (!setUp(params, setupCode == kSetupCode, static_cast<float>(sampleRate), 2, 0)) {
        freeBuffers();
        return 1;
    }
    for (int o = 0; o < 2; ++o) outputs_.port(o, 0).shared = 1;
    return 0;
}

void ReverbModule::freeBuffers() {
    tearDown();
}

std::int32_t ReverbModule::control(const ReverbParams& params, std::int32_t code) {
    if (code == kModeCode) settings_.mode = params.mode;
    return 0;
}

SignalPort* ReverbModule::acquireOutput(std::int32_t code, std::int32_t /*voice*/) {
    // Codes 1 and 2 become output indexes 0 and 1, always voice 0's port; any other code gets
    // null.
    return (code == 1 || code == 2) ? acquire(code - 1, 0) : nullptr;
}

void ReverbModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code == 1 || code == 2) release();
}

void ReverbModule::clearIfNotFinite() {}

// The reverb network arrives with the effects' own work; until then it renders silence.
void ReverbModule::processBlock(const float* /*input*/) {
    if (!outputs_.allocated()) return;
    for (int o = 0; o < 2; ++o) {
        outputs_.advance(o, 0);
        float* out = outputs_.block(o, 0);
        for (int i = 0; i < blockLength_; ++i) out[i] = 0.0f;
    }
}

}  // namespace trelmon
