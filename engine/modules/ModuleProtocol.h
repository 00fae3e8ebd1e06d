// The contract shared by every synthesis module and the engine: per-voice signal buffers with a
// history in front, the SignalPort records through which a module reads another module's output,
// input slots, reference-counted outputs and the engine's lookup tables.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <memory>

namespace trelmon {

inline constexpr int kBlockSize = 44;
inline constexpr int kMaxVoices = 32;
// Samples kept in front of every signal buffer: a quarter of the oscillators' band-limited step
// table taps, plus one.
inline constexpr int kHistoryLength = 9;
inline constexpr float kDefaultSampleRate = 44100.0f;
// The rates that the engine's tables, delay lines and step tables serve.
inline constexpr float kLowestSampleRate = 8000.0f;
inline constexpr float kHighestSampleRate = 384000.0f;

inline bool supportedSampleRate(float rate) {
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;  // false for NaN
}
// The block and history lengths that a module assumes when it is set up with a foreign code.
inline constexpr int kFallbackBlockLength = 44;
inline constexpr int kFallbackHistoryLength = 12;

// Per-voice state codes sent to the modules every block.
enum VoiceStateCode : std::int32_t {
    kVoiceActive = 16,
    kVoiceIdle = 18,
};

// Cycle position meaning "no sync event in this sample".
inline constexpr std::int64_t kNoSyncPosition = -300000;

struct SignalPort {
    std::int32_t slow = 0;    // 1: changes at control rate; 0: audio rate
    std::int32_t shared = 0;  // 1: one port serves every voice
    float* samples = nullptr;  // current block; samples[-historyLength] is the oldest history
    std::int32_t historyLength = 0;
    std::int32_t blockLength = 0;
    std::int64_t* syncPositions = nullptr;  // oscillator sync outputs only
    std::int32_t syncFlag = 0;
    float sourceFrequency = 0.0f;
    float sourcePeriod = 0.0f;
};

// One input of a module: a port pointer per voice, null while unpatched.
using InputSlot = std::array<SignalPort*, kMaxVoices>;

// The port a consumer reads for a voice: none while the voice's slot is empty, voice 0's port
// when that one is shared, otherwise the voice's own.
inline const SignalPort* inputPort(const InputSlot& slot, int voice) {
    const SignalPort* own = slot[static_cast<std::size_t>(voice)];
    if (!own) return nullptr;
    const SignalPort* first = slot[0];
    return (first && first->shared) ? first : own;
}

inline const float* inputSamples(const InputSlot& slot, int voice) {
    const SignalPort* port = inputPort(slot, voice);
    return port ? port->samples : nullptr;
}

// An engine table read by linear interpolation; arguments beyond the range read the end points.
struct LookupTable {
    std::int32_t count = 0;
    const float* values = nullptr;
    float lowest = 0.0f;
    float highest = 0.0f;

    float lookup(float x) const;
};

// Reference counting of a module's outputs over all voices. A module is active while the count
// is above 0; every acquisition also raises the clear-pending flag so that the module zeroes its
// outputs once after it falls inactive.
struct OutputReferences {
    std::int32_t count = 0;
    std::int32_t active = 0;
    std::int32_t clearPending = 0;

    void acquire() {
        ++count;
        active = 1;
        clearPending = 1;
    }
    void release() {
        if (count > 0) --count;
        if (count <= 0) {
            count = 0;
            active = 0;
        }
    }
    void reset() { count = active = clearPending = 0; }

    // The other rule, for modules whose voices carry state that must not sound on after a
    // re-patch (the filter and the oscillators): the last release raises the clear-pending flag,
    // and the module clears its voices at its next call, whether re-patched by then or not.
    void acquireKeepingClear() {
        ++count;
        active = 1;
    }
    void releaseMarkingClear() {
        release();
        if (!active) clearPending = 1;
    }
};

// The signal buffers of a module: `outputs` outputs by 32 voices, each history + block floats.
// Allocated by init, kept at the same address until release, so ports handed out stay valid.
class OutputBank {
public:
    OutputBank() = default;
    OutputBank(const OutputBank&) = delete;
    OutputBank& operator=(const OutputBank&) = delete;

    // Allocates and zeroes the buffers and fills every port; false when allocation failed.
    // `tail` samples after each block are the module's own (the filter's lookahead).
    bool allocate(int outputs, int historyLength, int blockLength, std::int32_t slow, int tail = 0);
    void release();
    bool allocated() const { return storage_ != nullptr; }

    int outputs() const { return outputs_; }
    int historyLength() const { return history_; }
    int blockLength() const { return block_; }

    SignalPort& port(int output, int voice) { return ports_[index(output, voice)]; }
    float* block(int output, int voice) { return port(output, voice).samples; }
    // Moves the last H samples of the block into the history, before a new block is written.
    void advance(int output, int voice);
    // advance, then every sample of the block = value. Once history and block already hold
    // nothing but this value (bit for bit), that would change no sample, and the work is
    // skipped: an idle voice of a control-rate output costs nothing block after block.
    void fillConstant(int output, int voice, float value) {
        const ConstantRun& run = runs_[index(output, voice)];
        if (skipConstant_ && run.blocks >= blocksToFillHistory_ && run.bits == std::bit_cast<std::uint32_t>(value))
            return;
        writeConstant(output, voice, value);
    }
    // Whether fillConstant with a value of these bits would skip: history and block hold it.
    bool holdsConstant(int output, int voice, std::uint32_t bits) const {
        const ConstantRun& run = runs_[index(output, voice)];
        return skipConstant_ && run.blocks >= blocksToFillHistory_ && run.bits == bits;
    }
    // Off, fillConstant always writes (tests compare both ways).
    void setConstantSkipping(bool on) { skipConstant_ = on; }
    // Zeroes history, block and tail of one output of one voice.
    void zero(int output, int voice);
    void zeroVoice(int voice);
    void zeroAll();

private:
    int index(int output, int voice) const { return output * kMaxVoices + voice; }
    void writeConstant(int output, int voice, float value);

    // What fillConstant knows of a buffer: the bits of the value it last wrote and how many
    // blocks in a row it wrote them (0 once anyone else may have written the block).
    struct ConstantRun {
        std::uint32_t bits = 0;
        std::int32_t blocks = 0;
    };

    std::unique_ptr<float[]> storage_;
    std::unique_ptr<SignalPort[]> ports_;
    std::unique_ptr<ConstantRun[]> runs_;
    int outputs_ = 0;
    int history_ = 0;
    int block_ = 0;
    int tail_ = 0;
    // Blocks of one value after which the history holds it too.
    std::int32_t blocksToFillHistory_ = 2;
    bool skipConstant_ = true;
};

// Sets of voices, one bit per voice: a loop over the voices that need work visits only those,
// in voice order, and costs nothing while none does.
inline constexpr std::uint32_t kAllVoices = 0xFFFFFFFFu;
inline constexpr std::uint32_t voiceBit(int voice) { return 1u << static_cast<unsigned>(voice); }
inline constexpr std::uint32_t voicesBelow(int count) {
    return count >= kMaxVoices ? kAllVoices : (count <= 0 ? 0u : voiceBit(count) - 1u);
}
template <typename Visit>
void forEachVoiceIn(std::uint32_t voices, Visit&& visit) {
    for (; voices != 0; voices &= voices - 1) visit(std::countr_zero(voices));
}

// One flag per voice, read like an array and kept as a voice set.
class VoiceFlags {
public:
    bool operator[](std::size_t voice) const { return (bits_ >> voice) & 1u; }
    void set(std::size_t voice, bool on) {
        const std::uint32_t bit = 1u << voice;
        bits_ = on ? bits_ | bit : bits_ & ~bit;
    }
    void fill(bool on) { bits_ = on ? kAllVoices : 0u; }
    std::uint32_t bits() const { return bits_; }

private:
    std::uint32_t bits_ = 0;
};

// Clamps a voice count from a record or message into 1..32.
inline std::int32_t clampVoiceCount(std::int32_t count) {
    return count < 1 ? 1 : (count > kMaxVoices ? kMaxVoices : count);
}

// Clamps a voice index from a record into 0..count-1.
inline std::int32_t clampVoiceIndex(std::int32_t voice, std::int32_t count) {
    if (voice < 0) return 0;
    return voice >= count ? count - 1 : voice;
}

// The fields that every module parameter record starts with.
struct ModuleRecord {
    std::int32_t voiceCount = 1;
    std::int32_t blockLength = kBlockSize;
    std::int32_t historyLength = kHistoryLength;
    std::int32_t voiceIndex = 0;
    std::int32_t voiceState = kVoiceIdle;
};

// Bookkeeping shared by the per-voice modules: set-up sizes, voice count, per-voice states, the
// output buffers and their reference count, and the once-only clear of an inactive module.
// Modules derive from it without virtual operations; the engine calls them statically.
class VoiceModule {
public:
    std::int32_t isActive() const { return references_.active; }
    std::int32_t voiceCount() const { return voiceCount_; }
    std::int32_t voiceState(int voice) const {
        return voiceStates_[static_cast<std::size_t>(voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice))];
    }
    // On (the default), the loops over voices visit only the voices that have work; off, every
    // voice, as a reference that tests compare against.
    void setIdleVoiceSkipping(bool on) { skipIdleVoices_ = on; }
    // The port of an output for a voice, for tests and for the engine's own reads.
    const SignalPort& outputPort(int output, int voice) { return outputs_.port(output, voice); }

protected:
    // Takes voice count, B and H from the record when the set-up code is the module's own,
    // otherwise 1 voice, 44 and 12; allocates `outputCount` zeroed outputs.
    bool setUp(const ModuleRecord& record, bool ownCode, float rate, int outputCount,
               std::int32_t slow);
    void tearDown() { outputs_.release(); }
    // Voice-count message: clamps to 1..32; voices that fall out of use go idle and silent.
    // Answers the old count, so a module can reset its own state of those voices.
    std::int32_t applyVoiceCount(std::int32_t count);
    // VoiceState message for the voice that the record names.
    void applyVoiceState(const ModuleRecord& record);
    // While inactive: clears the module once after the last release (clearReleased) and
    // answers true, so processBlock renders nothing.
    bool skipInactive();
    SignalPort* acquire(int output, int voice);
    void release() { references_.release(); }
    // Takes the clear-pending flag: true once after it was raised.
    bool takeClearPending() {
        if (!references_.clearPending) return false;
        references_.clearPending = 0;
        return true;
    }
    // After the last release: zeroes the outputs once and forgets the voices' states, which the
    // engine stops sending to a module it no longer runs. Modules reset their own state besides.
    void clearReleased();
    // An idle voice whose block still holds data is zeroed once.
    void silenceVoice(int voice);
    // Renders each active voice with render(voice) and silences the idle ones; an idle voice
    // whose outputs are already silent has nothing to do and is not visited.
    template <typename Render>
    void renderActiveVoices(Render&& render) {
        const std::uint32_t active = activeVoices_.bits();
        forEachVoiceIn(voicesToVisit(active | holdsData_.bits()), [&](int v) {
            if (active & voiceBit(v))
                render(v);
            else
                silenceVoice(v);
        });
    }
    // The voices below the voice count that a loop visits: those in `work`, or all of them while
    // idle-voice skipping is off.
    std::uint32_t voicesToVisit(std::uint32_t work) const {
        return (skipIdleVoices_ ? work : kAllVoices) & voicesBelow(voiceCount_);
    }
    // The voices whose state is kVoiceActive.
    std::uint32_t activeVoices() const { return activeVoices_.bits(); }
    void setVoiceState(int voice, std::int32_t state) {
        voiceStates_[static_cast<std::size_t>(voice)] = state;
        activeVoices_.set(static_cast<std::size_t>(voice), state == kVoiceActive);
    }
    void idleEveryVoice() {
        voiceStates_.fill(kVoiceIdle);
        activeVoices_.fill(false);
    }
    bool voiceInRange(int voice) const { return voice >= 0 && voice < kMaxVoices; }

    float sampleRate_ = kDefaultSampleRate;
    std::int32_t voiceCount_ = 1;
    std::int32_t blockLength_ = kBlockSize;
    std::int32_t historyLength_ = kHistoryLength;
    // Written only through setVoiceState and idleEveryVoice, which keep activeVoices_ with it.
    std::array<std::int32_t, kMaxVoices> voiceStates_{};
    OutputBank outputs_;
    OutputReferences references_;
    // Per voice: its output block holds data that an idle voice must zero once.
    VoiceFlags holdsData_;

private:
    VoiceFlags activeVoices_;
    bool skipIdleVoices_ = true;
};

// The module protocol. Every synthesis module is a plain class that names its parameter record
// `Params` and offers the engine these operations, called statically:
// - init(params, setupCode, sampleRate) -> 0, or 1 after freeing what it allocated (the
//   oscillator takes its instance number as a fourth argument);
// - freeBuffers(), safe after a failed init and when called twice;
// - control(params, code) -> 0: the voice-count, voice-state and settings codes of the module;
// - isActive(): whether something holds one of its outputs;
// - acquireOutput / releaseOutput by port code and voice (a module with a single output takes
//   the voice only), handing out ports that stay at their address until freeBuffers.
// Modules that render from inputs of their own add processBlock(), updateSampleRate(rate) and
// connectInput / disconnectInput by port code, port and voice (the envelope's one trigger input
// takes port and voice only). Each module header checks its class against these concepts.
template <typename M>
concept SynthModule = requires(M& module, const M& constModule, const typename M::Params& params,
                               std::int32_t code, std::int32_t rate, std::int32_t voice) {
    requires std::derived_from<typename M::Params, ModuleRecord>;
    requires (requires { { module.init(params, code, rate) } -> std::same_as<std::int32_t>; } ||
              requires { { module.init(params, code, rate, code) } -> std::same_as<std::int32_t>; });
    { module.freeBuffers() } -> std::same_as<void>;
    { module.control(params, code) } -> std::same_as<std::int32_t>;
    { constModule.isActive() } -> std::same_as<std::int32_t>;
    requires (requires {
                  { module.acquireOutput(code, voice) } -> std::same_as<SignalPort*>;
                  module.releaseOutput(code, voice);
              } ||
              requires {
                  { module.acquireOutput(voice) } -> std::same_as<SignalPort*>;
                  module.releaseOutput(voice);
              });
};

// A module that renders each block from patched inputs.
template <typename M>
concept PatchedModule = SynthModule<M> && requires(M& module, float rate, std::int32_t code,
                                                   SignalPort* port, std::int32_t voice) {
    module.processBlock();
    module.updateSampleRate(rate);
    requires (requires {
                  module.connectInput(code, port, voice);
                  module.disconnectInput(code, voice);
              } ||
              requires {
                  module.connectInput(port, voice);
                  module.disconnectInput(voice);
              });
};

// A module that keeps per-voice state: the voice count and each voice's state.
template <typename M>
concept PerVoiceModule = SynthModule<M> && requires(const M& module, int voice) {
    { M::kVoiceCountCode } -> std::convertible_to<std::int32_t>;
    { module.voiceCount() } -> std::same_as<std::int32_t>;
    { module.voiceState(voice) } -> std::same_as<std::int32_t>;
};

}  // namespace trelmon
