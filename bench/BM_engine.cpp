// Cost of the engine rendering the default voice patch in polyphonic play: three oscillators
// into the filter, the VCA shaped by both envelopes, keyboard-gated, with 1, 8 and 32 notes held.
// Reported per frame, and the worst 44-sample block of the run; and the same patch after every
// note has been released and has died away, with the engine's silence skipping on and off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BlockClock.h"
#include "SynthEngine.h"

namespace trelmon {

namespace {

// Wires the fixed cords, then sets the controls; `voices` goes into the voice count, and both
// benchmarks pass 32.
void buildVoicePatch(SynthEngine& engine, int voices) {
    struct Cord {
        std::int32_t output, input;
    };
    // Each pair joins an output to an input.
    constexpr Cord kPatch[] = {
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1}, {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC2},
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC3}, {OUTPUT_SAW_OSC1, IN_AUDIO1_FILTER},
        {OUTPUT_SQUARE_OSC2, IN_AUDIO2_FILTER},  {OUTPUT_SAW_OSC3, IN_AUDIO3_FILTER},
        {OUTPUT_KEYBOARD_VOLTAGE4, IN_FM1_FILTER}, {OUTPUT_ENVELOPPE1, IN_FM2_FILTER},
        {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR}, {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL},
        {OUTPUT_FILTER, IN_AUDIO1_VCA},          {OUTPUT_ENVELOPPE2, IN_AM_LIN_VCA},
        {OUTPUT_VCA, IN_AUDIO2_MIXER},
    };
    for (const Cord& cord : kPatch) engine.connectCable(cord.output, cord.input);

    // The message is reused, so the play-mode call still carries the voice count set just above.
    ControlMessage m;
    m.voiceCount = voices;
    engine.control(m, CTRL_VOICES);
    m.playMode = kPlayPoly;
    engine.control(m, CTRL_PLAY_MODE);
    // One pass per oscillator, k = 0 to 2. The message is cleared each time, so no field leaks
    // from the previous oscillator; the modulation call reuses the tuning fields with amount[0]
    // added.
    for (int k = 0; k < 3; ++k) {
        m = ControlMessage{};
        m.oscIndex = k;
        m.range = 3;
        m.fineTune = 1.0f;
        m.coarseTune = 0.5f;
        m.width = 0.5f;
        engine.control(m, CTRL_OSC_TUNING);
        m.amount[0] = 1.0f;
        engine.control(m, CTRL_OSC_MOD);
    }
    m = ControlMessage{};
    m.filterType = 12;
    m.cutoff = 2000.0f;
    m.resonance = 0.3f;
    m.notch = 1.0f;
    engine.control(m, CTRL_FILTER);
    // The filter fields stay set for this second call; only the three amounts are added.
    m.amount[0] = m.amount[1] = m.amount[2] = 0.5f;
    engine.control(m, CTRL_FILTER_AUDIO);
    m = ControlMessage{};
    m.attack = 5.0f;
    m.decay = 300.0f;
    m.sustain = 0.7f;
    m.release = 400.0f;
    engine.control(m, CTRL_ENVELOPE1);
    // Both envelopes get the same attack, decay, sustain and release.
    engine.control(m, CTRL_ENVELOPE2);
    m = ControlMessage{};
    // amount[1] stays 0 because the message was cleared just before.
    m.amount[0] = 1.0f;
    m.amount[2] = 1.0f;
    engine.control(m, CTRL_VCA);
    m = ControlMessage{};
    m.amount[1] = 0.8f;
    m.amount[2] = 0.5f;
    engine.control(m, CTRL_MIXER);
}

void BM_PolyPatch(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    SynthEngine engine;
    ControlMessage setup;
    setup.channels = 2;
    if (engine.init(setup) != 0) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    // Always 32 voices, so with 1 or 8 notes the spare voices are part of what is measured.
    buildVoicePatch(engine, 32);
    for (int i = 0; i < notes; ++i) {
        ControlMessage m;
        m.flag = kNoteOnKind;
        // Notes are spaced a whole tone apart from 36: with 32 notes, 36, 38, … up to 98.
        m.note = 36 + i * 2;
        m.velocity = 100;
        engine.control(m, CTRL_NOTE_EVENT);
    }
    float left[kBlockSize], right[kBlockSize];
    // Let the notes start before measuring.
    for (int i = 0; i < 100; ++i) {
        // The frame count is set afresh before each call.
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
    }
    // Collects every timed block so that the worst block can be reported beside the mean.
    trelmon::bench::BlockTimes times;
    for (auto _ : state) {
        // The monotonic clock is read around the render call only, so the benchmark's own loop
        // cost is left out of each block's time.
        const double start = trelmon::bench::blockClockNs();
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
        benchmark::DoNotOptimize(left[0]);
        times.add(trelmon::bench::blockClockNs() - start);
    }
    state.SetItemsProcessed(state.iterations() * kBlockSize);
    // A rate over the frames, then inverted, reports time per frame rather than frames per second.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlockSize),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    state.counters["worst_block_ns"] = times.worst();
    state.counters["worst_over_mean"] = times.worstOverMean();
    // Not reached when init fails, since that path returns before anything is allocated here.
    engine.freeBuffers();
}

void BM_ReleasedPatch(benchmark::State& state) {
    SynthEngine engine;
    ControlMessage setup;
    setup.channels = 2;
    if (engine.init(setup) != 0) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    // Set before the patch and the notes, so the whole run plays with the chosen setting.
    engine.setSilenceSkipping(state.range(0) != 0);
    buildVoicePatch(engine, 32);
    float left[kBlockSize], right[kBlockSize];
    auto render = [&](double seconds) {
        // The block count is truncated, so up to one block less than the requested time is
        // rendered.
        for (int i = 0; i < static_cast<int>(seconds * kDefaultSampleRate / kBlockSize); ++i) {
            std::int32_t frames = kBlockSize, more = 0;
            engine.processReplacing(left, right, frames, more);
        }
    };
    // The same 32 notes are first pressed, then released with velocity 0, and each phase is
    // followed by rendering.
    for (const std::int32_t kind : {kNoteOnKind, kNoteOffKind}) {
        for (int i = 0; i < 32; ++i) {
            ControlMessage m;
            m.flag = kind;
            m.note = 36 + i * 2;
            m.velocity = kind == kNoteOnKind ? 100 : 0;
            engine.control(m, CTRL_NOTE_EVENT);
        }
        // Held for a second, then twenty seconds for the releases to die and the voices to settle.
        render(kind == kNoteOnKind ? 1.0 : 20.0);
    }
    // Only the benchmark's own timer runs here, so no worst block is reported.
    for (auto _ : state) {
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
        benchmark::DoNotOptimize(left[0]);
    }
    // Gives 1 if voice 0 has gone idle, which shows the releases really died before the measured
    // blocks.
    state.counters["voice0_resting"] = engine.voiceStateOf(0) == kVoiceIdle ? 1.0 : 0.0;
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlockSize),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    engine.freeBuffers();
}

}  // namespace

// The argument is the number of held notes.
BENCHMARK(BM_PolyPatch)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
// 0 renders with silence skipping off, 1 with it on.
BENCHMARK(BM_ReleasedPatch)->ArgName("skipping")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace trelmon
