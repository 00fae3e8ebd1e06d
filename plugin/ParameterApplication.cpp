/*
 * Turns the values stored in a program record into control messages and cable connections for a
 * parameter sink, and keeps stored values inside the ranges their kinds allow. applyParameter
 * looks up the handler group of a changed id; GroupHandlers then rereads every value of that group
 * from the record, shapes the values through their taper curves and sends one or more
 * ControlMessages, often followed by cable connections whose amounts are the raw knob values.
 * storeParameter and makeProgramSafe form the write side: NaN becomes the id's default, values are
 * clamped, and two FM amounts are snapped onto fixed values. The helpers at the end turn stored
 * floats into selection indices, voice counts and MIDI channels.
 */
#include "ParameterApplication.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "CableParameters.h"
#include "ModuleProtocol.h"
#include "Numeric.h"
#include "ParameterTapers.h"
#include "SynthEngine.h"

namespace trelmon {

namespace {

using P = ParamId;

// Sent as the tempo in every message whose tempo sync is off, where the host tempo would otherwise
// go.
constexpr float kUnsyncedTempo = 120.0f;
constexpr float kFilterTunedAmount = 0.11111f;

// The sequencer's FM amount in tempo-synced mode snaps to the nearest musical amount; unsynced, it only snaps inside
// narrow windows around them.
struct SnapStep {
    // Exclusive upper bound, in tapered amount, of the range that snaps to target.
    float below;
    // Tapered amount the range snaps to; it is returned as a knob value through inverseTaper.
    float target;
};
// Walked in ascending order and the first bound above the amount wins, e.g. a tapered amount of
// 0.25 fails 0.215, passes 0.2987 and snaps to 0.26416.
constexpr SnapStep kSyncedFmSnaps[] = {
    {0.215f, 1.0f / 6.0f}, {0.2987f, 0.26416f}, {0.3804f, 1.0f / 3.0f},
    {0.4654f, 0.430827f},  {0.583f, 0.5f},
};
// Below this tapered amount a synced value becomes a plain 0.0f, with no inverseTaper applied.
constexpr float kSyncedFmZeroBelow = 0.0833f;
// Target for synced amounts at or above the last bound, 0.583.
constexpr float kSyncedFmTop = 2.0f / 3.0f;

// An open interval (low, high) of tapered amounts that is pulled onto centre.
struct SnapWindow {
    float low;
    float high;
    float centre;
};
// Each window is its centre plus or minus 0.005; amounts between windows pass through untouched.
constexpr SnapWindow kUnsyncedFmWindows[] = {
    {0.1616667f, 0.1716667f, 1.0f / 6.0f}, {0.25916f, 0.26916f, 0.26416f},
    {0.3283333f, 0.3383333f, 1.0f / 3.0f}, {0.425827f, 0.435827f, 0.430827f},
    {0.495f, 0.505f, 0.5f},                {0.6616667f, 0.6716667f, 2.0f / 3.0f},
};

// Compares in tapered space and returns a knob value. For example, unsynced with a tapered amount
// of 0.5 gives inverseTaper(0.5) through the 0.495 to 0.505 window, while 0.45 matches no window
// and returns the input value unchanged.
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
    // An open interval around 1/9; the value 0.1111 falls inside it.
    return amount > 0.11f && amount < 0.112f;
}

// ratioStep's result is truncated to a 32-bit tempo ratio, the form every synced message carries.
std::int32_t tempoRatioOf(float value) {
    return saturatingTrunc<std::int32_t>(ratioStep(value));
}

// The handlers. Each fills a message of its own, so calls on different threads never share one.
class GroupHandlers {
public:
    // Holds only references; applyParameter builds a fresh instance for each call.
    GroupHandlers(ProgramRecord& record, ParameterSink& sink) : record_(record), sink_(sink) {}

    void apply(int id, ParameterHandler group);

private:
    // The raw stored value, before any taper.
    float v(int id) const { return record_.parameter(id); }
    // A two-position switch counts as on from 0.5 upward.
    bool on(int id) const { return v(id) >= 0.5f; }
    // The id's value through its own curve.
    float tapered(int id) const { return applyTaper(*parameterInfo(id)->taper, v(id)); }
    // Shapes any value with an explicit curve, used when a parameter's own taper is not the one
    // wanted.
    float tapered(const TaperCurve& curve, float x) const { return applyTaper(curve, x); }
    void send(const ControlMessage& message, ControlMessageId id) { sink_.control(message, id); }
    // Connects the cord whose source is the id's stored value, at the given amount, into the input
    // named by the id's parameter info.
    void cable(int id, float amount) {
        sink_.connectCableParameter(v(id), amount, parameterInfo(id)->input);
    }
    void cableValue(float value, float amount, std::int32_t input) {
        sink_.connectCableParameter(value, amount, input);
    }
    // The host tempo as the sink reports it, narrowed to float for the message.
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

// For k = 1, the width id is WidthOsc1 + 8 and the range switch RangeOsc1 + 2. Oscillator 1
// ignores its width knob and always sends kOscillator1Width.
void GroupHandlers::oscillatorTuning(int k) {
    // The three oscillators' knobs lie 8 ids apart, their switches 2.
    const int width = P::WidthOsc1 + 8 * k;
    const int fine = P::FineTuneOsc1 + 8 * k;
    const int coarse = P::CoarseTuneOsc1 + 8 * k;
    const int rangeSwitch = P::RangeOsc1 + 2 * k;
    ControlMessage m;
    m.oscIndex = k;
    m.width = k == 0 ? kOscillator1Width : tapered(width);
    m.fineTune = tapered(fine);
    const float r = v(rangeSwitch);
    // Five-position switch in fifths, e.g. 0.5 gives range 2.
    m.range = r < 0.2f ? 0 : r < 0.4f ? 1 : r < 0.6f ? 2 : r < 0.8f ? 3 : 4;
    // The lowest range runs free at a frequency in hertz; the others take the coarse knob as it is.
    m.coarseTune = m.range >= 1 ? v(coarse) : tapered(coarse);
    // Oscillators 2 and 3 always send sync off; only oscillator 1 reads a sync switch.
    m.sync = 0;
    if (k == 0) {
        // Oscillator 1's sync switch patches oscillator 2's sync output into its sync input,
        // which has no pre-wired source: -1 disconnects it.
        const bool synced = on(P::SynchroOsc1);
        m.sync = synced ? 1 : 0;
        cableValue(synced ? static_cast<float>(OUTPUT_SYNCHRO_OSC2) : kCablePreWired, 1.0f, IN_SYNCHRO_OSC1);
    }
    send(m, CTRL_OSC_TUNING);
}

// Sends the five tapered FM amounts first, then patches the five cords; these lie 5 ids apart
// while the amounts lie 8 apart. Each cord's amount is the untapered knob value.
void GroupHandlers::oscillatorModulation(int k) {
    const int firstAmount = P::AmountFm1Osc1 + 8 * k;
    const int firstCable = P::InFm1Osc1 + 5 * k;
    ControlMessage m;
    m.oscIndex = k;
    for (int i = 0; i < 5; ++i) m.amount[i] = tapered(firstAmount + i);
    send(m, CTRL_OSC_MOD);
    for (int i = 0; i < 5; ++i) cable(firstCable + i, v(firstAmount + i));
}

void GroupHandlers::filter() {
    ControlMessage m;
    // Cutoff is the product of the fine and coarse curves, so each knob scales the other.
    m.cutoff = tapered(P::FineTuneFilter) * tapered(P::CoarseTuneFilter);
    m.notch = tapered(P::NotchFreqFilter);
    m.filterAux = 0.0f;
    m.resonance = tapered(P::ResonanceFilter);
    const float type = v(P::TypeFilter);
    // Maps the five switch positions to the filter type codes; only the top position (12) also
    // swaps the resonance onto the steeper curve.
    m.filterType = type < 0.2f ? 10 : type < 0.4f ? 7 : type < 0.6f ? 5 : type < 0.8f ? 6 : 12;
    if (m.filterType == 12) m.resonance = tapered(SteepResonanceTaper, v(P::ResonanceFilter));
    send(m, CTRL_FILTER);

    // The same message is reused, so the cutoff, type and resonance set above still ride along
    // with the audio and FM messages.
    for (int i = 0; i < 5; ++i) m.amount[i] = tapered(P::AmountAudio1Filter + i);
    send(m, CTRL_FILTER_AUDIO);

    m.amount[0] = tapered(P::AmountFm1Filter);
    // The snap changes the record as well as the message, so the stored knob stays on the tuned
    // amount after this call.
    if (v(P::InFm1Filter) == kCablePreWired && isFilterTuningAmount(m.amount[0])) {
        m.amount[0] = 0.1111111f;
        record_.setParameter(P::AmountFm1Filter, inverseTaper(kFilterTunedAmount));
    }
    m.amount[1] = tapered(P::AmountFm2Filter);
    m.amount[2] = tapered(P::AmountFm3Filter);
    send(m, CTRL_FILTER_FM);

    // Cord amounts use the raw knob values; the first FM cord reads the amount after any snap
    // above.
    for (int i = 0; i < 5; ++i) cable(P::InAudio1Filter + i, v(P::AmountAudio1Filter + i));
    for (int i = 0; i < 3; ++i) cable(P::InFm1Filter + i, v(P::AmountFm1Filter + i));
}

// Cord values of zero or more name a patched source; negative ones are kCablePreWired or
// kCableNone. With the selector on, ALL follows the keyboard gate, and ADSR follows its own cord
// or falls back to the gate, muted when it is kCableNone.
void GroupHandlers::envelopeTrigger() {
    const float adsr = v(P::InTriggEnveloppeAdsr);
    const float all = v(P::InTriggEnveloppeAll);
    const float gate = static_cast<float>(OUTPUT_KEYBOARD_GATE);
    if (on(P::ChoixTriggEnveloppes)) {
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
    // With the selector off, an unpatched ADSR follows ALL's cord or the clock. For example, ALL
    // patched to a source and ADSR pre-wired gives that source at amount 1, while kCableNone on
    // either side gives amount 0.
    if (adsr >= 0.0f)
        cableValue(adsr, 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
    else
        cableValue(all >= 0.0f ? all : clock, (adsr == kCableNone || all == kCableNone) ? 0.0f : 1.0f,
                   IN_TRIGG_ENVELOPPE_ADSR);
}

// Four tapered audio amounts; the two AM mode switches travel in flag and link.
void GroupHandlers::vca() {
    ControlMessage m;
    for (int i = 0; i < 4; ++i) m.amount[i] = tapered(P::AmountAudio1Vca + i);
    m.flag = on(P::ModeAm1Vca) ? 1 : 0;
    m.link = on(P::ModeAm2Vca) ? 1 : 0;
    send(m, CTRL_VCA);
    for (int i = 0; i < 4; ++i) cable(P::InAudio1Vca + i, v(P::AmountAudio1Vca + i));
}

// Only the two audio cords scale with their knobs; the left, right and pan cords always connect at
// full amount.
void GroupHandlers::mixer() {
    ControlMessage m;
    m.amount[0] = tapered(P::AmountAudio1Mixer);
    m.amount[1] = tapered(P::AmountAudio2Mixer);
    m.amount[2] = tapered(P::AmountPanMixer);
    send(m, CTRL_MIXER);
    cable(P::InAudio1Mixer, v(P::AmountAudio1Mixer));
    cable(P::InAudio2Mixer, v(P::AmountAudio2Mixer));
    cable(P::InLeftMixer, 1.0f);
    cable(P::InRightMixer, 1.0f);
    cable(P::InPanMixer, 1.0f);
}

void GroupHandlers::ringModulator() {
    ControlMessage m;
    m.amount[0] = tapered(P::AmountAudio1Ringmod);
    m.amount[1] = tapered(P::AmountAudio2Ringmod);
    // The DC and HQ selections reuse the generic link and flag fields.
    m.link = on(P::SelectDcRingmod) ? 1 : 0;
    m.flag = on(P::SelectHqRingmod) ? 1 : 0;
    send(m, CTRL_RING_MOD);
    cable(P::InAudio1Ringmod, v(P::AmountAudio1Ringmod));
    cable(P::InAudio2Ringmod, v(P::AmountAudio2Ringmod));
}

void GroupHandlers::sampleHold() {
    ControlMessage m;
    m.amount[0] = tapered(P::LevelSampleHold);
    // This switch follows the tempo in its lower position.
    if (v(P::SynchroSampleHold) < 0.5f) {
        m.tempoSync = 1;
        m.tempo = tempo();
        // When synced, the ratio comes from the raw rate knob; unsynced, the tapered rate is sent
        // instead.
        m.tempoRatio = tempoRatioOf(v(P::RateSampleHold));
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
        m.rate = tapered(P::RateSampleHold);
    }
    send(m, CTRL_SAMPLE_HOLD);
    cable(P::InAudioSampleHold, v(P::LevelSampleHold));
}

void GroupHandlers::electronicSwitch() {
    // Both signal cords connect at full amount; the clock cord's amount is 1 only while A or B is
    // patched and 0 otherwise.
    cable(P::InAElectSwitch, 1.0f);
    cable(P::InBElectSwitch, 1.0f);
    // The clock costs nothing while neither signal input is patched.
    cable(P::InClkElectSwitch, (v(P::InAElectSwitch) >= 0.0f || v(P::InBElectSwitch) >= 0.0f) ? 1.0f : 0.0f);
}

// One pair drives channels 2*pair and 2*pair + 1 with complementary settings. For example, mix
// 0.25 gives channel 0 a gain of taper(0.75) and channel 1 a gain of taper(0.25), and the AM knob
// am is split into am and 1 - am. Each channel sends gain, lag, link and AM in that order.
void GroupHandlers::voltageProcessor(int pair) {
    const int mix = P::Mixe1_2VoltageProcessor + pair;
    const int lag = P::Lag1_2VoltageProcessor + pair;
    const int am = P::AmountAm1VoltageProcessor + pair;
    const int invert = P::Inv1_2VoltageProcessor + pair;
    ControlMessage m;
    m.flag = on(invert) ? 1 : 0;
    m.link = 0;
    m.channel = 2 * pair;
    m.gain = tapered(AmountTaper, 1.0f - v(mix));
    m.range = 0;
    send(m, CTRL_VP_GAIN);
    m.attack = tapered(lag);
    send(m, CTRL_VP_LAG);
    // Pair 0 is never linked; pair p reads the switch at Link3_4 + p - 1.
    m.link = pair == 0 ? 0 : (on(P::Link3_4VoltageProcessor + pair - 1) ? 1 : 0);
    send(m, CTRL_VP_LINK);
    m.gain = tapered(BipolarTaper, v(am));
    send(m, CTRL_VP_AM);

    m.channel = 2 * pair + 1;
    m.gain = tapered(AmountTaper, v(mix));
    m.range = 0;
    send(m, CTRL_VP_GAIN);
    // The second channel of a pair has no lag and is always linked.
    m.attack = 0.0f;
    send(m, CTRL_VP_LAG);
    m.link = 1;
    send(m, CTRL_VP_LINK);
    m.gain = tapered(BipolarTaper, 1.0f - v(am));
    send(m, CTRL_VP_AM);
}

// Per-channel tracking settings, with the same synced and free split as the other clocks.
void GroupHandlers::tracking(int k) {
    const int frequency = P::Freq1Tracking + k;
    ControlMessage m;
    m.channel = k;
    m.amount[0] = tapered(P::Amount1Tracking + k);
    m.attack = tapered(P::Smooth1Tracking + k);
    if (on(P::Synchro1Tracking + k)) {
        m.tempoSync = 1;
        m.tempoRatio = tempoRatioOf(v(frequency));
        m.tempo = tempo();
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
    }
    // A frequency knob at exactly zero sends rate 0 instead of the curve's lowest value.
    m.rate = v(frequency) == 0.0f ? 0.0f : tapered(frequency);
    send(m, CTRL_TRACKING);
}

// Shape and smoothing are fixed, and the first two amounts are zeroed for the LFO message. The
// same message is then resent with amount[0] set to the vibrato depth.
void GroupHandlers::lfo() {
    ControlMessage m;
    m.lfoShape = 0.5f;
    m.vibratoDelay = tapered(P::DelaiVibrato);
    m.lfoSmoothing = 0.1f;
    m.amount[0] = 0.0f;
    m.amount[1] = 0.0f;
    m.amount[2] = tapered(P::AmountAmLfo);
    if (on(P::SynchroLfo)) {
        m.tempo = tempo();
        m.tempoRatio = tempoRatioOf(v(P::SpeedLfo));
        m.tempoSync = 1;
    } else {
        m.tempoSync = 0;
        m.tempo = kUnsyncedTempo;
    }
    // The tapered rate is sent in both modes, beside the ratio when synced.
    m.rate = tapered(P::SpeedLfo);
    send(m, CTRL_LFO);
    m.amount[0] = tapered(P::DepthVibrato);
    send(m, CTRL_VIBRATO_DEPTH);
    cable(P::InExterneVibrato, v(P::DepthVibrato));
}

void GroupHandlers::effects() {
    // The effects cover gates both effects; the chorus and delay on switches take no part.
    const bool coverOpen = on(P::TrappeEffets);
    ControlMessage chorus;
    chorus.chorusRate = tapered(P::RateChorus);
    // Depth is scaled linearly into 0 to 0.15 without a taper.
    chorus.chorusDepth = v(P::DepthChorus) * 0.15f;
    chorus.dryWet = tapered(P::DryWetChorus);
    chorus.chorusAux = 0.0f;
    // The chorus is active only while the cover is open and its dry/wet is above exactly zero.
    chorus.flag = (coverOpen && v(P::DryWetChorus) != 0.0f) ? 1 : 0;
    send(chorus, CTRL_CHORUS);

    ControlMessage delay;
    if (on(P::SynchroDelay)) {
        delay.tempoRatio = tempoRatioOf(v(P::TimeLeftDelay));
        delay.tempoRatioRight = tempoRatioOf(v(P::TimeRightDelay));
        delay.tempo = tempo();
        delay.tempoSync = 1;
    } else {
        delay.tempoSync = 0;
        // Unsynced, the ratio is fixed at 1 for both sides.
        delay.tempoRatio = 1;
        delay.tempo = kUnsyncedTempo;
    }
    delay.delayTimeLeft = tapered(P::TimeLeftDelay);
    delay.delayTimeRight = tapered(P::TimeRightDelay);
    // Feedback is passed through as the raw knob values.
    delay.feedbackLeft = v(P::FeedbackLeftDelay);
    delay.feedbackRight = v(P::FeedbackRightDelay);
    delay.flag = (coverOpen && v(P::DryWetDelay) != 0.0f) ? 1 : 0;
    delay.dryWet = tapered(P::DryWetDelay);
    send(delay, CTRL_DELAY);
}

void GroupHandlers::sequencerClock() {
    ControlMessage m;
    if (on(P::SynchroSequenceur)) {
        m.tempoRatio = tempoRatioOf(v(P::RateSequenceur));
        m.tempo = tempo();
        m.tempoSync = 1;
    } else {
        m.tempoSync = 0;
        m.tempoRatio = 1;
        m.tempo = kUnsyncedTempo;
    }
    m.rate = tapered(P::RateSequenceur);
    // Eight steps in the switch's upper position, sixteen below.
    m.flag = v(P::Select16Sequenceur) < 0.5f ? 1 : 0;
    m.random = on(P::SelectRandomSequenceur) ? 1 : 0;
    const float bus3 = v(P::SkipResetSequenceur);
    // Three-way split into thirds: 0, 1 or 2.
    m.busMode = bus3 < 1.0f / 3.0f ? 0 : bus3 < 2.0f / 3.0f ? 1 : 2;
    m.link = on(P::SeqStart) ? 1 : 0;
    m.amount[0] = tapered(P::AmountFmSequenceur);
    m.amount[1] = tapered(P::AmountPwmSequenceur);
    m.width = tapered(P::WidthSequenceur);
    send(m, CTRL_SEQ_CLOCK);
}

// The step message always goes out with the button state; reset and run are sent only while their
// buttons read as pressed.
void GroupHandlers::sequencerButtons() {
    ControlMessage m;
    m.flag = on(P::SequencerStepButton) ? 1 : 0;
    send(m, CTRL_SEQ_STEP);
    if (on(P::SequencerResetButton)) send(m, CTRL_SEQ_RESET);
    if (on(P::SequencerRunButton)) send(m, CTRL_SEQ_RUN);
}

// The detune knob's value goes to detune in poly and unison or to drift in mono, and the other
// control gets a fixed 0.1. The VoiceDetune group passes false, so only those two are resent,
// without the play mode.
void GroupHandlers::playMode(bool sendMode) {
    const float mode = v(P::MonoUniPoly);
    ControlMessage m;
    m.playMode = mode < 1.0f / 3.0f ? kPlayPoly : mode < 2.0f / 3.0f ? kPlayUnison : kPlayMono;
    // Poly and unison spread the voices with the detune knob; mono turns it into drift.
    const bool spread = m.playMode != kPlayMono;
    m.fineTune = v(P::VoiceDetune);
    send(m, spread ? CTRL_VOICE_DETUNE : CTRL_DRIFT);
    m.fineTune = 0.1f;
    send(m, spread ? CTRL_DRIFT : CTRL_VOICE_DETUNE);
    if (sendMode) send(m, CTRL_PLAY_MODE);
}

// The lower and upper thirds both patch the mono LFO's square into auto-repeat and differ only in
// flag, 1 or 2; the middle third sets flag 0.
void GroupHandlers::voicesAndRepeat() {
    ControlMessage m;
    const float repeat = v(P::KeybAutoRepeat);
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
    // The stored value is the count minus one, so voiceCountOf adds one back.
    m.voiceCount = voiceCountOf(v(P::NbrVoices));
    send(m, CTRL_VOICES);
}

// The local message serves the cases handled inline; StoredOnly sends nothing at all.
void GroupHandlers::apply(int id, ParameterHandler group) {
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
        m.attack = tapered(P::AttackEnveloppe1);
        m.decay = tapered(P::DecayEnveloppe1);
        m.release = tapered(P::ReleaseEnveloppe1);
        // Sustain is sent raw, while the three times go through their curves.
        m.sustain = v(P::SustainEnveloppe1);
        send(m, CTRL_ENVELOPE1);
        break;
    case ParameterGroup::Envelope2:
        m.attack = tapered(P::AttackEnveloppe2);
        m.release = tapered(P::ReleaseEnveloppe2);
        send(m, CTRL_ENVELOPE2);
        break;
    case ParameterGroup::ManualGate:
        // A button: pressed strictly above the middle.
        send(m, v(P::StartEnveloppes) > 0.5f ? CTRL_MANUAL_GATE_ON : CTRL_MANUAL_GATE_OFF);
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
        m.amount[0] = tapered(P::AmountLeftReverb);
        m.amount[1] = tapered(P::AmountRightReverb);
        m.flag = 6;
        send(m, CTRL_REVERB);
        break;
    case ParameterGroup::EnvFollower:
        m.attack = tapered(P::AmountAudioEnvFollow);
        m.sustain = 0.5f;
        send(m, CTRL_ENV_FOLLOWER);
        cable(P::InAudioEnvFollow, v(P::AmountAudioEnvFollow));
        break;
    case ParameterGroup::RingModulator:
        ringModulator();
        break;
    case ParameterGroup::Noise:
        m.amount[0] = tapered(P::CutofffNoise);
        m.amount[1] = tapered(P::LevelNoise);
        send(m, CTRL_NOISE);
        break;
    case ParameterGroup::SampleHold:
        sampleHold();
        break;
    case ParameterGroup::ElectronicSwitch:
        electronicSwitch();
        break;
    case ParameterGroup::ExternalAudio:
        m.amount[0] = tapered(P::AmountExternalAudio);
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
        // The step index is the offset from the first step id, and 0 to 1 maps to -1 to 1, e.g.
        // 0.75 gives 0.5. The flag reports whether the sink is reapplying a preset.
        m.step = id - P::SetPas1Sequenceur;
        m.stepValue = 2.0f * v(id) - 1.0f;
        m.flag = sink_.reapplyingPreset() ? 1 : 0;
        send(m, CTRL_SEQ_STEP_VALUE);
        break;
    case ParameterGroup::SequencerStepBus: {
        const float bus = v(id);
        m.step = id - P::SwitchPas1Sequenceur;
        // Inverted against the clock's bus switch: the lowest third gives 2 and the top third 0.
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
        m.legato = on(P::LegatoOn) ? 1 : 0;
        m.portamentoOn = on(P::PortamentoOn) ? 1 : 0;
        m.flag = 0;
        m.portamentoTime = tapered(P::Portamento);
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
        m.flag = v(P::KeyboardHold) < 0.5f ? 1 : 0;
        send(m, CTRL_HOLD);
        break;
    case ParameterGroup::Glide:
        m.flag = on(P::GlideSwitch) ? 1 : 0;
        send(m, CTRL_GLIDE);
        break;
    case ParameterGroup::A440:
        m.flag = on(P::A440Switch) ? 1 : 0;
        send(m, CTRL_A440);
        break;
    case ParameterGroup::BenderRange:
        m.benderRange = v(P::CoarseBenderOsc);
        send(m, CTRL_BENDER_RANGE);
        break;
    case ParameterGroup::PitchBend:
        // The centred wheel, 0.5, gives a bend of 0.
        m.pitchBend = 2.0f * v(P::PitchBendWheel) - 1.0f;
        send(m, CTRL_PITCH_BEND);
        break;
    case ParameterGroup::ModWheel:
        m.modWheel = v(P::ModulationWheel);
        send(m, CTRL_MOD_WHEEL);
        break;
    case ParameterGroup::VoicesAndRepeat:
        voicesAndRepeat();
        break;
    case ParameterGroup::General:
        m.fineTune = tapered(P::TuneGeneral);
        m.gain = tapered(P::VolumeGeneral);
        send(m, CTRL_GENERAL);
        break;
    case ParameterGroup::LoneCable:
        // A cord with no knob of its own connects at full amount.
        cable(id, 1.0f);
        break;
    case ParameterGroup::PresetSelection:
        sink_.applyPresetSelection(id);
        break;
    case ParameterGroup::TrackingCurve:
        // Curve numbers count from kFirstCurveNotice.
        sink_.loadTrackingCurve(id - kFirstCurveNotice);
        break;
    case ParameterGroup::MidiChannel:
        sink_.applyMidiChannel(midiChannelOf(v(P::MidiChannel)));
        break;
    }
}

}  // namespace

// Unknown ids and curve notices pass through unchanged. Otherwise NaN becomes the id's default,
// and the value is clamped to the kind's range: voice counts to 0 through kMaxVoices - 1, cords
// through safeCableValue, channels through midiChannelOf, and everything else to 0 to 1.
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

// Ids that are not stored come back unchanged and nothing is written. For the filter's first FM
// amount, the record may hold the snapped tuned value while the caller still gets the clamped
// value; for the sequencer's FM amount, the caller gets the snapped value too.
float storeParameter(ProgramRecord& record, int id, float value) noexcept {
    if (!isStoredParameter(id)) return value;
    const float safe = safeParameterValue(id, value);
    float stored = safe;
    float told = safe;
    if (id == P::AmountFm1Filter) {
        if (record.parameter(P::InFm1Filter) == kCablePreWired && isFilterTuningAmount(applyTaper(AmountTaper, safe)))
            stored = inverseTaper(kFilterTunedAmount);
    } else if (id == P::AmountFmSequenceur) {
        stored = snapSequencerFm(safe, record.parameter(P::SynchroSequenceur) >= 0.5f);
        told = stored;
    }
    record.setParameter(id, stored);
    return told;
}

void snapStoredValues(ProgramRecord& record) noexcept {
    // Each snap reads values of higher ids, which a re-application has already stored when it
    // reaches the snapped one: snapping with the record's values as they stand is the same.
    for (int id : {static_cast<int>(P::AmountFm1Filter), static_cast<int>(P::AmountFmSequenceur)})
        storeParameter(record, id, record.parameter(id));
}

// Runs under one WriteScope. It clamps every stored parameter, then snaps, so the snaps read
// clamped cord and sync values, and finally clamps every point of every curve to -1 to 1, with NaN
// becoming 0.
void makeProgramSafe(ProgramRecord& record) noexcept {
    ProgramRecord::WriteScope scope(record);
    for (int id = 0; id < kParameterCount; ++id)
        if (isStoredParameter(id)) record.setParameter(id, safeParameterValue(id, record.parameter(id)));
    snapStoredValues(record);
    std::array<float, kRecordCurvePoints> points;
    for (int k = 0; k < kRecordCurveCount; ++k) {
        record.readCurve(k, points.data());
        for (float& point : points) point = safeCurvePoint(point);
        record.writeCurve(k, points.data());
    }
}

void applyParameter(int id, ProgramRecord& record, ParameterSink& sink) {
    if (!isParameterId(id)) return;
    GroupHandlers(record, sink).apply(id, parameterInfo(id)->handler);
}

// Rounds to the nearest index and clamps it into 0 to count - 1. For example, selection 0.4 with
// count 4 gives 1.6 + 0.5 = 2.1, so index 2; a count of zero or less always gives 0.
std::int32_t selectionIndex(float selection, std::int32_t count) noexcept {
    if (count <= 0) return 0;
    const std::int32_t index = saturatingTrunc<std::int32_t>(selection * static_cast<float>(count) + 0.5f);
    return std::clamp(index, 0, count - 1);
}

// For example, 3.7 + 1 truncates to 4; the result always lies between 1 and kMaxVoices.
std::int32_t voiceCountOf(float value) noexcept {
    return std::clamp(saturatingTrunc<std::int32_t>(value + 1.0f, 1), 1, kMaxVoices);
}

// Curve points keep their sign: NaN becomes 0 and everything else is clamped to -1 to 1.
float safeCurvePoint(float value) noexcept {
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

// Truncates, so 16.9 gives 16 and -0.5 gives 0; anything outside 0 to 16 becomes 0.
std::int32_t midiChannelOf(float value) noexcept {
    const std::int32_t channel = saturatingTrunc<std::int32_t>(value);
    return channel < 0 || channel > 16 ? 0 : channel;
}

}  // namespace trelmon
