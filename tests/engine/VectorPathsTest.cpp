// The modules that render several voices at once in vector registers give exactly the samples of
// their one-voice path: a busy polyphonic patch rendered at every vector width must match bit for
// bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ControlMessage.h"
#include "SynthEngine.h"
#include "VectorPaths.h"

namespace trelmon {
namespace {

// Restores the widest level whatever the test does.
struct VectorLevelGuard {
    ~VectorLevelGuard() { capVectorLevel(VectorLevel::kAvx2); }
};

// Fifteen notes (so every narrower group takes part of them) of three oscillators through the 24 dB
// filter near self-oscillation, its cutoff swept by an envelope and then jumped so the loops
// restart, with notes released and played again on the way.
std::vector<float> renderBusyPatch(VectorLevel level) {
    capVectorLevel(level);
    SynthEngine engine;
    ControlMessage m;
    m.channels = 2;
    EXPECT_EQ(engine.init(m), 0);
    struct Cord {
        std::int32_t output, input;
    };
    constexpr Cord kPatch[] = {
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1}, {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC2},
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC3}, {OUTPUT_SAW_OSC1, IN_AUDIO1_FILTER},
        {OUTPUT_SQUARE_OSC2, IN_AUDIO2_FILTER},  {OUTPUT_TRIANGLE_OSC3, IN_AUDIO3_FILTER},
        {OUTPUT_SINE_OSC3, IN_AUDIO4_FILTER},    {OUTPUT_KEYBOARD_VOLTAGE4, IN_FM1_FILTER},
        {OUTPUT_ENVELOPPE1, IN_FM2_FILTER},      {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR},
        {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL}, {OUTPUT_FILTER, IN_AUDIO1_VCA},
        {OUTPUT_ENVELOPPE2, IN_AM_LIN_VCA},      {OUTPUT_VCA, IN_AUDIO2_MIXER},
    };
    for (const Cord& cord : kPatch) engine.connectCable(cord.output, cord.input);
    auto send = [&](auto fill, std::int32_t id) {
        m = ControlMessage{};
        fill(m);
        engine.control(m, id);
    };
    send([](ControlMessage& c) { c.voiceCount = 32; }, CTRL_VOICES);
    send([](ControlMessage& c) { c.playMode = kPlayPoly; }, CTRL_PLAY_MODE);
    for (int k = 0; k < 3; ++k) {
        send([&](ControlMessage& c) {
            c.oscIndex = k;
            c.range = 3;
            c.fineTune = 0.9f + 0.1f * static_cast<float>(k);
            c.coarseTune = 0.5f;
            c.width = 0.2f + 0.25f * static_cast<float>(k);
        }, CTRL_OSC_TUNING);
        send([&](ControlMessage& c) { c.oscIndex = k; c.amount[0] = 1.0f; }, CTRL_OSC_MOD);
    }
    auto filter = [&](float cutoff, float resonance) {
        send([&](ControlMessage& c) {
            c.filterType = 12;
            c.cutoff = cutoff;
            c.resonance = resonance;
            c.notch = 1.0f;
        }, CTRL_FILTER);
    };
    filter(1500.0f, 19.0f);
    send([](ControlMessage& c) { c.amount[0] = c.amount[1] = c.amount[2] = c.amount[3] = 0.4f; }, CTRL_FILTER_AUDIO);
    send([](ControlMessage& c) { c.amount[0] = 1.0f; c.amount[1] = 0.3f; }, CTRL_FILTER_FM);
    send([](ControlMessage& c) { c.attack = 5.0f; c.decay = 200.0f; c.sustain = 0.5f; c.release = 100.0f; }, CTRL_ENVELOPE1);
    send([](ControlMessage& c) { c.attack = 2.0f; c.decay = 300.0f; c.sustain = 0.7f; c.release = 50.0f; }, CTRL_ENVELOPE2);
    send([](ControlMessage& c) { c.amount[0] = 1.0f; c.amount[2] = 1.0f; }, CTRL_VCA);
    send([](ControlMessage& c) { c.amount[1] = 0.8f; c.amount[2] = 0.5f; }, CTRL_MIXER);
    auto note = [&](int number, bool on) {
        send([&](ControlMessage& c) {
            c.flag = on ? kNoteOnKind : kNoteOffKind;
            c.note = number;
            c.velocity = 100;
        }, CTRL_NOTE_EVENT);
    };

    std::vector<float> out;
    float left[kBlockSize], right[kBlockSize];
    for (int block = 0; block < 1000; ++block) {
        if (block == 0)
            for (int i = 0; i < 15; ++i) note(40 + 3 * i, true);
        if (block == 300) filter(12000.0f, 19.0f);
        if (block == 400) {
            note(46, false);
            note(61, false);
            note(70, false);
        }
        if (block == 500) filter(300.0f, 15.0f);
        if (block == 600) note(47, true);
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
        out.insert(out.end(), left, left + frames);
        out.insert(out.end(), right, right + frames);
    }
    engine.freeBuffers();
    return out;
}

TEST(VectorPaths, EveryWidthRendersTheSamplesOfTheOneVoicePath) {
    VectorLevelGuard guard;
    const std::vector<float> scalar = renderBusyPatch(VectorLevel::kScalar);
    float loudest = 0.0f;
    for (float x : scalar) loudest = std::max(loudest, std::abs(x));
    EXPECT_GT(loudest, 0.01f);  // the patch does sound
    // A level the processor lacks runs the widest one it has.
    for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2}) {
        SCOPED_TRACE(static_cast<int>(level));
        const std::vector<float> vector = renderBusyPatch(level);
        ASSERT_EQ(vector.size(), scalar.size());
        EXPECT_EQ(0, std::memcmp(vector.data(), scalar.data(), vector.size() * sizeof(float)));
    }
}

}  // namespace
}  // namespace trelmon
