// The electronic switch: a clock input chooses between inputs A and B. The clock is compared
// with thresholds that adapt to the range it has shown, so any clock with some swing works.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct ElectronicSwitchParams : ModuleRecord {};

class ElectronicSwitchModule : public VoiceModule {
public:
    using Params = ElectronicSwitchParams;

    static constexpr std::int32_t kSetupCode = 52;
    static constexpr std::int32_t kVoiceCountCode = 52;
    static constexpr std::int32_t kVoiceStateCode = 54;
    // Port codes.
    static constexpr std::int32_t kOutput = 4;
    static constexpr std::int32_t kInputA = 1;
    static constexpr std::int32_t kInputB = 2;
    static constexpr std::int32_t kClockInput = 3;

    ElectronicSwitchModule() = default;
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
    enum Input : int { kA = 0, kB = 1, kClock = 2, kInputCount = 3 };

    struct VoiceData {
        float smoothed = 0.0f;
        float selected = 0.0f;
        float minimum = 1.0f;   // lowest clock value seen
        float maximum = -1.0f;  // highest clock value seen
        bool holdsData = false;
    };

    static int inputIndex(std::int32_t code);
    void resetVoice(int voice);
    void clearAll();

    std::array<InputSlot, kInputCount> inputs_{};
    std::array<VoiceData, kMaxVoices> voices_{};
    float coefficient_ = 1.0f;
};

static_assert(PatchedModule<ElectronicSwitchModule>);
static_assert(PerVoiceModule<ElectronicSwitchModule>);

}  // namespace trelmon
