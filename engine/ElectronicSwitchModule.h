// The electronic switch: a clock input chooses between inputs A and B.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// Adds no fields to ModuleRecord.
struct ElectronicSwitchParams : ModuleRecord {

};

class ElectronicSwitchModule : public VoiceModule {
public:
    // The same value serves both as the set-up code that init checks and as the control code for
    // the voice count. In the envelope follower this value pair works the same way.
    static constexpr std::int32_t kSetupCode = 52;
    static constexpr std::int32_t kVoiceCountCode = 52;
    static constexpr std::int32_t kVoiceStateCode = 54;

    ElectronicSwitchModule() = default;
    // Copying is deleted, so each module's slots and settings exist once.
    ElectronicSwitchModule(const ElectronicSwitchModule&) = delete;
    ElectronicSwitchModule& operator=(const ElectronicSwitchModule&) = delete;

    std::int32_t init(const ElectronicSwitchParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const ElectronicSwitchParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    // These map a port code to a slot index. Their bodies are not part of this text.
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    // One InputSlot per input, each holding a port per voice; there are three for clock, A and B.
    std::array<InputSlot, 3> inputs_{};
    ElectronicSwitchParams settings_{};
};

}  // namespace trelmon
