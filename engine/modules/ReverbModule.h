// The reverb on the final mix: a recursive input diffuser with a resonant input filter and a
// pre-delay, feeding a left and a right loop of eight in-place all-pass stages each, with a
// damped feedback path and two output taps per side. Its delays stay at their 44.1 kHz design
// whatever the engine's rate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

struct ReverbParams : ModuleRecord {
    std::int32_t mode = 0;
};

class ReverbModule : public VoiceModule {
public:
    using Params = ReverbParams;

    static constexpr std::int32_t kSetupCode = 1;
    static constexpr std::int32_t kModeCode = 2;
    // Output port codes: the left and the right return.
    static constexpr std::int32_t kLeftOutputCode = 1;
    static constexpr std::int32_t kRightOutputCode = 2;
    // The only mode with a network; the plug-in always sends it.
    static constexpr std::int32_t kNetworkMode = 6;
    static constexpr std::int32_t kLoopSize = 65536;
    static constexpr std::int32_t kDiffuserSize = 4096;
    static constexpr std::int32_t kStages = 8;
    static constexpr std::int32_t kDiffuserTaps = 3;
    static constexpr std::int32_t kOutputTaps = 2;
    // Consecutive silent samples after which silent buffers are cleared of their residues.
    static constexpr std::int32_t kSilenceRun = 1000;

    ReverbModule() = default;
    ReverbModule(const ReverbModule&) = delete;
    ReverbModule& operator=(const ReverbModule&) = delete;

    std::int32_t init(const ReverbParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const ReverbParams& params, std::int32_t code);
    // Renders both outputs from one block of input samples.
    void processBlock(const float* input);
    // Output code 1 is the left port, code 2 the right; one port serves every voice.
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // Clears buffers and states that a non-finite sample has reached, so the reverb recovers.
    void clearIfNotFinite();
    // Empties the network and both outputs: the tail stops at once. The settings stay. Only the
    // stretch of the loops that the network reads before it writes is zeroed, a tenth of them;
    // the rest is zeroed as silent blocks pass it and written over as sound does.
    void clear() { clearAll(); }
    // Silent blocks are skipped while the state holds only zeros (the default); off, every
    // block is computed, which tests compare against.
    void setSilenceSkipping(bool on) {
        skipSilence_ = on;
        outputs_.setConstantSkipping(on);
    }
    // True when the whole network holds nothing but zeros.
    bool atRest() const { return diffuserSettled_ && loops_[0].settled && loops_[1].settled; }

    std::int32_t mode() const { return mode_; }
    bool networkBuilt() const { return networkBuilt_; }
    // Delay lengths in samples, for the read-outs of tests.
    std::int32_t preDelaySamples() const { return preDelay_; }
    std::int32_t loopLength(int side) const { return loops_[static_cast<std::size_t>(side)].length; }
    // The input filter's coefficients b0, b1, b2, a1, a2.
    std::array<float, 5> inputFilter() const { return {b0_, b1_, b2_, a1_, a2_}; }

private:
    friend class ReverbModuleProbe;  // tests reach the buffers to plant non-finite state

    struct Stage {
        std::int32_t first = 0;  // samples
        float firstMs = 0.0f;
        std::int32_t second = 0;
        float secondMs = 0.0f;
        float gain = 0.0f;
    };
    struct Tap {
        std::int32_t delay = 0;  // samples
        float gain = 0.0f;
    };
    struct DiffuserTap {
        std::int32_t first = 0;
        float firstMs = 0.0f;
        std::int32_t second = 0;  // the diffuser reads its taps here
        float secondMs = 0.0f;
        float gain = 0.0f;
    };
    struct Loop {
        std::unique_ptr<float[]> buffer;
        std::int32_t stageCount = 0;
        std::array<Stage, kStages> stages{};
        std::int32_t length = 0;
        std::int32_t reinjection = 0;
        std::int32_t tapCount = 0;
        std::array<Tap, kOutputTaps> taps{};
        float s1 = 0.0f;
        float s2 = 0.0f;
        std::int32_t silence = 0;
        // The buffer and both filter states hold nothing but zeros.
        bool settled = true;
    };

    void buildNetwork();
    std::int32_t toSamples(float ms, std::int32_t bufferSize) const;
    // Makes every buffer, state and counter, and both output ports, as zeroed: the diffuser and
    // the ports for real, the loops over their reach behind the write position.
    void clearAll();
    // `count` positions of a loop buffer from `from` on, around its end: one or two runs.
    template <typename Visit>
    static void forLoopRun(std::int32_t from, std::int32_t count, Visit visit);
    void clearDiffuser();
    void clearLoop(Loop& loop);
    // One sample through one loop: the in-place all-passes, the damped feedback and the taps.
    float renderLoop(Loop& loop, float d);
    // True when the whole network holds zeros and the block's input is silent: the block would
    // then compute nothing but zeros.
    bool silentBlock(const float* input) const;
    // Moves the write positions and the silence counters on by one silent block, exactly as
    // rendering it would.
    void skipSilentBlock();

    float rate_ = 44100.0f;
    float samplesPerMs_ = 44.1f;
    float inverseRate_ = 1.0f / 44100.0f;
    std::int32_t mode_ = 0;
    bool networkBuilt_ = false;

    std::array<Loop, 2> loops_;
    std::unique_ptr<float[]> diffuser_;
    std::int32_t write_ = 0;          // w, in both loop buffers
    std::int32_t diffuserWrite_ = 0;  // wc
    // How far behind w the loops read before they write: every position beyond that is written
    // before it is read again.
    std::int32_t reach_ = kLoopSize;
    // Positions of the loops from w on that still hold what was there before the last clear:
    // rendering writes over them, and a skipped silent block zeroes those it passes.
    std::int32_t staleAhead_ = 0;

    std::int32_t diffuserTapCount_ = 0;
    std::array<DiffuserTap, kDiffuserTaps> diffuserTaps_{};
    std::int32_t preDelay_ = 0;
    float preDelayGain_ = 0.0f;

    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
    // Loop filter shared by both loops.
    float p1_ = 0.0f, p2_ = 0.0f, loopGain_ = 0.0f;

    std::int32_t diffuserSilence_ = 0;
    // The diffuser buffer and the input filter states hold nothing but zeros.
    bool diffuserSettled_ = true;
    bool skipSilence_ = true;
    // Consecutive silent input samples: fresh input is in flight until it has passed the
    // pre-delay tap, and the silence clear must not erase it.
    std::int32_t inputSilence_ = 0;
};

static_assert(SynthModule<ReverbModule>);

}  // namespace trelmon
