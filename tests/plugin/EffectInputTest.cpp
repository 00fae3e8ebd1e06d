// The effect build's input as a host sends it, through the built library: a track played through
// a treatment in host blocks of any size, and the delay the plug-in reports to the host, which
// lines the treated track up with the others by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "PhrasePlayer.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr float kRate = 48000.0f;
// What the effect build reports: the input reaches the voices two engine blocks late.
constexpr VstInt32 kReportedDelay = 88;

using testsupport::PhraseEvent;
using testsupport::StereoSound;

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// Uniform noise in [-0.5, 0.5) from a small deterministic generator (xorshift32).
std::vector<float> whiteNoise(std::size_t frames) {
    std::uint32_t state = 2463534242u;
    std::vector<float> x(frames);
    for (float& v : x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<float>(static_cast<double>(state) / 4294967296.0 - 0.5);
    }
    return x;
}

std::vector<float> sine(std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    return x;
}

// The lag, in samples, at which the output from begin to end matches the input best.
int delayHeard(const std::vector<float>& input, const StereoSound& output, std::size_t begin, std::size_t end) {
    int best = -1;
    double bestSum = 0.0;
    for (int lag = 0; lag <= 1000; ++lag) {
        double sum = 0.0;
        for (std::size_t t = begin; t < end; ++t) sum += static_cast<double>(output.left[t]) * input[t - static_cast<std::size_t>(lag)];
        if (best < 0 || sum > bestSum) {
            best = lag;
            bestSum = sum;
        }
    }
    return best;
}

// The factory store installed for each test, the effect library loaded from the build, and
// fresh instances rendering offline at 48 kHz.
class EffectInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store_ = new std::vector<testsupport::StoreBank>(factorytest::readFactoryStore()); }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(store_->empty());
        installation_ = std::make_unique<testsupport::ScopedRegistry>(*store_);
        ASSERT_TRUE(effect_.load(testsupport::pluginPath("Trelmonv Efx"))) << effect_.error();
    }

    std::unique_ptr<trelmon::vsthost::HostedPlugin> start(int block) { return testsupport::startOffline(effect_, kRate, block); }

    // The selection of a treatment by name, as MIDI makes it.
    static void addSelection(std::vector<PhraseEvent>& events, double seconds, const std::string& treatment) {
        const factorytest::FactoryPlace place = factorytest::factoryPlace(*store_, "Treatments", treatment);
        if (place.program < 0) return;
        events.push_back({seconds, 0xB0, 0, 1});
        events.push_back({seconds, 0xB0, 32, static_cast<unsigned char>(place.subBank + 1)});
        events.push_back({seconds, 0xC0, static_cast<unsigned char>(place.program), 0});
    }

    // Plays the input through the instance in host blocks; from silentFrom to silentTo the host
    // passes no input buffers at all.
    static StereoSound play(trelmon::vsthost::HostedPlugin& host, const std::vector<PhraseEvent>& events,
                            const std::vector<float>& input, int block, std::size_t silentFrom = 0, std::size_t silentTo = 0) {
        StereoSound out;
        const std::size_t size = static_cast<std::size_t>(block);
        std::vector<float> left(size), right(size), first(size), second(size);
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {first.data(), second.data()};
        std::size_t next = 0;
        for (std::size_t start = 0; start < input.size(); start += size) {
            const std::size_t count = std::min(size, input.size() - start);
            std::vector<trelmon::vsthost::MidiMessage> midi;
            for (; next < events.size() && frameAt(events[next].seconds) < start + count; ++next)
                midi.push_back({static_cast<VstInt32>(frameAt(events[next].seconds) - start), events[next].status,
                                events[next].data1, events[next].data2});
            if (!midi.empty()) host.sendMidi(midi);
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(start),
                      input.begin() + static_cast<std::ptrdiff_t>(start + count), first.begin());
            const bool silent = start + count > silentFrom && start < silentTo;
            host.processReplacing(silent ? nullptr : inputs, outputs, static_cast<VstInt32>(count));
            out.left.insert(out.left.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count));
            out.right.insert(out.right.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(count));
        }
        return out;
    }

    static std::vector<testsupport::StoreBank>* store_;
    std::unique_ptr<testsupport::ScopedRegistry> installation_;
    trelmon::vsthost::PluginLibrary effect_;
};

std::vector<testsupport::StoreBank>* EffectInput::store_ = nullptr;

// A sine through the tremolo: host blocks from one frame to well beyond the input FIFO's 8192
// samples give the output of blocks of 64, sample for sample. A whole host block pushed ahead
// of the rendering overran the FIFO from 8191 frames on, moving the delay from block to block
// and dropping input.
TEST_F(EffectInput, EveryHostBlockSizeGivesTheOutputOfBlocksOf64) {
    const std::vector<float> input = sine(2 * 65536 + 9000);
    std::vector<PhraseEvent> events;
    addSelection(events, 0.0, "Tremolo");
    ASSERT_EQ(events.size(), 3u);
    auto reference = start(64);
    ASSERT_TRUE(reference);
    const StereoSound expected = play(*reference, events, input, 64);
    ASSERT_EQ(testsupport::loadedLocation(*reference), "Factory/Treatments/Tremolo");
    for (int block : {1, 1000, 8191, 8192, 8193, 16384, 65536}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        auto host = start(block);
        ASSERT_TRUE(host);
        const StereoSound sound = play(*host, events, input, block);
        std::size_t differing = 0, first = sound.left.size();
        for (std::size_t i = 0; i < sound.left.size(); ++i)
            if (sound.left[i] != expected.left[i] || sound.right[i] != expected.right[i]) {
                ++differing;
                first = std::min(first, i);
            }
        std::printf("  blocks of %5d: %zu samples differ from blocks of 64\n", block, differing);
        EXPECT_EQ(differing, 0u) << "first at frame " << first;
    }
}

// White noise through a treatment, cross-correlated with the output: the delay heard is the one
// the effect build reports, and the host has it from the start. It stays so after a load and
// after a stretch in which the host sent no input buffers (the FIFO's read position then starts
// again). The instrument reports none: its notes start on the next engine block.
TEST_F(EffectInput, TheDelayHeardIsTheDelayReported) {
    {
        // What a host reads from the instance as the entry returns it, before it sends anything.
        trelmon::vsthost::PluginLibrary instrument;
        ASSERT_TRUE(instrument.load(testsupport::pluginPath("Trelmon V"))) << instrument.error();
        auto synth = trelmon::vsthost::HostedPlugin::create(instrument);
        auto effect = trelmon::vsthost::HostedPlugin::create(effect_);
        ASSERT_TRUE(synth && effect);
        EXPECT_EQ(synth->effect()->initialDelay, 0);
        EXPECT_EQ(effect->effect()->initialDelay, kReportedDelay);
    }
    const std::vector<float> noise = whiteNoise(frameAt(3.0));
    struct Case {
        const char* when;
        int block;
        bool load;
        bool inputPause;
    };
    constexpr Case kCases[] = {
        {"from the start", 64, false, false},
        {"from the start", 256, false, false},
        {"from the start", 1024, false, false},
        {"after a load", 512, true, false},
        {"after a stretch without input buffers", 512, false, true},
        {"after a stretch without input buffers", 100, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.when) + " in blocks of " + std::to_string(c.block));
        auto host = start(c.block);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->effect()->initialDelay, kReportedDelay);
        std::vector<PhraseEvent> events;
        addSelection(events, 0.0, "Tremolo");
        if (c.load) addSelection(events, 1.0, "Hall_Reverb");
        const StereoSound sound = play(*host, events, noise, c.block, c.inputPause ? frameAt(0.5) : 0,
                                       c.inputPause ? frameAt(1.0) : 0);
        const int delay = delayHeard(noise, sound, frameAt(1.5), frameAt(2.5));
        std::printf("  %-38s blocks of %4d: delay heard %d samples, reported %d\n", c.when, c.block, delay,
                    host->effect()->initialDelay);
        EXPECT_EQ(delay, kReportedDelay);
        EXPECT_EQ(host->effect()->initialDelay, kReportedDelay);
    }
}

}  // namespace
