// The low-frequency oscillator: one phase for the instrument, per-voice fade-in after a vibrato
// delay, amplitude modulation, free or tempo-synced rate.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// The record is copied whole by init and on the settings code. That copy takes the sineValues
// pointer, not the values it points to, so the data must outlive its use.
struct LfoParams : ModuleRecord {
    float rate = 1.0f;          // Hz
    float width = 0.5f;
    float fadeTime = 0.1f;      // ms
    float vibratoDelay = 0.0f;  // ms
    // Only amount[2] has a stated role.
    float amount[3] = {};       // amount[2]: AM amount
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
    std::int32_t sineCount = 0;
    const float* sineValues = nullptr;
};

// kSetupCode and kVoiceCountCode are both 5. They are compared in different methods, init and
// control, so they never clash.
class LfoModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 5;
    static constexpr std::int32_t kVoiceCountCode = 5;
    static constexpr std::int32_t kVoiceStateCode = 3;
    static constexpr std::int32_t kSettingsCode = 1;
    static constexpr std::int32_t kNoteStartCode = 6;

    LfoModule() = default;
    LfoModule(const LfoModule&) = delete;
    LfoModule& operator=(const LfoModule&) = delete;

    std::int32_t init(const LfoParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const LfoParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    // Static: the mapping depends only on the code.
    static int outputIndex(std::int32_t code);

    // One entry per voice, indexed after voiceInRange has been checked.
    InputSlot amInput_{};
    // Replaced as a whole, never field by field.
    LfoParams settings_{};
};

}  // namespace trelmon
