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

constexpr std::size_t kCommandQueueCapacity = 2048;
constexpr std::int32_t kStartVoices = 3;
// Voices below this stay on while mixer audio 1 has an amount, envelopes or not.
constexpr int kMixerHeldVoices = 8;
// Silence for this long before voice 0 rests: well past the end of any phrase's pauses, so that a
// piece that is still playing never meets a restarted voice 0.
constexpr float kVoiceRestSeconds = 5.0f;
// The external input's level lamp lights above the first and goes out below the second.
constexpr float kInputLevelOn = 0.1f;
constexpr float kInputLevelOff = 0.01f;
constexpr float kMixerSmoothingMs = 10.0f;

std::unique_ptr<float[]> allocateZeroed(std::size_t count) {
    return std::unique_ptr<float[]>(new (std::nothrow) float[count]());
}

}  // namespace

SynthEngine::SynthEngine()
    : commands_(kCommandQueueCapacity),
      keyboard_(rack_, signals_, tables_),
      router_(rack_, keyboard_, settings_, tables_),
      patchbay_(rack_, signals_),
      mixer_(signals_),
      slots_(std::make_unique<ControlSlots>()) {}

SynthEngine::~SynthEngine() = default;

// ---------------------------------------------------------------------------------------------
// Set-up

void SynthEngine::recomputeSmoothing() {
    const float tenMs = onePoleCoefficient(kMixerSmoothingMs, samplesPerMs_);
    keyboard_.setRate(samplesPerMs_, blockLength_);
    mixer_.setCoefficient(tenMs);
    panGain_.setCoefficient(tenMs);
    volume_.setCoefficient(tenMs);
}

std::int32_t SynthEngine::init(const ControlMessage& message) {
    sampleRate_ = kDefaultSampleRate;
    samplesPerMs_ = sampleRate_ / 1000.0f;
    channels_ = message.channels;
    dcBlocker_.init(sampleRate_);
    volume_.init(1.0f, 1.0f);
    panGain_.init(0.5f, 0.5f, 1.0f);

    const std::int32_t rate = static_cast<std::int32_t>(kDefaultSampleRate);
    bool ok = tables_.build() && rack_.init(tables_, kStartVoices, rate);
    if (ok) {
        blockLength_ = rack_.blockLength();
        historyLength_ = rack_.historyLength();
        const std::size_t block = static_cast<std::size_t>(blockLength_);
        mix_ = allocateZeroed(block);
        reverbInput_ = allocateZeroed(block);
        externalWrite_ = 2 * blockLength_;
        externalRead_ = 0;
        externalHasData_ = 0;
        hostInputSeen_ = false;
        externalFifo_ = allocateZeroed(kExternalFifoCapacity);
        fifoFill_ = 0;
        fifoLeft_ = allocateZeroed(2 * block);
        fifoRight_ = allocateZeroed(2 * block);
        ok = mix_ && reverbInput_ && externalFifo_ && fifoLeft_ && fifoRight_ &&
             signals_.allocate(historyLength_, blockLength_);
    }
    if (!ok) {
        freeBuffers();
        return 1;
    }

    settings_.reset();
    mixer_.reset();
    activeLastBlock_ = 0;
    recomputeSmoothing();
    keyboard_.reset();
    patchbay_.clear();
    referenceSine_.init(tables_.sine().values, kTableSize, sampleRate_);
    reverbLeftPort_ = reverbRightPort_ = nullptr;
    ready_ = 1;
    return 0;
}

void SynthEngine::freeBuffers() {
    ready_ = 0;
    rack_.freeBuffers();
    tables_.release();
    signals_.release();
    fifoLeft_.reset();
    fifoRight_.reset();
    mix_.reset();
    reverbInput_.reset();
    externalFifo_.reset();
    reverbLeftPort_ = reverbRightPort_ = nullptr;
}

void SynthEngine::setSampleRate(float rate) {
    if (rate == 0.0f) rate = kDefaultSampleRate;
    // A rate outside what the engine's tables and delay lines serve keeps the previous one.
    if (!supportedSampleRate(rate)) return;
    sampleRate_ = rate;
    samplesPerMs_ = rate / 1000.0f;
    dcBlocker_.setSampleRate(rate);
    referenceSine_.setSampleRate(rate);

    // Every voice goes idle, and one block of every module clears what the old rate left.
    for (int v = 0; v < kMaxVoices; ++v) {
        rack_.silenceEnvelopes(v);
        keyboard_.setVoiceState(v, kVoiceIdle);
        rack_.sendVoiceState(v, kVoiceIdle, true);
    }
    rack_.processAll();
    rack_.updateSampleRate(rate);
    recomputeSmoothing();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool SynthEngine::beginAudio() {
    if (gate_.heldByThisThread()) return true;
    if (!gate_.tryEnter()) return false;
    gate_.noteAudioActivity();
    renderer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void SynthEngine::endAudio() {
    if (gate_.heldByThisThread()) gate_.leave();
}

bool SynthEngine::onRendererThread() const {
    return renderer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool SynthEngine::commandsWaiting() const {
    return !commands_.empty() || carrying_.load(std::memory_order_acquire) || slots_->anyWaiting();
}

void SynthEngine::submit(EngineCommand command) {
    if (gate_.heldByThisThread()) {
        drainCommands();
        applyCommand(command);
        return;
    }
    command.stamp = stamps_.fetch_add(1, std::memory_order_seq_cst) + 1;
    const int slot = command.kind == EngineCommand::Kind::Control ? ControlSlots::slotOf(command.id, command.message()) : -1;
    // A settings message replaces the one of its slot that waits; when another thread is writing
    // that slot this moment, it takes its place in the queue instead.
    if (slot < 0 || !slots_->offer(slot, command.message(), command.stamp)) queueInOrder(command);
    if (!gate_.audioQuiet()) return;
    // No rendering session is live: apply at once. A holder that left just before our push is
    // covered by re-checking after each pass.
    while (commandsWaiting() && gate_.tryEnter()) {
        drainCommands();
        gate_.leave();
    }
}

void SynthEngine::queueInOrder(const EngineCommand& command) {
    while (!commands_.push(command)) {
        // The queue is full. The thread that renders, between two of its blocks, applies what
        // waits itself: waiting for room would be waiting for itself. Another thread does so only
        // while audio is quiet, and otherwise gives the renderer time to drain at its next block.
        const bool renderer = onRendererThread();
        if ((renderer || gate_.audioQuiet()) && gate_.tryEnter()) {
            drainCommands();
            gate_.leave();
            continue;
        }
        if (renderer) audioThreadWaits_.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
    }
}

void SynthEngine::drainCommands() {
    // Most blocks find nothing waiting: they pay a few loads, not the merge.
    if (commandsWaiting()) drainWaitingCommands();
}

void SynthEngine::drainWaitingCommands() {
    // Everything stamped up to now; a change stamped later waits for the next drain, so that the
    // changes of one thread apply in the order that thread made them.
    const std::uint64_t horizon = stamps_.load(std::memory_order_seq_cst) + 1;
    const int taken = slots_->take(horizon);
    int next = 0;
    auto applySlotsBefore = [&](std::uint64_t stamp) {
        for (; next < taken && slots_->taken(next).stamp < stamp; ++next) {
            const int slot = slots_->taken(next).slot;
            applyControl(slots_->message(slot), ControlSlots::idOf(slot));
        }
    };
    for (;;) {
        if (!carrying_.load(std::memory_order_relaxed) && !commands_.pop(carried_)) break;
        if (carried_.stamp >= horizon) {
            carrying_.store(true, std::memory_order_release);
            break;
        }
        carrying_.store(false, std::memory_order_release);
        applySlotsBefore(carried_.stamp);
        applyCommand(carried_);
    }
    applySlotsBefore(UINT64_MAX);
}

void SynthEngine::applyControl(const ControlMessage& message, std::int32_t id) {
    if (!ready_) return;
    if (id == CTRL_SAMPLE_RATE)
        setSampleRate(message.sampleRate);
    else
        router_.apply(message, id);
}

void SynthEngine::applyCommand(const EngineCommand& command) {
    if (!ready_) return;
    switch (command.kind) {
    case EngineCommand::Kind::Control:
        applyControl(command.message(), command.id);
        break;
    case EngineCommand::Kind::ConnectCable:
        patchbay_.connect(command.id, command.input);
        break;
    case EngineCommand::Kind::DisconnectCable:
        patchbay_.disconnect(command.input);
        break;
    case EngineCommand::Kind::CurvePoints: {
        auto& staging = curveStaging_[static_cast<std::size_t>(command.id)];
        const int first = clampValue(command.input, 0, kTrackingCurvePoints);
        const int count = clampValue(command.count, 0, kTrackingCurvePoints - first);
        std::copy(command.points(), command.points() + count, staging.begin() + first);
        if (first + count >= command.extra)
            rack_.tracking[static_cast<std::size_t>(command.id)].loadCurve(staging.data(), command.extra);
        break;
    }
    case EngineCommand::Kind::Reset:
        applyReset(false);
        break;
    case EngineCommand::Kind::LoadReset:
        applyReset(true);
        break;
    case EngineCommand::Kind::SettleGlides:
        applySettleGlides();
        break;
    case EngineCommand::Kind::ClearReverb:
        rack_.reverb.clear();
        break;
    }
}

std::int32_t SynthEngine::control(const ControlMessage& message, std::int32_t id) {
    if (!ready_) return 0;
    if (gate_.heldByThisThread()) {
        // Inside a rendering session the message applies at once, as submit would apply it,
        // without a command built around it (a program re-applied sends a hundred of them).
        drainCommands();
        applyControl(message, id);
        return 0;
    }
    EngineCommand command;
    command.kind = EngineCommand::Kind::Control;
    command.id = id;
    command.setMessage(message);
    submit(command);
    return 0;
}

void SynthEngine::setSilenceSkipping(bool on) {
    rack_.reverb.setSilenceSkipping(on);
    rack_.chorus.setSilenceSkipping(on);
    rack_.delay.setSilenceSkipping(on);
    rack_.lfo.setSilenceSkipping(on);
    rack_.sequencer.setSilenceSkipping(on);
    dcBlocker_.setSilenceSkipping(on);
    keyboard_.setSilenceSkipping(on);
    rack_.setIdleVoiceSkipping(on);
    silenceSkipping_ = on;
    silentBlocks_ = 0;
}

void SynthEngine::reset() {
    if (!ready_) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Reset;
    submit(command);
}

void SynthEngine::resetForLoad() {
    if (!ready_) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::LoadReset;
    submit(command);
}

void SynthEngine::settleGlides() {
    if (!ready_) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::SettleGlides;
    submit(command);
}

void SynthEngine::clearReverb() {
    if (!ready_) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::ClearReverb;
    submit(command);
}

void SynthEngine::loadTrackingCurve(std::int32_t index, const float* points, std::int32_t count) {
    if (!ready_ || index < 0 || index >= kTrackingModules) return;
    const std::int32_t total = points ? clampValue(count, 0, kTrackingCurvePoints) : 0;
    std::int32_t first = 0;
    do {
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

void SynthEngine::applyReset(bool forLoad) {
    for (int v = 0; v < kMaxVoices; ++v) rack_.silenceEnvelopes(v);
    rack_.chorus.clear();
    rack_.delay.clear();
    if (forLoad) {
        // The new program's return amounts would play the old tail out louder than it sounded.
        rack_.reverb.clear();
    } else {
        // The fill count and the input's indices stay: what follows comes at its usual time.
        std::fill(fifoLeft_.get(), fifoLeft_.get() + 2 * blockLength_, 0.0f);
        std::fill(fifoRight_.get(), fifoRight_.get() + 2 * blockLength_, 0.0f);
        std::fill(externalFifo_.get(), externalFifo_.get() + kExternalFifoCapacity, 0.0f);
        // A reverb that a non-finite value reached would never recover; a load empties it anyway.
        rack_.reverb.clearIfNotFinite();
    }
    // State that a non-finite value reached would otherwise never recover.
    dcBlocker_.recoverNonFinite();
    volume_.recoverNonFinite(settings_.volumeTarget);
    panGain_.recoverNonFinite();
    keyboard_.recoverNonFinite();
}

void SynthEngine::applySettleGlides() {
    volume_.settle(settings_.volumeTarget);
    float left = 0.0f, right = 0.0f;
    outputGainTargets(left, right);
    panGain_.settle(left, right);
    mixer_.settle(settings_.mixAmount1, settings_.mixAmount2);
}

// ---------------------------------------------------------------------------------------------
// Cords

std::int32_t SynthEngine::connectCable(std::int32_t output, std::int32_t input) {
    if (!ready_ || !patchbay_.requestConnect(output, input)) return 0;
    EngineCommand command;
    command.kind = EngineCommand::Kind::ConnectCable;
    command.id = output;
    command.input = input;
    submit(command);
    return 0;
}

void SynthEngine::disconnectCable(std::int32_t input) {
    if (!ready_ || !isValidInput(input)) return;
    patchbay_.requestDisconnect(input);
    EngineCommand command;
    command.kind = EngineCommand::Kind::DisconnectCable;
    command.input = input;
    submit(command);
}

std::int32_t SynthEngine::connectedOutput(std::int32_t input) const {
    return patchbay_.connectedOutput(input);
}

// ---------------------------------------------------------------------------------------------
// Read-outs

std::int32_t SynthEngine::takeInputLevelFlag() {
    return inputLevelFlag_.exchange(0, std::memory_order_relaxed);
}

float SynthEngine::trackingValue(std::int32_t index) const {
    if (index < 0 || index >= kTrackingModules) return 0.0f;
    return rack_.tracking[static_cast<std::size_t>(index)].currentValue();
}

std::int32_t SynthEngine::isTrackingActive(std::int32_t index) const {
    if (index < 0 || index >= kTrackingModules) return 0;
    return rack_.tracking[static_cast<std::size_t>(index)].activeForEditor();
}

std::int32_t SynthEngine::isStepLampOn(std::int32_t step) const {
    return rack_.sequencer.isStepLampOn(step);
}

std::int32_t SynthEngine::takeStepChangedFlag() {
    return rack_.sequencer.takeStepChangedFlag();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void SynthEngine::renderExternalAudio() {
    if (signals_.wanted(kEngineOutExternalAudio)) {
        signals_.advance(kEngineOutExternalAudio, 0);
        float* block = signals_.block(kEngineOutExternalAudio, 0);
        if (!externalHasData_) {
            std::fill(block, block + blockLength_, 0.0f);
        } else if (externalWrite_ - externalRead_ >= blockLength_) {
            const float gain = settings_.externalGain;
            const float* in = externalFifo_.get() + externalRead_;
            for (int i = 0; i < blockLength_; ++i) block[i] = gain * in[i];
        }  // otherwise the block keeps its previous samples
        const float level = std::fabs(block[0]);
        if (level > kInputLevelOn)
            inputLevelFlag_.store(1, std::memory_order_relaxed);
        else if (level < kInputLevelOff)
            inputLevelFlag_.store(0, std::memory_order_relaxed);
        signals_.markFilled(kEngineOutExternalAudio);
    }
    if (externalHasData_) {
        externalRead_ += blockLength_;
        if (externalRead_ > kExternalFifoCapacity) externalRead_ = externalWrite_ = externalHasData_ = 0;
    }
}

void SynthEngine::sendVoiceSettings(int v) {
    const KeyboardVoice& voice = keyboard_.voice(v);
    const ModuleRack::Activity& activity = rack_.activity;
    if (activity.filter) {
        FilterParams& params = rack_.filterParams;
        params.voiceIndex = v;
        params.type = settings_.filterType;
        params.resonance = settings_.filterResonance;
        params.notch = settings_.filterNotch;
        params.gainDb = settings_.filterGain;
        params.cutoff = settings_.filterCutoff * (voice.detune * settings_.generalTune);
        rack_.filter.control(params, FilterModule::kSettingsCode);
    }
    for (int k = 0; k < kOscillators; ++k) {
        if (!activity.oscillators[k]) continue;
        const std::size_t o = static_cast<std::size_t>(k);
        OscillatorParams& params = rack_.oscillatorParams;
        params.voiceIndex = v;
        params.frequency = voice.detune * settings_.oscFrequency[o] * settings_.generalTune;
        params.pulseWidth = settings_.oscPulseWidth[o];
        params.syncMode = settings_.oscSync[o];
        params.lowFrequency = settings_.oscFreeRunning[o];
        rack_.oscillators[o].control(params, OscillatorModule::kVoiceSettingsCode);
    }
}

// Voice 0 renders even without a note, because the monophonic outputs of the voice modules come
// from it. Once no voice has been audible for five seconds (every envelope idle, the voices heard
// and read outside the voices only through a VCA that only the envelopes open, mixer audio 1
// off) nothing reads it any more: it rests like any idle voice, and its modules restart from
// their idle state at the next note. The oscillators' shared drift and start-phase sequences
// advance as its running would have advanced them; the jitter sequence, which takes a step at
// every cycle of every running oscillator, stands still.
bool SynthEngine::voiceZeroRests(std::uint32_t envelopesOpen) {
    const bool silent = silenceSkipping_ && settings_.mixAmount1 == 0.0f && patchbay_.voicesGatedByEnvelopes() &&
                        envelopesOpen == 0;
    if (!silent) {
        silentBlocks_ = 0;
        return false;
    }
    const auto settleBlocks =
        static_cast<std::int32_t>(kVoiceRestSeconds * sampleRate_ / static_cast<float>(blockLength_)) + 1;
    if (silentBlocks_ < settleBlocks) ++silentBlocks_;
    return silentBlocks_ >= settleBlocks;
}

void SynthEngine::renderVoices() {
    const std::uint32_t voices = voicesBelow(keyboard_.voiceCount());
    const std::uint32_t envelopesOpen = (rack_.env1.busyVoices() | rack_.env2.busyVoices()) & voices;
    const bool voiceZeroResting = voiceZeroRests(envelopesOpen);
    if (voiceZeroResting) {
        for (int k = 0; k < kOscillators; ++k) {
            OscillatorModule& oscillator = rack_.oscillators[static_cast<std::size_t>(k)];
            if (activeLastBlock_ & voiceBit(0)) oscillator.keepSharedSequences(0);
            oscillator.restBlock(0);
        }
    }
    std::uint32_t active = envelopesOpen;
    if (!voiceZeroResting) active |= voiceBit(0);
    if (settings_.mixAmount1 != 0.0f) active |= voicesBelow(kMixerHeldVoices);
    active &= voices;
    // A voice that was idle in the block before already went through its going idle.
    forEachVoiceIn(silenceSkipping_ ? active | (activeLastBlock_ & voices) : voices, [&](int v) {
        if (!(active & voiceBit(v))) {
            keyboard_.idleVoice(v);
            keyboard_.setVoiceState(v, kVoiceIdle);
            if (activeLastBlock_ & voiceBit(v)) rack_.sendVoiceState(v, kVoiceIdle, false);
            return;
        }
        keyboard_.setVoiceState(v, kVoiceActive);
        rack_.sendVoiceState(v, kVoiceActive, false);
        keyboard_.renderVoice(v);
        sendVoiceSettings(v);
    });
    activeLastBlock_ = (activeLastBlock_ & ~voices) | active;
}

void SynthEngine::applyReverbReturn(float amount, std::int32_t code, SignalPort*& port, float* channel) {
    if (amount != 0.0f) {
        if (!port) port = rack_.reverb.acquireOutput(code, 0);
        if (port)
            for (int i = 0; i < blockLength_; ++i) channel[i] += port->samples[i] * amount;
    } else if (port) {
        rack_.reverb.releaseOutput(code, 0);
        port = nullptr;
    }
}

void SynthEngine::renderBlock(float* left, float* right) {
    if (!ready_) return;
    drainCommands();
    keyboard_.drainNotes();
    keyboard_.beginBlock();
    const std::uint32_t cleared = signals_.clearUnreferenced();
    keyboard_.outputsCleared(cleared);
    mixer_.outputsCleared(cleared);
    if (cleared & engineOutputBit(kEngineOutExternalAudio)) inputLevelFlag_.store(0, std::memory_order_relaxed);

    rack_.takeActivity();
    keyboard_.renderWheels();
    keyboard_.renderGates();
    rack_.lfo.processBlock();
    rack_.sequencer.processBlock();
    if (silenceSkipping_ && patchbay_.envelopeTriggersFromKeyboard()) {
        rack_.env1.limitTriggerReads(keyboard_.gatesWritten());
        rack_.env2.limitTriggerReads(keyboard_.gatesWritten());
    }
    rack_.env1.processBlock();
    rack_.env2.processBlock();
    renderExternalAudio();
    renderVoices();
    rack_.processVoiceModules();
    mixer_.renderOutputs(keyboard_);

    // Mono mix: the reference tone, then the voices, then the DC blocker.
    float* mix = mix_.get();
    std::fill(mix, mix + blockLength_, 0.0f);
    if (settings_.a440On) referenceSine_.process(mix, blockLength_);
    mixer_.mixVoices(keyboard_, settings_.mixAmount1, settings_.mixAmount2, mix);
    // A cord from the final outputs back into the mixer is a feedback loop that can run away;
    // bounding the mix keeps every stage after it, and the DC state, finite.
    for (int i = 0; i < blockLength_; ++i) mix[i] = boundedSample(mix[i]);
    dcBlocker_.process(mix, blockLength_);

    const float* reverbIn = inputSamples(signals_.input(kEngineInReverb), 0);
    if (reverbIn) std::copy(reverbIn, reverbIn + blockLength_, reverbInput_.get());
    if (settings_.reverbLeftAmount != 0.0f || settings_.reverbRightAmount != 0.0f)
        rack_.reverb.processBlock(reverbIn ? reverbInput_.get() : mix);

    float targetLeft = 0.0f, targetRight = 0.0f;
    outputGainTargets(targetLeft, targetRight);
    panGain_.process(mix, left, right, blockLength_, targetLeft, targetRight);
    mixer_.overrideChannel(keyboard_, kEngineInLeft, left);
    mixer_.overrideChannel(keyboard_, kEngineInRight, right);
    applyReverbReturn(settings_.reverbLeftAmount, ReverbModule::kLeftOutputCode, reverbLeftPort_, left);
    applyReverbReturn(settings_.reverbRightAmount, ReverbModule::kRightOutputCode, reverbRightPort_, right);

    if (settings_.chorusOn) {
        rack_.chorus.processBlock(mix, left, right, blockLength_);
        if (settings_.delayOn) rack_.delay.processStereo(left, right, left, right, blockLength_);
    } else if (settings_.delayOn) {
        rack_.delay.processMono(mix, left, right, blockLength_);
    }

    for (int i = 0; i < blockLength_; ++i) {
        left[i] = boundedSample(left[i]);
        right[i] = boundedSample(right[i]);
    }
    signals_.writeShared(kEngineOutLeft, left);
    signals_.writeShared(kEngineOutRight, right);
    volume_.process(left, right, blockLength_, settings_.volumeTarget);
}

void SynthEngine::outputGainTargets(float& left, float& right) const {
    left = 1.0f - settings_.pan;
    right = settings_.pan;
    if (settings_.delayOn) {
        left *= settings_.delayDryGain;
        right *= settings_.delayDryGain;
    }
    if (settings_.chorusOn) {
        left *= settings_.chorusDryGain;
        right *= settings_.chorusDryGain;
    }
}

template <bool Accumulate>
std::int32_t SynthEngine::serve(float* left, float* right, std::int32_t& frames, std::int32_t& more, const float* input) {
    const std::int32_t wanted = frames < 0 ? 0 : frames;
    frames = 0;
    more = 0;
    if (!ready_) return 0;
    // A caller without a session of its own (a test, a tool) borrows the gate for this call
    // only; it does not count as live audio.
    const bool ownSession = !gate_.heldByThisThread();
    if (ownSession && !gate_.tryEnter()) return 0;

    const bool render = fifoFill_ < wanted;
    const std::int32_t n = std::min(render ? fifoFill_ + blockLength_ : fifoFill_, wanted);
    // The block about to render plays input from two blocks before its own frames, all of it
    // sent already: the input of the frames served now goes in for the blocks after it. Once
    // input has come, a call without it is silent input for its frames: reads that went on with
    // nothing written would shift the input's delay for good, and replay old input meanwhile.
    if (input) hostInputSeen_ = true;
    if (n > 0 && hostInputSeen_) appendExternalAudio(input, n);
    if (render) {
        renderBlock(fifoLeft_.get() + fifoFill_, fifoRight_.get() + fifoFill_);
        fifoFill_ += blockLength_;
    }
    if (n > 0) {
        const std::size_t rest = static_cast<std::size_t>(fifoFill_ - n);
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

std::int32_t SynthEngine::processReplacing(float* left, float* right, std::int32_t& frames, std::int32_t& more,
                                          const float* input) {
    return serve<false>(left, right, frames, more, input);
}

std::int32_t SynthEngine::processAccumulating(float* left, float* right, std::int32_t& frames, std::int32_t& more,
                                             const float* input) {
    return serve<true>(left, right, frames, more, input);
}

void SynthEngine::pushExternalAudio(const float* samples, std::int32_t count) {
    if (!ready_ || count <= 0) return;
    const bool ownSession = !gate_.heldByThisThread();
    if (ownSession && !gate_.tryEnter()) return;
    appendExternalAudio(samples, count);
    if (ownSession) gate_.leave();
}

// Input that starts (again) after the FIFO had none, or after the blocks read past all it held,
// goes in two blocks ahead of the block that will read it next, less what the output FIFO holds
// already: it comes out as late as the input always does.
void SynthEngine::restartExternalInput() {
    externalRead_ = 0;
    externalWrite_ = 2 * blockLength_ - fifoFill_;
    std::fill(externalFifo_.get(), externalFifo_.get() + externalWrite_, 0.0f);
}

void SynthEngine::appendExternalAudio(const float* samples, std::int32_t count) {
    if (count <= 0) return;
    if (!externalHasData_ || externalRead_ > externalWrite_) restartExternalInput();
    externalHasData_ = 1;
    if (externalWrite_ >= kExternalFifoCapacity - count) {
        const std::int32_t unread = externalWrite_ - externalRead_;
        std::memmove(externalFifo_.get(), externalFifo_.get() + externalRead_, static_cast<std::size_t>(unread) * sizeof(float));
        externalWrite_ = unread;
        externalRead_ = 0;
    }
    const std::int32_t room = kExternalFifoCapacity - externalWrite_;
    const std::int32_t stored = std::min(count, room);
    float* out = externalFifo_.get() + externalWrite_;
    if (samples) {
        // Host input is untrusted: a NaN or infinity would stay in the mix for good.
        for (std::int32_t i = 0; i < stored; ++i) out[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    } else {
        std::fill(out, out + stored, 0.0f);
    }
    externalWrite_ = std::min(externalWrite_ + count, kExternalFifoCapacity);
}

}  // namespace trelmon
