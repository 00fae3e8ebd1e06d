// The low-frequency oscillator: one phase for the whole instrument at control rate (one value per
// block), free or tempo-synced. Its sine, saw, square and triangle outputs are written per voice,
// each scaled by the voice's fade-in gain (which starts after the vibrato delay at every note) and
// by the AM input; the mono square carries the bare square for all voices and clocks the
// keyboard's auto-repeat.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

struct LfoParams : ModuleRecord {
    float rate = 1.0f;          // Hz
    float width = 0.5f;         // saw-triangle shape
    float fadeTime = 0.1f;      // ms
    float vibratoDelay = 0.0f;  // ms
    float amount[3] = {};       // amount[2]: AM amount
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;       // beats per minute
    std::int32_t tempoRatio = 1;  // multiplier; negative: divider
    // The engine's sine table (count points plus a guard point), read at set-up.
    std::int32_t sineCount = 0;
    const float* sineValues = nullptr;
};

class LfoModule : public VoiceModule {
public:
    using Params = LfoParams;

    static constexpr std::int32_t kSetupCode = 5;
    static constexpr std::int32_t kVoiceCountCode = 5;
    static constexpr std::int32_t kVoiceStateCode = 3;
    static constexpr std::int32_t kSettingsCode = 1;
    static constexpr std::int32_t kNoteStartCode = 6;
    static constexpr std::int32_t kSineCode = 65;
    static constexpr std::int32_t kSquareCode = 66;
    static constexpr std::int32_t kSawCode = 67;
    static constexpr std::int32_t kTriangleCode = 69;
    static constexpr std::int32_t kMonoSquareCode = 70;
    static constexpr std::int32_t kAmInputCode = 70;

    LfoModule() = default;
    LfoModule(const LfoModule&) = delete;
    LfoModule& operator=(const LfoModule&) = delete;

    std::int32_t init(const LfoParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const LfoParams& params, std::int32_t code);
    void processBlock();
    // Also recomputes the vibrato delay in blocks and the fade-in coefficient from their times.
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

    // The sine table in use (size points plus a guard point).
    // Off, idle voices' constant blocks are rewritten every block (tests compare both ways).
    void setSilenceSkipping(bool on) { outputs_.setConstantSkipping(on); }
    const float* sineTable() const { return sine_; }
    std::int32_t sineTableSize() const { return sineSize_; }
    float frequency() const { return frequency_; }
    std::int32_t delayBlocks() const { return delayBlocks_; }
    float fadeCoefficient() const { return fadeCoefficient_; }
    float fadeGain(int voice) const { return fadeGains_[static_cast<std::size_t>(voiceSlot(voice))]; }

private:
    enum Kind { kSine = 0, kSquare, kSaw, kTriangle, kMono, kKinds };

    static int kindOf(std::int32_t code);
    static int voiceSlot(std::int32_t voice) { return voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice); }
    void recomputeTimes();
    void resetVoice(int voice);
    void clearOutputs();
    float amFactor() const;
    void advanceShape(double dt);
    void writeVoices(int kind, float value, float am);

    InputSlot amInput_{};
    std::unique_ptr<float[]> ownSine_;
    const float* sine_ = nullptr;
    std::int32_t sineSize_ = 0;
    float blocksPerMs_ = kDefaultSampleRate / (kBlockSize * 1000.0f);

    float frequency_ = 0.1f;
    float period_ = 10.0f;
    float width_ = 0.5f;
    float sinePhase_ = 0.0f;  // in table points
    // Saw s, triangle t and the shape state (0: falling part, 1: rising part).
    double saw_ = 0.0;
    double triangle_ = 0.0;
    std::int32_t shapeState_ = 0;
    double sawDecrement_ = 0.0;  // per second
    double triangleRise_ = 0.0;  // per second
    double threshold_ = -1.0;    // where the rising part ends

    float vibratoDelayMs_ = 0.0f;
    float fadeTimeMs_ = 0.0f;
    std::int32_t delayBlocks_ = 0;
    float fadeCoefficient_ = 1.0f;
    float amAmount_ = 0.0f;

    std::array<std::int32_t, kKinds> kindReferences_{};
    // Per kind: the bits of the value a voice at zero gain takes (value x 0 x AM, a signed
    // zero), and the voices at zero gain whose history and block already hold it.
    std::array<std::uint32_t, kKinds> zeroGainBits_{};
    std::array<std::uint32_t, kKinds> zeroGainSettled_{};
    // References held on the saw, square, triangle and mono square together.
    std::int32_t shapeReferences_ = 0;
    std::array<std::int32_t, kMaxVoices> delayCounters_{};
    std::array<float, kMaxVoices> fadeGains_{};
};

static_assert(PatchedModule<LfoModule>);
static_assert(PerVoiceModule<LfoModule>);

}  // namespace trelmon
