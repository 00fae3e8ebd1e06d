/*
 * Turns note and controller messages into per-voice keyboard state and renders that state into the
 * engine's keyboard signal blocks once per block. Messages between blocks set flags, and note
 * events wait in a ring queue until drainNotes replays them. Replay goes through noteOn or noteOff
 * to allocateVoice or releaseNote, which pick voices under the allocation mode that setPlayMode
 * chose and keep the held-note list and the sounding count in step. The renderer then calls
 * beginBlock, renderWheels, renderGates and renderVoice for each active voice. Any change to a
 * voice's gate state must clear that voice's bit in settledGates_, or renderGates may skip the
 * voice.
 */
#include "VoiceAllocator.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// Length of a trigger pulse; a block shorter than this gets a pulse as long as the block.
constexpr int kTriggerPulseSamples = 10;
// noteOff clamps single note numbers into 21..127; note-ons are not clamped.
constexpr std::int32_t kLowestNote = 21;
constexpr std::int32_t kHighestNote = 127;
// Stands for every note, both in the queue and in noteOff and releaseNote.
constexpr std::int32_t kAllNotes = -1;
// Gate and trigger inputs switch above this level.
constexpr float kSwitchLevel = 0.4f;
// Threshold for the previous gate sample, the previous trigger sample and the auto-repeat input.
constexpr float kGateLevel = 0.1f;

}  // namespace

// Only references are kept, so the rack, signals and tables must outlive the allocator.
VoiceAllocator::VoiceAllocator(ModuleRack& rack, EngineSignals& signals, const EngineTables& tables)
    : rack_(rack), signals_(signals), tables_(tables) {}

void VoiceAllocator::reset() {
    for (KeyboardVoice& voice : voices_) voice = KeyboardVoice{};
    settledGates_ = 0;
    activeVoices_ = 0;
    voiceCount_ = requestedVoiceCount_ = 3;
    vibratoDepth_ = 0.0f;
    portamentoOn_ = glideFlag_ = 0;
    referenceNote1_ = referenceNote4_ = 60;
    voltageScale1_ = 0.25f;
    voltageScale4_ = 1.0f;
    polyFlag_ = 1;
    unisonFlag_ = 0;
    legato_ = 0;
    glideRate_ = 1.0f;
    bendTarget_ = bendCurrent_ = wheelTarget_ = wheelCurrent_ = 0.0f;
    // About 1.0595, the same as the field default; setBendRange replaces it with a whole number of
    // semitones from 1 to 48.
    bendRange_ = static_cast<float>(std::pow(2.0, 1.0 / 12.0));
    holdFlag_ = 0;
    // Each voice steps the logistic map x = 4·r·x·(1−x) once. From 0.1 the first step gives about
    // 0.36, so voice 0 gets a detune of about 1.000036; the next step gives about 0.92, so voice 1
    // gets about 1.000092.
    detuneX_ = 0.1;
    detuneR_ = 0.9999999;
    for (KeyboardVoice& voice : voices_) {
        detuneX_ = 4.0 * detuneR_ * detuneX_ * (1.0 - detuneX_);
        voice.detune = 1.0f + static_cast<float>(0.0001 * detuneX_);
    }
    queueWrite_ = queueRead_ = 0;
    queueNotes_.fill(-1);
    queueVelocities_.fill(0);
    // One past the window, so the first noteOn after reset records its note as previousNote_. This
    // reads blocksPer200Ms_ as it stands, so a reset before setRate uses the default of 200.
    blockCounter_ = blocksPer200Ms_ + 1;
    previousNote_ = 72;
    allocationMode_ = kAllocateRotating;
    lastVoice_ = 0;
    heldNotes_.fill(-1);
    heldCount_ = soundingCount_ = 0;
}

// Until this runs, all three coefficients are 0, so bend, wheel and aftertouch never move toward
// their targets.
void VoiceAllocator::setRate(float samplesPerMs, std::int32_t blockLength) {
    bendCoefficient_ = onePoleCoefficient(1.0f, samplesPerMs);
    wheelCoefficient_ = onePoleCoefficient(3.0f, samplesPerMs);
    aftertouchCoefficient_ = onePoleCoefficient(10.0f, samplesPerMs);
    // For example, 48 samples per ms and 64-sample blocks give trunc(48·200/64) = 150 blocks.
    blocksPer200Ms_ = saturatingTrunc<std::int32_t>(samplesPerMs * 200.0f / static_cast<float>(blockLength));
}

// ---------------------------------------------------------------------------------------------
// Messages

void VoiceAllocator::enqueueNote(std::int32_t note, std::int32_t velocity) {
    // At most 63 events wait between two blocks. The caller holds the engine gate, so a full
    // queue is played out at once instead of dropping an event (a lost note-off would stick).
    if (((queueWrite_ + 1) % kNoteQueueSize) == queueRead_) drainNotes();
    // One slot always stays empty so that equal indices mean empty rather than full.
    queueNotes_[static_cast<std::size_t>(queueWrite_)] = note;
    queueVelocities_[static_cast<std::size_t>(queueWrite_)] = velocity;
    queueWrite_ = (queueWrite_ + 1) % kNoteQueueSize;
}

// Releasing everything first means no voice carries a note into the new mode. An unknown mode
// still releases all notes but keeps the current mode.
void VoiceAllocator::setPlayMode(std::int32_t mode) {
    noteOff(kAllNotes);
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

// In mono the count is only remembered, so that a later switch to unison or poly can apply it.
void VoiceAllocator::setRequestedVoices(std::int32_t count, std::int32_t autoRepeatMode) {
    noteOff(kAllNotes);
    requestedVoiceCount_ = clampVoiceCount(count);
    if (polyFlag_ || unisonFlag_) setVoiceCount(requestedVoiceCount_);
    autoRepeatMode_ = autoRepeatMode;
    settledGates_ = 0;
}

// Rate 1 marks no glide. As a worked value, a time of 2 gives 127/20 = 6.35 semitones per block.
void VoiceAllocator::setPortamento(std::int32_t legato, std::int32_t on, float time) {
    legato_ = legato;
    portamentoOn_ = on;
    // A time of 0 (or one that is not a usable time) means no glide.
    glideRate_ = (time > 0.0f && std::isfinite(time)) ? 127.0f / (time * 10.0f) : 1.0f;
}

// A range of 0 gives 1 semitone, 0.5 gives trunc(24.5) = 24 and 1 gives 48.
void VoiceAllocator::setBendRange(float range) {
    bendRange_ = static_cast<float>(clampValue(saturatingTrunc<std::int32_t>(range * 47.0f + 1.0f, 1), 1, 48));
}

// The clamp limits the bend offset to ±bendRange_ semitones; a non-finite bend counts as centre.
void VoiceAllocator::setPitchBend(float bend) {
    bendTarget_ = clampValue(finiteOr(bend, 0.0f), -1.0f, 1.0f);
}

// Unlike the bend, the wheel target is not clamped.
void VoiceAllocator::setModWheel(float wheel) {
    wheelTarget_ = finiteOr(wheel, 0.0f);
}

// A negative note sets the target on every active voice. Only voices below the current voice count
// are reached.
void VoiceAllocator::setAftertouch(std::int32_t note, float pressure) {
    const float target = finiteOr(pressure, 0.0f);
    for (int v = 0; v < voiceCount_; ++v) {
        KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
        if (voice.state == kVoiceActive && (note < 0 || voice.note == note)) voice.aftertouchTarget = target;
    }
}

void VoiceAllocator::setVibratoDepth(float depth) {
    vibratoDepth_ = finiteOr(depth, 0.0f);
}

// The spread grows with the voice index: amount 1 gives voice 16 a factor of 1 + 16/32·0.22 =
// 1.11, plus the map's small offset. Each call also advances the map, so the small offsets change.
void VoiceAllocator::setDetune(float amount) {
    amount = finiteOr(amount, 0.0f);
    for (int k = 0; k < kMaxVoices; ++k) {
        detuneX_ = 4.0 * detuneR_ * detuneX_ * (1.0 - detuneX_);
        voices_[static_cast<std::size_t>(k)].detune =
            1.0f + amount * (static_cast<float>(k) / 32.0f) * 0.22f + static_cast<float>(0.0001 * detuneX_);
    }
}

// Clearing settledGates_ makes renderGates visit every voice, so the new gate shows this block.
void VoiceAllocator::setManualGate(bool open) {
    for (int v = 0; v < voiceCount_; ++v) voices_[static_cast<std::size_t>(v)].gate = open ? kGateOn : kGateOff;
    settledGates_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Allocation

void VoiceAllocator::drainNotes() {
    while (queueRead_ != queueWrite_) {
        const std::int32_t note = queueNotes_[static_cast<std::size_t>(queueRead_)];
        const std::int32_t velocity = queueVelocities_[static_cast<std::size_t>(queueRead_)];
        queueRead_ = (queueRead_ + 1) % kNoteQueueSize;
        // Queue encoding: a positive note is a note-on; kAllNotes is all-off; any other value is a
        // note-off of its negation. A 0 becomes a note-off that noteOff clamps to 21.
        if (note > 0)
            noteOn(note, velocity);
        else
            noteOff(note == kAllNotes ? kAllNotes : -note);
    }
}

// The previous note handed on is the value before this event. It is updated only after more than
// blocksPer200Ms_ blocks, so notes in quick succession all start from the same earlier note.
void VoiceAllocator::noteOn(std::int32_t note, std::int32_t velocity) {
    const std::int32_t previous = previousNote_;
    if (blockCounter_ > blocksPer200Ms_) {
        previousNote_ = note;
        blockCounter_ = 0;
    }
    allocateVoice(note, velocity, previous);
}

// All-off also sends the sequencer its reset code; a single note never does.
void VoiceAllocator::noteOff(std::int32_t note) {
    if (note < 0) {
        releaseNote(kAllNotes);
        rack_.sequencer.control(rack_.sequencerParams, SequencerModule::kResetCode);
        return;
    }
    releaseNote(clampValue(note, kLowestNote, kHighestNote));
}

bool VoiceAllocator::heldListContains(std::int32_t note) const {
    return std::find(heldNotes_.begin(), heldNotes_.end(), note) != heldNotes_.end();
}

// Every copy of the note is cleared, and the count never drops below 0.
void VoiceAllocator::removeFromHeldList(std::int32_t note) {
    for (std::int32_t& entry : heldNotes_) {
        if (entry == note) {
            entry = -1;
            if (heldCount_ > 0) --heldCount_;
        }
    }
}

// A note already in the held list only restarts the voices playing it, with a retrigger gate. When
// all 128 held slots are full, the note still sounds but is not tracked.
void VoiceAllocator::allocateVoice(std::int32_t note, std::int32_t velocity, std::int32_t previousNote) {
    const float velocityValue = tables_.velocity(clampValue(velocity, 0, kVelocityEntries - 1));
    if (heldListContains(note)) {
        for (int v = 0; v < voiceCount_; ++v)
            if (voices_[static_cast<std::size_t>(v)].note == note) startVoice(note, v, false);
        return;
    }
    auto freeEntry = std::find(heldNotes_.begin(), heldNotes_.end(), -1);
    if (freeEntry != heldNotes_.end()) {
        *freeEntry = note;
        ++heldCount_;
    }

    switch (allocationMode_) {
    case kAllocateRotating: {
        int chosen = -1;
        // The search starts after the last voice used. With 3 voices and lastVoice_ 0, it checks
        // voices 1, 2 and then 0; a negative note marks a released or unused voice.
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
            // With no free voice, the next voice in turn is taken. It gets a retrigger gate, and
            // soundingCount_ stays the same.
            chosen = (lastVoice_ + 1) % voiceCount_;
            fresh = false;
        }
        KeyboardVoice& voice = voices_[static_cast<std::size_t>(chosen)];
        voice.note = note;
        voice.velocity = velocityValue;
        startVoice(note, chosen, fresh);
        // Set after startVoice, so updateGlide glides from the earlier note toward the new one.
        if (previousNote > 0) voice.pitch = static_cast<float>(previousNote);
        lastVoice_ = chosen;
        break;
    }
    case kAllocateLowest:
    case kAllocateHighest:
    case kAllocateLast: {
        // In these modes every voice below the count plays the same note, and soundingCount_ goes
        // only from 0 to 1 here.
        bool first = false;
        std::int32_t boundary = 0;
        if (soundingCount_ > 0) {
            if (allocationMode_ == kAllocateLowest) {
                boundary = -1;
                // Released voices hold negative notes, so the maximum is the note that is
                // sounding. For example, while 60 sounds, a new 55 takes over and a new 64 only
                // joins the held list.
                for (int v = 0; v < voiceCount_; ++v) boundary = std::max(boundary, voices_[static_cast<std::size_t>(v)].note);
            } else if (allocationMode_ == kAllocateHighest) {
                boundary = 128;
                for (int v = 0; v < voiceCount_; ++v) boundary = std::min(boundary, voices_[static_cast<std::size_t>(v)].note);
            }
        } else {
            soundingCount_ = 1;
            first = true;
            boundary = allocationMode_ == kAllocateHighest ? 0 : 128;
        }
        const bool takes = allocationMode_ == kAllocateLast || first ||
                           (allocationMode_ == kAllocateLowest ? note < boundary : note > boundary);
        if (takes) {
            for (int v = 0; v < voiceCount_; ++v) {
                KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
                voice.note = note;
                voice.velocity = velocityValue;
                // Legato changes only the pitch and keeps the gate open; the first note always
                // starts the voices.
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

void VoiceAllocator::releaseNote(std::int32_t note) {
    if (note < 0) {
        // Releases every slot up to kMaxVoices, not only those below the current count.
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
    // When every held note is sounding, no waiting note can take over, so the voices are simply
    // released.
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
    // The replacement is the held note that no voice is playing: the highest in highest mode,
    // otherwise the lowest. Holding 64 and 67 while 60 sounds, releasing 60 retunes to 64.
    std::int32_t target = -1;
    for (std::int32_t held : heldNotes_) {
        if (held < 0) continue;
        bool sounding = false;
        for (int v = 0; v < voiceCount_; ++v) sounding = sounding || voices_[static_cast<std::size_t>(v)].note == held;
        if (sounding) continue;
        if (target < 0 || (allocationMode_ == kAllocateHighest ? held > target : held < target)) target = held;
    }
    // Retuning keeps the gate open and sends no new trigger. This path also covers rotating mode
    // after a voice was taken from another note.
    if (target >= 0) {
        for (int v = 0; v < voiceCount_; ++v)
            if (voices_[static_cast<std::size_t>(v)].note == note) retuneVoice(target, v);
    } else {
        // Nothing left to return to: release, or the gate would stay open.
        releasePlaying();
    }
}

void VoiceAllocator::startVoice(std::int32_t note, int voice, bool fresh) {
    writeKeyboardVoltages(static_cast<float>(note), voice);
    // A retrigger gate makes renderGate write one closed block before it opens the gate again.
    voices_[static_cast<std::size_t>(voice)].gate = fresh ? kGateOn : kGateRetrigger;
    settledGates_ &= ~voiceBit(voice);
    // The voice index is set before the LFO gets its note-start code.
    rack_.lfoParams.voiceIndex = voice;
    rack_.lfo.control(rack_.lfoParams, LfoModule::kNoteStartCode);
}

void VoiceAllocator::retuneVoice(std::int32_t note, int voice) {
    voices_[static_cast<std::size_t>(voice)].note = note;
    writeKeyboardVoltages(static_cast<float>(note), voice);
}

void VoiceAllocator::releaseVoice(int voice) {
    KeyboardVoice& v = voices_[static_cast<std::size_t>(voice)];
    v.gate = kGateOff;
    settledGates_ &= ~voiceBit(voice);
    // Negating the note marks the voice as free but keeps the note number. updateGlide leaves the
    // pitch of a negative note alone.
    if (v.note > 0) v.note = -v.note;
}

// Clearing settledGates_ matters because voices that were not counted before may now be visited.
void VoiceAllocator::setVoiceCount(std::int32_t count) {
    voiceCount_ = clampVoiceCount(count);
    settledGates_ = 0;
    rack_.setVoiceCount(voiceCount_);
}

// ---------------------------------------------------------------------------------------------
// Keyboard signals

void VoiceAllocator::renderWheels() {
    // The bend is smoothed once per block and stays constant within it; the wheel below is
    // smoothed per sample.
    bendCurrent_ = flushTiny(bendCurrent_ - (bendCurrent_ - bendTarget_) * bendCoefficient_);
    if (signals_.wanted(kEngineOutPitchBend)) {
        signals_.advance(kEngineOutPitchBend, 0);
        float* block = signals_.block(kEngineOutPitchBend, 0);
        std::fill(block, block + signals_.blockLength(), bendCurrent_);
        signals_.markFilled(kEngineOutPitchBend);
    }
    if (signals_.wanted(kEngineOutModWheel)) {
        signals_.advance(kEngineOutModWheel, 0);
        float* block = signals_.block(kEngineOutModWheel, 0);
        float current = wheelCurrent_;
        for (int i = 0; i < signals_.blockLength(); ++i) {
            current -= (current - wheelTarget_) * wheelCoefficient_;
            block[i] = current;
        }
        wheelCurrent_ = flushTiny(current);
        signals_.markFilled(kEngineOutModWheel);
    }
    if (signals_.wanted(kEngineOutFootSwitch)) {
        signals_.advance(kEngineOutFootSwitch, 0);
        float* block = signals_.block(kEngineOutFootSwitch, 0);
        std::fill(block, block + signals_.blockLength(), holdFlag_ ? 1.0f : 0.0f);
        signals_.markFilled(kEngineOutFootSwitch);
    }
}

void VoiceAllocator::renderGates() {
    // Reset before the early return, so no gate output wanted means no voice reported written.
    gatesWritten_ = 0;
    if (!signals_.wanted(kEngineOutGate) && !signals_.wanted(kEngineOutTrigger)) return;
    const InputSlot& latchInput = signals_.input(kEngineInLatch);
    // Folded without branches: this runs every block, mostly to find no cord at all.
    std::uintptr_t latchPorts = 0;
    for (int v = 0; v < voiceCount_; ++v) latchPorts |= reinterpret_cast<std::uintptr_t>(latchInput[static_cast<std::size_t>(v)]);
    const bool latchPatched = latchPorts != 0;
    // Without auto-repeat or a latch cord, settled voices are left out, since their blocks would
    // not change.
    std::uint32_t visit = voicesBelow(voiceCount_);
    if (autoRepeatMode_ == 0 && !latchPatched) visit &= ~settledGates_;
    forEachVoiceIn(visit, [&](int v) {
        // A latch cord's first sample above 0.4 wins over the hold pedal for that voice.
        bool latch = holdFlag_ != 0;
        if (const SignalPort* port = inputPort(latchInput, v)) latch = port->samples[0] > kSwitchLevel;
        renderGate(v, latch);
    });
    // Only what the patch holds: an output marked filled while nothing holds it would be zeroed
    // for every voice at the start of every block.
    if (signals_.wanted(kEngineOutGate)) signals_.markFilled(kEngineOutGate);
    if (signals_.wanted(kEngineOutTrigger)) signals_.markFilled(kEngineOutTrigger);
}

void VoiceAllocator::renderGate(int v, bool latch) {
    KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
    const int length = signals_.blockLength();
    float* gate = signals_.block(kEngineOutGate, v);
    float* trigger = signals_.block(kEngineOutTrigger, v);
    // Read before this block's writes, so these are the last values the voice was given.
    const float previousGate = gate[0];
    const float previousTrigger = trigger[0];
    // The repeat input is read from voice 0's port: one clock chops every voice alike.
    const SignalPort* repeat = signals_.input(kEngineInAutoRepeat)[0];
    const float repeatValue = repeat ? repeat->samples[0] : 0.0f;

    auto fill = [length](float* block, float value) { std::fill(block, block + length, value); };
    auto writePulse = [&](bool start) {
        signals_.advance(kEngineOutTrigger, v);
        fill(trigger, 0.0f);
        if (start) std::fill(trigger, trigger + std::min(kTriggerPulseSamples, length), 1.0f);
    };

    std::int32_t& steadyBlocks = steadyGateBlocks_[static_cast<std::size_t>(v)];
    const std::uint32_t bit = voiceBit(v);
    settledGates_ &= ~bit;
    // Mode 1: the gate copies the repeat input's first sample. A pulse starts only when the value
    // is non-zero and the last trigger was 0. An unchanged value leaves the gate block unfilled
    // and clears the trigger.
    if (autoRepeatMode_ == 1) {
        steadyBlocks = 0;
        if (!repeat) return;
        gatesWritten_ |= bit;
        if (repeatValue == previousGate) {
            signals_.advance(kEngineOutGate, v);
            writePulse(false);
            return;
        }
        signals_.advance(kEngineOutGate, v);
        fill(gate, repeatValue);
        writePulse(repeatValue != 0.0f && previousTrigger == 0.0f);
        return;
    }

    const std::int32_t gateBefore = voice.gate;
    std::int32_t next = 0;
    // Mode 2: a retrigger gives one closed block, and the gate stays open only while the repeat
    // input is above 0.1. A latched voice whose gate is off opens when the input is high.
    if (autoRepeatMode_ == 2) {
        if (!repeat) return;
        const bool repeating = repeatValue > kGateLevel;
        if (voice.gate == kGateRetrigger) {
            voice.gate = kGateOn;
            next = 0;
        } else if (!latch || voice.gate != kGateOff) {
            next = repeating ? voice.gate : 0;
        } else {
            next = repeating ? 1 : 0;
        }
    } else {
        std::int32_t g = voice.gate;
        if (g == kGateRetrigger) {
            g = kGateOff;
            voice.gate = kGateOn;  // one block of closed gate before the retrigger
        }
        next = g;
        // A latch keeps a gate open that was open in the last block, even after the note was
        // released.
        if (latch && previousGate > kGateLevel) next = 1;
    }
    if ((previousGate > kGateLevel) == (next != 0)) {
        // After two written steady blocks, the output already holds its final values, so writing
        // is skipped.
        if (steadyBlocks >= 2 && skipSteadyGates_) {
            // Nothing of this decision changes until the voice's gate state is touched again.
            if (autoRepeatMode_ == 0 && voice.gate == gateBefore) settledGates_ |= bit;
            return;
        }
        gatesWritten_ |= bit;
        steadyBlocks = std::min(steadyBlocks + 1, 2);
        signals_.advance(kEngineOutGate, v);
        writePulse(false);
        return;
    }
    gatesWritten_ |= bit;
    steadyBlocks = 0;
    signals_.advance(kEngineOutGate, v);
    fill(gate, next ? 1.0f : 0.0f);
    // A pulse starts only when the gate opens and the last trigger sample was low.
    writePulse(next != 0 && previousTrigger <= kGateLevel);
}

void VoiceAllocator::writeKeyboardVoltages(float pitch, int v) {
    // The immediate write of a note start refreshes the block only; the renderer's own write
    // later in the block does the history move.
    float p = pitch + bendRange_ * bendCurrent_;
    const SignalPort* vibrato = inputPort(signals_.input(kEngineInVibrato), v);
    if (vibrato) p += vibratoDepth_ * vibrato->samples[0] * 8.0f;
    const KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
    auto write = [this, v](std::int32_t type, float value) {
        if (!signals_.wanted(type)) return;
        float* block = signals_.block(type, v);
        std::fill(block, block + signals_.blockLength(), value);
        signals_.markFilled(type);
    };
    // A pitch of 72 gives (72−60)·0.25/12 = 0.25 here and (72−60)·1/12 = 1.0 on the next output.
    write(kEngineOutVoltage1, (p - static_cast<float>(referenceNote1_)) * voltageScale1_ / 12.0f);
    write(kEngineOutVoltage4, (p - static_cast<float>(referenceNote4_)) * voltageScale4_ / 12.0f);
    write(kEngineOutVelocity, voice.velocity);
}

void VoiceAllocator::updateGlide(int v) {
    KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
    bool glideNow = false;
    // A portamento cord overrides both flags for its voice.
    if (const SignalPort* trigger = inputPort(signals_.input(kEngineInPortamento), v))
        glideNow = trigger->samples[0] > kSwitchLevel;
    else
        glideNow = portamentoOn_ ? true : glideFlag_ != 0;
    if (voice.note <= 0) return;  // a released voice keeps its pitch
    const float target = static_cast<float>(voice.note);
    // At a rate of 6.35, a pitch of 60 aiming at 72 goes to 66.35 and then stops at 72.
    if (glideRate_ == 1.0f || !glideNow) {
        voice.pitch = target;
        return;
    }
    if (voice.pitch < target)
        voice.pitch = std::min(target, voice.pitch + glideRate_);
    else if (voice.pitch > target)
        voice.pitch = std::max(target, voice.pitch - glideRate_);
}

void VoiceAllocator::renderAftertouch(int v) {
    KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
    signals_.advance(kEngineOutAftertouch, v);
    float* block = signals_.block(kEngineOutAftertouch, v);
    const float target = voice.aftertouchTarget;
    const float coefficient = aftertouchCoefficient_;
    float current = voice.aftertouch;
    // Smoothed per sample, so a new pressure ramps in within the block instead of jumping.
    for (int i = 0; i < signals_.blockLength(); ++i) {
        current += (target - current) * coefficient;
        block[i] = current;
    }
    voice.aftertouch = flushTiny(current);
    signals_.markFilled(kEngineOutAftertouch);
}

void VoiceAllocator::renderVoice(int v) {
    if (signals_.wanted(kEngineOutAftertouch)) renderAftertouch(v);
    updateGlide(v);
    for (std::int32_t type : {kEngineOutVoltage1, kEngineOutVoltage4, kEngineOutVelocity})
        if (signals_.wanted(type)) signals_.advance(type, v);
    writeKeyboardVoltages(voices_[static_cast<std::size_t>(v)].pitch, v);
}

void VoiceAllocator::idleVoice(int v) {
    KeyboardVoice& voice = voices_[static_cast<std::size_t>(v)];
    voice.aftertouch = voice.aftertouchTarget = 0.0f;
}

// The gates may change when either gate output is cleared, so no voice stays settled. The wheel
// and aftertouch restart from 0.
void VoiceAllocator::outputsCleared(std::uint32_t cleared) {
    if (cleared & (engineOutputBit(kEngineOutGate) | engineOutputBit(kEngineOutTrigger))) settledGates_ = 0;
    if (cleared & engineOutputBit(kEngineOutModWheel)) wheelCurrent_ = 0.0f;
    if (cleared & engineOutputBit(kEngineOutAftertouch))
        for (KeyboardVoice& voice : voices_) voice.aftertouch = 0.0f;
}

// Only the bend and the wheel are checked here; aftertouch is not.
void VoiceAllocator::recoverNonFinite() {
    if (!std::isfinite(bendCurrent_)) bendCurrent_ = 0.0f;
    if (!std::isfinite(wheelCurrent_)) wheelCurrent_ = 0.0f;
}

}  // namespace trelmon
