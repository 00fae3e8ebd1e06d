// The whole sound engine of one plug-in instance: every module, the voices and their keyboard
// signals, the cable table, the engine-level ports and the stereo FIFO that serves host blocks
// of any size from fixed 44-sample blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "CablePatching.h"
#include "ChorusEffect.h"
#include "ControlMessage.h"
#include "DelayEffect.h"
#include "ElectronicSwitchModule.h"
#include "EngineCommandQueue.h"
#include "EnvFollowerModule.h"
#include "EnvelopeModule.h"
#include "FilterModule.h"
#include "LfoModule.h"
#include "ModuleProtocol.h"
#include "NoiseModule.h"
#include "OscillatorModule.h"
#include "ReverbModule.h"
#include "RingModulatorModule.h"
#include "SampleHoldModule.h"
#include "SequencerModule.h"
#include "TrackingModule.h"
#include "VcaModule.h"
#include "VoltageProcessorModule.h"

namespace trelmon {

inline constexpr int kNoteQueueSize = 64;
inline constexpr int kHeldNotes = 128;
inline constexpr int kExternalFifoCapacity = 8192;
inline constexpr int kTableSize = 8192;
inline constexpr int kCoarseTuneEntries = 49;
inline constexpr int kVelocityEntries = 127;
inline constexpr float kOscillatorBaseFrequency = 261.62f;
inline constexpr float kLowestSampleRate = 8000.0f;
inline constexpr float kHighestSampleRate = 384000.0f;

enum PlayMode : std::int32_t { kPlayMono = 0, kPlayUnison = 1, kPlayPoly = 2 };

enum AllocationMode : std::int32_t {
    kAllocateRotating = 1,
    kAllocateLowest = 4,
    kAllocateHighest = 5,
    kAllocateLast = 6,
};

enum EngineInputType : std::int32_t {
    kEngineInPan = 0,
    kEngineInAudio1 = 1,
    kEngineInAudio2 = 2,
    kEngineInVibrato = 3,
    kEngineInAutoRepeat = 4,
    kEngineInLeft = 5,
    kEngineInRight = 6,
    kEngineInReverb = 7,
    kEngineInPortamento = 8,
    kEngineInLatch = 9,
    kEngineInputTypes = 10,
};

enum EngineOutputType : std::int32_t {
    kEngineOutTrigger = 0,
    kEngineOutGate = 1,
    kEngineOutVoltage1 = 2,
    kEngineOutVoltage4 = 3,
    kEngineOutModWheel = 4,
    kEngineOutVelocity = 5,
    kEngineOutAftertouch = 6,
    kEngineOutPitchBend = 7,
    kEngineOutExternalAudio = 16,
    kEngineOutLeft = 17,
    kEngineOutRight = 18,
    kEngineOutMixerLeft = 19,
    kEngineOutMixerRight = 20,
    kEngineOutFootSwitch = 22,
    kEngineOutputTypes = 23,
};

class SynthEngine {
public:
    SynthEngine();
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Set-up; reads only the channel count. 0 on success, 1 on failure (everything freed).
    std::int32_t init(const ControlMessage& message);
    // Applies one message (always 0). From the audio thread inside a rendering session it takes
    // effect at once; from any other thread it is queued and applied at the next block boundary,
    // or at once while audio is quiet.
    std::int32_t control(const ControlMessage& message, std::int32_t id);
    // Serves up to `frames` frames from the FIFO, rendering at most one block; frames returns
    // the number served and more whether samples remain. Always 0.
    std::int32_t processReplacing(float* left, float* right, std::int32_t& frames, std::int32_t& more);
    std::int32_t processAccumulating(float* left, float* right, std::int32_t& frames, std::int32_t& more);
    // Appends one host input block to the external-audio FIFO (null appends silence).
    void pushExternalAudio(const float* samples, std::int32_t count);
    // Panic: silences every envelope, clears the effect lines and the FIFOs.
    void reset();
    void freeBuffers();
    void idle() {}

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
    SignalPort* acquireOutput(std::int32_t output, std::int32_t voice);
    void releaseOutput(std::int32_t output, std::int32_t voice);
    void connectInput(std::int32_t input, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t input, std::int32_t voice);
    void connectEngineInput(std::int32_t type, SignalPort* port, std::int32_t voice);
    void disconnectEngineInput(std::int32_t type, std::int32_t voice);
    SignalPort* acquireEngineOutput(std::int32_t type, std::int32_t voice);
    void releaseEngineOutput(std::int32_t type, std::int32_t voice);

    // State, for the plug-in and for tests.
    bool ready() const { return ready_ != 0; }
    float sampleRate() const { return sampleRate_; }
    std::int32_t voiceCount() const { return voiceCount_; }
    std::int32_t requestedVoiceCount() const { return requestedVoiceCount_; }
    std::int32_t allocationMode() const { return allocationMode_; }
    std::int32_t voiceNote(int voice) const { return voices_[voiceSlot(voice)].note; }
    std::int32_t voiceGate(int voice) const { return voices_[voiceSlot(voice)].gate; }
    std::int32_t voiceStateOf(int voice) const { return voices_[voiceSlot(voice)].state; }
    float voicePitch(int voice) const { return voices_[voiceSlot(voice)].pitch; }
    float voiceVelocity(int voice) const { return voices_[voiceSlot(voice)].velocity; }
    float voiceDetune(int voice) const { return voices_[voiceSlot(voice)].detune; }
    std::int32_t heldCount() const { return heldCount_; }
    std::int32_t soundingCount() const { return soundingCount_; }
    std::int32_t fifoFill() const { return fifoFill_; }
    const EnvelopeModule& envelope(int index) const { return index == 0 ? env1_ : env2_; }
    // The port of an engine output for a voice (voice 0 for the shared ones).
    const SignalPort* engineOutputPort(std::int32_t type, std::int32_t voice) const;

private:
    struct Voice {
        std::int32_t note = -1;
        float velocity = 0.0f;
        float pitch = 64.0f;
        std::int32_t gate = 0;
        std::int32_t state = kVoiceIdle;
        float aftertouch = 0.0f;
        float aftertouchTarget = 0.0f;
        float detune = 1.0f;
        float mixAmount1 = 0.0f;
        float mixAmount2 = 0.0f;
        std::int32_t wasActive = 0;
        std::int32_t mixerLeftWritten = 0;
        std::int32_t mixerRightWritten = 0;
    };

    struct EngineOutputSlot {
        std::int32_t references = 0;
        std::int32_t filled = 0;
        bool perVoice = false;
    };

    static int voiceSlot(int voice) { return voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice); }

    // Commands.
    void submit(const EngineCommand& command);
    void drainCommands();
    void applyCommand(const EngineCommand& command);
    void applyControl(const ControlMessage& message, std::int32_t id);
    void applyConnectCable(std::int32_t output, std::int32_t input);
    void applyDisconnectCable(std::int32_t input);
    void applyReset();

    void setSampleRate(float rate);
    void renderBlock(float* left, float* right);
    template <bool Accumulate>
    std::int32_t serve(float* left, float* right, std::int32_t& frames, std::int32_t& more);
    void buildTables();
    void recomputeSmoothing();
    float smoothingCoefficient(float milliseconds) const;

    // Voices.
    void enqueueNote(std::int32_t note, std::int32_t velocity);
    void drainNotes();
    void noteOn(std::int32_t note, std::int32_t velocity);
    void noteOff(std::int32_t note, std::int32_t velocity);
    void allocateVoice(std::int32_t note, std::int32_t velocity, std::int32_t previousNote);
    void releaseNote(std::int32_t note);
    void startVoice(std::int32_t note, int voice, bool fresh);
    void retuneVoice(std::int32_t note, int voice);
    void releaseVoice(int voice);
    void setVoiceCount(std::int32_t count);
    void setPlayMode(std::int32_t mode);
    void renderGates(int voice, bool latch);
    void setKeyboardVoltages(float pitch, int voice);
    void writeKeyboardVoltages(float pitch, int voice);
    void updateGlide(int voice);
    void renderAftertouch(int voice);
    bool heldListContains(std::int32_t note) const;
    void removeFromHeldList(std::int32_t note);
    void sendVoiceState(int voice, std::int32_t state, bool sendToAll);

    // Block stages.
    void renderWheels();
    void renderExternalAudio();
    void renderMixerOutputs();
    void mixVoices();
    void writeEngineOutput(std::int32_t type, const float* samples);
    void zeroUnreferencedOutputs();
    float* engineBuffer(std::int32_t type, int voice);
    void advanceEngineBuffer(std::int32_t type, int voice);

    // Gate and queue.
    EngineGate gate_;
    EngineCommandQueue commands_;

    std::int32_t ready_ = 0;
    float sampleRate_ = kDefaultSampleRate;
    float samplesPerMs_ = kDefaultSampleRate / 1000.0f;
    float inverseRate_ = 1.0f / kDefaultSampleRate;
    std::int32_t blockLength_ = kBlockSize;
    std::int32_t historyLength_ = kHistoryLength;
    std::int32_t channels_ = 2;

    // Output FIFO.
    std::unique_ptr<float[]> fifoLeft_;
    std::unique_ptr<float[]> fifoRight_;
    std::int32_t fifoFill_ = 0;
    std::unique_ptr<float[]> mix_;
    std::unique_ptr<float[]> reverbInput_;

    // Modules and their records.
    std::array<OscillatorModule, 3> oscillators_;
    FilterModule filter_;
    EnvelopeModule env1_;
    EnvelopeModule env2_;
    VcaModule vca_;
    VoltageProcessorModule voltageProcessors_;
    NoiseModule noise_;
    LfoModule lfo_;
    EnvFollowerModule follower_;
    RingModulatorModule ringModulator_;
    SampleHoldModule sampleHold_;
    ElectronicSwitchModule switch_;
    std::array<TrackingModule, 4> tracking_;
    DelayEffect delay_;
    ChorusEffect chorus_;
    ReverbModule reverb_;
    SequencerModule sequencer_;
    OscillatorParams oscillatorParams_;
    FilterParams filterParams_;
    EnvelopeParams envelopeParams_;
    VcaParams vcaParams_;
    VoltageProcessorParams voltageProcessorParams_;
    NoiseParams noiseParams_;
    LfoParams lfoParams_;
    EnvFollowerParams followerParams_;
    RingModulatorParams ringModulatorParams_;
    SampleHoldParams sampleHoldParams_;
    ElectronicSwitchParams switchParams_;
    TrackingParams trackingParams_;
    SequencerParams sequencerParams_;
    ReverbParams reverbParams_;
    ChorusParams chorusParams_;
    DelayParams delayParams_;

    // Activity of each module for the current block.
    struct BlockActivity {
        bool vca, noise, ringModulator, sampleHold, electronicSwitch, follower, lfo, filter;
        bool oscillators[3];
        bool tracking[4];
    } activity_{};

    // Voices and the keyboard.
    std::array<Voice, kMaxVoices> voices_{};
    std::int32_t voiceCount_ = 3;
    std::int32_t requestedVoiceCount_ = 3;
    std::int32_t allocationMode_ = kAllocateRotating;
    std::int32_t polyFlag_ = 1;
    std::int32_t unisonFlag_ = 0;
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
    float glideRate_ = 1.0f;
    std::int32_t holdFlag_ = 0;
    std::int32_t autoRepeatMode_ = 0;
    float bendRange_ = 1.0594631f;
    float vibratoDepth_ = 0.0f;
    std::int32_t referenceNote1_ = 60;
    std::int32_t referenceNote4_ = 60;
    float voltageScale1_ = 0.25f;
    float voltageScale4_ = 1.0f;
    double detuneX_ = 0.1;
    double detuneR_ = 0.9999999;

    // Oscillator settings kept by the engine and sent per voice.
    std::array<float, 3> oscFrequency_{};
    std::array<float, 3> oscPulseWidth_{};
    std::array<std::int32_t, 3> oscSync_{};
    std::array<std::int32_t, 3> oscFreeRunning_{};

    // Filter settings sent per voice.
    std::int32_t filterType_ = 6;
    float filterResonance_ = 1.0f;
    float filterNotch_ = 1.0f;
    float filterGain_ = 1.0f;
    float filterCutoff_ = 10000.0f;

    // Mixer, wheels, volume.
    float mixAmount1_ = 0.0f;
    float mixAmount2_ = 0.0f;
    float pan_ = 0.5f;
    float gainLeft_ = 0.5f;
    float gainRight_ = 0.5f;
    float dcPole_ = 0.0f;
    float dcGain_ = 0.0f;
    float dcState_ = 0.0f;
    float bendTarget_ = 0.0f;
    float bendCurrent_ = 0.0f;
    float wheelTarget_ = 0.0f;
    float wheelCurrent_ = 0.0f;
    float bendCoefficient_ = 0.0f;
    float wheelCoefficient_ = 0.0f;
    float aftertouchCoefficient_ = 0.0f;
    float tenMsCoefficient_ = 0.0f;
    float generalTune_ = 1.0f;
    float volumeTarget_ = 1.0f;
    float volumeCurrent_ = 1.0f;
    std::int32_t a440On_ = 0;
    float a440Phase_ = 0.0f;
    float reverbLeftAmount_ = 0.0f;
    float reverbRightAmount_ = 0.0f;
    SignalPort* reverbLeftPort_ = nullptr;
    SignalPort* reverbRightPort_ = nullptr;
    std::int32_t chorusOn_ = 0;
    float chorusDryGain_ = 0.0f;
    std::int32_t delayOn_ = 0;
    float delayDryGain_ = 0.0f;

    // External audio.
    std::unique_ptr<float[]> externalFifo_;
    std::int32_t externalRead_ = 0;
    std::int32_t externalWrite_ = 2 * kBlockSize;
    std::int32_t externalHasData_ = 0;
    float externalGain_ = 1.0f;
    std::atomic<std::int32_t> inputLevelFlag_{0};

    // Tables.
    std::unique_ptr<float[]> sineTable_;
    std::unique_ptr<float[]> exp512Table_;
    std::unique_ptr<float[]> exp8Table_;
    std::unique_ptr<float[]> exp10Table_;
    std::unique_ptr<float[]> exp16Table_;
    std::unique_ptr<float[]> tangentTable_;
    LookupTable sine_, exp512_, exp8_, exp10_, exp16_, tangent_;
    std::array<float, kCoarseTuneEntries> coarseTune_{};
    std::array<float, kVelocityEntries> velocityTable_{};

    // Cables: the table the renderer works on, and the view that callers see at once.
    std::array<std::int32_t, kInputCount> cableTable_{};
    std::array<std::atomic<std::int32_t>, kInputCount> requestedCables_{};

    // Engine-level ports.
    std::array<InputSlot, kEngineInputTypes> engineInputs_{};
    std::array<EngineOutputSlot, kEngineOutputTypes> engineOutputs_{};
    std::unique_ptr<float[]> engineStorage_;
    std::array<std::array<SignalPort, kMaxVoices>, kEngineOutputTypes> enginePorts_{};

    // Tracking-curve assembly from command chunks.
    std::array<std::array<float, kTrackingCurvePoints>, 4> curveStaging_{};

    friend class SynthEngineProbe;
};

}  // namespace trelmon
