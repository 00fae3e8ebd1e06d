// The 16-step sequencer with its own clock (free or tempo-synced), ten control outputs and the
// step lamps that the editor polls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// isStepLampOn accepts steps 0 to 15 and answers 0 for anything else.
inline constexpr int kSequencerSteps = 16;

// One record serves every control code; control copies all of it for the step, bus, clock and
// step-button codes.
struct SequencerParams : ModuleRecord {
    std::int32_t step = 0;
    std::int32_t flag = 0;
    float stepValue = 0.0f;
    float rate = 1.0f;
    float fmAmount = 0.0f;
    float pwmAmount = 0.0f;
    float width = 0.5f;
    std::int32_t sixteenSteps = 0;
    std::int32_t randomOrder = 0;
    std::int32_t startMode = 0;
    std::int32_t busMode = 0;
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
};

class SequencerModule : public VoiceModule {
public:
    // Set-up and voice count share 19: init receives it as the set-up code, control as the
    // voice-count code.
    static constexpr std::int32_t kSetupCode = 19;
    static constexpr std::int32_t kVoiceCountCode = 19;
    // The engine sends kResetCode whenever all notes are released.
    static constexpr std::int32_t kResetCode = 20;
    static constexpr std::int32_t kStepValueCode = 21;
    static constexpr std::int32_t kStepBusCode = 22;
    static constexpr std::int32_t kClockCode = 23;
    static constexpr std::int32_t kStepButtonCode = 16;
    static constexpr std::int32_t kResetRequestCode = 17;
    static constexpr std::int32_t kRunStopRequestCode = 18;

    SequencerModule() = default;
    SequencerModule(const SequencerModule&) = delete;
    SequencerModule& operator=(const SequencerModule&) = delete;

    std::int32_t init(const SequencerParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const SequencerParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);
    // Lamp read-outs for the editor (GUI thread).
    std::int32_t isStepLampOn(std::int32_t step) const;
    // Returns the flag and clears it in one step, so each raised flag is seen by exactly one call.
    std::int32_t takeStepChangedFlag();

private:
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    // Ten inputs, codes 32 to 41, each a slot of port pointers per voice.
    std::array<InputSlot, 10> inputs_{};
    SequencerParams settings_{};
    // Atomic so the editor thread can read lamp state while audio runs; -1 means no step is lit.
    std::atomic<std::int32_t> lampStep_{-1};
    std::atomic<std::int32_t> stepChanged_{0};
};

}  // namespace trelmon
