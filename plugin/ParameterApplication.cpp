#include "ParameterApplication.h"

#include <algorithm>
#include <cmath>

#include "CableParameters.h"
#include "ModuleProtocol.h"
#include "Numeric.h"
#include "ParameterTapers.h"
#include "SynthEngine.h"

namespace trelmon {

namespace {

constexpr float kUnsyncedTempo = 120.0f;
constexpr float kFilterTunedAmount = 0.11111f;

// Id 109 in tempo-synced mode snaps to the nearest musical amount; unsynced, it only snaps inside
// narrow windows around them.
struct SnapStep {
    float below;
    float target;
};
constexpr SnapStep kSyncedFmSnaps[] = {
    {0.215f, 1.0f / 6.0f}, {0.2987f, 0.26416f}, {0.3804f, 1.0f / 3.0f},
    {0.4654f, 0.430827f},  {0.583f, 0.5f},
};
constexpr float kSyncedFmZeroBelow = 0.0833f;
constexpr float kSyncedFmTop = 2.0f / 3.0f;

struct SnapWindow {
    float low;
    float high;
    float centre;
};
constexpr SnapWindow kUnsyncedFmWindows[] = {
    {0.1616667f, 0.1716667f, 1.0f / 6.0f}, {0.25916f, 0.26916f, 0.26416f},
    {0.3283333f, 0.3383333f, 1.0f / 3.0f}, {0.425827f, 0.435827f, 0.430827f},
    {0.495f, 0.505f, 0.5f},                {0.6616667f, 0.6716667f, 2.0f / 3.0f},
};

float snapSequencerFm(float value, bool synced) {
    const float amount = applyTaper(AmountTaper, value);
    if (synced) {
        if (amount < kSyncedFmZeroBelow) return 0.0f;
        for (const SnapStep& step : kSyncedFmSnaps)
            if (amount < step.below) return inverseTaper(step.target);
        return inverseTaper(kSyncedFmTop);
    }
    for (const SnapWindow& window : kUnsyncedFmWindows)
        if (amount > window.low && amount < window.high) return inverseTaper(window.centre);
    return value;
}

// The filter's first FM input on its pre-wired keyboard source: an amount just around 1/9
// tunes the filter to the keyboard, so the knob is pulled onto it.
bool isFilterTuningAmount(float amount) {
    return amount > 0.11f && amount < 0.112f;
}

std::int32_t tempoRatioOf(float value) {
    return saturatingTrunc<std::int32_t>(ratioStep(value));
}

// The handlers. Each fills a message of its own, so calls on different threads never share one.
class GroupHandlers {
public:
    GroupHandlers(ProgramRecord& record, ParameterSink& sink) : record_(record), sink_(sink) {}

    void apply(int id, GroupOfId group);

private:
    float v(int id) const { return record_.parameter(id); }
    bool on(int id) const { return v(id) >= 0.5f; }
    // The id's value through its own curve.
    float tapered(int id) const { return applyTaper(*kParameterTaper[static_cast<std::size_t>(id)], v(id)); }
    float tapered(const TaperCurve& curve, float x) const { return applyTaper(curve, x); }
    void send(const ControlMessage& message, ControlMessageId id) { sink_.control(message, id); }
    void cable(int id, float amount) {
        sink_.connectCableParameter(v(id), amount, parameterInfo(id)->input);
    }
    void cableValue(float value, float amount, std::int32_t input) {
        sink_.connectCableParameter(value, amount, input);
    }
    float tempo() const { return static_cast<float>(sink_.hostTempo()); }

    void oscillatorTuning(int k);
    void oscillatorModulation(int k);
    void filter();
    void envelopeTrigger();
    void vca();
    void mixer();
    void ringModulator();
    void sampleHold();
    void electronicSwitch();
    void voltageProcessor(int pair);
    void tracking(int k);
    void lfo();
    void effects();
    void sequencerClock();
    void sequencerButtons();
    void playMode(bool sendMode);
    void voicesAndRepeat();

    ProgramRecord& record_;
    ParameterSink& sink_;
};

void GroupHandlers::oscillatorTuning(int k) {
    const int width = 8 * k;
    const int fine = width + 1;
    const int coarse = width + 2;
    const int rangeSwitch = 118 + 2 * k;
    ControlMessage m;
    m.oscIndex = k;
    m.width = k == 0 ? kOscillator1Width : tapered(width);
    m.fineTune = tapered(fine);
    const float r = v(rangeSwitch);
    m.range = r < 0.2f ? 0 : r < 0.4f ? 1 : r < 0.6f ? 2 : r < 0.8f ? 3 : 4;
    // The lowest range runs free at a frequency in hertz; the others take the coarse knob as it is.
    m.coarseTune = m.range >= 1 ? v(coarse) : tapered(coarse);
    m.sync = 0;
    if (k == 0) {
        // Oscillator 1's sync switch patches oscillator 2's sync output into its sync input,
        // which has no pre-wired source: -1 disconnects it.
        const bool synced = on(119);
        m.sync = synced ? 1 : 0;
        cableValue(synced ? static_cast<float>(OUTPUT_SYNCHRO_OSC2) : kCablePreWired, 1.0f, IN_SYNCHRO_OSC1);
    }
    send(m, CTRL_OSC_TUNING);
}

void GroupHandlers::oscillatorModulation(int k) {
    const int firstAmount = 3 + 8 * k;
    const int firstCable = 178 + 5 * k;
    ControlMessage m;
    m.oscIndex = k;
    for (int i = 0; i < 5; ++i) m.amount[i] = tapered(firstAmount + i);
    send(m, CTRL_OSC_MOD);
    for (int i = 0; i < 5; ++i) cable(firstCable + i, v(firstAmount + i));
}

void GroupHandlers::filter() {
    ControlMessage m;
    m.cutoff = tapered(24) * tapered(25);
    m.notch = tapered(27);
    m.filterAux = 0.0f;
    m.resonance = tapered(26);
    const float type = v(124);
    m.filterType = type < 0.2f ? 10 : type < 0.4f ? 7 : type < 0.6f ? 5 : type < 0.8f ? 6 : 12;
    if (m.filterType == 12) m.resonance = tapered(SteepResonanceTaper, v(26));
    send(m, CTRL_FILTER);

    for (int i = 0; i < 5; ++i) m.amount[i] = tapered(28 + i);
    send(m, CTRL_FILTER_AUDIO);

    m.amount[0] = tapered(33);
    if (v(198) == kCablePreWired && isFilterTuningAmount(m.amount[0])) {
        m.amount[0] = 0.1111111f;
        record_.setParameter(33, inverseTaper(kFilterTunedAmount));
    }
    m.amount[1] = tapered(34);
    m.amount[2] = tapered(35);
    send(m, CTRL_FILTER_FM);

    for (int i = 0; i < 5; ++i) cable(193 + i, v(28 + i));
    for (int i = 0; i < 3; ++i) cable(198 + i, v(33 + i));
}

void GroupHandlers::envelopeTrigger() {
    const float adsr = v(201);
    const float all = v(202);
    const float gate = static_cast<float>(OUTPUT_KEYBOARD_GATE);
    if (on(126)) {
        cableValue(gate, 1.0f, IN_TRIGG_ENVELOPPE_ALL);
        if (adsr >= 0.0f)
            cableValue(adsr, 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
        else
            cableValue(gate, adsr == kCableNone ? 0.0f : 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
        return;
    }
    // Triggered by the sample and hold's clock unless a cord says otherwise.
    const float clock = static_cast<float>(OUTPUT_CLOCK_SAMPLE_HOLD);
    if (all >= 0.0f)
        cableValue(all, 1.0f, IN_TRIGG_ENVELOPPE_ALL);
    else
        cableValue(clock, all == kCableNone ? 0.0f : 1.0f, IN_TRIGG_ENVELOPPE_ALL);
    if (adsr >= 0.0f)
        cableValue(adsr, 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
    else
        cableValue(all >= 0.0f ? all : clock, (adsr == kCableNone || all == kCableNone) ? 0.0f : 1.0f,
                   IN_TRIGG_ENVELOPPE_ADSR);
}

void GroupHandlers::vca() {
    ControlMessage m;
    for (int i = 0; i < 4; ++i) m.amount[i] = tapered(42 + i);
    m.flag = on(207) ? 1 : 0;
    m.link = on(208) ? 1 : 0;
    send(m, CTRL_VCA);
    for (int i = 0; i < 4; ++i) cable(203 + i, v(42 + i));
}

void GroupHandlers::mixer() {
    ControlMessage m;
    m.amount[0] = tapered(46);
    m.amount[1] = tapered(47);
    m.amount[2] = tapered(48);
    send(m, CTRL_MIXER);
    cable(209, v(46));
    cable(210, v(47));
    cable(211, 1.0f);
    cable(212, 1.0f);
    cable(213, 1.0f);
}

void GroupHandlers::ringModulator() {
    ControlMessage m;
    m.amount[0] = tapered(52);
    m.amount[1] = tapered(53);
    m.link = on(127) ? 1 : 0;
    m.flag = on(128) ? 1 : 0;
    send(m, CTRL_RING_MOD);
    cable(216, v(52));
    cable(217, v(53));
}

void GroupHandlers::sampleHold() {
    ControlMessage m;
    m.amount[0] = tapered(56);
    // This switch follows the tempo in its lower position.
    if (v(142) < 0.5f) {
        m.tempoSync = 1;
        m.tempo = tempo();
        m.tempoRatio = tempoRatioOf(v(57));
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
        m.rate = tapered(57);
    }
    send(m, CTRL_SAMPLE_HOLD);
    cable(218, v(56));
}

void GroupHandlers::electronicSwitch() {
    cable(220, 1.0f);
    cable(221, 1.0f);
    // The clock costs nothing while neither signal input is patched.
    cable(222, (v(220) >= 0.0f || v(221) >= 0.0f) ? 1.0f : 0.0f);
}

void GroupHandlers::voltageProcessor(int pair) {
    const int mix = 58 + pair;
    const int lag = 62 + pair;
    const int am = 66 + pair;
    const int invert = 132 + pair;
    ControlMessage m;
    m.flag = on(invert) ? 1 : 0;
    m.link = 0;
    m.channel = 2 * pair;
    m.gain = tapered(AmountTaper, 1.0f - v(mix));
    m.range = 0;
    send(m, CTRL_VP_GAIN);
    m.attack = tapered(lag);
    send(m, CTRL_VP_LAG);
    m.link = pair == 0 ? 0 : (on(129 + pair - 1) ? 1 : 0);
    send(m, CTRL_VP_LINK);
    m.gain = tapered(BipolarTaper, v(am));
    send(m, CTRL_VP_AM);

    m.channel = 2 * pair + 1;
    m.gain = tapered(AmountTaper, v(mix));
    m.range = 0;
    send(m, CTRL_VP_GAIN);
    m.attack = 0.0f;
    send(m, CTRL_VP_LAG);
    m.link = 1;
    send(m, CTRL_VP_LINK);
    m.gain = tapered(BipolarTaper, 1.0f - v(am));
    send(m, CTRL_VP_AM);
}

void GroupHandlers::tracking(int k) {
    const int frequency = 78 + k;
    ControlMessage m;
    m.channel = k;
    m.amount[0] = tapered(70 + k);
    m.attack = tapered(74 + k);
    if (on(143 + k)) {
        m.tempoSync = 1;
        m.tempoRatio = tempoRatioOf(v(frequency));
        m.tempo = tempo();
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
    }
    m.rate = v(frequency) == 0.0f ? 0.0f : tapered(frequency);
    send(m, CTRL_TRACKING);
}

void GroupHandlers::lfo() {
    ControlMessage m;
    m.lfoShape = 0.5f;
    m.vibratoDelay = tapered(84);
    m.lfoSmoothing = 0.1f;
    m.amount[0] = 0.0f;
    m.amount[1] = 0.0f;
    m.amount[2] = tapered(85);
    if (on(141)) {
        m.tempo = tempo();
        m.tempoRatio = tempoRatioOf(v(82));
        m.tempoSync = 1;
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
    }
    m.rate = tapered(82);
    send(m, CTRL_LFO);
    m.amount[0] = tapered(83);
    send(m, CTRL_VIBRATO_DEPTH);
    cable(239, v(83));
}

void GroupHandlers::effects() {
    // The effects cover gates both effects; the chorus and delay on switches take no part.
    const bool coverOpen = on(263);
    ControlMessage chorus;
    chorus.chorusRate = tapered(86);
    chorus.chorusDepth = v(87) * 0.15f;
    chorus.dryWet = tapered(88);
    chorus.chorusAux = 0.0f;
    chorus.flag = (coverOpen && v(88) != 0.0f) ? 1 : 0;
    send(chorus, CTRL_CHORUS);

    ControlMessage delay;
    if (on(138)) {
        delay.tempoRatio = tempoRatioOf(v(136));
        delay.tempoRatioRight = tempoRatioOf(v(137));
        delay.tempo = tempo();
        delay.tempoSync = 1;
    } else {
        delay.tempoSync = 0;
        delay.tempoRatio = 1;
        delay.tempo = kUnsyncedTempo;
    }
    delay.delayTimeLeft = tapered(136);
    delay.delayTimeRight = tapered(137);
    delay.feedbackLeft = v(89);
    delay.feedbackRight = v(90);
    delay.flag = (coverOpen && v(91) != 0.0f) ? 1 : 0;
    delay.dryWet = tapered(91);
    send(delay, CTRL_DELAY);
}

void GroupHandlers::sequencerClock() {
    ControlMessage m;
    if (on(165)) {
        m.tempoRatio = tempoRatioOf(v(108));
        m.tempo = tempo();
        m.tempoSync = 1;
    } else {
        m.tempoSync = 0;
        m.tempoRatio = 1;
        m.tempo = kUnsyncedTempo;
    }
    m.rate = tapered(108);
    // Eight steps in the switch's upper position, sixteen below.
    m.flag = v(163) < 0.5f ? 1 : 0;
    m.random = on(164) ? 1 : 0;
    const float bus3 = v(169);
    m.busMode = bus3 < 1.0f / 3.0f ? 0 : bus3 < 2.0f / 3.0f ? 1 : 2;
    m.link = on(170) ? 1 : 0;
    m.amount[0] = tapered(109);
    m.amount[1] = tapered(110);
    m.width = tapered(111);
    send(m, CTRL_SEQ_CLOCK);
}

void GroupHandlers::sequencerButtons() {
    ControlMessage m;
    m.flag = on(166) ? 1 : 0;
    send(m, CTRL_SEQ_STEP);
    if (on(167)) send(m, CTRL_SEQ_RESET);
    if (on(168)) send(m, CTRL_SEQ_RUN);
}

void GroupHandlers::playMode(bool sendMode) {
    const float mode = v(253);
    ControlMessage m;
    m.playMode = mode < 1.0f / 3.0f ? kPlayPoly : mode < 2.0f / 3.0f ? kPlayUnison : kPlayMono;
    // Poly and unison spread the voices with the detune knob; mono turns it into drift.
    const bool spread = m.playMode != kPlayMono;
    m.fineTune = v(171);
    send(m, spread ? CTRL_VOICE_DETUNE : CTRL_DRIFT);
    m.fineTune = 0.1f;
    send(m, spread ? CTRL_DRIFT : CTRL_VOICE_DETUNE);
    if (sendMode) send(m, CTRL_PLAY_MODE);
}

void GroupHandlers::voicesAndRepeat() {
    ControlMessage m;
    const float repeat = v(255);
    if (repeat < 1.0f / 3.0f) {
        m.flag = 1;
        cableValue(static_cast<float>(OUTPUT_SQUARE_MONO_LFO), 1.0f, IN_AUTO_REPEAT_KEYBOARD);
    } else if (repeat < 2.0f / 3.0f) {
        // The auto-repeat input has no pre-wired source: -1 disconnects it.
        m.flag = 0;
        cableValue(kCablePreWired, 1.0f, IN_AUTO_REPEAT_KEYBOARD);
    } else {
        m.flag = 2;
        cableValue(static_cast<float>(OUTPUT_SQUARE_MONO_LFO), 1.0f, IN_AUTO_REPEAT_KEYBOARD);
    }
    m.voiceCount = voiceCountOf(v(254));
    send(m, CTRL_VOICES);
}

void GroupHandlers::apply(int id, GroupOfId group) {
    ControlMessage m;
    switch (group.group) {
    case ParameterGroup::StoredOnly:
        break;
    case ParameterGroup::OscillatorTuning:
        oscillatorTuning(group.index);
        break;
    case ParameterGroup::OscillatorModulation:
        oscillatorModulation(group.index);
        break;
    case ParameterGroup::Filter:
        filter();
        break;
    case ParameterGroup::Envelope1:
        m.attack = tapered(36);
        m.decay = tapered(37);
        m.release = tapered(39);
        m.sustain = v(38);
        send(m, CTRL_ENVELOPE1);
        break;
    case ParameterGroup::Envelope2:
        m.attack = tapered(40);
        m.release = tapered(41);
        send(m, CTRL_ENVELOPE2);
        break;
    case ParameterGroup::ManualGate:
        // A button: pressed strictly above the middle.
        send(m, v(125) > 0.5f ? CTRL_MANUAL_GATE_ON : CTRL_MANUAL_GATE_OFF);
        break;
    case ParameterGroup::EnvelopeTrigger:
        envelopeTrigger();
        break;
    case ParameterGroup::Vca:
        vca();
        break;
    case ParameterGroup::Mixer:
        mixer();
        break;
    case ParameterGroup::Reverb:
        m.amount[0] = tapered(49);
        m.amount[1] = tapered(50);
        m.flag = 6;
        send(m, CTRL_REVERB);
        break;
    case ParameterGroup::EnvFollower:
        m.attack = tapered(51);
        m.sustain = 0.5f;
        send(m, CTRL_ENV_FOLLOWER);
        cable(215, v(51));
        break;
    case ParameterGroup::RingModulator:
        ringModulator();
        break;
    case ParameterGroup::Noise:
        m.amount[0] = tapered(54);
        m.amount[1] = tapered(55);
        send(m, CTRL_NOISE);
        break;
    case ParameterGroup::SampleHold:
        sampleHold();
        break;
    case ParameterGroup::ElectronicSwitch:
        electronicSwitch();
        break;
    case ParameterGroup::ExternalAudio:
        m.amount[0] = tapered(113);
        send(m, CTRL_EXTERNAL_AUDIO);
        break;
    case ParameterGroup::VoltageProcessor:
        voltageProcessor(group.index);
        break;
    case ParameterGroup::Tracking:
        tracking(group.index);
        break;
    case ParameterGroup::Lfo:
        lfo();
        break;
    case ParameterGroup::Effects:
        effects();
        break;
    case ParameterGroup::SequencerStepValue:
        m.step = id - 92;
        m.stepValue = 2.0f * v(id) - 1.0f;
        m.flag = sink_.reapplyingPreset() ? 1 : 0;
        send(m, CTRL_SEQ_STEP_VALUE);
        break;
    case ParameterGroup::SequencerStepBus: {
        const float bus = v(id);
        m.step = id - 147;
        m.busMode = bus < 1.0f / 3.0f ? 2 : bus < 2.0f / 3.0f ? 1 : 0;
        send(m, CTRL_SEQ_STEP_BUS);
        break;
    }
    case ParameterGroup::SequencerClock:
        sequencerClock();
        break;
    case ParameterGroup::SequencerButtons:
        sequencerButtons();
        break;
    case ParameterGroup::Portamento:
        m.legato = on(175) ? 1 : 0;
        m.portamentoOn = on(174) ? 1 : 0;
        m.flag = 0;
        m.portamentoTime = tapered(112);
        send(m, CTRL_PORTAMENTO);
        break;
    case ParameterGroup::PlayMode:
        playMode(true);
        break;
    case ParameterGroup::VoiceDetune:
        playMode(false);
        break;
    case ParameterGroup::Hold:
        // Hold is on in the switch's lower position.
        m.flag = v(172) < 0.5f ? 1 : 0;
        send(m, CTRL_HOLD);
        break;
    case ParameterGroup::Glide:
        m.flag = on(173) ? 1 : 0;
        send(m, CTRL_GLIDE);
        break;
    case ParameterGroup::A440:
        m.flag = on(176) ? 1 : 0;
        send(m, CTRL_A440);
        break;
    case ParameterGroup::BenderRange:
        m.benderRange = v(177);
        send(m, CTRL_BENDER_RANGE);
        break;
    case ParameterGroup::PitchBend:
        m.pitchBend = 2.0f * v(114) - 1.0f;
        send(m, CTRL_PITCH_BEND);
        break;
    case ParameterGroup::ModWheel:
        m.modWheel = v(115);
        send(m, CTRL_MOD_WHEEL);
        break;
    case ParameterGroup::VoicesAndRepeat:
        voicesAndRepeat();
        break;
    case ParameterGroup::General:
        m.fineTune = tapered(117);
        m.gain = tapered(116);
        send(m, CTRL_GENERAL);
        break;
    case ParameterGroup::LoneCable:
        cable(id, 1.0f);
        break;
    case ParameterGroup::PresetSelection:
        sink_.applyPresetSelection(id);
        break;
    case ParameterGroup::TrackingCurve:
        sink_.loadTrackingCurve(id - kFirstCurveNotice);
        break;
    case ParameterGroup::MidiChannel:
        sink_.applyMidiChannel(midiChannelOf(v(kMidiChannelParameter)));
        break;
    }
}

}  // namespace

float safeParameterValue(int id, float value) noexcept {
    const ParameterInfo* info = parameterInfo(id);
    if (!info) return value;
    const float fallback = kDefaultParameterValues[static_cast<std::size_t>(id)];
    switch (info->kind) {
    case ParameterKind::CurveNotice:
        return value;
    case ParameterKind::Cable:
        return safeCableValue(value);
    case ParameterKind::VoiceCount:
        return std::isnan(value) ? fallback : std::clamp(value, 0.0f, static_cast<float>(kMaxVoices - 1));
    case ParameterKind::MidiChannel:
        return static_cast<float>(midiChannelOf(std::isnan(value) ? fallback : value));
    case ParameterKind::Continuous:
    case ParameterKind::Switch2:
    case ParameterKind::Switch3:
    case ParameterKind::Switch5:
    case ParameterKind::Button:
    case ParameterKind::Selection:
        break;
    }
    return std::isnan(value) ? fallback : std::clamp(value, 0.0f, 1.0f);
}

float storeParameter(ProgramRecord& record, int id, float value) noexcept {
    if (!isStoredParameter(id)) return value;
    const float safe = safeParameterValue(id, value);
    float stored = safe;
    float told = safe;
    if (id == 33) {
        if (record.parameter(198) == kCablePreWired && isFilterTuningAmount(applyTaper(AmountTaper, safe)))
            stored = inverseTaper(kFilterTunedAmount);
    } else if (id == 109) {
        stored = snapSequencerFm(safe, record.parameter(165) >= 0.5f);
        told = stored;
    }
    record.setParameter(id, stored);
    return told;
}

void applyParameter(int id, ProgramRecord& record, ParameterSink& sink) {
    if (!isParameterId(id)) return;
    GroupHandlers(record, sink).apply(id, kParameterGroupOfId[static_cast<std::size_t>(id)]);
}

std::int32_t selectionIndex(float selection, std::int32_t count) noexcept {
    if (count <= 0) return 0;
    const std::int32_t index = saturatingTrunc<std::int32_t>(selection * static_cast<float>(count) + 0.5f);
    return std::clamp(index, 0, count - 1);
}

std::int32_t voiceCountOf(float value) noexcept {
    return std::clamp(saturatingTrunc<std::int32_t>(value + 1.0f, 1), 1, kMaxVoices);
}

float safeCurvePoint(float value) noexcept {
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

std::int32_t midiChannelOf(float value) noexcept {
    const std::int32_t channel = saturatingTrunc<std::int32_t>(value);
    return channel < 0 || channel > 16 ? 0 : channel;
}

}  // namespace trelmon
