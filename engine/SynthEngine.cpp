/*
 * Runs the whole synthesizer: it owns every module, turns control messages into module settings,
 * assigns notes to voices, links patch cords between ports and renders stereo blocks. Calls from
 * other threads become commands through submit, which applies a command at once for a thread
 * holding gate_ and otherwise queues it for the next renderBlock. Each block drains commands and
 * notes, fills the engine's own output ports, steps the modules, then builds a mono mix, removes
 * DC, adds reverb, chorus and delay and applies volume. serve hands the host any frame count from
 * a two-block FIFO filled one block per call.
 */
#include "SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// Commands that can wait between two blocks; when the queue is full, submit drains it or yields
// and retries rather than drop one.
constexpr std::size_t kCommandQueueCapacity = 2048;
// Trigger pulses last this many samples from the start of the block that opens a gate, cut to the
// block length when the block is shorter.
constexpr int kTriggerPulseSamples = 10;

// Output types with one buffer per voice. isSharedEngineOutput lists the types with a single
// buffer; a type in neither list gets no storage and acquireEngineOutput refuses it.
bool isPerVoiceEngineOutput(std::int32_t type) {
    switch (type) {
    case kEngineOutTrigger:
    case kEngineOutGate:
    case kEngineOutVoltage1:
    case kEngineOutVoltage4:
    case kEngineOutVelocity:
    case kEngineOutAftertouch:
    case kEngineOutMixerLeft:
    case kEngineOutMixerRight:
        return true;
    default:
        return false;
    }
}

bool isSharedEngineOutput(std::int32_t type) {
    switch (type) {
    case kEngineOutModWheel:
    case kEngineOutPitchBend:
    case kEngineOutExternalAudio:
    case kEngineOutLeft:
    case kEngineOutRight:
    case kEngineOutFootSwitch:
        return true;
    default:
        return false;
    }
}

// new (std::nothrow) yields null instead of throwing, and init tests every pointer; the ()
// value-initialises the array, so every sample starts at 0.
std::unique_ptr<float[]> allocateZeroed(std::size_t count) {
    return std::unique_ptr<float[]>(new (std::nothrow) float[count]());
}

// A gliding value is close enough to its target to snap onto it.
bool near(float a, float b) {
    // Gains, mix amounts and volume stop gliding and take their target exactly once within 0.0001
    // of it.
    return std::fabs(a - b) <= 0.0001f;
}

}  // namespace

// Cable tables and engine inputs start empty here as well as in init, so connectedOutput answers
// kNoCable even before init has run.
SynthEngine::SynthEngine() : commands_(kCommandQueueCapacity) {
    for (auto& cable : requestedCables_) cable.store(kNoCable, std::memory_order_relaxed);
    cableTable_.fill(kNoCable);
    for (InputSlot& slot : engineInputs_) slot.fill(nullptr);
}

SynthEngine::~SynthEngine() = default;

// ---------------------------------------------------------------------------------------------
// Set-up

void SynthEngine::buildTables() {
    // Fills tables of kTableSize points, point i standing for t = i/n: sine over one full turn,
    // powers of 512, 8, 10 and 16 over exponents -3 to 3, and tangent over a quarter turn.
    // Example: at i = n/2 the sine holds sin(pi) = 0 and every power table holds 1. If any
    // allocation fails it returns with the tables unfilled and the descriptors unset.
    const std::size_t n = kTableSize;
    sineTable_ = allocateZeroed(n + 1);
    exp512Table_ = allocateZeroed(n);
    exp8Table_ = allocateZeroed(n);
    exp10Table_ = allocateZeroed(n);
    exp16Table_ = allocateZeroed(n);
    tangentTable_ = allocateZeroed(n);
    if (!sineTable_ || !exp512Table_ || !exp8Table_ || !exp10Table_ || !exp16Table_ || !tangentTable_)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        sineTable_[i] = static_cast<float>(std::sin(2.0 * kPi * t));
        const double x = -3.0 + 6.0 * t;
        exp512Table_[i] = static_cast<float>(std::pow(512.0, x));
        exp8Table_[i] = static_cast<float>(std::pow(8.0, x));
        exp10Table_[i] = static_cast<float>(std::pow(10.0, x));
        exp16Table_[i] = static_cast<float>(std::pow(16.0, x));
        tangentTable_[i] = static_cast<float>(std::tan(0.5 * kPi * t));
    }
    // The extra point equal to point 0 lets interpolation at the last index read index + 1 without
    // wrapping, as the A440 tone in renderBlock does.
    sineTable_[n] = sineTable_[0];
    // Each descriptor carries the point count, the table and the two range ends used to fill it;
    // the oscillator, filter and LFO records receive them.
    sine_ = {kTableSize, sineTable_.get(), 0.0f, static_cast<float>(2.0 * kPi)};
    exp512_ = {kTableSize, exp512Table_.get(), -3.0f, 3.0f};
    exp8_ = {kTableSize, exp8Table_.get(), -3.0f, 3.0f};
    exp10_ = {kTableSize, exp10Table_.get(), -3.0f, 3.0f};
    exp16_ = {kTableSize, exp16Table_.get(), -3.0f, 3.0f};
    tangent_ = {kTableSize, tangentTable_.get(), 0.0f, static_cast<float>(0.5 * kPi)};

    // Entry j is 2^((j - 24)/12): j = 24 gives 1, j = 0 two octaves down (0.25) and j = 48 two
    // octaves up (4).
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (int j = 0; j < kCoarseTuneEntries; ++j)
        coarseTune_[static_cast<std::size_t>(j)] = static_cast<float>(std::pow(semitone, j - 24));
    // Entry i is (i + 1)/127; note-ons clamp velocity to 0..126, so values run from 1/127 up to
    // exactly 1.
    for (int i = 0; i < kVelocityEntries; ++i)
        velocityTable_[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 127.0f;
}

// One-pole coefficient that covers about 63% of a step in the given time: 1 - exp(-1/(samples per
// ms × ms)). Example: at 48000 Hz, 10 ms gives 1 - exp(-1/480) ≈ 0.0021 per sample.
float SynthEngine::smoothingCoefficient(float milliseconds) const {
    return 1.0f - std::exp(-1.0f / (samplesPerMs_ * milliseconds));
}

// Re-run whenever the rate changes. blocksPer200Ms_ counts the blocks in 200 ms, for example 48
// samples per ms × 200 / 64-sample blocks = 150; noteOn uses it to decide when the glide start
// note is refreshed.
void SynthEngine::recomputeSmoothing() {
    bendCoefficient_ = smoothingCoefficient(1.0f);
    wheelCoefficient_ = smoothingCoefficient(3.0f);
    aftertouchCoefficient_ = smoothingCoefficient(10.0f);
    // Aftertouch and the mix-amount, pan-gain and volume glides all use 10 ms, kept as two
    // coefficients.
    tenMsCoefficient_ = smoothingCoefficient(10.0f);
    blocksPer200Ms_ = saturatingTrunc<std::int32_t>(samplesPerMs_ * 200.0f / static_cast<float>(blockLength_));
}

// Builds everything at kDefaultSampleRate; the host's rate arrives later through setSampleRate.
// Any failure frees what exists and returns 1, and only full success sets ready_, which the
// command, cable, render and serve paths check before doing anything.
std::int32_t SynthEngine::init(const ControlMessage& message) {
    sampleRate_ = kDefaultSampleRate;
    samplesPerMs_ = sampleRate_ / 1000.0f;
    inverseRate_ = 1.0f / sampleRate_;
    channels_ = message.channels;
    // DC blocker pole 10^(-16/rate), about 0.99923 at 48000 Hz, with input gain 1 - pole ≈
    // 0.00077; renderBlock subtracts this low-passed state from the mix.
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / static_cast<double>(sampleRate_)));
    dcGain_ = 1.0f - dcPole_;
    dcState_ = 0.0f;
    // requestedVoiceCount_ remembers the poly and unison count while mono forces one voice.
    voiceCount_ = requestedVoiceCount_ = 3;
    generalTune_ = volumeTarget_ = volumeCurrent_ = 1.0f;
    pan_ = 0.5f;
    gainLeft_ = gainRight_ = 0.5f;

    bool ok = true;
    buildTables();
    ok = ok && tangentTable_ != nullptr;

    const std::int32_t rate = static_cast<std::int32_t>(kDefaultSampleRate);
    if (ok) {
        oscillatorParams_ = OscillatorParams{};
        oscillatorParams_.voiceCount = voiceCount_;
        oscillatorParams_.sine = sine_;
        oscillatorParams_.exp10 = exp10_;
        oscillatorParams_.exp16 = exp16_;
        for (int k = 0; k < 3 && ok; ++k)
            ok = oscillators_[static_cast<std::size_t>(k)].init(oscillatorParams_, OscillatorModule::kSetupCode, rate, k + 1) == 0;
    }
    if (ok) {
        // The oscillators are set up first because their block and history lengths are read back
        // here and stamped into every later module's record, so all module ports share one layout.
        blockLength_ = oscillators_[0].blockLength();
        historyLength_ = oscillators_[0].historyLength();
        auto stamp = [this](ModuleRecord& record) {
            record.voiceCount = voiceCount_;
            record.blockLength = blockLength_;
            record.historyLength = historyLength_;
        };
        filterParams_ = FilterParams{};
        stamp(filterParams_);
        filterParams_.exp512 = exp512_;
        filterParams_.exp8 = exp8_;
        filterParams_.exp10 = exp10_;
        filterParams_.tangent = tangent_;
        filterParams_.sine = sine_;
        ok = filter_.init(filterParams_, FilterModule::kSetupCode, rate) == 0;
        envelopeParams_ = EnvelopeParams{};
        stamp(envelopeParams_);
        ok = ok && env1_.init(envelopeParams_, EnvelopeModule::kSetupCode, rate) == 0;
        ok = ok && env2_.init(envelopeParams_, EnvelopeModule::kSetupCode, rate) == 0;

        const std::size_t block = static_cast<std::size_t>(blockLength_);
        // Scratch blocks for the mono mix and for a copy of a patched reverb input.
        mix_ = allocateZeroed(block);
        reverbInput_ = allocateZeroed(block);
        ok = ok && mix_ && reverbInput_;

        vcaParams_ = VcaParams{};
        stamp(vcaParams_);
        ok = ok && vca_.init(vcaParams_, VcaModule::kSetupCode, rate) == 0;

        // The write position starts two blocks ahead of the read position, so once host audio
        // arrives the first two blocks read the zeroed start of the FIFO before the pushed
        // samples.
        externalWrite_ = 2 * blockLength_;
        externalRead_ = 0;
        externalHasData_ = 0;
        externalFifo_ = allocateZeroed(kExternalFifoCapacity);
        fifoFill_ = 0;
        // Two blocks per channel: serve renders at most one block per call and always leaves less
        // than a block unread, so the fill never passes two blocks.
        fifoLeft_ = allocateZeroed(2 * block);
        fifoRight_ = allocateZeroed(2 * block);
        ok = ok && externalFifo_ && fifoLeft_ && fifoRight_;

        ok = ok && delay_.init(rate) == 0;
        ok = ok && chorus_.init(rate, blockLength_) == 0;

        voltageProcessorParams_ = VoltageProcessorParams{};
        stamp(voltageProcessorParams_);
        ok = ok && voltageProcessors_.init(voltageProcessorParams_, VoltageProcessorModule::kSetupCode, rate) == 0;
        noiseParams_ = NoiseParams{};
        stamp(noiseParams_);
        ok = ok && noise_.init(noiseParams_, NoiseModule::kSetupCode, rate) == 0;
        ringModulatorParams_ = RingModulatorParams{};
        stamp(ringModulatorParams_);
        ok = ok && ringModulator_.init(ringModulatorParams_, RingModulatorModule::kSetupCode, rate) == 0;
        sampleHoldParams_ = SampleHoldParams{};
        stamp(sampleHoldParams_);
        ok = ok && sampleHold_.init(sampleHoldParams_, SampleHoldModule::kSetupCode, rate) == 0;
        switchParams_ = ElectronicSwitchParams{};
        stamp(switchParams_);
        ok = ok && switch_.init(switchParams_, ElectronicSwitchModule::kSetupCode, rate) == 0;
        trackingParams_ = TrackingParams{};
        stamp(trackingParams_);
        for (auto& module : tracking_)
            ok = ok && module.init(trackingParams_, TrackingModule::kSetupCode, rate) == 0;
        followerParams_ = EnvFollowerParams{};
        stamp(followerParams_);
        ok = ok && follower_.init(followerParams_, EnvFollowerModule::kSetupCode, rate) == 0;
        reverbParams_ = ReverbParams{};
        stamp(reverbParams_);
        ok = ok && reverb_.init(reverbParams_, ReverbModule::kSetupCode, rate) == 0;
        lfoParams_ = LfoParams{};
        stamp(lfoParams_);
        // The LFO takes the sine table as a count and a pointer rather than the descriptor.
        lfoParams_.sineCount = sine_.count;
        lfoParams_.sineValues = sine_.values;
        ok = ok && lfo_.init(lfoParams_, LfoModule::kSetupCode, rate) == 0;
        sequencerParams_ = SequencerParams{};
        stamp(sequencerParams_);
        // The sequencer is set up with 16 voices, not the engine's 3; the first setVoiceCount
        // replaces that with the engine count.
        sequencerParams_.voiceCount = 16;
        ok = ok && sequencer_.init(sequencerParams_, SequencerModule::kSetupCode, rate) == 0;
    }

    if (ok) {
        for (Voice& voice : voices_) voice = Voice{};
        // Per-oscillator defaults until CTRL_OSC_TUNING changes them: pulse width 0.2, sync off,
        // tracked mode at kOscillatorBaseFrequency.
        oscPulseWidth_.fill(0.2f);
        oscSync_.fill(0);
        oscFreeRunning_.fill(0);
        oscFrequency_.fill(kOscillatorBaseFrequency);
        vibratoDepth_ = 0.0f;
        mixAmount1_ = mixAmount2_ = 0.0f;
        portamentoOn_ = glideFlag_ = 0;

        // Engine-level signal buffers: per-voice ones, then the shared ones.
        const std::size_t length = static_cast<std::size_t>(historyLength_ + blockLength_);
        // Counts buffers first so one allocation serves every engine output: kMaxVoices for each
        // per-voice type and one for each shared type, each history + block samples long.
        std::size_t buffers = 0;
        for (std::int32_t type = 0; type < kEngineOutputTypes; ++type) {
            if (isPerVoiceEngineOutput(type)) buffers += kMaxVoices;
            else if (isSharedEngineOutput(type)) buffers += 1;
        }
        engineStorage_ = allocateZeroed(buffers * length);
        ok = engineStorage_ != nullptr;
        std::size_t next = 0;
        for (std::int32_t type = 0; type < kEngineOutputTypes && ok; ++type) {
            EngineOutputSlot& slot = engineOutputs_[static_cast<std::size_t>(type)];
            slot = EngineOutputSlot{};
            const bool perVoice = isPerVoiceEngineOutput(type);
            // Types in neither list keep an empty slot without ports.
            if (!perVoice && !isSharedEngineOutput(type)) continue;
            slot.perVoice = perVoice;
            // Every engine output except external audio and the final left and right is flagged
            // slow.
            const bool slow = type != kEngineOutExternalAudio && type != kEngineOutLeft && type != kEngineOutRight;
            for (int v = 0; v < (perVoice ? kMaxVoices : 1); ++v) {
                SignalPort& port = enginePorts_[static_cast<std::size_t>(type)][static_cast<std::size_t>(v)];
                port = SignalPort{};
                port.slow = slow ? 1 : 0;
                port.shared = perVoice ? 0 : 1;
                // samples points past the history, so samples[-historyLength..-1] hold the
                // previous block's tail and samples[0..blockLength-1] the current block. Example:
                // history 4 and block 64 give 68 floats per buffer, buffer k starting at k × 68
                // with samples 4 floats in.
                port.samples = engineStorage_.get() + next * length + static_cast<std::size_t>(historyLength_);
                port.historyLength = historyLength_;
                port.blockLength = blockLength_;
                ++next;
            }
        }
    }

    if (!ok) {
        freeBuffers();
        return 1;
    }

    // Defaults.
    filterType_ = 6;
    filterNotch_ = filterResonance_ = filterGain_ = 1.0f;
    filterCutoff_ = 10000.0f;
    // Both reference notes are 60: voltage 1 rises 0.25 per octave and voltage 4 rises 1 per
    // octave, so note 72 gives 0.25 and 1.0.
    referenceNote1_ = referenceNote4_ = 60;
    voltageScale1_ = 0.25f;
    voltageScale4_ = 1.0f;
    polyFlag_ = 1;
    unisonFlag_ = 0;
    legato_ = 0;
    glideRate_ = 1.0f;
    bendTarget_ = bendCurrent_ = wheelTarget_ = wheelCurrent_ = 0.0f;
    bendRange_ = static_cast<float>(std::pow(2.0, 1.0 / 12.0));
    recomputeSmoothing();
    delayOn_ = chorusOn_ = 0;
    delayDryGain_ = chorusDryGain_ = 0.0f;
    cableTable_.fill(kNoCable);
    for (auto& cable : requestedCables_) cable.store(kNoCable, std::memory_order_relaxed);

    a440Phase_ = 0.0f;
    a440On_ = 0;
    externalGain_ = 1.0f;
    reverbLeftAmount_ = reverbRightAmount_ = 0.0f;
    reverbLeftPort_ = reverbRightPort_ = nullptr;
    holdFlag_ = 0;
    // Per-voice detune comes from the logistic map x ← 4rx(1 - x) with r just below 1, seeded at
    // 0.1, giving each voice 1 + 0.0001x. First step: 4 × 0.9999999 × 0.1 × 0.9 ≈ 0.36, so voice 0
    // gets about 1.000036. CTRL_VOICE_DETUNE continues the same sequence.
    detuneX_ = 0.1;
    detuneR_ = 0.9999999;
    for (Voice& voice : voices_) {
        detuneX_ = 4.0 * detuneR_ * detuneX_ * (1.0 - detuneX_);
        voice.detune = 1.0f + static_cast<float>(0.0001 * detuneX_);
    }

    queueWrite_ = queueRead_ = 0;
    queueNotes_.fill(-1);
    queueVelocities_.fill(0);
    // Starting past blocksPer200Ms_ lets the first note-on record itself at once; before that
    // previousNote_ is 72, the pitch a rotating voice glides from on the very first note.
    blockCounter_ = blocksPer200Ms_ + 1;
    previousNote_ = 72;
    allocationMode_ = kAllocateRotating;
    lastVoice_ = 0;
    heldNotes_.fill(-1);
    heldCount_ = soundingCount_ = 0;
    ready_ = 1;
    return 0;
}

// Clears ready_ first, so render, command and cable calls become no-ops while buffers go away.
// init calls it after any failure, so it also runs on half-built state. The engine ports are reset
// to empty SignalPort values and the reverb return pointers are dropped, so nothing keeps pointing
// into freed storage.
void SynthEngine::freeBuffers() {
    ready_ = 0;
    for (auto& oscillator : oscillators_) oscillator.freeBuffers();
    filter_.freeBuffers();
    env1_.freeBuffers();
    env2_.freeBuffers();
    vca_.freeBuffers();
    voltageProcessors_.freeBuffers();
    noise_.freeBuffers();
    lfo_.freeBuffers();
    follower_.freeBuffers();
    ringModulator_.freeBuffers();
    sampleHold_.freeBuffers();
    switch_.freeBuffers();
    for (auto& module : tracking_) module.freeBuffers();
    delay_.freeBuffers();
    chorus_.freeBuffers();
    reverb_.freeBuffers();
    sequencer_.freeBuffers();
    sineTable_.reset();
    exp512Table_.reset();
    exp8Table_.reset();
    exp10Table_.reset();
    exp16Table_.reset();
    tangentTable_.reset();
    fifoLeft_.reset();
    fifoRight_.reset();
    mix_.reset();
    reverbInput_.reset();
    externalFifo_.reset();
    engineStorage_.reset();
    for (auto& ports : enginePorts_) ports.fill(SignalPort{});
    reverbLeftPort_ = reverbRightPort_ = nullptr;
}

void SynthEngine::setSampleRate(float rate) {
    // 0 stands for the default rate. A NaN, infinite or out-of-range rate returns before anything
    // changes, so the old rate and every module keep running as they were.
    if (rate == 0.0f) rate = kDefaultSampleRate;
    // A rate outside what the engine's tables and delay lines serve keeps the previous one.
    if (!std::isfinite(rate) || rate < kLowestSampleRate || rate > kHighestSampleRate) return;
    sampleRate_ = rate;
    samplesPerMs_ = rate / 1000.0f;
    inverseRate_ = 1.0f / rate;
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / static_cast<double>(rate)));
    dcGain_ = 1.0f - dcPole_;

    // Order matters: every voice is silenced and marked idle in all modules, each module then
    // renders one block at the old rate, and only after that does it receive the new rate.
    for (int v = 0; v < kMaxVoices; ++v) {
        envelopeParams_.voiceIndex = v;
        env1_.control(envelopeParams_, EnvelopeModule::kSilenceVoiceCode);
        env2_.control(envelopeParams_, EnvelopeModule::kSilenceVoiceCode);
        voices_[static_cast<std::size_t>(v)].state = kVoiceIdle;
        sendVoiceState(v, kVoiceIdle, true);
    }
    sequencer_.processBlock();
    env1_.processBlock();
    env2_.processBlock();
    for (auto& oscillator : oscillators_) oscillator.processBlock();
    filter_.processBlock();
    voltageProcessors_.processBlock();
    noise_.processBlock();
    follower_.processBlock();
    ringModulator_.processBlock();
    sampleHold_.processBlock();
    switch_.processBlock();
    for (auto& module : tracking_) module.processBlock();
    lfo_.processBlock();
    vca_.processBlock();

    filter_.updateSampleRate(rate);
    for (auto& oscillator : oscillators_) oscillator.updateSampleRate(rate);
    env1_.updateSampleRate(rate);
    env2_.updateSampleRate(rate);
    vca_.updateSampleRate(rate);
    voltageProcessors_.updateSampleRate(rate);
    noise_.updateSampleRate(rate);
    follower_.updateSampleRate(rate);
    ringModulator_.updateSampleRate(rate);
    sampleHold_.updateSampleRate(rate);
    switch_.updateSampleRate(rate);
    for (auto& module : tracking_) module.updateSampleRate(rate);
    lfo_.updateSampleRate(rate);
    delay_.updateSampleRate(rate);
    chorus_.updateSampleRate(rate);
    sequencer_.updateSampleRate(rate);
    // The smoothing coefficients and blocksPer200Ms_ depend on samples per ms, so they are
    // recomputed last.
    recomputeSmoothing();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool SynthEngine::beginAudio() {
    // Re-entrant: a thread that already holds the gate just continues. Otherwise the gate is taken
    // without waiting and audio activity is noted; false means another thread holds it.
    if (gate_.heldByThisThread()) return true;
    if (!gate_.tryEnter()) return false;
    gate_.noteAudioActivity();
    return true;
}

void SynthEngine::endAudio() {
    // Leaves only if this thread holds the gate, so an unmatched call does nothing.
    if (gate_.heldByThisThread()) gate_.leave();
}

void SynthEngine::submit(const EngineCommand& command) {
    // A gate holder applies the command at once, but drains the queue first so commands queued
    // earlier by other threads still come first.
    if (gate_.heldByThisThread()) {
        drainCommands();
        applyCommand(command);
        return;
    }
    // The push is retried until it succeeds, so no command is lost to a full queue.
    while (!commands_.push(command)) {
        // The queue is full: apply what waits ourselves when audio is quiet, otherwise give
        // the renderer time to drain it at its next block.
        if (gate_.audioQuiet() && gate_.tryEnter()) {
            drainCommands();
            gate_.leave();
        } else {
            std::this_thread::yield();
        }
    }
    if (!gate_.audioQuiet()) return;
    // No rendering session is live: apply at once. A holder that left just before our push is
    // covered by re-checking the queue after each pass.
    while (!commands_.empty() && gate_.tryEnter()) {
        drainCommands();
        gate_.leave();
    }
}

void SynthEngine::drainCommands() {
    EngineCommand command;
    while (commands_.pop(command)) applyCommand(command);
}

void SynthEngine::applyCommand(const EngineCommand& command) {
    // Commands arriving before init succeeds or after freeBuffers are dropped.
    if (!ready_) return;
    switch (command.kind) {
    case EngineCommand::Kind::Control:
        applyControl(command.message(), command.id);
        break;
    case EngineCommand::Kind::ConnectCable:
        applyConnectCable(command.id, command.input);
        break;
    case EngineCommand::Kind::DisconnectCable:
        applyDisconnectCable(command.input);
        break;
    case EngineCommand::Kind::CurvePoints: {
        // Points arrive in chunks: input is the first index, count the points in this chunk, extra
        // the total. Each chunk is clamped into the staging array, and the curve goes to the
        // tracking module once a chunk reaches the total. Example with 32-point chunks and 100
        // points: chunks start at 0, 32, 64 and 96, and only the last (96 + 4 = 100) loads the
        // curve.
        auto& staging = curveStaging_[static_cast<std::size_t>(command.id)];
        const int first = clampValue(command.input, 0, kTrackingCurvePoints);
        const int count = clampValue(command.count, 0, kTrackingCurvePoints - first);
        std::copy(command.points(), command.points() + count, staging.begin() + first);
        if (first + count >= command.extra)
            tracking_[static_cast<std::size_t>(command.id)].loadCurve(staging.data(), command.extra);
        break;
    }
    case EngineCommand::Kind::Reset:
        applyReset();
        break;
    }
}

// Queues the message; the returned 0 carries no result, since the setting takes effect only when
// the command is applied.
std::int32_t SynthEngine::control(const ControlMessage& message, std::int32_t id) {
    if (!ready_) return 0;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Control;
    command.id = id;
    command.setMessage(message);
    submit(command);
    return 0;
}

// Queues a reset so applyReset runs on the gate holder in order with other commands.
void SynthEngine::reset() {
    if (!ready_) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Reset;
    submit(command);
}

void SynthEngine::loadTrackingCurve(std::int32_t index, const float* points, std::int32_t count) {
    // Only tracking modules 0 to 3. A null array or a count of 0 or less still sends one command
    // with total 0, which loads an empty curve.
    if (!ready_ || index < 0 || index > 3) return;
    const std::int32_t total = points ? clampValue(count, 0, kTrackingCurvePoints) : 0;
    std::int32_t first = 0;
    do {
        // Chunks cover the points in order, each at most kCurveChunkPoints long; the do-while
        // sends at least one and stops once first reaches total.
        const std::int32_t chunk = std::min(kCurveChunkPoints, total - first);
        EngineCommand command;
        command.kind = EngineCommand::Kind::CurvePoints;
        command.id = index;
        command.input = first;
        command.count = chunk;
        command.extra = total;
        if (chunk > 0) command.setPoints(points + first, chunk);
        submit(command);
        first += chunk;
    } while (first < total);
}

// ---------------------------------------------------------------------------------------------
// Control messages

void SynthEngine::applyControl(const ControlMessage& m, std::int32_t id) {
    // Runs on the gate holder. Each case copies message fields into a module's stored record and
    // sends it with one code, so record fields a case does not set keep whatever they last held.
    switch (id) {
    case CTRL_NOTE_EVENT:
        if (m.flag == kNoteOnKind) {
            // Note-ons are clamped to notes 21..127 and velocities 0..126 and queued as positive
            // numbers; note-offs are queued negated so drainNotes can tell them apart.
            enqueueNote(clampValue(m.note, 21, 127), clampValue(m.velocity, 0, 126));
        } else {
            // Every negative note means all notes, so a note-off can never turn into a note-on.
            enqueueNote(m.note < 0 ? -1 : -m.note, m.velocity);
        }
        break;
    case CTRL_ENVELOPE1:
        // Both envelopes share envelopeParams_, so this message overwrites the values last written
        // for the other envelope in the record.
        envelopeParams_.attack = m.attack;
        envelopeParams_.decay = m.decay;
        envelopeParams_.release = m.release;
        envelopeParams_.sustain = m.sustain;
        env1_.control(envelopeParams_, EnvelopeModule::kSettingsCode);
        break;
    case CTRL_ENVELOPE2:
        envelopeParams_.attack = m.attack;
        // Envelope 2 takes only attack and release from the message; decay 0 and sustain 1 are
        // fixed.
        envelopeParams_.decay = 0.0f;
        envelopeParams_.release = m.release;
        envelopeParams_.sustain = 1.0f;
        env2_.control(envelopeParams_, EnvelopeModule::kSettingsCode);
        break;
    case CTRL_OSC_TUNING: {
        const std::size_t k = static_cast<std::size_t>(clampValue(m.oscIndex, 0, 2));
        // A finite width is clamped to 0..0.99; a NaN or infinite width keeps the old one.
        if (std::isfinite(m.width)) oscPulseWidth_[k] = clampValue(m.width, 0.0f, 0.99f);
        // Range 0 makes the oscillator free-running, with coarseTune used directly as its
        // frequency and never below 0.0001 (a NaN also gives 0.0001). Ranges 1 to 5 build a
        // tracked frequency; any other range leaves frequency and mode as they were, though sync
        // and width still change.
        if (m.range == 0) {
            oscFreeRunning_[k] = 1;
            oscFrequency_[k] = m.coarseTune >= 0.0001f ? finiteOr(m.coarseTune, 0.0001f) : 0.0001f;
        } else if (m.range >= 1 && m.range <= 5) {
            static constexpr float kRangeFactor[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
            // Example: range 4 (factor 2), coarseTune 0.5 gives j = 24 and a factor of 1, and
            // fineTune 1 then gives twice kOscillatorBaseFrequency. A non-finite product keeps the
            // old frequency but still switches to tracked mode.
            const std::int32_t j = clampValue(saturatingTrunc<std::int32_t>(m.coarseTune * 48.0f), 0, 48);
            const float frequency = kOscillatorBaseFrequency * m.fineTune * kRangeFactor[m.range - 1] *
                                    coarseTune_[static_cast<std::size_t>(j)];
            oscFreeRunning_[k] = 0;
            if (std::isfinite(frequency)) oscFrequency_[k] = frequency;
        }
        oscSync_[k] = m.sync;
        // The shared oscillator record carries the mode of the oscillator just changed.
        oscillatorParams_.lowFrequencyMode = oscFreeRunning_[k];
        oscillators_[k].control(oscillatorParams_, OscillatorModule::kLowFrequencyModeCode);
        break;
    }
    case CTRL_OSC_MOD: {
        const std::size_t k = static_cast<std::size_t>(clampValue(m.oscIndex, 0, 2));
        // The three oscillators share one record: slot 0 of fmAmount carries the pulse-width
        // amount for the second call and keeps it afterwards.
        for (int i = 0; i < 4; ++i) oscillatorParams_.fmAmount[i] = m.amount[i];
        oscillators_[k].control(oscillatorParams_, OscillatorModule::kFmAmountsCode);
        oscillatorParams_.fmAmount[0] = m.amount[4];
        oscillators_[k].control(oscillatorParams_, OscillatorModule::kPwmAmountCode);
        break;
    }
    case CTRL_FILTER:
        // Stored only: renderBlock sends these to the filter for each active voice, with the
        // cutoff scaled by that voice's detune and the general tune.
        filterType_ = m.filterType;
        filterResonance_ = m.resonance;
        filterNotch_ = m.notch;
        filterCutoff_ = m.cutoff;
        filterGain_ = m.filterAux;
        break;
    case CTRL_FILTER_AUDIO:
        for (int i = 0; i < 5; ++i) filterParams_.amount[i] = m.amount[i];
        filter_.control(filterParams_, FilterModule::kAudioAmountsCode);
        break;
    case CTRL_FILTER_FM:
        for (int i = 0; i < 3; ++i) filterParams_.amount[i] = m.amount[i];
        filter_.control(filterParams_, FilterModule::kFmAmountsCode);
        break;
    case CTRL_VP_GAIN:
        // The processors share one record, and each message sets channel alongside its values.
        voltageProcessorParams_.channel = m.channel;
        voltageProcessorParams_.gain = m.gain;
        voltageProcessorParams_.invert = m.flag;
        voltageProcessorParams_.range = m.range;
        voltageProcessors_.control(voltageProcessorParams_, VoltageProcessorModule::kGainCode);
        break;
    case CTRL_VP_AM:
        voltageProcessorParams_.channel = m.channel;
        voltageProcessorParams_.gain = m.gain;
        voltageProcessors_.control(voltageProcessorParams_, VoltageProcessorModule::kAmAmountCode);
        break;
    case CTRL_VP_LINK:
        voltageProcessorParams_.channel = m.channel;
        voltageProcessorParams_.link = m.link;
        voltageProcessors_.control(voltageProcessorParams_, VoltageProcessorModule::kLinkCode);
        break;
    case CTRL_VCA:
        vcaParams_.audio1Amount = m.amount[0];
        vcaParams_.audio2Amount = m.amount[1];
        vcaParams_.amLinearAmount = m.amount[2];
        vcaParams_.amExponentialAmount = m.amount[3];
        vcaParams_.linearMode = m.flag;
        vcaParams_.exponentialMode = m.link;
        vca_.control(vcaParams_, VcaModule::kSettingsCode);
        break;
    case CTRL_PLAY_MODE:
        setPlayMode(m.playMode);
        break;
    case CTRL_SAMPLE_RATE:
        setSampleRate(m.sampleRate);
        break;
    case CTRL_PORTAMENTO:
        // A usable portamento time t gives 127/(10t) semitones per block for updateGlide: t = 1.27
        // gives 10. A glide rate of exactly 1.0 makes updateGlide snap instead of slide.
        legato_ = m.legato;
        portamentoOn_ = m.portamentoOn;
        // A time of 0 (or one that is not a usable time) means no glide.
        glideRate_ = (m.portamentoTime > 0.0f && std::isfinite(m.portamentoTime))
                         ? 127.0f / (m.portamentoTime * 10.0f)
                         : 1.0f;
        break;
    case CTRL_BENDER_RANGE:
        // benderRange 0 maps to 1 semitone and 1 to 48; 0.5 gives trunc(24.5) = 24.
        bendRange_ = static_cast<float>(
            clampValue(saturatingTrunc<std::int32_t>(m.benderRange * 47.0f + 1.0f, 1), 1, 48));
        break;
    case CTRL_PITCH_BEND:
        // NaN becomes 0 and the target is held to -1..1, so the bend never exceeds bendRange_
        // semitones.
        bendTarget_ = clampValue(finiteOr(m.pitchBend, 0.0f), -1.0f, 1.0f);
        break;
    case CTRL_MOD_WHEEL:
        wheelTarget_ = finiteOr(m.modWheel, 0.0f);
        break;
    case CTRL_AFTERTOUCH: {
        const float target = finiteOr(m.aftertouch, 0.0f);
        for (int v = 0; v < voiceCount_; ++v) {
            Voice& voice = voices_[static_cast<std::size_t>(v)];
            // A negative note applies the value to every active voice; otherwise only active
            // voices playing that note change.
            if (voice.state == kVoiceActive && (m.note < 0 || voice.note == m.note))
                voice.aftertouchTarget = target;
        }
        break;
    }
    case CTRL_NOISE:
        // The plug-in sends the colour (a pole from 0.99 down to 0) in amount[0] and the level
        // in amount[1]; the colour is the noise filter's pole.
        noiseParams_.timbre = m.amount[0];
        noiseParams_.level = m.amount[1];
        noise_.control(noiseParams_, NoiseModule::kSettingsCode);
        break;
    case CTRL_DELAY:
        delayParams_.timeLeft = m.delayTimeLeft;
        delayParams_.ratioLeft = m.tempoRatio;
        delayParams_.feedbackLeft = m.feedbackLeft;
        delayParams_.ratioRight = m.tempoRatioRight;
        delayParams_.timeRight = m.delayTimeRight;
        delayParams_.feedbackRight = m.feedbackRight;
        delayParams_.tempoSync = m.tempoSync;
        delayParams_.tempo = m.tempo;
        delayParams_.dryWet = m.dryWet;
        delay_.control(delayParams_, DelayEffect::kSettingsCode);
        delayOn_ = m.flag;
        // Example: dryWet 0.3 gives 0.7, which renderBlock multiplies into the panned dry gains
        // only while the delay is on; a NaN mix counts as 0.
        delayDryGain_ = 1.0f - clampValue(finiteOr(m.dryWet, 0.0f), 0.0f, 1.0f);
        break;
    case CTRL_CHORUS:
        chorusParams_.aux = m.chorusAux;
        chorusParams_.rate = m.chorusRate;
        chorusParams_.depth = m.chorusDepth;
        // Spread rate, spread and base delay are fixed here; only aux, rate, depth and mix come
        // from the message.
        chorusParams_.spreadRate = 0.02f;
        chorusParams_.spread = 0.25f;
        chorusParams_.baseDelay = 20.0f;
        chorusParams_.dryWet = m.dryWet;
        chorus_.control(chorusParams_, ChorusEffect::kSettingsCode);
        chorusOn_ = m.flag;
        chorusDryGain_ = 1.0f - clampValue(finiteOr(m.dryWet, 0.0f), 0.0f, 1.0f);
        break;
    case CTRL_LFO:
        lfoParams_.rate = m.rate;
        lfoParams_.width = m.lfoShape;
        lfoParams_.fadeTime = m.lfoSmoothing;
        lfoParams_.vibratoDelay = m.vibratoDelay;
        for (int i = 0; i < 3; ++i) lfoParams_.amount[i] = m.amount[i];
        lfoParams_.tempoSync = m.tempoSync;
        lfoParams_.tempo = m.tempo;
        lfoParams_.tempoRatio = m.tempoRatio;
        lfo_.control(lfoParams_, LfoModule::kSettingsCode);
        break;
    case CTRL_SEQ_STEP_VALUE:
        sequencerParams_.step = m.step;
        sequencerParams_.stepValue = m.stepValue;
        sequencerParams_.flag = m.flag;
        sequencer_.control(sequencerParams_, SequencerModule::kStepValueCode);
        break;
    case CTRL_SEQ_CLOCK:
        sequencerParams_.rate = m.rate;
        sequencerParams_.fmAmount = m.amount[0];
        sequencerParams_.pwmAmount = m.amount[1];
        sequencerParams_.tempoSync = m.tempoSync;
        sequencerParams_.tempo = m.tempo;
        sequencerParams_.tempoRatio = m.tempoRatio;
        sequencerParams_.sixteenSteps = m.flag;
        sequencerParams_.randomOrder = m.random;
        sequencerParams_.width = m.width;
        sequencerParams_.busMode = m.busMode;
        sequencerParams_.startMode = m.link;
        sequencer_.control(sequencerParams_, SequencerModule::kClockCode);
        break;
    case CTRL_SEQ_STEP:
        sequencerParams_.flag = m.flag;
        sequencer_.control(sequencerParams_, SequencerModule::kStepButtonCode);
        break;
    case CTRL_SEQ_RESET:
        sequencer_.control(sequencerParams_, SequencerModule::kResetRequestCode);
        break;
    case CTRL_SEQ_RUN:
        sequencer_.control(sequencerParams_, SequencerModule::kRunStopRequestCode);
        break;
    case CTRL_SEQ_STEP_BUS:
        sequencerParams_.step = m.step;
        sequencerParams_.busMode = m.busMode;
        sequencer_.control(sequencerParams_, SequencerModule::kStepBusCode);
        break;
    case CTRL_VOICES:
        // All notes are released first so no voice keeps a note beyond a smaller count. In mono
        // the count stays 1 and the requested count waits for the next switch to poly or unison.
        noteOff(-1, 0);
        requestedVoiceCount_ = clampVoiceCount(m.voiceCount);
        if (polyFlag_ || unisonFlag_) setVoiceCount(requestedVoiceCount_);
        autoRepeatMode_ = m.flag;
        break;
    case CTRL_A440:
        a440On_ = m.flag;
        break;
    case CTRL_HOLD:
        holdFlag_ = m.flag;
        break;
    case CTRL_ENV_FOLLOWER:
        followerParams_.time = m.attack;
        followerParams_.secondTime = m.sustain;
        follower_.control(followerParams_, EnvFollowerModule::kSettingsCode);
        break;
    case CTRL_SAMPLE_HOLD:
        sampleHoldParams_.rate = m.rate;
        sampleHoldParams_.level = m.amount[0];
        sampleHoldParams_.lagTime = 0.5f;
        sampleHoldParams_.tempoSync = m.tempoSync;
        sampleHoldParams_.tempo = m.tempo;
        sampleHoldParams_.tempoRatio = m.tempoRatio;
        sampleHold_.control(sampleHoldParams_, SampleHoldModule::kSettingsCode);
        break;
    case CTRL_RING_MOD:
        ringModulatorParams_.amount1 = m.amount[0];
        ringModulatorParams_.amount2 = m.amount[1];
        ringModulatorParams_.highQuality = m.flag;
        ringModulator_.control(ringModulatorParams_, RingModulatorModule::kSettingsCode);
        break;
    case CTRL_VOICE_DETUNE: {
        const float amount = finiteOr(m.fineTune, 0.0f);
        // Spread grows with the voice index: with amount 1, voice 16 gets 1 + 0.5 × 0.22 = 1.11
        // plus the tiny logistic term, while voice 0 gets only that term.
        for (int k = 0; k < kMaxVoices; ++k) {
            detuneX_ = 4.0 * detuneR_ * detuneX_ * (1.0 - detuneX_);
            voices_[static_cast<std::size_t>(k)].detune =
                1.0f + amount * (static_cast<float>(k) / 32.0f) * 0.22f + static_cast<float>(0.0001 * detuneX_);
        }
        break;
    }
    case CTRL_DRIFT:
        // Oscillators and filter get the same drift depth, ten times the message value, and a
        // fixed rate.
        oscillatorParams_.driftRate = 0.000002f;
        oscillatorParams_.driftDepth = m.fineTune * 10.0f;
        for (auto& oscillator : oscillators_) oscillator.control(oscillatorParams_, OscillatorModule::kDriftCode);
        filterParams_.driftRate = 0.000002f;
        filterParams_.driftDepth = m.fineTune * 10.0f;
        filter_.control(filterParams_, FilterModule::kDriftCode);
        break;
    case CTRL_GENERAL:
        generalTune_ = finiteOr(m.fineTune, 1.0f);
        // The gain is in decibels, 10^(gain/20): -6 gives about 0.501 and 0 gives 1, while a NaN
        // gives 0. renderBlock glides volumeCurrent_ toward this.
        volumeTarget_ = finiteOr(std::pow(10.0f, m.gain * 0.05f), 0.0f);
        break;
    case CTRL_MIXER:
        mixAmount1_ = finiteOr(m.amount[0], 0.0f);
        mixAmount2_ = finiteOr(m.amount[1], 0.0f);
        // 0.5 is centre: renderBlock weights the left channel by 1 - pan and the right by pan; a
        // NaN pan stays centred.
        pan_ = finiteOr(m.amount[2], 0.5f);
        break;
    case CTRL_MANUAL_GATE_ON:
    case CTRL_MANUAL_GATE_OFF:
        // Sets the gate code of every voice below voiceCount_ directly; renderGates turns it into
        // gate and trigger output at the next block.
        for (int v = 0; v < voiceCount_; ++v)
            voices_[static_cast<std::size_t>(v)].gate = id == CTRL_MANUAL_GATE_ON ? 1 : 0;
        break;
    case CTRL_TRACKING: {
        // The channel is clamped to 0..3, the same tracking indexes that the read-outs accept.
        const std::size_t k = static_cast<std::size_t>(clampValue(m.channel, 0, 3));
        trackingParams_.amount = m.amount[0];
        trackingParams_.smoothing = m.attack;
        trackingParams_.rate = m.rate;
        trackingParams_.tempoSync = m.tempoSync;
        trackingParams_.tempo = m.tempo;
        trackingParams_.tempoRatio = m.tempoRatio;
        tracking_[k].control(trackingParams_, TrackingModule::kSettingsCode);
        break;
    }
    case CTRL_VP_LAG:
        voltageProcessorParams_.channel = m.channel;
        voltageProcessorParams_.lagTime = m.attack;
        voltageProcessors_.control(voltageProcessorParams_, VoltageProcessorModule::kLagCode);
        break;
    case CTRL_VIBRATO_DEPTH:
        vibratoDepth_ = finiteOr(m.amount[0], 0.0f);
        break;
    case CTRL_EXTERNAL_AUDIO:
        // The message level is doubled, so 0.5 gives unity gain on the external audio output.
        externalGain_ = finiteOr(m.amount[0] * 2.0f, 0.0f);
        break;
    case CTRL_REVERB:
        reverbLeftAmount_ = finiteOr(m.amount[0], 0.0f);
        reverbRightAmount_ = finiteOr(m.amount[1], 0.0f);
        reverbParams_.mode = m.flag;
        reverb_.control(reverbParams_, ReverbModule::kModeCode);
        break;
    case CTRL_GLIDE:
        glideFlag_ = m.flag;
        break;
    default:
        break;  // ids without a meaning
    }
}

// ---------------------------------------------------------------------------------------------
// Voices

void SynthEngine::enqueueNote(std::int32_t note, std::int32_t velocity) {
    // At most 63 events wait between two blocks. We hold the gate here, so a full queue is
    // played out at once instead of dropping an event (a lost note-off would stick).
    if (((queueWrite_ + 1) % kNoteQueueSize) == queueRead_) drainNotes();
    // One slot always stays empty so that equal read and write positions mean empty. Entries:
    // positive is a note-on, -1 all notes off, any other negative a note-off of that note.
    queueNotes_[static_cast<std::size_t>(queueWrite_)] = note;
    queueVelocities_[static_cast<std::size_t>(queueWrite_)] = velocity;
    queueWrite_ = (queueWrite_ + 1) % kNoteQueueSize;
}

// Runs at each block start and whenever the queue fills, playing the events in arrival order.
void SynthEngine::drainNotes() {
    while (queueRead_ != queueWrite_) {
        const std::int32_t note = queueNotes_[static_cast<std::size_t>(queueRead_)];
        const std::int32_t velocity = queueVelocities_[static_cast<std::size_t>(queueRead_)];
        queueRead_ = (queueRead_ + 1) % kNoteQueueSize;
        if (note > 0)
            noteOn(note, velocity);
        else
            noteOff(note == -1 ? -1 : -note, velocity);
    }
}

void SynthEngine::noteOn(std::int32_t note, std::int32_t velocity) {
    // previousNote_ moves to this note only when more than 200 ms of blocks have passed since it
    // last moved, so a fast run of notes all glide from the same earlier note. The value from
    // before the update is the one passed on.
    const std::int32_t previous = previousNote_;
    if (blockCounter_ > blocksPer200Ms_) {
        previousNote_ = note;
        blockCounter_ = 0;
    }
    allocateVoice(note, velocity, previous);
}

void SynthEngine::noteOff(std::int32_t note, std::int32_t /*velocity*/) {
    // All-notes-off also resets the sequencer through kResetCode; a single note-off is clamped
    // into 21..127.
    if (note < 0) {
        releaseNote(-1);
        sequencer_.control(sequencerParams_, SequencerModule::kResetCode);
        return;
    }
    releaseNote(clampValue(note, 21, 127));
}

bool SynthEngine::heldListContains(std::int32_t note) const {
    return std::find(heldNotes_.begin(), heldNotes_.end(), note) != heldNotes_.end();
}

void SynthEngine::removeFromHeldList(std::int32_t note) {
    // Clears every matching entry; heldCount_ drops once per entry found and never goes below 0.
    for (std::int32_t& entry : heldNotes_) {
        if (entry == note) {
            entry = -1;
            if (heldCount_ > 0) --heldCount_;
        }
    }
}

void SynthEngine::allocateVoice(std::int32_t note, std::int32_t velocity, std::int32_t previousNote) {
    // The velocity is clamped to the table first, so any value maps to an entry.
    const float velocityValue = velocityTable_[static_cast<std::size_t>(clampValue(velocity, 0, kVelocityEntries - 1))];
    // A note already held retriggers (gate 2) each voice still carrying it instead of taking a new
    // voice; a voice whose note was released carries it negated and is skipped.
    if (heldListContains(note)) {
        for (int v = 0; v < voiceCount_; ++v)
            if (voices_[static_cast<std::size_t>(v)].note == note) startVoice(note, v, false);
        return;
    }
    // With the held list full the note still plays but is not remembered, so releaseNote cannot
    // fall back to it.
    auto freeEntry = std::find(heldNotes_.begin(), heldNotes_.end(), -1);
    if (freeEntry != heldNotes_.end()) {
        *freeEntry = note;
        ++heldCount_;
    }

    switch (allocationMode_) {
    case kAllocateRotating: {
        int chosen = -1;
        // Search starts after the last voice used: with 4 voices and lastVoice_ 2 it tries 3, 0,
        // 1, 2. A voice with a negative note is free; with none free, the voice after lastVoice_
        // is stolen and restarted with gate 2.
        for (int i = 1; i <= voiceCount_; ++i) {
            const int v = (lastVoice_ + i) % voiceCount_;
            if (voices_[static_cast<std::size_t>(v)].note < 0) {
                chosen = v;
                break;
            }
        }
        bool fresh = true;
        if (chosen >= 0) {
            ++soundingCount_;
        } else {
            chosen = (lastVoice_ + 1) % voiceCount_;
            fresh = false;
        }
        Voice& voice = voices_[static_cast<std::size_t>(chosen)];
        voice.note = note;
        voice.velocity = velocityValue;
        startVoice(note, chosen, fresh);
        // The voice's pitch starts at the previous note so updateGlide can slide from it; without
        // glide the next block snaps to the new note.
        if (previousNote > 0) voice.pitch = static_cast<float>(previousNote);
        lastVoice_ = chosen;
        break;
    }
    case kAllocateLowest:
    case kAllocateHighest:
    case kAllocateLast: {
        // Lowest, highest and last-note modes move every voice to one note. boundary is the note
        // now sounding: the highest voice note in lowest mode, the lowest in highest mode.
        // Example, lowest mode playing 60: 55 takes over, while 64 only joins the held list.
        bool first = false;
        std::int32_t boundary = 0;
        if (soundingCount_ > 0) {
            if (allocationMode_ == kAllocateLowest) {
                boundary = -1;
                for (int v = 0; v < voiceCount_; ++v) boundary = std::max(boundary, voices_[static_cast<std::size_t>(v)].note);
            } else if (allocationMode_ == kAllocateHighest) {
                boundary = 128;
                for (int v = 0; v < voiceCount_; ++v) boundary = std::min(boundary, voices_[static_cast<std::size_t>(v)].note);
            }
        } else {
            // The first note always takes; these modes set soundingCount_ to 1 here and never
            // raise it, so further held notes count as waiting in releaseNote.
            soundingCount_ = 1;
            first = true;
            boundary = allocationMode_ == kAllocateHighest ? 0 : 128;
        }
        const bool takes = allocationMode_ == kAllocateLast || first ||
                           (allocationMode_ == kAllocateLowest ? note < boundary : note > boundary);
        if (takes) {
            for (int v = 0; v < voiceCount_; ++v) {
                Voice& voice = voices_[static_cast<std::size_t>(v)];
                voice.note = note;
                voice.velocity = velocityValue;
                // With legato, a note taking over already sounding voices only retunes them and
                // leaves their gates as they are.
                if (legato_ && !first)
                    retuneVoice(note, v);
                else
                    startVoice(note, v, first);
            }
        }
        lastVoice_ = 0;
        break;
    }
    default:
        break;
    }
}

void SynthEngine::releaseNote(std::int32_t note) {
    // All notes: every voice up to kMaxVoices is released, not only those below voiceCount_, and
    // both counts and the held list are emptied.
    if (note < 0) {
        heldCount_ = soundingCount_ = 0;
        for (int v = 0; v < kMaxVoices; ++v) releaseVoice(v);
        heldNotes_.fill(-1);
        return;
    }
    auto releasePlaying = [this, note] {
        for (int v = 0; v < voiceCount_; ++v) {
            if (voices_[static_cast<std::size_t>(v)].note == note) {
                releaseVoice(v);
                if (soundingCount_ > 0) --soundingCount_;
            }
        }
    };
    // Equal counts mean no held note is waiting, so the note is dropped from the list and its
    // voices released.
    if (soundingCount_ == heldCount_) {
        removeFromHeldList(note);
        releasePlaying();
        return;
    }
    bool playing = false;
    for (int v = 0; v < voiceCount_; ++v) playing = playing || voices_[static_cast<std::size_t>(v)].note == note;
    // The held count drops only for entries really found, so a stray note-off changes nothing.
    removeFromHeldList(note);
    if (!playing) return;
    // Falls back to a held note no voice is playing: the lowest, or the highest in highest-note
    // mode. Example, lowest mode holding 60 then 64: releasing 60 retunes the voices to 64 with
    // the gate still open.
    std::int32_t target = -1;
    for (std::int32_t held : heldNotes_) {
        if (held < 0) continue;
        bool sounding = false;
        for (int v = 0; v < voiceCount_; ++v) sounding = sounding || voices_[static_cast<std::size_t>(v)].note == held;
        if (sounding) continue;
        if (target < 0 || (allocationMode_ == kAllocateHighest ? held > target : held < target)) target = held;
    }
    if (target >= 0) {
        for (int v = 0; v < voiceCount_; ++v)
            if (voices_[static_cast<std::size_t>(v)].note == note) retuneVoice(target, v);
    } else {
        // Nothing left to return to: release, or the gate would stay open.
        releasePlaying();
    }
}

void SynthEngine::startVoice(std::int32_t note, int voice, bool fresh) {
    // Gate 1 opens a fresh voice; gate 2 tells renderGates to close it for one block and then
    // reopen, so a reused voice retriggers. The LFO is also told that a note started on this
    // voice.
    writeKeyboardVoltages(static_cast<float>(note), voice);
    voices_[static_cast<std::size_t>(voice)].gate = fresh ? 1 : 2;
    lfoParams_.voiceIndex = voice;
    lfo_.control(lfoParams_, LfoModule::kNoteStartCode);
}

void SynthEngine::retuneVoice(std::int32_t note, int voice) {
    // Changes the note and keyboard voltages only; the gate code is not touched.
    voices_[static_cast<std::size_t>(voice)].note = note;
    writeKeyboardVoltages(static_cast<float>(note), voice);
}

void SynthEngine::releaseVoice(int voice) {
    // A negative note marks the voice free for allocation and stops updateGlide from moving its
    // pitch during the release.
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.gate = 0;
    if (v.note > 0) v.note = -v.note;
}

// Clamps the count, then writes it into each listed module's record and sends it with that
// module's voice-count code.
void SynthEngine::setVoiceCount(std::int32_t count) {
    voiceCount_ = clampVoiceCount(count);
    auto send = [this](auto& module, auto& params, std::int32_t code) {
        params.voiceCount = voiceCount_;
        module.control(params, code);
    };
    send(filter_, filterParams_, FilterModule::kVoiceCountCode);
    for (auto& oscillator : oscillators_) send(oscillator, oscillatorParams_, OscillatorModule::kVoiceCountCode);
    send(env1_, envelopeParams_, EnvelopeModule::kVoiceCountCode);
    send(env2_, envelopeParams_, EnvelopeModule::kVoiceCountCode);
    send(vca_, vcaParams_, VcaModule::kVoiceCountCode);
    send(voltageProcessors_, voltageProcessorParams_, VoltageProcessorModule::kVoiceCountCode);
    send(noise_, noiseParams_, NoiseModule::kVoiceCountCode);
    send(follower_, followerParams_, EnvFollowerModule::kVoiceCountCode);
    send(sampleHold_, sampleHoldParams_, SampleHoldModule::kVoiceCountCode);
    send(switch_, switchParams_, ElectronicSwitchModule::kVoiceCountCode);
    for (auto& module : tracking_) send(module, trackingParams_, TrackingModule::kVoiceCountCode);
    send(ringModulator_, ringModulatorParams_, RingModulatorModule::kVoiceCountCode);
    send(lfo_, lfoParams_, LfoModule::kVoiceCountCode);
    send(sequencer_, sequencerParams_, SequencerModule::kVoiceCountCode);
}

void SynthEngine::setPlayMode(std::int32_t mode) {
    // All notes are released before the mode changes. Mono and unison use lowest-note priority and
    // poly rotates voices; an unknown mode still releases notes but changes nothing else.
    noteOff(-1, 0);
    switch (mode) {
    case kPlayMono:
        setVoiceCount(1);
        polyFlag_ = unisonFlag_ = 0;
        allocationMode_ = kAllocateLowest;
        break;
    case kPlayUnison:
        setVoiceCount(requestedVoiceCount_);
        unisonFlag_ = 1;
        polyFlag_ = 0;
        allocationMode_ = kAllocateLowest;
        break;
    case kPlayPoly:
        setVoiceCount(requestedVoiceCount_);
        polyFlag_ = 1;
        unisonFlag_ = 0;
        allocationMode_ = kAllocateRotating;
        break;
    default:
        break;
    }
}

float* SynthEngine::engineBuffer(std::int32_t type, int voice) {
    // Points at the current block of a port; the history lies just before it.
    return enginePorts_[static_cast<std::size_t>(type)][static_cast<std::size_t>(voice)].samples;
}

void SynthEngine::advanceEngineBuffer(std::int32_t type, int voice) {
    // Example with history 4 and block 64: samples[60..63] move to samples[-4..-1]. The block
    // itself is not cleared, so a block left unwritten still holds the previous samples.
    float* samples = engineBuffer(type, voice);
    std::memmove(samples - historyLength_, samples + blockLength_ - historyLength_,
                 static_cast<std::size_t>(historyLength_) * sizeof(float));
}

// Turns the voice's gate code and the auto-repeat input into gate and trigger blocks. Gate blocks
// are filled with one constant, so sample 0 of the old block tells whether the gate was open, and
// the trigger's sample 0 whether a pulse started in the last block.
void SynthEngine::renderGates(int v, bool latch) {
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    float* gate = engineBuffer(kEngineOutGate, v);
    float* trigger = engineBuffer(kEngineOutTrigger, v);
    const float previousGate = gate[0];
    const float previousTrigger = trigger[0];
    // The repeat input is read from voice 0's port: one clock chops every voice alike.
    const SignalPort* repeat = engineInputs_[kEngineInAutoRepeat][0];
    const float repeatValue = repeat ? repeat->samples[0] : 0.0f;

    auto fill = [this](float* block, float value) { std::fill(block, block + blockLength_, value); };
    // Clears the trigger block and, on a rising edge, writes kTriggerPulseSamples samples of 1 at
    // its start.
    auto writePulse = [&](bool start) {
        advanceEngineBuffer(kEngineOutTrigger, v);
        fill(trigger, 0.0f);
        if (start) std::fill(trigger, trigger + std::min(kTriggerPulseSamples, blockLength_), 1.0f);
    };

    // Mode 1: the gate block takes the repeat input's first sample, and a pulse fires when that
    // value is nonzero unless one started last block. Without a repeat cable, modes 1 and 2 leave
    // both blocks untouched.
    if (autoRepeatMode_ == 1) {
        if (!repeat) return;
        if (repeatValue == previousGate) {
            advanceEngineBuffer(kEngineOutGate, v);
            writePulse(false);
            return;
        }
        advanceEngineBuffer(kEngineOutGate, v);
        fill(gate, repeatValue);
        writePulse(repeatValue != 0.0f && previousTrigger == 0.0f);
        return;
    }

    std::int32_t next = 0;
    // Mode 2: while a key holds the voice, the repeat input above 0.1 chops the gate. A latched
    // voice with its key up (gate 0) keeps chopping, and gate 2 first closes for one block.
    if (autoRepeatMode_ == 2) {
        if (!repeat) return;
        const bool repeating = repeatValue > 0.1f;
        if (voice.gate == 2) {
            voice.gate = 1;
            next = 0;
        } else if (!latch || voice.gate != 0) {
            next = repeating ? voice.gate : 0;
        } else {
            next = repeating ? 1 : 0;
        }
    } else {
        // Other modes: the voice's gate code drives the output. Under latch an open gate stays
        // open, which also skips the closed block of a retrigger.
        std::int32_t g = voice.gate;
        if (g == 2) {
            g = 0;
            voice.gate = 1;  // one block of closed gate before the retrigger
        }
        next = g;
        if (latch && previousGate > 0.1f) next = 1;
    }
    advanceEngineBuffer(kEngineOutGate, v);
    // An unchanged state only clears the trigger; the gate block keeps last block's constant.
    if ((previousGate > 0.1f) == (next != 0)) {
        writePulse(false);
        return;
    }
    fill(gate, next ? 1.0f : 0.0f);
    writePulse(next != 0 && previousTrigger <= 0.1f);
}

void SynthEngine::writeKeyboardVoltages(float pitch, int v) {
    // The immediate write of a note start refreshes the block only; the renderer's own write
    // later in the block does the history move.
    float p = pitch + bendRange_ * bendCurrent_;
    // Pitch in semitones: note plus bendRange_ × the smoothed bend, plus vibrato depth × 8 × the
    // first sample of this voice's vibrato input.
    const SignalPort* vibrato = inputPort(engineInputs_[kEngineInVibrato], v);
    if (vibrato) p += vibratoDepth_ * vibrato->samples[0] * 8.0f;
    const Voice& voice = voices_[static_cast<std::size_t>(v)];
    auto write = [this, v](std::int32_t type, float value) {
        // Writes only outputs that something references; marking them filled lets
        // zeroUnreferencedOutputs clear them after the last cord goes.
        if (engineOutputs_[static_cast<std::size_t>(type)].references <= 0) return;
        float* block = engineBuffer(type, v);
        std::fill(block, block + blockLength_, value);
        engineOutputs_[static_cast<std::size_t>(type)].filled = 1;
    };
    // Example with the defaults and no bend: pitch 72 gives voltage 1 = 12 × 0.25 / 12 = 0.25 and
    // voltage 4 = 1.0.
    write(kEngineOutVoltage1, (p - static_cast<float>(referenceNote1_)) * voltageScale1_ / 12.0f);
    write(kEngineOutVoltage4, (p - static_cast<float>(referenceNote4_)) * voltageScale4_ / 12.0f);
    write(kEngineOutVelocity, voice.velocity);
}

void SynthEngine::setKeyboardVoltages(float pitch, int v) {
    // Moves history for the referenced outputs before writing, which makes this the once-per-block
    // write; writeKeyboardVoltages on its own only refreshes the block.
    for (std::int32_t type : {kEngineOutVoltage1, kEngineOutVoltage4, kEngineOutVelocity})
        if (engineOutputs_[static_cast<std::size_t>(type)].references > 0) advanceEngineBuffer(type, v);
    writeKeyboardVoltages(pitch, v);
}

void SynthEngine::updateGlide(int v) {
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    bool glideNow = false;
    // A patched portamento input above 0.4 decides glide for this voice; without the cord, either
    // the portamento switch or the glide flag turns glide on.
    if (const SignalPort* trigger = inputPort(engineInputs_[kEngineInPortamento], v))
        glideNow = trigger->samples[0] > 0.4f;
    else
        glideNow = portamentoOn_ ? true : glideFlag_ != 0;
    if (voice.note <= 0) return;  // a released voice keeps its pitch
    const float target = static_cast<float>(voice.note);
    if (glideRate_ == 1.0f || !glideNow) {
        voice.pitch = target;
        return;
    }
    // Linear glide of glideRate_ semitones per block that never overshoots: from 60 toward 72 at
    // rate 10 the pitch reads 70, then 72.
    if (voice.pitch < target)
        voice.pitch = std::min(target, voice.pitch + glideRate_);
    else if (voice.pitch > target)
        voice.pitch = std::max(target, voice.pitch - glideRate_);
}

void SynthEngine::renderAftertouch(int v) {
    Voice& voice = voices_[static_cast<std::size_t>(v)];
    advanceEngineBuffer(kEngineOutAftertouch, v);
    float* block = engineBuffer(kEngineOutAftertouch, v);
    float current = voice.aftertouch;
    // Per-sample one-pole glide toward the target with the 10 ms coefficient; the end value is
    // kept for the next block.
    for (int i = 0; i < blockLength_; ++i) {
        current += (voice.aftertouchTarget - current) * aftertouchCoefficient_;
        block[i] = current;
    }
    voice.aftertouch = flushTiny(current);
    engineOutputs_[kEngineOutAftertouch].filled = 1;
}

void SynthEngine::sendVoiceState(int v, std::int32_t state, bool sendToAll) {
    // Tells modules a voice's state. With sendToAll false only modules marked active in this
    // block's activity_ snapshot hear it; the voltage processors always do.
    auto send = [v, state](auto& module, auto& params, std::int32_t code) {
        params.voiceIndex = v;
        params.voiceState = state;
        module.control(params, code);
    };
    if (sendToAll || activity_.vca) send(vca_, vcaParams_, VcaModule::kVoiceStateCode);
    send(voltageProcessors_, voltageProcessorParams_, VoltageProcessorModule::kVoiceStateCode);
    if (sendToAll || activity_.noise) send(noise_, noiseParams_, NoiseModule::kVoiceStateCode);
    if (sendToAll || activity_.ringModulator) send(ringModulator_, ringModulatorParams_, RingModulatorModule::kVoiceStateCode);
    if (sendToAll || activity_.sampleHold) send(sampleHold_, sampleHoldParams_, SampleHoldModule::kVoiceStateCode);
    if (sendToAll || activity_.electronicSwitch) send(switch_, switchParams_, ElectronicSwitchModule::kVoiceStateCode);
    for (int k = 0; k < 4; ++k)
        if (sendToAll || activity_.tracking[k]) send(tracking_[static_cast<std::size_t>(k)], trackingParams_, TrackingModule::kVoiceStateCode);
    if (sendToAll || activity_.follower) send(follower_, followerParams_, EnvFollowerModule::kVoiceStateCode);
    if (sendToAll || activity_.lfo) send(lfo_, lfoParams_, LfoModule::kVoiceStateCode);
    if (sendToAll || activity_.filter) send(filter_, filterParams_, FilterModule::kVoiceStateCode);
    for (int k = 0; k < 3; ++k)
        if (sendToAll || activity_.oscillators[k]) send(oscillators_[static_cast<std::size_t>(k)], oscillatorParams_, OscillatorModule::kVoiceStateCode);
}

// ---------------------------------------------------------------------------------------------
// Cables and ports

std::int32_t SynthEngine::connectCable(std::int32_t output, std::int32_t input) {
    // Checks both ends and the sync rule, records the request for connectedOutput (an input with a
    // request keeps it), then queues the real link. The return value is 0 in every case.
    if (!ready_ || !isValidOutput(output) || !isValidInput(input)) return 0;
    // A sync output carries cycle positions, not samples: it feeds only an oscillator's sync.
    if (isSyncOutput(output) && !isSyncInput(input)) return 0;
    std::int32_t expected = kNoCable;
    requestedCables_[static_cast<std::size_t>(input)].compare_exchange_strong(expected, output);
    EngineCommand command;
    command.kind = EngineCommand::Kind::ConnectCable;
    command.id = output;
    command.input = input;
    submit(command);
    return 0;
}

void SynthEngine::disconnectCable(std::int32_t input) {
    // Clears the request at once; the modules are unlinked only when the command is applied.
    if (!ready_ || !isValidInput(input)) return;
    requestedCables_[static_cast<std::size_t>(input)].store(kNoCable);
    EngineCommand command;
    command.kind = EngineCommand::Kind::DisconnectCable;
    command.input = input;
    submit(command);
}

std::int32_t SynthEngine::connectedOutput(std::int32_t input) const {
    if (!isValidInput(input)) return kNoCable;
    return requestedCables_[static_cast<std::size_t>(input)].load();
}

void SynthEngine::applyConnectCable(std::int32_t output, std::int32_t input) {
    // Runs on the gate holder. An input that already has a cord is left alone; otherwise each
    // voice's source port goes to the input, so a shared source gains kMaxVoices references from
    // one cord.
    std::int32_t& entry = cableTable_[static_cast<std::size_t>(input)];
    if (entry != kNoCable) return;
    entry = output;
    for (int v = 0; v < kMaxVoices; ++v) connectInput(input, acquireOutput(output, v), v);
}

void SynthEngine::applyDisconnectCable(std::int32_t input) {
    // Unlinks the input for every voice before releasing the source as many times as connect
    // acquired it.
    std::int32_t& entry = cableTable_[static_cast<std::size_t>(input)];
    if (entry == kNoCable) return;
    const std::int32_t output = entry;
    entry = kNoCable;
    for (int v = 0; v < kMaxVoices; ++v) disconnectInput(input, v);
    for (int v = 0; v < kMaxVoices; ++v) releaseOutput(output, v);
}

// Dispatches on the route's unit. Envelope instance 0 means env1_ and any other instance env2_;
// engine-owned outputs go to acquireEngineOutput; a VoltageProcessorAm route or invalid numbers
// give null.
SignalPort* SynthEngine::acquireOutput(std::int32_t output, std::int32_t voice) {
    if (!isValidOutput(output) || voice < 0 || voice >= kMaxVoices) return nullptr;
    const PatchRoute route = kOutputRoutes[static_cast<std::size_t>(output)];
    switch (route.unit) {
    case PatchUnit::Oscillator: return oscillators_[static_cast<std::size_t>(route.instance)].acquireOutput(route.code, voice);
    case PatchUnit::Filter: return filter_.acquireOutput(voice);
    case PatchUnit::Envelope: return (route.instance == 0 ? env1_ : env2_).acquireOutput(route.code, voice);
    case PatchUnit::Vca: return vca_.acquireOutput(route.code, voice);
    case PatchUnit::Reverb: return reverb_.acquireOutput(route.code, voice);
    case PatchUnit::EnvFollower: return follower_.acquireOutput(route.code, voice);
    case PatchUnit::RingModulator: return ringModulator_.acquireOutput(voice);
    case PatchUnit::Noise: return noise_.acquireOutput(voice);
    case PatchUnit::SampleHold: return sampleHold_.acquireOutput(route.code, voice);
    case PatchUnit::ElectronicSwitch: return switch_.acquireOutput(route.code, voice);
    case PatchUnit::VoltageProcessor: return voltageProcessors_.acquireOutput(route.code, voice);
    case PatchUnit::Tracking: return tracking_[static_cast<std::size_t>(route.instance)].acquireOutput(route.code, voice);
    case PatchUnit::Lfo: return lfo_.acquireOutput(route.code, voice);
    case PatchUnit::Sequencer: return sequencer_.acquireOutput(route.code, voice);
    case PatchUnit::Engine: return acquireEngineOutput(route.code, voice);
    case PatchUnit::VoltageProcessorAm: break;
    }
    return nullptr;
}

void SynthEngine::releaseOutput(std::int32_t output, std::int32_t voice) {
    // Mirrors acquireOutput so each release reaches the same module and code.
    if (!isValidOutput(output) || voice < 0 || voice >= kMaxVoices) return;
    const PatchRoute route = kOutputRoutes[static_cast<std::size_t>(output)];
    switch (route.unit) {
    case PatchUnit::Oscillator: oscillators_[static_cast<std::size_t>(route.instance)].releaseOutput(route.code, voice); break;
    case PatchUnit::Filter: filter_.releaseOutput(voice); break;
    case PatchUnit::Envelope: (route.instance == 0 ? env1_ : env2_).releaseOutput(route.code, voice); break;
    case PatchUnit::Vca: vca_.releaseOutput(route.code, voice); break;
    case PatchUnit::Reverb: reverb_.releaseOutput(route.code, voice); break;
    case PatchUnit::EnvFollower: follower_.releaseOutput(route.code, voice); break;
    case PatchUnit::RingModulator: ringModulator_.releaseOutput(voice); break;
    case PatchUnit::Noise: noise_.releaseOutput(voice); break;
    case PatchUnit::SampleHold: sampleHold_.releaseOutput(route.code, voice); break;
    case PatchUnit::ElectronicSwitch: switch_.releaseOutput(route.code, voice); break;
    case PatchUnit::VoltageProcessor: voltageProcessors_.releaseOutput(route.code, voice); break;
    case PatchUnit::Tracking: tracking_[static_cast<std::size_t>(route.instance)].releaseOutput(route.code, voice); break;
    case PatchUnit::Lfo: lfo_.releaseOutput(route.code, voice); break;
    case PatchUnit::Sequencer: sequencer_.releaseOutput(route.code, voice); break;
    case PatchUnit::Engine: releaseEngineOutput(route.code, voice); break;
    case PatchUnit::VoltageProcessorAm: break;
    }
}

void SynthEngine::connectInput(std::int32_t input, SignalPort* port, std::int32_t voice) {
    // Passes a port, or null, to the input's module; the reverb and noise units take no input
    // here.
    if (!isValidInput(input) || voice < 0 || voice >= kMaxVoices) return;
    const PatchRoute route = kInputRoutes[static_cast<std::size_t>(input)];
    switch (route.unit) {
    case PatchUnit::Oscillator: oscillators_[static_cast<std::size_t>(route.instance)].connectInput(route.code, port, voice); break;
    case PatchUnit::Filter: filter_.connectInput(route.code, port, voice); break;
    case PatchUnit::Envelope: (route.instance == 0 ? env1_ : env2_).connectInput(port, voice); break;
    case PatchUnit::Vca: vca_.connectInput(route.code, port, voice); break;
    case PatchUnit::EnvFollower: follower_.connectInput(route.code, port, voice); break;
    case PatchUnit::RingModulator: ringModulator_.connectInput(route.code, port, voice); break;
    case PatchUnit::SampleHold: sampleHold_.connectInput(route.code, port, voice); break;
    case PatchUnit::ElectronicSwitch: switch_.connectInput(route.code, port, voice); break;
    case PatchUnit::VoltageProcessor: voltageProcessors_.connectInput(route.code, port, voice); break;
    case PatchUnit::VoltageProcessorAm:
        // Instance 2 drives two adjacent AM inputs, code and code + 1, with one port.
        voltageProcessors_.connectAmInput(route.code, port, voice);
        if (route.instance == 2) voltageProcessors_.connectAmInput(route.code + 1, port, voice);
        break;
    case PatchUnit::Tracking: tracking_[static_cast<std::size_t>(route.instance)].connectInput(route.code, port, voice); break;
    case PatchUnit::Lfo: lfo_.connectInput(route.code, port, voice); break;
    case PatchUnit::Sequencer: sequencer_.connectInput(route.code, port, voice); break;
    case PatchUnit::Engine: connectEngineInput(route.code, port, voice); break;
    case PatchUnit::Reverb:
    case PatchUnit::Noise: break;
    }
}

void SynthEngine::disconnectInput(std::int32_t input, std::int32_t voice) {
    if (!isValidInput(input) || voice < 0 || voice >= kMaxVoices) return;
    const PatchRoute route = kInputRoutes[static_cast<std::size_t>(input)];
    switch (route.unit) {
    case PatchUnit::Oscillator: oscillators_[static_cast<std::size_t>(route.instance)].disconnectInput(route.code, voice); break;
    case PatchUnit::Filter: filter_.disconnectInput(route.code, voice); break;
    case PatchUnit::Envelope: (route.instance == 0 ? env1_ : env2_).disconnectInput(voice); break;
    case PatchUnit::Vca: vca_.disconnectInput(route.code, voice); break;
    case PatchUnit::EnvFollower: follower_.disconnectInput(route.code, voice); break;
    case PatchUnit::RingModulator: ringModulator_.disconnectInput(route.code, voice); break;
    case PatchUnit::SampleHold: sampleHold_.disconnectInput(route.code, voice); break;
    case PatchUnit::ElectronicSwitch: switch_.disconnectInput(route.code, voice); break;
    case PatchUnit::VoltageProcessor: voltageProcessors_.disconnectInput(route.code, voice); break;
    case PatchUnit::VoltageProcessorAm:
        voltageProcessors_.disconnectAmInput(route.code, voice);
        if (route.instance == 2) voltageProcessors_.disconnectAmInput(route.code + 1, voice);
        break;
    case PatchUnit::Tracking: tracking_[static_cast<std::size_t>(route.instance)].disconnectInput(route.code, voice); break;
    case PatchUnit::Lfo: lfo_.disconnectInput(route.code, voice); break;
    case PatchUnit::Sequencer: sequencer_.disconnectInput(route.code, voice); break;
    case PatchUnit::Engine: disconnectEngineInput(route.code, voice); break;
    case PatchUnit::Reverb:
    case PatchUnit::Noise: break;
    }
}

void SynthEngine::connectEngineInput(std::int32_t type, SignalPort* port, std::int32_t voice) {
    // Engine inputs are plain per-voice pointers; rendering reads them through inputPort and
    // inputSamples.
    if (type < 0 || type >= kEngineInputTypes || voice < 0 || voice >= kMaxVoices) return;
    engineInputs_[static_cast<std::size_t>(type)][static_cast<std::size_t>(voice)] = port;
}

void SynthEngine::disconnectEngineInput(std::int32_t type, std::int32_t voice) {
    connectEngineInput(type, nullptr, voice);
}

SignalPort* SynthEngine::acquireEngineOutput(std::int32_t type, std::int32_t voice) {
    if (type < 0 || type >= kEngineOutputTypes || voice < 0 || voice >= kMaxVoices) return nullptr;
    if (!isPerVoiceEngineOutput(type) && !isSharedEngineOutput(type)) return nullptr;
    EngineOutputSlot& slot = engineOutputs_[static_cast<std::size_t>(type)];
    // References are counted per type: a shared type hands voice 0's port to every voice, and each
    // call adds one, so one cord adds kMaxVoices. Renderers write an engine output only while its
    // count is above 0.
    ++slot.references;
    return &enginePorts_[static_cast<std::size_t>(type)][static_cast<std::size_t>(slot.perVoice ? voice : 0)];
}

void SynthEngine::releaseEngineOutput(std::int32_t type, std::int32_t voice) {
    if (type < 0 || type >= kEngineOutputTypes || voice < 0 || voice >= kMaxVoices) return;
    EngineOutputSlot& slot = engineOutputs_[static_cast<std::size_t>(type)];
    // Never drops below 0, so a surplus release does nothing.
    if (slot.references > 0) --slot.references;
}

const SignalPort* SynthEngine::engineOutputPort(std::int32_t type, std::int32_t voice) const {
    // Read-only look-up that takes no reference, so it does not make the renderer write the
    // output.
    if (type < 0 || type >= kEngineOutputTypes || voice < 0 || voice >= kMaxVoices) return nullptr;
    if (!isPerVoiceEngineOutput(type) && !isSharedEngineOutput(type)) return nullptr;
    return &enginePorts_[static_cast<std::size_t>(type)][static_cast<std::size_t>(isPerVoiceEngineOutput(type) ? voice : 0)];
}

// ---------------------------------------------------------------------------------------------
// Read-outs

std::int32_t SynthEngine::takeInputLevelFlag() {
    // Reads and clears in one step; renderExternalAudio raises and drops the flag with hysteresis.
    return inputLevelFlag_.exchange(0, std::memory_order_relaxed);
}

float SynthEngine::trackingValue(std::int32_t index) const {
    // Only tracking modules 0 to 3 are read; other indexes answer 0.
    if (index < 0 || index > 3) return 0.0f;
    return tracking_[static_cast<std::size_t>(index)].currentValue();
}

std::int32_t SynthEngine::isTrackingActive(std::int32_t index) const {
    if (index < 0 || index > 3) return 0;
    return tracking_[static_cast<std::size_t>(index)].activeForEditor();
}

std::int32_t SynthEngine::isStepLampOn(std::int32_t step) const {
    // Forwarded to the sequencer, whose atomics let the editor thread call these while audio runs.
    return sequencer_.isStepLampOn(step);
}

std::int32_t SynthEngine::takeStepChangedFlag() {
    return sequencer_.takeStepChangedFlag();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void SynthEngine::zeroUnreferencedOutputs() {
    // For each output no cord references that still holds data, clears every buffer including
    // history, then drops filled so this happens once per unpatch.
    for (std::int32_t type = 0; type < kEngineOutputTypes; ++type) {
        EngineOutputSlot& slot = engineOutputs_[static_cast<std::size_t>(type)];
        if (slot.references > 0 || !slot.filled) continue;
        const int buffers = slot.perVoice ? kMaxVoices : 1;
        for (int v = 0; v < buffers; ++v) {
            float* samples = engineBuffer(type, v);
            std::fill(samples - historyLength_, samples + blockLength_, 0.0f);
        }
        slot.filled = 0;
        // Resetting the matching smoothed state makes a re-patched output start from 0 rather than
        // from where it stopped.
        if (type == kEngineOutModWheel) wheelCurrent_ = 0.0f;
        if (type == kEngineOutAftertouch)
            for (Voice& voice : voices_) voice.aftertouch = 0.0f;
        if (type == kEngineOutExternalAudio) inputLevelFlag_.store(0, std::memory_order_relaxed);
        if (type == kEngineOutMixerLeft)
            for (Voice& voice : voices_) voice.mixerLeftWritten = 0;
        if (type == kEngineOutMixerRight)
            for (Voice& voice : voices_) voice.mixerRightWritten = 0;
    }
}

void SynthEngine::writeEngineOutput(std::int32_t type, const float* samples) {
    // Writes voice 0's buffer, the one the shared final outputs use, and only while referenced.
    EngineOutputSlot& slot = engineOutputs_[static_cast<std::size_t>(type)];
    if (slot.references <= 0) return;
    advanceEngineBuffer(type, 0);
    std::copy(samples, samples + blockLength_, engineBuffer(type, 0));
    slot.filled = 1;
}

void SynthEngine::renderWheels() {
    // The bend takes one coefficient step per block toward its target, while the mod wheel below
    // steps every sample. bendCurrent_ also feeds writeKeyboardVoltages whether or not the bend
    // output is patched.
    bendCurrent_ = flushTiny(bendCurrent_ - (bendCurrent_ - bendTarget_) * bendCoefficient_);
    if (engineOutputs_[kEngineOutPitchBend].references > 0) {
        advanceEngineBuffer(kEngineOutPitchBend, 0);
        float* block = engineBuffer(kEngineOutPitchBend, 0);
        std::fill(block, block + blockLength_, bendCurrent_);
        engineOutputs_[kEngineOutPitchBend].filled = 1;
    }
    if (engineOutputs_[kEngineOutModWheel].references > 0) {
        advanceEngineBuffer(kEngineOutModWheel, 0);
        float* block = engineBuffer(kEngineOutModWheel, 0);
        for (int i = 0; i < blockLength_; ++i) {
            wheelCurrent_ -= (wheelCurrent_ - wheelTarget_) * wheelCoefficient_;
            block[i] = wheelCurrent_;
        }
        wheelCurrent_ = flushTiny(wheelCurrent_);
        engineOutputs_[kEngineOutModWheel].filled = 1;
    }
    if (engineOutputs_[kEngineOutFootSwitch].references > 0) {
        advanceEngineBuffer(kEngineOutFootSwitch, 0);
        float* block = engineBuffer(kEngineOutFootSwitch, 0);
        std::fill(block, block + blockLength_, holdFlag_ ? 1.0f : 0.0f);
        engineOutputs_[kEngineOutFootSwitch].filled = 1;
    }
}

void SynthEngine::renderExternalAudio() {
    // The FIFO is read a whole block at a time from externalRead_, scaled by externalGain_.
    if (engineOutputs_[kEngineOutExternalAudio].references > 0) {
        advanceEngineBuffer(kEngineOutExternalAudio, 0);
        float* block = engineBuffer(kEngineOutExternalAudio, 0);
        // Without host data the block is silent; with less than a block buffered it repeats the
        // previous block.
        if (!externalHasData_) {
            std::fill(block, block + blockLength_, 0.0f);
        } else if (externalWrite_ - externalRead_ >= blockLength_) {
            for (int i = 0; i < blockLength_; ++i) block[i] = externalGain_ * externalFifo_[static_cast<std::size_t>(externalRead_ + i)];
        }  // otherwise the block keeps its previous samples
        // Hysteresis on the first sample: above 0.1 raises the level flag, below 0.01 clears it,
        // and in between it keeps its state.
        const float level = std::fabs(block[0]);
        if (level > 0.1f)
            inputLevelFlag_.store(1, std::memory_order_relaxed);
        else if (level < 0.01f)
            inputLevelFlag_.store(0, std::memory_order_relaxed);
        engineOutputs_[kEngineOutExternalAudio].filled = 1;
    }
    // The read position advances each block once data has arrived, even when nothing listens, so
    // the FIFO keeps pace with the host; passing the capacity empties the FIFO.
    if (externalHasData_) {
        externalRead_ += blockLength_;
        if (externalRead_ > kExternalFifoCapacity) externalRead_ = externalWrite_ = externalHasData_ = 0;
    }
}

void SynthEngine::renderMixerOutputs() {
    // Per-voice mixer outputs carry each audio input scaled by that voice's mix amount as
    // mixVoices left it in the previous block.
    const bool left = engineOutputs_[kEngineOutMixerLeft].references > 0;
    const bool right = engineOutputs_[kEngineOutMixerRight].references > 0;
    if (!left && !right) return;
    for (int v = 0; v < voiceCount_; ++v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        if (voice.state != kVoiceActive) continue;
        auto render = [&](bool patched, std::int32_t type, std::int32_t inputType, float amount, std::int32_t& written) {
            const float* in = patched ? inputSamples(engineInputs_[static_cast<std::size_t>(inputType)], v) : nullptr;
            float* block = engineBuffer(type, v);
            if (in) {
                advanceEngineBuffer(type, v);
                for (int i = 0; i < blockLength_; ++i) block[i] = flushTiny(in[i] * amount);
                written = 1;
                engineOutputs_[static_cast<std::size_t>(type)].filled = 1;
            } else if (written) {
                // When a cord goes away the buffer, history included, is cleared once; written
                // stops this repeating every block.
                std::fill(block - historyLength_, block + blockLength_, 0.0f);
                written = 0;
            }
        };
        render(left, kEngineOutMixerLeft, kEngineInAudio1, voice.mixAmount1, voice.mixerLeftWritten);
        render(right, kEngineOutMixerRight, kEngineInAudio2, voice.mixAmount2, voice.mixerRightWritten);
    }
}

// Adds each active voice's two audio inputs into the mono mix with the global mix amounts. A
// patched pan input replaces both for that voice and is added unscaled.
void SynthEngine::mixVoices() {
    float* mix = mix_.get();
    for (int v = 0; v < voiceCount_; ++v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        if (voice.state != kVoiceActive) continue;
        if (const float* pan = inputSamples(engineInputs_[kEngineInPan], v)) {
            for (int i = 0; i < blockLength_; ++i) mix[i] += flushTiny(pan[i]);
            continue;
        }
        const float* in1 = inputSamples(engineInputs_[kEngineInAudio1], v);
        const float* in2 = inputSamples(engineInputs_[kEngineInAudio2], v);
        // An input plays while its global amount is nonzero, or while the voice's own amount still
        // differs from a zero global, so it can fade out.
        const bool play1 = mixAmount1_ != 0.0f || (in1 && std::fabs(voice.mixAmount1 - mixAmount1_) > 0.0001f);
        const bool play2 = mixAmount2_ != 0.0f || (in2 && std::fabs(voice.mixAmount2 - mixAmount2_) > 0.0001f);
        if (play1 && play2 && in1 && in2) {
            // Both inputs patched: the voice's amounts glide toward the globals with the 10 ms
            // coefficient and are kept when the block ends. A single patched input takes the new
            // amount at once.
            if (!near(voice.mixAmount1, mixAmount1_) || !near(voice.mixAmount2, mixAmount2_)) {
                float s1 = voice.mixAmount1;
                float s2 = voice.mixAmount2;
                for (int i = 0; i < blockLength_; ++i) {
                    s1 -= (s1 - mixAmount1_) * tenMsCoefficient_;
                    s2 -= (s2 - mixAmount2_) * tenMsCoefficient_;
                    mix[i] += in1[i] * s1 + in2[i] * s2;
                }
                voice.mixAmount1 = flushTiny(s1);
                voice.mixAmount2 = flushTiny(s2);
            } else {
                voice.mixAmount1 = mixAmount1_;
                voice.mixAmount2 = mixAmount2_;
                for (int i = 0; i < blockLength_; ++i) mix[i] += in1[i] * mixAmount1_ + in2[i] * mixAmount2_;
            }
        } else if (play1 && in1) {
            voice.mixAmount1 = mixAmount1_;
            for (int i = 0; i < blockLength_; ++i) mix[i] += in1[i] * mixAmount1_;
        } else if (play2 && in2) {
            voice.mixAmount2 = mixAmount2_;
            for (int i = 0; i < blockLength_; ++i) mix[i] += in2[i] * mixAmount2_;
        }
    }
}

// Renders one block into left and right. Order: commands and notes, engine outputs that need no
// module, the LFO, sequencer and envelopes, per-voice control data, the remaining modules, then
// the mix and effects chain. Before init succeeds it returns without writing.
void SynthEngine::renderBlock(float* left, float* right) {
    if (!ready_) return;
    drainCommands();
    // Notes are played after commands, so a voice-count or play-mode change in the same block
    // already applies to them.
    drainNotes();
    // Counts blocks for noteOn's 200 ms glide-note window.
    ++blockCounter_;
    zeroUnreferencedOutputs();

    // Activity is sampled once, so voice-state messages and processBlock calls in this block agree
    // on which modules run.
    activity_.vca = vca_.isActive();
    activity_.noise = noise_.isActive();
    activity_.ringModulator = ringModulator_.isActive();
    activity_.sampleHold = sampleHold_.isActive();
    activity_.electronicSwitch = switch_.isActive();
    activity_.follower = follower_.isActive();
    activity_.lfo = lfo_.isActive();
    activity_.filter = filter_.isActive();
    for (int k = 0; k < 3; ++k) activity_.oscillators[k] = oscillators_[static_cast<std::size_t>(k)].isActive();
    for (int k = 0; k < 4; ++k) activity_.tracking[k] = tracking_[static_cast<std::size_t>(k)].isActive();

    renderWheels();

    // Gates are rendered only while gate or trigger is patched; each voice's latch comes from its
    // latch input above 0.4, else from the hold switch.
    const bool gatesWanted = engineOutputs_[kEngineOutGate].references > 0 || engineOutputs_[kEngineOutTrigger].references > 0;
    if (gatesWanted) {
        for (int v = 0; v < voiceCount_; ++v) {
            bool latch = holdFlag_ != 0;
            if (const SignalPort* port = inputPort(engineInputs_[kEngineInLatch], v)) latch = port->samples[0] > 0.4f;
            renderGates(v, latch);
        }
        engineOutputs_[kEngineOutGate].filled = 1;
        engineOutputs_[kEngineOutTrigger].filled = 1;
    }

    // The envelopes run before the per-voice loop, which reads their states to decide which voices
    // are active.
    lfo_.processBlock();
    sequencer_.processBlock();
    env1_.processBlock();
    env2_.processBlock();

    renderExternalAudio();

    for (int v = 0; v < voiceCount_; ++v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        // Voice 0 is always active; voices 0 to 7 stay active while the first mix amount is
        // nonzero; any other voice only while an envelope is busy. A voice going idle clears its
        // aftertouch and tells the active modules once.
        const bool active = v == 0 || (mixAmount1_ != 0.0f && v < 8) ||
                            env1_.voiceState(v) != kSegmentIdle || env2_.voiceState(v) != kSegmentIdle;
        if (!active) {
            voice.aftertouch = voice.aftertouchTarget = 0.0f;
            voice.state = kVoiceIdle;
            if (voice.wasActive) sendVoiceState(v, kVoiceIdle, false);
            voice.wasActive = 0;
            continue;
        }
        voice.state = kVoiceActive;
        voice.wasActive = 1;
        // Active voices resend their state every block, so a module that became active this block
        // also learns it.
        sendVoiceState(v, kVoiceActive, false);
        if (engineOutputs_[kEngineOutAftertouch].references > 0) renderAftertouch(v);
        updateGlide(v);
        setKeyboardVoltages(voice.pitch, v);
        // detune combines the voice's spread with the general tune; the filter cutoff follows it,
        // and so does each oscillator's frequency.
        const float detune = voice.detune * generalTune_;
        if (activity_.filter) {
            filterParams_.voiceIndex = v;
            filterParams_.type = filterType_;
            filterParams_.resonance = filterResonance_;
            filterParams_.notch = filterNotch_;
            filterParams_.gainDb = filterGain_;
            filterParams_.cutoff = filterCutoff_ * detune;
            filter_.control(filterParams_, FilterModule::kSettingsCode);
        }
        for (int k = 0; k < 3; ++k) {
            if (!activity_.oscillators[k]) continue;
            const std::size_t o = static_cast<std::size_t>(k);
            oscillatorParams_.voiceIndex = v;
            oscillatorParams_.frequency = voice.detune * oscFrequency_[o] * generalTune_;
            oscillatorParams_.pulseWidth = oscPulseWidth_[o];
            oscillatorParams_.syncMode = oscSync_[o];
            oscillatorParams_.lowFrequency = oscFreeRunning_[o];
            oscillators_[o].control(oscillatorParams_, OscillatorModule::kVoiceSettingsCode);
        }
    }

    // Modules inactive this block are skipped, except the voltage processors, which run every
    // block.
    for (int k = 0; k < 4; ++k)
        if (activity_.tracking[k]) tracking_[static_cast<std::size_t>(k)].processBlock();
    for (int k = 0; k < 3; ++k)
        if (activity_.oscillators[k]) oscillators_[static_cast<std::size_t>(k)].processBlock();
    if (activity_.filter) filter_.processBlock();
    voltageProcessors_.processBlock();
    if (activity_.noise) noise_.processBlock();
    if (activity_.ringModulator) ringModulator_.processBlock();
    if (activity_.sampleHold) sampleHold_.processBlock();
    if (activity_.electronicSwitch) switch_.processBlock();
    if (activity_.follower) follower_.processBlock();
    if (activity_.vca) vca_.processBlock();

    // Runs after the modules so the per-voice mixer outputs use this block's audio inputs.
    renderMixerOutputs();

    // Mono mix: the reference tone, then the voices.
    float* mix = mix_.get();
    std::fill(mix, mix + blockLength_, 0.0f);
    if (a440On_) {
        // Phase is kept in table points: step = n × 440 / rate, about 37.5 for 4096 points at
        // 48000 Hz. The tone, at amplitude 0.25, is written first and the voices are added on top.
        const float n = static_cast<float>(kTableSize);
        const float step = n * 440.0f * inverseRate_;
        float phase = a440Phase_;
        for (int i = 0; i < blockLength_; ++i) {
            phase += step;
            while (phase > n - 1.0f) phase -= n;
            // Truncation, not floor: a phase just below 0 reads point 0 and extrapolates.
            const int index = clampValue(static_cast<int>(phase), 0, kTableSize - 1);
            const float f = phase - static_cast<float>(index);
            // Linear interpolation between point index and index + 1; the wrap keeps index at most
            // n - 1, so the guard point n is the highest one read.
            mix[i] = 0.25f * ((1.0f - f) * sineTable_[static_cast<std::size_t>(index)] + f * sineTable_[static_cast<std::size_t>(index) + 1]);
        }
        a440Phase_ = phase;
    }
    mixVoices();
    // A cord from the final outputs back into the mixer is a feedback loop that can run away;
    // bounding the mix keeps every stage after it, and the DC state, finite.
    for (int i = 0; i < blockLength_; ++i) mix[i] = boundedSample(mix[i]);

    // One-pole DC blocker: the state low-passes the mix with the pole from init, and subtracting
    // it leaves the high-passed signal.
    for (int i = 0; i < blockLength_; ++i) {
        dcState_ = flushTiny(mix[i] * dcGain_ + dcPole_ * dcState_);
        mix[i] = flushTiny(mix[i] - dcState_);
    }

    // A reverb input cord on voice 0 replaces the mix as the reverb's source; its samples are
    // copied into reverbInput_ first.
    const bool reverbPatched = inputSamples(engineInputs_[kEngineInReverb], 0) != nullptr;
    if (reverbPatched) {
        const float* in = inputSamples(engineInputs_[kEngineInReverb], 0);
        std::copy(in, in + blockLength_, reverbInput_.get());
    }
    // The reverb runs only while at least one return amount is nonzero.
    if (reverbLeftAmount_ != 0.0f || reverbRightAmount_ != 0.0f)
        reverb_.processBlock(reverbPatched ? reverbInput_.get() : mix);

    // Example: pan 0.5 targets 0.5 on each side; with the delay on at dryWet 0.3 both become 0.35.
    float targetLeft = 1.0f - pan_;
    float targetRight = pan_;
    if (delayOn_) {
        targetLeft *= delayDryGain_;
        targetRight *= delayDryGain_;
    }
    if (chorusOn_) {
        targetLeft *= chorusDryGain_;
        targetRight *= chorusDryGain_;
    }
    // The gains glide per sample with the 10 ms coefficient until within 0.0001, then snap to the
    // targets.
    if (near(gainLeft_, targetLeft) && near(gainRight_, targetRight)) {
        gainLeft_ = targetLeft;
        gainRight_ = targetRight;
        for (int i = 0; i < blockLength_; ++i) {
            left[i] = mix[i] * gainLeft_;
            right[i] = mix[i] * gainRight_;
        }
    } else {
        for (int i = 0; i < blockLength_; ++i) {
            gainLeft_ -= (gainLeft_ - targetLeft) * tenMsCoefficient_;
            gainRight_ -= (gainRight_ - targetRight) * tenMsCoefficient_;
            left[i] = mix[i] * gainLeft_;
            right[i] = mix[i] * gainRight_;
        }
    }

    // If any active voice has a left or right input patched, that channel is replaced by the
    // bounded sum of those inputs.
    auto overrideChannel = [this](std::int32_t type, float* channel) {
        bool any = false;
        for (int v = 0; v < voiceCount_; ++v) {
            if (voices_[static_cast<std::size_t>(v)].state != kVoiceActive) continue;
            const float* in = inputSamples(engineInputs_[static_cast<std::size_t>(type)], v);
            if (!in) continue;
            if (!any) std::fill(channel, channel + blockLength_, 0.0f);
            any = true;
            for (int i = 0; i < blockLength_; ++i) channel[i] += flushTiny(in[i]);
        }
        if (any)
            for (int i = 0; i < blockLength_; ++i) channel[i] = boundedSample(channel[i]);
    };
    overrideChannel(kEngineInLeft, left);
    overrideChannel(kEngineInRight, right);

    // The reverb port is acquired once a return amount becomes nonzero, held while it stays so,
    // and released when the amount returns to 0.
    auto reverbReturn = [this](float amount, std::int32_t code, SignalPort*& port, float* channel) {
        if (amount != 0.0f) {
            if (!port) port = reverb_.acquireOutput(code, 0);
            if (port)
                for (int i = 0; i < blockLength_; ++i) channel[i] += port->samples[i] * amount;
        } else if (port) {
            reverb_.releaseOutput(code, 0);
            port = nullptr;
        }
    };
    reverbReturn(reverbLeftAmount_, ReverbModule::kLeftOutputCode, reverbLeftPort_, left);
    reverbReturn(reverbRightAmount_, ReverbModule::kRightOutputCode, reverbRightPort_, right);

    // With chorus on, the chorus takes the mono mix and both channels, and the delay then
    // processes the stereo result; the delay alone takes the mono mix.
    if (chorusOn_) {
        chorus_.processBlock(mix, left, right, blockLength_);
        if (delayOn_) delay_.processStereo(left, right, left, right, blockLength_);
    } else if (delayOn_) {
        delay_.processMono(mix, left, right, blockLength_);
    }

    // Bounded before the final outputs are written, so a cord from them back into the patch
    // carries bounded samples.
    for (int i = 0; i < blockLength_; ++i) {
        left[i] = boundedSample(left[i]);
        right[i] = boundedSample(right[i]);
    }
    // Written before the master volume, so patched final outputs do not follow it.
    writeEngineOutput(kEngineOutLeft, left);
    writeEngineOutput(kEngineOutRight, right);

    // Volume snaps once within 0.0001 of its target and otherwise glides per sample; a target of 0
    // writes exact silence.
    if (near(volumeCurrent_, volumeTarget_)) {
        volumeCurrent_ = volumeTarget_;
        if (volumeTarget_ == 0.0f) {
            std::fill(left, left + blockLength_, 0.0f);
            std::fill(right, right + blockLength_, 0.0f);
        } else {
            for (int i = 0; i < blockLength_; ++i) {
                left[i] *= volumeTarget_;
                right[i] *= volumeTarget_;
            }
        }
    } else {
        for (int i = 0; i < blockLength_; ++i) {
            volumeCurrent_ -= (volumeCurrent_ - volumeTarget_) * tenMsCoefficient_;
            left[i] = flushTiny(left[i] * volumeCurrent_);
            right[i] = flushTiny(right[i] * volumeCurrent_);
        }
        volumeCurrent_ = flushTiny(volumeCurrent_);
    }
}

// Delivers up to frames samples per channel, rendering one block when fewer are buffered than
// wanted; frames then returns how many were delivered and more whether samples remain. Example
// with 64-sample blocks: asking 32 renders 64, delivers 32 with more = 1, and the next 32 come
// from the FIFO without rendering; asking 100 delivers 64.
template <bool Accumulate>
std::int32_t SynthEngine::serve(float* left, float* right, std::int32_t& frames, std::int32_t& more) {
    // A negative request counts as 0.
    const std::int32_t wanted = frames < 0 ? 0 : frames;
    frames = 0;
    more = 0;
    if (!ready_) return 0;
    // A caller without a session of its own (a test, a tool) borrows the gate for this call
    // only; it does not count as live audio.
    const bool ownSession = !gate_.heldByThisThread();
    if (ownSession && !gate_.tryEnter()) return 0;

    // The fill is always below one block between calls: a render happens only when fill < wanted,
    // so after delivering at most fill + block - wanted < block stays. That keeps fill + block
    // within the two-block FIFO.
    if (fifoFill_ < wanted) {
        renderBlock(fifoLeft_.get() + fifoFill_, fifoRight_.get() + fifoFill_);
        fifoFill_ += blockLength_;
    }
    const std::int32_t n = std::min(fifoFill_, wanted);
    if (n > 0) {
        const std::size_t rest = static_cast<std::size_t>(fifoFill_ - n);
        // Copies n samples out, then shifts the unread rest to the front of the FIFO.
        auto deliver = [n, rest](float* out, float* fifo) {
            if (!out) return;
            // Only the instrument's own samples are bounded: in the accumulating call the host's
            // content of the buffer stays as it is.
            if constexpr (Accumulate)
                for (std::int32_t i = 0; i < n; ++i) out[i] += hostOutputSample(fifo[i]);
            else
                for (std::int32_t i = 0; i < n; ++i) out[i] = hostOutputSample(fifo[i]);
            std::memmove(fifo, fifo + n, rest * sizeof(float));
        };
        deliver(left, fifoLeft_.get());
        // In mono the right FIFO is still shifted so both channels stay aligned.
        if (channels_ == 2)
            deliver(right, fifoRight_.get());
        else
            std::memmove(fifoRight_.get(), fifoRight_.get() + n, rest * sizeof(float));
        fifoFill_ -= n;
    }
    frames = n;
    more = fifoFill_ > 0 ? 1 : 0;
    if (ownSession) gate_.leave();
    return 0;
}

// Overwrites the host buffers with the engine's samples.
std::int32_t SynthEngine::processReplacing(float* left, float* right, std::int32_t& frames, std::int32_t& more) {
    return serve<false>(left, right, frames, more);
}

// Adds the engine's samples into the host buffers.
std::int32_t SynthEngine::processAccumulating(float* left, float* right, std::int32_t& frames, std::int32_t& more) {
    return serve<true>(left, right, frames, more);
}

// Appends host input to the external FIFO under the gate; a null samples pointer stores zeros, and
// nothing happens when the gate is busy or count is not positive.
void SynthEngine::pushExternalAudio(const float* samples, std::int32_t count) {
    if (!ready_ || count <= 0) return;
    const bool ownSession = !gate_.heldByThisThread();
    if (ownSession && !gate_.tryEnter()) return;
    externalHasData_ = 1;
    // A read position past the write position means the FIFO ran dry, so both restart at 0.
    if (externalRead_ > externalWrite_) externalRead_ = externalWrite_ = 0;
    // Near the end the unread part moves to the front. Example with capacity 8192: write 8000,
    // read 7900 and count 512 move 100 samples to the front, leaving write 100 and read 0.
    if (externalWrite_ >= kExternalFifoCapacity - count) {
        const std::int32_t unread = externalWrite_ - externalRead_;
        std::memmove(externalFifo_.get(), externalFifo_.get() + externalRead_, static_cast<std::size_t>(unread) * sizeof(float));
        externalWrite_ = unread;
        externalRead_ = 0;
    }
    const std::int32_t room = kExternalFifoCapacity - externalWrite_;
    // Input beyond the remaining room is dropped.
    const std::int32_t stored = std::min(count, room);
    float* out = externalFifo_.get() + externalWrite_;
    for (std::int32_t i = 0; i < stored; ++i) {
        // Host input is untrusted: a NaN or infinity would stay in the mix for good.
        out[i] = samples ? (std::isfinite(samples[i]) ? samples[i] : 0.0f) : 0.0f;
    }
    // Capped at capacity, this lands exactly where storing stopped when input was dropped.
    externalWrite_ = std::min(externalWrite_ + count, kExternalFifoCapacity);
    if (ownSession) gate_.leave();
}

// Silences every envelope, clears the effects and all three FIFOs, and repairs engine state that a
// non-finite value reached.
void SynthEngine::applyReset() {
    for (int v = 0; v < kMaxVoices; ++v) {
        envelopeParams_.voiceIndex = v;
        env1_.control(envelopeParams_, EnvelopeModule::kSilenceVoiceCode);
        env2_.control(envelopeParams_, EnvelopeModule::kSilenceVoiceCode);
    }
    chorus_.clear();
    delay_.clear();
    std::fill(fifoLeft_.get(), fifoLeft_.get() + 2 * blockLength_, 0.0f);
    std::fill(fifoRight_.get(), fifoRight_.get() + 2 * blockLength_, 0.0f);
    std::fill(externalFifo_.get(), externalFifo_.get() + kExternalFifoCapacity, 0.0f);
    // State that a non-finite value reached would otherwise never recover.
    if (!std::isfinite(dcState_)) dcState_ = 0.0f;
    if (!std::isfinite(volumeCurrent_)) volumeCurrent_ = volumeTarget_;
    if (!std::isfinite(gainLeft_) || !std::isfinite(gainRight_)) gainLeft_ = gainRight_ = 0.5f;
    if (!std::isfinite(bendCurrent_)) bendCurrent_ = 0.0f;
    if (!std::isfinite(wheelCurrent_)) wheelCurrent_ = 0.0f;
    reverb_.clearIfNotFinite();
}

}  // namespace trelmon
