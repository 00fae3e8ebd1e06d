// The one record through which every setting reaches the engine, and the message ids.
#pragma once

#include <cstdint>

namespace trelmon {

struct ControlMessage {
    float sampleRate = 0.0f;
    std::int32_t channels = 0;
    std::int32_t flag = 0;      // note-event kind (3 note on) or a switch value
    std::int32_t note = 0;      // negative: all notes
    std::int32_t velocity = 0;
    float attack = 0.0f;        // also follower time, tracking smoothing, voltage-processor lag
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;       // also the follower's second time
    std::int32_t oscIndex = 0;
    std::int32_t range = 0;     // oscillator range; also the voltage processors' gain mode
    float width = 0.0f;
    float fineTune = 0.0f;      // frequency multiplier; also detune, drift and general tune
    float coarseTune = 0.0f;    // 0..1, or the free frequency in Hz for range 0
    std::int32_t sync = 0;
    std::int32_t voiceCount = 0;
    std::int32_t playMode = 0;
    std::int32_t legato = 0;
    std::int32_t random = 0;
    std::int32_t portamentoOn = 0;
    float portamentoTime = 0.0f;
    std::int32_t filterType = 0;
    float resonance = 0.0f;
    float notch = 0.0f;
    float cutoff = 0.0f;
    float filterAux = 0.0f;     // filter gain in dB
    float benderRange = 0.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float aftertouch = 0.0f;
    std::int32_t channel = 0;   // voltage-processor channel, tracking module 0-3
    float gain = 0.0f;          // voltage-processor gain or AM amount; general volume in dB
    std::int32_t link = 0;      // voltage-processor link, VCA exponential-AM mode, sequencer start
    float amount[5] = {};
    float delayTimeLeft = 0.0f;
    float delayTimeRight = 0.0f;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    std::int32_t tempoSync = 0;
    float tempo = 0.0f;
    std::int32_t tempoRatio = 0;       // multiplier; negative: divider
    std::int32_t tempoRatioRight = 0;
    float dryWet = 0.0f;
    float chorusAux = 0.0f;
    float chorusDepth = 0.0f;
    float chorusRate = 0.0f;
    float rate = 0.0f;                 // Hz: LFO, sample and hold, tracking, sequencer
    float lfoShape = 0.0f;
    float vibratoDelay = 0.0f;
    float lfoSmoothing = 0.0f;
    std::int32_t step = 0;
    float stepValue = 0.0f;
    std::int32_t busMode = 0;
};

// Note-event kinds carried in ControlMessage::flag.
inline constexpr std::int32_t kNoteOnKind = 3;
inline constexpr std::int32_t kNoteOffKind = 4;

enum ControlMessageId : std::int32_t {
    CTRL_NOTE_EVENT = 0,
    CTRL_ENVELOPE1 = 1,
    CTRL_ENVELOPE2 = 2,
    CTRL_OSC_TUNING = 3,
    CTRL_OSC_MOD = 4,
    CTRL_FILTER = 5,
    CTRL_FILTER_AUDIO = 6,
    CTRL_FILTER_FM = 7,
    CTRL_VP_GAIN = 9,
    CTRL_VP_AM = 16,
    CTRL_VP_LINK = 17,
    CTRL_VCA = 18,
    CTRL_PLAY_MODE = 19,
    CTRL_SAMPLE_RATE = 20,
    CTRL_PORTAMENTO = 21,
    CTRL_BENDER_RANGE = 22,
    CTRL_PITCH_BEND = 23,
    CTRL_MOD_WHEEL = 24,
    CTRL_AFTERTOUCH = 25,
    CTRL_NOISE = 32,
    CTRL_DELAY = 33,
    CTRL_CHORUS = 34,
    CTRL_LFO = 35,
    CTRL_SEQ_STEP_VALUE = 36,
    CTRL_SEQ_CLOCK = 37,
    CTRL_SEQ_STEP = 38,
    CTRL_SEQ_RESET = 39,
    CTRL_SEQ_RUN = 40,
    CTRL_SEQ_STEP_BUS = 41,
    CTRL_VOICES = 48,
    CTRL_A440 = 49,
    CTRL_HOLD = 50,
    CTRL_ENV_FOLLOWER = 51,
    CTRL_SAMPLE_HOLD = 52,
    CTRL_RING_MOD = 53,
    CTRL_VOICE_DETUNE = 54,
    CTRL_DRIFT = 55,
    CTRL_GENERAL = 56,
    CTRL_MIXER = 57,
    CTRL_MANUAL_GATE_ON = 64,
    CTRL_MANUAL_GATE_OFF = 65,
    CTRL_TRACKING = 66,
    CTRL_VP_LAG = 67,
    CTRL_VIBRATO_DEPTH = 68,
    CTRL_EXTERNAL_AUDIO = 69,
    CTRL_REVERB = 70,
    CTRL_GLIDE = 71,
};

inline constexpr std::int32_t kLastControlMessageId = 71;

}  // namespace trelmon
