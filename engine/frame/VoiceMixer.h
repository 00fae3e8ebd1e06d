// The mixer at the end of every voice: each active voice's two mixer audio inputs, at their
// gliding amounts, into the engine's mono mix (or its pan input unscaled in their place), the
// per-voice mixer outputs, and the left and right inputs that replace a final channel.
#pragma once

#include <array>
#include <cstdint>

#include "EngineSignals.h"
#include "ModuleProtocol.h"
#include "VoiceAllocator.h"

namespace trelmon {

class VoiceMixer {
public:
    explicit VoiceMixer(EngineSignals& signals) : signals_(signals) {}

    void reset();
    void setCoefficient(float coefficient) { coefficient_ = coefficient; }
    // Every voice takes the two amounts at once, without the glide.
    void settle(float amount1, float amount2);

    // The mixer outputs of every active voice: each input times its amount as it stood before
    // this block's mix. Written after the modules ran, so a module reading them gets the block
    // before.
    void renderOutputs(const VoiceAllocator& keyboard);
    // Adds every active voice into the mono mix.
    void mixVoices(const VoiceAllocator& keyboard, float amount1, float amount2, float* mix);
    // While the input of `type` (left or right) is patched, the sum of its active voices
    // replaces the channel.
    void overrideChannel(const VoiceAllocator& keyboard, std::int32_t type, float* channel);
    // Resets the state behind mixer outputs that the patch no longer holds.
    void outputsCleared(std::uint32_t clearedTypes);

private:
    struct Voice {
        float amount1 = 0.0f;  // smoothed mixer amounts
        float amount2 = 0.0f;
        bool leftWritten = false;
        bool rightWritten = false;
    };

    // Writes one mixer output of a voice from its input, or zeroes it once when the input is gone.
    void renderOutput(int voice, std::int32_t outputType, const float* in, float amount, bool& written);

    EngineSignals& signals_;
    std::array<Voice, kMaxVoices> voices_{};
    float coefficient_ = 1.0f;
};

}  // namespace trelmon
