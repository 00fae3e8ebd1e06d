// The keyboard side of the engine: the note-event queue between the threads and the renderer,
// the held-note list, voice allocation in the three playing modes, glide, the wheels and the
// per-voice keyboard signals (gate, trigger, keyboard voltages, velocity, aftertouch).
#pragma once

#include <array>
#include <cstdint>

#include "EngineSignals.h"
#include "EngineTables.h"
#include "ModuleProtocol.h"
#include "ModuleRack.h"

namespace trelmon {

inline constexpr int kNoteQueueSize = 64;
inline constexpr int kHeldNotes = 128;

enum PlayMode : std::int32_t { kPlayMono = 0, kPlayUnison = 1, kPlayPoly = 2 };

enum AllocationMode : std::int32_t {
    kAllocateRotating = 1,
    kAllocateLowest = 4,
    kAllocateHighest = 5,
    kAllocateLast = 6,
};

enum GateFlag : std::int32_t { kGateOff = 0, kGateOn = 1, kGateRetrigger = 2 };

// What the keyboard keeps of one voice.
struct KeyboardVoice {
    std::int32_t note = -1;  // held: the note; released: its negation; -1 before first use
    float velocity = 0.0f;
    float pitch = 64.0f;     // current pitch in note numbers, gliding toward the note
    std::int32_t gate = kGateOff;
    std::int32_t state = kVoiceIdle;  // set by the renderer each block
    float aftertouch = 0.0f;
    float aftertouchTarget = 0.0f;
    float detune = 1.0f;
};

class VoiceAllocator {
public:
    VoiceAllocator(ModuleRack& rack, EngineSignals& signals, const EngineTables& tables);

    // Start-up values: 3 voices in poly, empty queue and held list, the detune factors.
    void reset();
    // Smoothing coefficients and the portamento start window for a rate in samples per ms.
    void setRate(float samplesPerMs, std::int32_t blockLength);

    // Messages.
    void enqueueNote(std::int32_t note, std::int32_t velocity);
    void setPlayMode(std::int32_t mode);
    void setRequestedVoices(std::int32_t count, std::int32_t autoRepeatMode);
    void setPortamento(std::int32_t legato, std::int32_t on, float time);
    void setBendRange(float range);
    void setPitchBend(float bend);
    void setModWheel(float wheel);
    void setAftertouch(std::int32_t note, float pressure);
    void setHold(std::int32_t hold) {
        if (hold != holdFlag_) settledGates_ = 0;
        holdFlag_ = hold;
    }
    void setGlide(std::int32_t glide) { glideFlag_ = glide; }
    void setVibratoDepth(float depth);
    void setDetune(float amount);
    void setManualGate(bool open);

    // Block stages, in the renderer's order.
    void drainNotes();
    void beginBlock() { ++blockCounter_; }
    void renderWheels();
    void renderGates();
    // Per active voice: aftertouch output, glide and the keyboard voltages.
    void renderVoice(int voice);
    // An idle voice drops its aftertouch.
    void idleVoice(int voice);
    // Resets the state behind outputs that the patch no longer holds.
    void outputsCleared(std::uint32_t clearedTypes);
    // After a rate change or a reset, values that a non-finite input reached start again.
    void recoverNonFinite();
    // Off, a steady gate and its empty trigger are rewritten every block (tests compare both).
    void setSilenceSkipping(bool on) {
        skipSteadyGates_ = on;
        settledGates_ = 0;
    }
    // The voices whose gate or trigger block renderGates rewrote this block: a reader of those
    // outputs finds every other voice's block as it was.
    std::uint32_t gatesWritten() const { return gatesWritten_; }

    std::int32_t voiceCount() const { return voiceCount_; }
    std::int32_t requestedVoiceCount() const { return requestedVoiceCount_; }
    std::int32_t allocationMode() const { return allocationMode_; }
    std::int32_t heldCount() const { return heldCount_; }
    std::int32_t soundingCount() const { return soundingCount_; }
    std::int32_t holdFlag() const { return holdFlag_; }
    const KeyboardVoice& voice(int v) const { return voices_[voiceSlot(v)]; }
    void setVoiceState(int v, std::int32_t state) {
        voices_[voiceSlot(v)].state = state;
        const std::uint32_t bit = voiceBit(static_cast<int>(voiceSlot(v)));
        activeVoices_ = state == kVoiceActive ? activeVoices_ | bit : activeVoices_ & ~bit;
    }
    // The voices whose state is kVoiceActive, below the voice count.
    std::uint32_t activeVoices() const { return activeVoices_ & voicesBelow(voiceCount_); }

private:
    static std::size_t voiceSlot(int voice) {
        return static_cast<std::size_t>(voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice));
    }

    void noteOn(std::int32_t note, std::int32_t velocity);
    void noteOff(std::int32_t note);
    void allocateVoice(std::int32_t note, std::int32_t velocity, std::int32_t previousNote);
    void releaseNote(std::int32_t note);
    void startVoice(std::int32_t note, int voice, bool fresh);
    void retuneVoice(std::int32_t note, int voice);
    void releaseVoice(int voice);
    void setVoiceCount(std::int32_t count);
    void renderGate(int voice, bool latch);
    void writeKeyboardVoltages(float pitch, int voice);
    void updateGlide(int voice);
    void renderAftertouch(int voice);
    bool heldListContains(std::int32_t note) const;
    void removeFromHeldList(std::int32_t note);

    ModuleRack& rack_;
    EngineSignals& signals_;
    const EngineTables& tables_;

    std::array<KeyboardVoice, kMaxVoices> voices_{};
    // Per voice: blocks in a row in which its gate stayed as it was and its trigger stayed
    // empty (at most 2). From 2 on, the gate's history and block hold one value and the
    // trigger's only zeros, so another such block would change no sample and is skipped.
    std::array<std::int32_t, kMaxVoices> steadyGateBlocks_{};
    bool skipSteadyGates_ = true;
    // Voices whose last block was such a skipped one and whose gate state has not been touched
    // since (a note, the manual gate, the hold pedal, a cleared output): without a repeat mode
    // or a latch cord, their next block is skipped too, so renderGates need not visit them.
    std::uint32_t settledGates_ = 0;
    std::uint32_t activeVoices_ = 0;
    std::uint32_t gatesWritten_ = 0;
    std::int32_t voiceCount_ = 3;
    std::int32_t requestedVoiceCount_ = 3;
    std::int32_t allocationMode_ = kAllocateRotating;
    std::int32_t polyFlag_ = 1;
    std::int32_t unisonFlag_ = 0;

    // The queue: writers append at the write index, the renderer consumes at the read index.
    std::array<std::int32_t, kNoteQueueSize> queueNotes_{};
    std::array<std::int32_t, kNoteQueueSize> queueVelocities_{};
    std::int32_t queueWrite_ = 0;
    std::int32_t queueRead_ = 0;

    std::array<std::int32_t, kHeldNotes> heldNotes_{};
    std::int32_t heldCount_ = 0;
    std::int32_t soundingCount_ = 0;
    std::int32_t lastVoice_ = 0;
    std::int32_t previousNote_ = 72;
    std::int32_t blockCounter_ = 0;
    std::int32_t blocksPer200Ms_ = 200;

    std::int32_t legato_ = 0;
    std::int32_t portamentoOn_ = 0;
    std::int32_t glideFlag_ = 0;
    float glideRate_ = 1.0f;  // semitones per block; 1 means no glide
    std::int32_t holdFlag_ = 0;
    std::int32_t autoRepeatMode_ = 0;

    float bendRange_ = 1.0594631f;
    float bendTarget_ = 0.0f;
    float bendCurrent_ = 0.0f;
    float wheelTarget_ = 0.0f;
    float wheelCurrent_ = 0.0f;
    float bendCoefficient_ = 0.0f;
    float wheelCoefficient_ = 0.0f;
    float aftertouchCoefficient_ = 0.0f;
    float vibratoDepth_ = 0.0f;
    std::int32_t referenceNote1_ = 60;
    std::int32_t referenceNote4_ = 60;
    float voltageScale1_ = 0.25f;
    float voltageScale4_ = 1.0f;

    // The logistic map behind the unison detune.
    double detuneX_ = 0.1;
    double detuneR_ = 0.9999999;

};

}  // namespace trelmon
