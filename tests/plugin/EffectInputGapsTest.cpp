// Host calls without input buffers among calls with input, through the built effect library: a
// host sends none for a muted or frozen stretch of a track, or for a single call now and then.
// Such a call is silent input for its frames, so the input keeps the delay the plug-in reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "PhrasePlayer.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kReportedDelay = 88;

// One host call: its frames, and whether it carries input buffers.
struct Call {
    int frames;
    bool input;
};

// Calls of `size` frames with input up to about half a second, then the calls without input,
// then calls of `size` with input to about one second.
std::vector<Call> callsAround(int size, std::vector<Call> gap) {
    std::vector<Call> calls;
    int frames = 0;
    for (; frames < static_cast<int>(0.5f * kRate); frames += size) calls.push_back({size, true});
    for (const Call& call : gap) frames += call.frames;
    calls.insert(calls.end(), gap.begin(), gap.end());
    for (; frames < static_cast<int>(1.0f * kRate); frames += size) calls.push_back({size, true});
    return calls;
}

// Plays noise through the instance call by call, Tremolo selected in the first call. A call
// without input gets no input buffers, or, with `silenceForGaps`, buffers of silence.
testsupport::StereoSound play(trelmon::vsthost::HostedPlugin& host, const factorytest::FactoryPlace& tremolo,
                              const std::vector<Call>& calls, const std::vector<float>& noise, bool silenceForGaps) {
    testsupport::StereoSound out;
    std::size_t at = 0;
    host.sendMidi({{0, 0xB0, 0, 1}, {0, 0xB0, 32, static_cast<unsigned char>(tremolo.subBank + 1)},
                   {0, 0xC0, static_cast<unsigned char>(tremolo.program), 0}});
    for (const Call& call : calls) {
        const std::size_t count = static_cast<std::size_t>(call.frames);
        std::vector<float> left(count), right(count), first(count, 0.0f), second(count, 0.0f);
        if (call.input) std::copy_n(noise.begin() + static_cast<std::ptrdiff_t>(at), count, first.begin());
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {first.data(), second.data()};
        host.processReplacing(call.input || silenceForGaps ? inputs : nullptr, outputs, call.frames);
        out.left.insert(out.left.end(), left.begin(), left.end());
        out.right.insert(out.right.end(), right.begin(), right.end());
        at += count;
    }
    return out;
}

// The lag from 0 to 200 samples at which the output from `begin` on (a tenth of a second) follows
// the input best.
int lagOfBestMatch(const std::vector<float>& input, const std::vector<float>& output, std::size_t begin) {
    std::vector<double> match(201, 0.0);
    for (std::size_t lag = 0; lag < match.size(); ++lag)
        for (std::size_t t = begin; t < begin + static_cast<std::size_t>(0.1f * kRate); ++t)
            match[lag] += static_cast<double>(output[t]) * input[t - lag];
    return static_cast<int>(std::max_element(match.begin(), match.end()) - match.begin());
}

// After calls without input of any pattern (single short calls, two in a row, one short call or
// one longer than the others among calls of 4800 frames), the noise comes out through Tremolo
// as late as the plug-in reports from the first call with input on, and everything it plays is
// what it plays when the host sends silence in those calls. Such calls fed nothing while the
// renderer read on: one call of 44 frames among calls of 44 left the delay at 44 for good, two
// at 0, and a call of 5,000 frames among calls of 4800 replayed old input where silence was due.
TEST(EffectInputGaps, ACallWithoutInputIsSilentInputAndTheDelayStays) {
    const std::vector<testsupport::StoreBank> store = factorytest::readFactoryStore();
    ASSERT_FALSE(store.empty());
    testsupport::ScopedRegistry installation(store);
    trelmon::vsthost::PluginLibrary effect;
    ASSERT_TRUE(effect.load(testsupport::pluginPath("Trelmonv Efx"))) << effect.error();
    const factorytest::FactoryPlace tremolo = factorytest::factoryPlace(store, "Treatments", "Tremolo");
    ASSERT_GE(tremolo.program, 0);

    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(static_cast<std::size_t>(1.2f * kRate));
    for (float& x : noise) x = uniform(generator);

    struct Case {
        const char* name;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"calls of 44, one without input", callsAround(44, {{44, false}})},
        {"calls of 44, two without input", callsAround(44, {{44, false}, {44, false}})},
        {"calls of 32, one without input", callsAround(32, {{32, false}})},
        {"calls of 20, one without input", callsAround(20, {{20, false}})},
        {"calls of 4800, one of 64 without input", callsAround(4800, {{64, false}})},
        {"calls of 4800, one of 5000 without input", callsAround(4800, {{5000, false}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = testsupport::startOffline(effect, kRate, c.calls.front().frames);
        auto silent = testsupport::startOffline(effect, kRate, c.calls.front().frames);
        ASSERT_TRUE(host && silent);
        const testsupport::StereoSound sound = play(*host, tremolo, c.calls, noise, false);
        const testsupport::StereoSound expected = play(*silent, tremolo, c.calls, noise, true);
        // The first frame of the first call with input after the gap.
        std::size_t resumed = 0, differing = 0;
        bool gap = false;
        for (const Call& call : c.calls) {
            if (!call.input)
                gap = true;
            else if (gap)
                break;
            resumed += static_cast<std::size_t>(call.frames);
        }
        for (std::size_t i = 0; i < sound.left.size(); ++i)
            differing += sound.left[i] != expected.left[i] || sound.right[i] != expected.right[i];
        const int delay = lagOfBestMatch(noise, sound.left, resumed);
        std::printf("  %-42s delay heard from the first call with input on %3d samples, %zu samples differ from "
                    "silent input\n", c.name, delay, differing);
        EXPECT_EQ(delay, kReportedDelay);
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
