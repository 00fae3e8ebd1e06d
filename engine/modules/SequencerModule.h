// The 16-step sequencer: sixteen steps, each with a value and a three-position bus switch,
// played in order or in a chaotic order, as one row of 16 or two parallel rows of 8, on its own
// clock (free or on the host's tempo, modulated through inputs) or stepped by hand. Ten
// control-rate outputs and the step lamps that the editor polls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

inline constexpr int kSequencerSteps = 16;

struct SequencerParams : ModuleRecord {
    std::int32_t step = 0;
    std::int32_t flag = 0;
    float stepValue = 0.0f;
    float rate = 1.0f;  // Hz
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
    using Params = SequencerParams;

    static constexpr std::int32_t kSetupCode = 19;
    static constexpr std::int32_t kVoiceCountCode = 19;
    static constexpr std::int32_t kResetCode = 20;
    static constexpr std::int32_t kStepValueCode = 21;
    static constexpr std::int32_t kStepBusCode = 22;
    static constexpr std::int32_t kClockCode = 23;
    static constexpr std::int32_t kStepButtonCode = 16;
    static constexpr std::int32_t kResetRequestCode = 17;
    static constexpr std::int32_t kRunStopRequestCode = 18;

    // Output port codes.
    static constexpr std::int32_t kOutputA = 48;
    static constexpr std::int32_t kOutputB = 49;
    static constexpr std::int32_t kOutputQuantizedA = 50;
    static constexpr std::int32_t kOutputQuantizedB = 51;
    static constexpr std::int32_t kOutputClock = 52;
    static constexpr std::int32_t kOutputBus1 = 53;
    static constexpr std::int32_t kOutputBus2 = 54;
    static constexpr std::int32_t kOutputBus3 = 55;
    static constexpr std::int32_t kOutputClockGate = 56;
    static constexpr std::int32_t kOutputFirstStep = 57;
    // Input port codes.
    static constexpr std::int32_t kInputOnOff = 32;
    static constexpr std::int32_t kInputOff = 33;
    static constexpr std::int32_t kInputOn = 34;
    static constexpr std::int32_t kInputPwm = 35;
    static constexpr std::int32_t kInputFm = 36;
    static constexpr std::int32_t kInputA = 37;
    static constexpr std::int32_t kInputB = 38;
    static constexpr std::int32_t kInputKeyboard = 39;
    static constexpr std::int32_t kInputStep = 40;
    static constexpr std::int32_t kInputReset = 41;

    SequencerModule() = default;
    SequencerModule(const SequencerModule&) = delete;
    SequencerModule& operator=(const SequencerModule&) = delete;

    std::int32_t init(const SequencerParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const SequencerParams& params, std::int32_t code);
    // Called every block; works only while one of the outputs is referenced.
    void processBlock();
    // Outputs that hold one value block after block are not rewritten (the default); off, every
    // block is written, which tests compare against.
    void setSilenceSkipping(bool on) { outputs_.setConstantSkipping(on); }
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);
    // Lamp read-outs for the editor (GUI thread).
    std::int32_t isStepLampOn(std::int32_t step) const;
    std::int32_t takeStepChangedFlag();

    std::int32_t currentStep() const { return step_; }

private:
    enum Output : int {
        kA, kB, kQuantizedA, kQuantizedB, kClock, kBus1, kBus2, kBus3, kClockGate, kFirstStep,
        kOutputCount
    };
    enum Input : int {
        kOnOff, kOff, kOn, kPwm, kFm, kInA, kInB, kKeyboard, kStep, kReset, kInputCount
    };
    // Level inputs remember their last level, so that only a change acts.
    enum LevelInput : int { kStepLevel, kResetLevel, kOnOffLevel, kOnLevel, kOffLevel, kLevelCount };

    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);
    void recomputeRateTerms();
    void setStep(std::int32_t step);
    void publishLamps();
    void start();
    void stop();
    void reset();
    void advance();
    bool stepHasBus(std::int32_t bus) const;
    // A level input: true with the new level when it changed since its last reading.
    bool levelChanged(int input, int levelSlot, std::int32_t& level);
    bool sum(int input, float& total) const;
    void runClock();
    void writeOutputs();
    void writeSmoothed(int output, float target, float& smoothed);
    void writeQuantized(int output, int source, int input);
    void writeConstant(int output, float value);
    void clearOutput(int output);

    std::array<InputSlot, kInputCount> inputs_{};
    std::array<std::int32_t, kOutputCount> outputReferences_{};
    std::array<bool, kOutputCount> filled_{};

    // Rate terms.
    double blockMs_ = 1000.0 * kBlockSize / kDefaultSampleRate;  // m
    float smoothingCoefficient_ = 1.0f;  // 0.1 ms

    // Clock.
    double frequency_ = 1.0;
    double freePeriod_ = 1000.0;  // T0, ms
    double width_ = 0.5;
    float fmAmount_ = 0.0f;
    float fmRatio_ = 0.0f;
    float pwmAmount_ = 1.0f;

    // Switches.
    std::int32_t sixteenSteps_ = 1;
    std::int32_t randomOrder_ = 0;
    std::int32_t bus3Mode_ = 1;
    std::int32_t startMode_ = 1;

    // State.
    std::int32_t running_ = 0;
    std::int32_t gate_ = 0;
    std::int32_t manualStep_ = 0;
    std::int32_t stepButton_ = 0;
    std::int32_t runStopRequest_ = 0;
    std::int32_t resetRequest_ = 0;
    double phase_ = 0.0;  // ms
    std::int32_t step_ = 0;
    double randomState_ = 0.0001;
    float randomParameter_ = 1.0f;

    std::array<float, kSequencerSteps> stepValues_{};
    std::array<std::int32_t, kSequencerSteps> busCodes_{};
    float smoothedA_ = 0.0f;
    float smoothedB_ = 0.0f;
    float targetA_ = 0.0f;
    float targetB_ = 0.0f;
    std::array<float, kMaxVoices> keyboard_{};
    std::array<float, kMaxVoices> latchedKeyboard_{};
    std::array<std::int32_t, kLevelCount> lastLevels_{};

    // Current step and row mode for the lamps: step | 16 in 8-step mode.
    std::atomic<std::int32_t> lampState_{0};
    std::atomic<std::int32_t> stepChanged_{0};
};

static_assert(PatchedModule<SequencerModule>);
static_assert(PerVoiceModule<SequencerModule>);

}  // namespace trelmon
