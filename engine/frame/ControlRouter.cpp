/*
 * Turns each ControlMessage into engine state, choosing by message id what to touch. Module
 * settings pass through one shared parameter struct per module kind in the ModuleRack. apply
 * writes the fields the message carries, then calls the module's control with a code naming the
 * part to read, so each write must come before its control call. Filter shape, mixer, volume,
 * tuning, reverb amounts and effect switches are only stored in EngineSettings, while note and
 * keyboard messages go to the VoiceAllocator. The parameter structs persist between messages, so a
 * field the current case does not set keeps what an earlier message left.
 */
#include "ControlRouter.h"

#include <cmath>

#include "Numeric.h"

namespace trelmon {

namespace {

// Note-on numbers are clamped into 21..127, so a note of 10 plays as 21.
constexpr std::int32_t kLowestNote = 21;
constexpr std::int32_t kHighestNote = 127;
// Note-on velocities are clamped into 0..126, so 127 arrives as 126.
constexpr std::int32_t kHighestVelocity = 126;
// Sent to the keyboard in place of a note number to release every note at once.
constexpr std::int32_t kAllNotesOff = -1;
// Upper bound for oscillator pulse width; a width of 1.0 is stored as 0.99.
constexpr float kHighestPulseWidth = 0.99f;
// Floor for a free-running oscillator's frequency in Hz, so range 0 never sets a zero or negative
// pitch.
constexpr float kLowestFreeFrequency = 0.0001f;
// Frequency factors of oscillator ranges 1 to 5 (range 0 runs free).
constexpr float kRangeFactor[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
// Drift always runs at this fixed rate; only its depth follows the message.
constexpr float kDriftRate = 0.000002f;
// Drift depth is fineTune times this, so fineTune 0.3 gives depth 3, for the oscillators and the
// filter alike.
constexpr float kDriftDepthScale = 10.0f;
// The chorus shape the engine always sends: spread rate, spread and base delay in ms.
constexpr float kChorusSpreadRate = 0.02f;
constexpr float kChorusSpread = 0.25f;
constexpr float kChorusBaseDelay = 20.0f;
// The sample-and-hold lag time is fixed here; CTRL_SAMPLE_HOLD carries no lag of its own.
constexpr float kSampleHoldLagTime = 0.5f;

float dryGain(float dryWet) {
    return 1.0f - clampValue(finiteOr(dryWet, 0.0f), 0.0f, 1.0f);
}

}  // namespace

// Order matters: the assignment resets every field, so the two fills must follow it or they would
// be undone.
void EngineSettings::reset() {
    *this = EngineSettings{};
    oscPulseWidth.fill(0.2f);
    oscFrequency.fill(kOscillatorBaseFrequency);
}

// Holds references only, so the rack, allocator, settings and tables must all outlive the router.
ControlRouter::ControlRouter(ModuleRack& rack, VoiceAllocator& keyboard, EngineSettings& settings,
                             const EngineTables& tables)
    : rack_(rack), keyboard_(keyboard), settings_(settings), tables_(tables) {}

// Clamps oscIndex into the oscillator count, then updates that oscillator's stored width,
// frequency, free-running flag and sync. Range 0 takes coarseTune as Hz, and ranges 1 to 5 build
// the frequency from tables. Any other range leaves the frequency and free-running flag as they
// were, but still stores sync and resends the mode.
void ControlRouter::applyOscillatorTuning(const ControlMessage& m) {
    const std::size_t k = static_cast<std::size_t>(clampValue(m.oscIndex, 0, kOscillators - 1));
    // A non-finite width is ignored and the previous one kept; a finite one is bounded to 0..0.99.
    if (std::isfinite(m.width)) settings_.oscPulseWidth[k] = clampValue(m.width, 0.0f, kHighestPulseWidth);
    if (m.range == 0) {
        settings_.oscFreeRunning[k] = 1;
        // A coarseTune below 0.0001, including a negative one, gives 0.0001; 0.00005 becomes
        // 0.0001.
        settings_.oscFrequency[k] =
            m.coarseTune >= kLowestFreeFrequency ? finiteOr(m.coarseTune, kLowestFreeFrequency) : kLowestFreeFrequency;
    } else if (m.range >= 1 && m.range <= 5) {
        // coarseTune in 0..1 is scaled to a table index: 0.5 gives trunc(24.0) = 24, and values
        // past the table end are clamped to its last entry.
        const std::int32_t j =
            clampValue(saturatingTrunc<std::int32_t>(m.coarseTune * 48.0f), 0, kCoarseTuneEntries - 1);
        // With range 3 (factor 1), fineTune 1 and j 24, the result is kOscillatorBaseFrequency
        // times coarseTune(24); range 5 multiplies that by 4.
        const float frequency = kOscillatorBaseFrequency * m.fineTune * kRangeFactor[m.range - 1] * tables_.coarseTune(j);
        settings_.oscFreeRunning[k] = 0;
        // A non-finite product, for example from a non-finite fineTune, keeps the previous
        // frequency, while the free-running flag is still cleared.
        if (std::isfinite(frequency)) settings_.oscFrequency[k] = frequency;
    }
    settings_.oscSync[k] = m.sync;
    // oscillatorParams is shared by all three oscillators, so the flag is written just before the
    // control call and only oscillator k receives it.
    rack_.oscillatorParams.lowFrequencyMode = settings_.oscFreeRunning[k];
    rack_.oscillators[k].control(rack_.oscillatorParams, OscillatorModule::kLowFrequencyModeCode);
}

// Ids the switch does not list, including gaps in the numbering, fall to default and change
// nothing.
void ControlRouter::apply(const ControlMessage& m, std::int32_t id) {
    ModuleRack& r = rack_;
    switch (id) {
    case CTRL_NOTE_EVENT:
        // Only flag 3 is a note-on. Every other flag, not just 4, is handled as a note-off, sent
        // as the negated note: note 60 goes out as -60.
        if (m.flag == kNoteOnKind) {
            keyboard_.enqueueNote(clampValue(m.note, kLowestNote, kHighestNote), clampValue(m.velocity, 0, kHighestVelocity));
        } else {
            // Every negative note means all notes, so a note-off can never turn into a note-on.
            keyboard_.enqueueNote(m.note < 0 ? kAllNotesOff : -m.note, m.velocity);
        }
        break;
    case CTRL_ENVELOPE1:
        r.envelopeParams.attack = m.attack;
        r.envelopeParams.decay = m.decay;
        r.envelopeParams.release = m.release;
        r.envelopeParams.sustain = m.sustain;
        // env1 receives all four fields. envelopeParams is also used for env2, so each
        // CTRL_ENVELOPE1 must rewrite every field before sending.
        r.env1.control(r.envelopeParams, EnvelopeModule::kSettingsCode);
        break;
    case CTRL_ENVELOPE2:
        // The AR envelope: no decay, full sustain.
        r.envelopeParams.attack = m.attack;
        r.envelopeParams.decay = 0.0f;
        r.envelopeParams.release = m.release;
        r.envelopeParams.sustain = 1.0f;
        // Afterwards the shared struct holds decay 0 and sustain 1. env1 never picks these up,
        // because its case rewrites all four fields first.
        r.env2.control(r.envelopeParams, EnvelopeModule::kSettingsCode);
        break;
    case CTRL_OSC_TUNING:
        applyOscillatorTuning(m);
        break;
    case CTRL_OSC_MOD: {
        // oscIndex is clamped as in applyOscillatorTuning, so an out-of-range index reaches the
        // first or last oscillator.
        const std::size_t k = static_cast<std::size_t>(clampValue(m.oscIndex, 0, kOscillators - 1));
        // The four FM amounts come from amount[0..3] and are sent first.
        for (int i = 0; i < 4; ++i) r.oscillatorParams.fmAmount[i] = m.amount[i];
        r.oscillators[k].control(r.oscillatorParams, OscillatorModule::kFmAmountsCode);
        // fmAmount[0] is then reused to carry the PWM amount from amount[4]. Swapping the two
        // sends would deliver the PWM amount as FM 1, and the slot keeps the PWM value afterwards.
        r.oscillatorParams.fmAmount[0] = m.amount[4];
        r.oscillators[k].control(r.oscillatorParams, OscillatorModule::kPwmAmountCode);
        break;
    }
    case CTRL_FILTER:
        // Filter shape settings are only stored here; no filter control call happens.
        settings_.filterType = m.filterType;
        settings_.filterResonance = m.resonance;
        settings_.filterNotch = m.notch;
        settings_.filterCutoff = m.cutoff;
        settings_.filterGain = m.filterAux;
        break;
    case CTRL_FILTER_AUDIO:
        for (int i = 0; i < 5; ++i) r.filterParams.amount[i] = m.amount[i];
        r.filter.control(r.filterParams, FilterModule::kAudioAmountsCode);
        break;
    case CTRL_FILTER_FM:
        // The FM amounts share filterParams.amount with the audio amounts, overwriting slots 0..2
        // left by CTRL_FILTER_AUDIO.
        for (int i = 0; i < 3; ++i) r.filterParams.amount[i] = m.amount[i];
        r.filter.control(r.filterParams, FilterModule::kFmAmountsCode);
        break;
    case CTRL_VP_GAIN:
        r.voltageProcessorParams.channel = m.channel;
        r.voltageProcessorParams.gain = m.gain;
        // flag carries the invert switch and range carries the gain mode.
        r.voltageProcessorParams.invert = m.flag;
        r.voltageProcessorParams.range = m.range;
        r.voltageProcessors.control(r.voltageProcessorParams, VoltageProcessorModule::kGainCode);
        break;
    case CTRL_VP_AM:
        r.voltageProcessorParams.channel = m.channel;
        r.voltageProcessorParams.gain = m.gain;
        // Only channel and gain change; the struct's other fields keep the values of earlier
        // messages.
        r.voltageProcessors.control(r.voltageProcessorParams, VoltageProcessorModule::kAmAmountCode);
        break;
    case CTRL_VP_LINK:
        r.voltageProcessorParams.channel = m.channel;
        r.voltageProcessorParams.link = m.link;
        r.voltageProcessors.control(r.voltageProcessorParams, VoltageProcessorModule::kLinkCode);
        break;
    case CTRL_VCA:
        r.vcaParams.audio1Amount = m.amount[0];
        r.vcaParams.audio2Amount = m.amount[1];
        r.vcaParams.amLinearAmount = m.amount[2];
        r.vcaParams.amExponentialAmount = m.amount[3];
        // flag selects the linear AM mode and link the exponential one.
        r.vcaParams.linearMode = m.flag;
        r.vcaParams.exponentialMode = m.link;
        r.vca.control(r.vcaParams, VcaModule::kSettingsCode);
        break;
    case CTRL_PLAY_MODE:
        keyboard_.setPlayMode(m.playMode);
        break;
    case CTRL_PORTAMENTO:
        keyboard_.setPortamento(m.legato, m.portamentoOn, m.portamentoTime);
        break;
    case CTRL_BENDER_RANGE:
        keyboard_.setBendRange(m.benderRange);
        break;
    case CTRL_PITCH_BEND:
        keyboard_.setPitchBend(m.pitchBend);
        break;
    case CTRL_MOD_WHEEL:
        keyboard_.setModWheel(m.modWheel);
        break;
    case CTRL_AFTERTOUCH:
        keyboard_.setAftertouch(m.note, m.aftertouch);
        break;
    case CTRL_NOISE:
        // The plug-in sends the colour (a pole from 0.99 down to 0) in amount[0] and the level
        // in amount[1]; the colour is the noise filter's pole.
        r.noiseParams.timbre = m.amount[0];
        r.noiseParams.level = m.amount[1];
        r.noise.control(r.noiseParams, NoiseModule::kSettingsCode);
        break;
    case CTRL_DELAY:
        r.delayParams.timeLeft = m.delayTimeLeft;
        r.delayParams.ratioLeft = m.tempoRatio;
        r.delayParams.feedbackLeft = m.feedbackLeft;
        r.delayParams.ratioRight = m.tempoRatioRight;
        r.delayParams.timeRight = m.delayTimeRight;
        r.delayParams.feedbackRight = m.feedbackRight;
        r.delayParams.tempoSync = m.tempoSync;
        r.delayParams.tempo = m.tempo;
        r.delayParams.dryWet = m.dryWet;
        r.delay.control(r.delayParams, DelayEffect::kSettingsCode);
        // The on/off switch and the derived dry gain are kept in the settings rather than sent to
        // the delay.
        settings_.delayOn = m.flag;
        settings_.delayDryGain = dryGain(m.dryWet);
        break;
    case CTRL_CHORUS:
        r.chorusParams.aux = m.chorusAux;
        r.chorusParams.rate = m.chorusRate;
        r.chorusParams.depth = m.chorusDepth;
        // The spread rate, spread and base delay are overwritten with constants on every chorus
        // message.
        r.chorusParams.spreadRate = kChorusSpreadRate;
        r.chorusParams.spread = kChorusSpread;
        r.chorusParams.baseDelay = kChorusBaseDelay;
        r.chorusParams.dryWet = m.dryWet;
        r.chorus.control(r.chorusParams, ChorusEffect::kSettingsCode);
        settings_.chorusOn = m.flag;
        settings_.chorusDryGain = dryGain(m.dryWet);
        break;
    case CTRL_LFO:
        r.lfoParams.rate = m.rate;
        r.lfoParams.width = m.lfoShape;
        r.lfoParams.fadeTime = m.lfoSmoothing;
        r.lfoParams.vibratoDelay = m.vibratoDelay;
        for (int i = 0; i < 3; ++i) r.lfoParams.amount[i] = m.amount[i];
        r.lfoParams.tempoSync = m.tempoSync;
        r.lfoParams.tempo = m.tempo;
        r.lfoParams.tempoRatio = m.tempoRatio;
        r.lfo.control(r.lfoParams, LfoModule::kSettingsCode);
        break;
    case CTRL_SEQ_STEP_VALUE:
        r.sequencerParams.step = m.step;
        r.sequencerParams.stepValue = m.stepValue;
        r.sequencerParams.flag = m.flag;
        r.sequencer.control(r.sequencerParams, SequencerModule::kStepValueCode);
        break;
    case CTRL_SEQ_CLOCK:
        r.sequencerParams.rate = m.rate;
        r.sequencerParams.fmAmount = m.amount[0];
        r.sequencerParams.pwmAmount = m.amount[1];
        r.sequencerParams.tempoSync = m.tempoSync;
        r.sequencerParams.tempo = m.tempo;
        r.sequencerParams.tempoRatio = m.tempoRatio;
        // flag selects sixteen steps, random selects the random order and link selects the start
        // mode.
        r.sequencerParams.sixteenSteps = m.flag;
        r.sequencerParams.randomOrder = m.random;
        r.sequencerParams.width = m.width;
        r.sequencerParams.busMode = m.busMode;
        r.sequencerParams.startMode = m.link;
        r.sequencer.control(r.sequencerParams, SequencerModule::kClockCode);
        break;
    case CTRL_SEQ_STEP:
        r.sequencerParams.flag = m.flag;
        r.sequencer.control(r.sequencerParams, SequencerModule::kStepButtonCode);
        break;
    case CTRL_SEQ_RESET:
        // Reset and run/stop change no fields; they are requests sent with the struct as earlier
        // messages left it.
        r.sequencer.control(r.sequencerParams, SequencerModule::kResetRequestCode);
        break;
    case CTRL_SEQ_RUN:
        r.sequencer.control(r.sequencerParams, SequencerModule::kRunStopRequestCode);
        break;
    case CTRL_SEQ_STEP_BUS:
        r.sequencerParams.step = m.step;
        r.sequencerParams.busMode = m.busMode;
        r.sequencer.control(r.sequencerParams, SequencerModule::kStepBusCode);
        break;
    case CTRL_VOICES:
        keyboard_.setRequestedVoices(m.voiceCount, m.flag);
        break;
    case CTRL_A440:
        settings_.a440On = m.flag;
        break;
    case CTRL_HOLD:
        keyboard_.setHold(m.flag);
        break;
    case CTRL_ENV_FOLLOWER:
        r.followerParams.time = m.attack;
        r.followerParams.secondTime = m.sustain;
        r.follower.control(r.followerParams, EnvFollowerModule::kSettingsCode);
        break;
    case CTRL_SAMPLE_HOLD:
        r.sampleHoldParams.rate = m.rate;
        r.sampleHoldParams.level = m.amount[0];
        r.sampleHoldParams.lagTime = kSampleHoldLagTime;
        r.sampleHoldParams.tempoSync = m.tempoSync;
        r.sampleHoldParams.tempo = m.tempo;
        r.sampleHoldParams.tempoRatio = m.tempoRatio;
        r.sampleHold.control(r.sampleHoldParams, SampleHoldModule::kSettingsCode);
        break;
    case CTRL_RING_MOD:
        r.ringModulatorParams.amount1 = m.amount[0];
        r.ringModulatorParams.amount2 = m.amount[1];
        r.ringModulatorParams.highQuality = m.flag;
        r.ringModulator.control(r.ringModulatorParams, RingModulatorModule::kSettingsCode);
        break;
    case CTRL_VOICE_DETUNE:
        // fineTune carries the voice detune amount here and is passed to the allocator as it is.
        keyboard_.setDetune(m.fineTune);
        break;
    case CTRL_DRIFT:
        r.oscillatorParams.driftRate = kDriftRate;
        // The oscillators and the filter get the same depth, and all three oscillators receive it,
        // not just one.
        r.oscillatorParams.driftDepth = m.fineTune * kDriftDepthScale;
        for (auto& oscillator : r.oscillators) oscillator.control(r.oscillatorParams, OscillatorModule::kDriftCode);
        r.filterParams.driftRate = kDriftRate;
        r.filterParams.driftDepth = m.fineTune * kDriftDepthScale;
        r.filter.control(r.filterParams, FilterModule::kDriftCode);
        break;
    case CTRL_GENERAL:
        settings_.generalTune = finiteOr(m.fineTune, 1.0f);
        // gain is in dB and becomes 10^(gain/20), so 0 dB gives 1 and -6 dB gives about 0.5.
        settings_.volumeTarget = finiteOr(std::pow(10.0f, m.gain * 0.05f), 0.0f);
        break;
    case CTRL_MIXER:
        settings_.mixAmount1 = finiteOr(m.amount[0], 0.0f);
        settings_.mixAmount2 = finiteOr(m.amount[1], 0.0f);
        // Pan uses 0.5 as its finiteOr fallback, where the mix levels use 0.
        settings_.pan = finiteOr(m.amount[2], 0.5f);
        break;
    case CTRL_MANUAL_GATE_ON:
    case CTRL_MANUAL_GATE_OFF:
        // Both ids share one call; only CTRL_MANUAL_GATE_ON passes true.
        keyboard_.setManualGate(id == CTRL_MANUAL_GATE_ON);
        break;
    case CTRL_TRACKING: {
        // channel picks one tracking module, clamped into range; all of them share trackingParams.
        const std::size_t k = static_cast<std::size_t>(clampValue(m.channel, 0, kTrackingModules - 1));
        r.trackingParams.amount = m.amount[0];
        r.trackingParams.smoothing = m.attack;
        r.trackingParams.rate = m.rate;
        r.trackingParams.tempoSync = m.tempoSync;
        r.trackingParams.tempo = m.tempo;
        r.trackingParams.tempoRatio = m.tempoRatio;
        r.tracking[k].control(r.trackingParams, TrackingModule::kSettingsCode);
        break;
    }
    case CTRL_VP_LAG:
        r.voltageProcessorParams.channel = m.channel;
        // The lag time arrives in the attack field.
        r.voltageProcessorParams.lagTime = m.attack;
        r.voltageProcessors.control(r.voltageProcessorParams, VoltageProcessorModule::kLagCode);
        break;
    case CTRL_VIBRATO_DEPTH:
        keyboard_.setVibratoDepth(m.amount[0]);
        break;
    case CTRL_EXTERNAL_AUDIO:
        // amount[0] is doubled, so 0.5 gives an external gain of 1.
        settings_.externalGain = finiteOr(m.amount[0] * 2.0f, 0.0f);
        break;
    case CTRL_REVERB:
        settings_.reverbLeftAmount = finiteOr(m.amount[0], 0.0f);
        settings_.reverbRightAmount = finiteOr(m.amount[1], 0.0f);
        // The amounts stay in the settings; only the mode is sent to the reverb module.
        r.reverbParams.mode = m.flag;
        r.reverb.control(r.reverbParams, ReverbModule::kModeCode);
        break;
    case CTRL_GLIDE:
        keyboard_.setGlide(m.flag);
        break;
    default:
        break;  // ids without a meaning, and the sample rate (the frame's)
    }
}

}  // namespace trelmon
