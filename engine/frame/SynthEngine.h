// The whole sound engine of one plug-in instance, and its frame: set-up and sample-rate change,
// the gate and command queue through which other threads reach it, the block renderer that
// runs the units in their fixed order, and the stereo FIFO that serves host blocks of any size
// from fixed 44-sample blocks. The work itself lies in the units it owns: the modules
// (ModuleRack), the keyboard (VoiceAllocator), the cords (Patchbay), the messages
// (ControlRouter), the engine's own signals (EngineSignals), the voice mix (VoiceMixer) and the
// small DSP stages on the final mix.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "CablePatching.h"
#include "ControlMessage.h"
#include "ControlRouter.h"
#include "DcBlocker.h"
#include "EngineCommandQueue.h"
#include "EngineSignals.h"
#include "EngineTables.h"
#include "GainRamp.h"
#include "ModuleProtocol.h"
#include "ModuleRack.h"
#include "Patchbay.h"
#include "ReferenceSine.h"
#include "VoiceAllocator.h"
#include "VoiceMixer.h"

namespace trelmon {

inline constexpr int kExternalFifoCapacity = 8192;
// How late the external input reaches the voices: two blocks, so that every block finds the input
// it reads whatever the host's block size. The effect build reports it to its host.
inline constexpr std::int32_t kExternalInputDelay = 2 * kBlockSize;

class SynthEngine {
public:
    SynthEngine();
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Set-up; reads only the channel count. 0 on success, 1 on failure (everything freed).
    std::int32_t init(const ControlMessage& message);
    // Applies one message (always 0). From the audio thread inside a rendering session it takes
    // effect at once; from any other thread it waits for the next block boundary (a settings
    // message replacing the one of its slot that still waits), or applies at once while audio is
    // quiet. Changes apply in the order they were made; no caller but another thread with the
    // queue full ever waits.
    std::int32_t control(const ControlMessage& message, std::int32_t id);
    // Serves up to `frames` frames from the FIFO, rendering at most one block; frames returns
    // the number served and more whether samples remain. Always 0. With input (the host's input
    // for the same frames), the frames served of it go into the external-audio FIFO first: fed
    // so, slice by slice as the blocks render, the FIFO never holds more than a few blocks of
    // input, however large the host's blocks. Once a call has brought input, a call without it
    // brings silence for the frames it serves, so the input keeps its delay.
    std::int32_t processReplacing(float* left, float* right, std::int32_t& frames, std::int32_t& more,
                                  const float* input = nullptr);
    std::int32_t processAccumulating(float* left, float* right, std::int32_t& frames, std::int32_t& more,
                                     const float* input = nullptr);
    // Appends input to the external-audio FIFO (null appends silence), as input for the frames
    // from the next one served on. More than its free room drops the rest.
    void pushExternalAudio(const float* samples, std::int32_t count);
    // Panic after a processing call that never finished: silences every envelope, clears the
    // chorus and delay lines and both FIFOs, whose content may be torn. The reverb rings on.
    void reset();
    // Before a program load: silences every envelope and empties the chorus, the delay and the
    // reverb, whose tails the new program's amounts would play out louder than they ever
    // sounded; but the output FIFO keeps the samples rendered before the load and the
    // external-audio FIFO the input already sent, so a load drops none of them.
    void resetForLoad();
    // Empties the reverb: for a restored program that replaces the sound without a load's reset.
    void clearReverb();
    // After a program load's settings: the general volume, the output gains and the mixer
    // amounts, which glide over 10 ms as a knob turns, take the new program's values at once,
    // so that notes starting with the load play at the program's own levels, not through the
    // levels of the program before.
    void settleGlides();
    void freeBuffers();
    void idle() {}
    // Lets the reverb, the chorus, the delay and the DC blocker skip blocks that would only
    // compute zeros, idle voices and the sequencer skip rewriting signals that hold one value
    // block after block, the loops over voices visit only the voices that have work, and voice
    // 0 rest once every voice has been silent for five seconds (the default); off, every block
    // is computed for every voice and voice 0 always renders, which tests compare against.
    void setSilenceSkipping(bool on);
    // True when the reverb, the chorus and the delay hold nothing but zeros where they read.
    bool effectsAtRest() const {
        return rack_.reverb.atRest() && rack_.chorus.atRest() && rack_.delay.atRest();
    }

    // A rendering session on the audio thread: while it lasts, changes from this thread apply
    // at once and other threads queue theirs. False when another thread is applying changes
    // right now; the caller then renders nothing for this call.
    bool beginAudio();
    void endAudio();

    // Read-outs for the editor.
    std::int32_t takeInputLevelFlag();
    float trackingValue(std::int32_t index) const;
    std::int32_t isTrackingActive(std::int32_t index) const;
    std::int32_t isStepLampOn(std::int32_t step) const;
    std::int32_t takeStepChangedFlag();
    void loadTrackingCurve(std::int32_t index, const float* points, std::int32_t count);

    // Cords.
    std::int32_t connectCable(std::int32_t output, std::int32_t input);
    void disconnectCable(std::int32_t input);
    std::int32_t connectedOutput(std::int32_t input) const;

    // Port dispatch by OutputId / InputId and the engine-level ports (rendering state: called
    // by the cable operations while the gate is held).
    SignalPort* acquireOutput(std::int32_t output, std::int32_t voice) { return patchbay_.acquireOutput(output, voice); }
    void releaseOutput(std::int32_t output, std::int32_t voice) { patchbay_.releaseOutput(output, voice); }
    void connectInput(std::int32_t input, SignalPort* port, std::int32_t voice) { patchbay_.connectInput(input, port, voice); }
    void disconnectInput(std::int32_t input, std::int32_t voice) { patchbay_.disconnectInput(input, voice); }
    void connectEngineInput(std::int32_t type, SignalPort* port, std::int32_t voice) { signals_.connectInput(type, port, voice); }
    void disconnectEngineInput(std::int32_t type, std::int32_t voice) { signals_.disconnectInput(type, voice); }
    SignalPort* acquireEngineOutput(std::int32_t type, std::int32_t voice) { return signals_.acquireOutput(type, voice); }
    void releaseEngineOutput(std::int32_t type, std::int32_t voice) { signals_.releaseOutput(type, voice); }

    // State, for the plug-in and for tests.
    bool ready() const { return ready_ != 0; }
    float sampleRate() const { return sampleRate_; }
    std::int32_t voiceCount() const { return keyboard_.voiceCount(); }
    std::int32_t requestedVoiceCount() const { return keyboard_.requestedVoiceCount(); }
    std::int32_t allocationMode() const { return keyboard_.allocationMode(); }
    std::int32_t voiceNote(int voice) const { return keyboard_.voice(voice).note; }
    std::int32_t voiceGate(int voice) const { return keyboard_.voice(voice).gate; }
    std::int32_t voiceStateOf(int voice) const { return keyboard_.voice(voice).state; }
    float voicePitch(int voice) const { return keyboard_.voice(voice).pitch; }
    float voiceVelocity(int voice) const { return keyboard_.voice(voice).velocity; }
    float voiceDetune(int voice) const { return keyboard_.voice(voice).detune; }
    std::int32_t heldCount() const { return keyboard_.heldCount(); }
    std::int32_t soundingCount() const { return keyboard_.soundingCount(); }
    std::int32_t fifoFill() const { return fifoFill_; }
    const EngineSettings& settings() const { return settings_; }
    // How often the thread that renders had to wait for room in the command queue (never, unless
    // another thread holds the gate while the queue is full).
    std::uint64_t audioThreadWaits() const { return audioThreadWaits_.load(std::memory_order_relaxed); }
    const EnvelopeModule& envelope(int index) const { return rack_.envelope(index); }
    // The port of an engine output for a voice (voice 0 for the shared ones).
    const SignalPort* engineOutputPort(std::int32_t type, std::int32_t voice) const { return signals_.outputPort(type, voice); }

private:
    // Commands.
    void submit(EngineCommand command);
    void queueInOrder(const EngineCommand& command);
    bool commandsWaiting() const;
    bool onRendererThread() const;
    void drainCommands();
    [[gnu::noinline]] void drainWaitingCommands();
    void applyCommand(const EngineCommand& command);
    void applyControl(const ControlMessage& message, std::int32_t id);
    void applyReset(bool forLoad);
    void applySettleGlides();
    // The gains that spread the mono mix over the two channels: the pan, times the dry gains of
    // the effects that are on.
    void outputGainTargets(float& left, float& right) const;

    void setSampleRate(float rate);
    void recomputeSmoothing();
    void renderBlock(float* left, float* right);
    template <bool Accumulate>
    std::int32_t serve(float* left, float* right, std::int32_t& frames, std::int32_t& more, const float* input);
    void appendExternalAudio(const float* samples, std::int32_t count);
    void restartExternalInput();

    // Block stages of the frame itself.
    void renderExternalAudio();
    void renderVoices();
    bool voiceZeroRests(std::uint32_t envelopesOpen);
    void sendVoiceSettings(int voice);
    void applyReverbReturn(float amount, std::int32_t code, SignalPort*& port, float* channel);

    // Gate and the ordered queue (the rest of the commands' state is at the end).
    EngineGate gate_;
    EngineCommandQueue commands_;

    std::int32_t ready_ = 0;
    float sampleRate_ = kDefaultSampleRate;
    float samplesPerMs_ = kDefaultSampleRate / 1000.0f;
    std::int32_t blockLength_ = kBlockSize;
    std::int32_t historyLength_ = kHistoryLength;
    std::int32_t channels_ = 2;

    // The units.
    EngineTables tables_;
    EngineSignals signals_;
    ModuleRack rack_;
    VoiceAllocator keyboard_;
    EngineSettings settings_;
    ControlRouter router_;
    Patchbay patchbay_;
    VoiceMixer mixer_;
    ReferenceSine referenceSine_;
    DcBlocker dcBlocker_;
    PanGainRamp panGain_;
    GainRamp volume_;

    // Per voice: whether it was active in the block before, so its going idle is sent once.
    std::uint32_t activeLastBlock_ = 0;
    bool silenceSkipping_ = true;
    // Voice 0 rest: blocks in a row in which no voice could be heard.
    std::int32_t silentBlocks_ = 0;

    // Output FIFO, mono mix and reverb input.
    std::unique_ptr<float[]> fifoLeft_;
    std::unique_ptr<float[]> fifoRight_;
    std::int32_t fifoFill_ = 0;
    std::unique_ptr<float[]> mix_;
    std::unique_ptr<float[]> reverbInput_;
    // The reverb outputs held while a return amount is not 0.
    SignalPort* reverbLeftPort_ = nullptr;
    SignalPort* reverbRightPort_ = nullptr;

    // External audio.
    std::unique_ptr<float[]> externalFifo_;
    std::int32_t externalRead_ = 0;
    std::int32_t externalWrite_ = 2 * kBlockSize;
    std::int32_t externalHasData_ = 0;
    // A serving call has brought the host's input: from then on a call without it is silence.
    bool hostInputSeen_ = false;
    std::atomic<std::int32_t> inputLevelFlag_{0};

    // Tracking-curve assembly from command chunks.
    std::array<std::array<float, kTrackingCurvePoints>, kTrackingModules> curveStaging_{};

    // Commands: the stamp of the last change, the slots of the settings messages that wait, the
    // queue's command that a drain found stamped after its horizon (carried to the next drain),
    // the thread of the last rendering session and how often it had to wait for room. Kept
    // here, out of the rendering state's way.
    std::atomic<std::uint64_t> stamps_{0};
    std::unique_ptr<ControlSlots> slots_;
    EngineCommand carried_;
    std::atomic<bool> carrying_{false};
    std::atomic<std::thread::id> renderer_{};
    std::atomic<std::uint64_t> audioThreadWaits_{0};
};

}  // namespace trelmon
