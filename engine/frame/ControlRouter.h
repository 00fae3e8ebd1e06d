// From control messages to the engine: each message id is turned into the settings of a module
// (its parameter record and a call with the module's code), of the keyboard, or of the engine's
// own block stages.
#pragma once

#include <array>
#include <cstdint>

#include "ControlMessage.h"
#include "EngineTables.h"
#include "ModuleRack.h"
#include "VoiceAllocator.h"

namespace trelmon {

inline constexpr float kOscillatorBaseFrequency = 261.62f;

// The settings that messages leave for the renderer's own stages and per-voice messages.
struct EngineSettings {
    // Per oscillator, sent to every active voice each block.
    std::array<float, kOscillators> oscFrequency{};
    std::array<float, kOscillators> oscPulseWidth{};
    std::array<std::int32_t, kOscillators> oscSync{};
    std::array<std::int32_t, kOscillators> oscFreeRunning{};
    // The filter, sent to every active voice each block.
    std::int32_t filterType = 6;
    float filterResonance = 1.0f;
    float filterNotch = 1.0f;
    float filterGain = 1.0f;
    float filterCutoff = 10000.0f;

    float mixAmount1 = 0.0f;
    float mixAmount2 = 0.0f;
    float pan = 0.5f;
    float generalTune = 1.0f;
    float volumeTarget = 1.0f;
    std::int32_t a440On = 0;
    float reverbLeftAmount = 0.0f;
    float reverbRightAmount = 0.0f;
    std::int32_t chorusOn = 0;
    float chorusDryGain = 0.0f;
    std::int32_t delayOn = 0;
    float delayDryGain = 0.0f;
    float externalGain = 1.0f;

    // The values after set-up.
    void reset();
    bool operator==(const EngineSettings&) const = default;
};

class ControlRouter {
public:
    ControlRouter(ModuleRack& rack, VoiceAllocator& keyboard, EngineSettings& settings, const EngineTables& tables);

    // Applies one message; ids without a meaning do nothing. The sample rate is the engine
    // frame's own and does not come here.
    void apply(const ControlMessage& message, std::int32_t id);

private:
    void applyOscillatorTuning(const ControlMessage& m);

    ModuleRack& rack_;
    VoiceAllocator& keyboard_;
    EngineSettings& settings_;
    const EngineTables& tables_;
};

}  // namespace trelmon
