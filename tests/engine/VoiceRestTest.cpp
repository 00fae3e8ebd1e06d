// Voice 0 rests after a long silence only where nothing could hear it: a cord that carries a
// voice's signal past the envelope-gated VCA, or into a module shared by all voices, keeps it on.
#include <gtest/gtest.h>

#include <vector>

#include "SynthEngine.h"

namespace trelmon {
namespace {

struct Cord {
    std::int32_t output, input;
};

// Three oscillators through the filter and a VCA that ENV2 opens, into mixer audio 2.
constexpr Cord kGatedVoice[] = {
    {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1}, {OUTPUT_SAW_OSC1, IN_AUDIO1_FILTER},
    {OUTPUT_SQUARE_OSC2, IN_AUDIO2_FILTER},  {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL},
    {OUTPUT_FILTER, IN_AUDIO1_VCA},          {OUTPUT_ENVELOPPE2, IN_AM_LIN_VCA},
    {OUTPUT_VCA, IN_AUDIO2_MIXER},
};

struct RestCase {
    const char* name;
    std::vector<Cord> extra;
    bool skipping;
    bool rests;
};

TEST(VoiceRest, VoiceZeroRestsOnlyWhereNoCordCanCarryItsSignalOut) {
    const RestCase cases[] = {
        {"gated voice", {}, true, true},
        {"skipping off", {}, false, false},
        {"per-voice vibrato from the LFO", {{OUTPUT_SINE_LFO, IN_EXTERNE_VIBRATO}}, true, true},
        {"oscillator straight to the left channel", {{OUTPUT_SAW_OSC1, IN_LEFT_MIXER}}, true, false},
        {"LFO opening the VCA", {{OUTPUT_SINE_LFO, IN_AM_EXP_VCA}}, true, false},
        {"oscillator clocking the sequencer", {{OUTPUT_SQUARE_OSC2, IN_CLOCK_FM_SEQUENCEUR}}, true, false},
        {"sample-and-hold clock triggering ENV1", {{OUTPUT_CLOCK_SAMPLE_HOLD, IN_TRIGG_ENVELOPPE_ADSR}}, true, false},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        SynthEngine engine;
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(engine.init(setup), 0);
        engine.setSilenceSkipping(c.skipping);
        for (const Cord& cord : kGatedVoice) engine.connectCable(cord.output, cord.input);
        for (const Cord& cord : c.extra) engine.connectCable(cord.output, cord.input);
        ControlMessage mixer;
        mixer.amount[1] = 0.8f;
        engine.control(mixer, CTRL_MIXER);
        // Six seconds with no note: past the five of silence after which voice 0 may rest.
        std::vector<float> left(kBlockSize), right(kBlockSize);
        for (int b = 0; b < static_cast<int>(6.0f * kDefaultSampleRate) / kBlockSize; ++b) {
            std::int32_t frames = kBlockSize, more = 0;
            engine.processReplacing(left.data(), right.data(), frames, more);
        }
        EXPECT_EQ(engine.voiceStateOf(0), c.rests ? kVoiceIdle : kVoiceActive);
        engine.freeBuffers();
    }
}

}  // namespace
}  // namespace trelmon
