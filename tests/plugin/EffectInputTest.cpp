// The effect build's input as a host sends it, through the built library: a track played through
// a treatment in host blocks of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

using testsupport::PhraseEvent;
using testsupport::StereoSound;

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

std::vector<float> sine(std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    return x;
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

    std::unique_ptr<trelmon::vsthost::HostedPlugin> start(int block) {
        trelmon::vsthost::HostOptions options;
        options.processLevel = kVstProcessLevelOffline;
        auto host = trelmon::vsthost::HostedPlugin::create(effect_, options);
        if (!host) return host;
        host->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
        host->dispatch(effSetBlockSize, 0, block);
        host->dispatch(effMainsChanged, 0, 1);
        return host;
    }

    // The selection of a treatment by name, as MIDI makes it.
    static void addSelection(std::vector<PhraseEvent>& events, double seconds, const std::string& treatment) {
        const testsupport::StoreBank& bank = store_->front();
        for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
            for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
                if (bank.subBanks[m].name == "Treatments" && bank.subBanks[m].presets[k].name == treatment) {
                    events.push_back({seconds, 0xB0, 0, 1});
                    events.push_back({seconds, 0xB0, 32, static_cast<unsigned char>(m + 1)});
                    events.push_back({seconds, 0xC0, static_cast<unsigned char>(k), 0});
                }
    }

    // Plays the input through the instance in host blocks.
    static StereoSound play(trelmon::vsthost::HostedPlugin& host, const std::vector<PhraseEvent>& events,
                            const std::vector<float>& input, int block) {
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
            host.processReplacing(inputs, outputs, static_cast<VstInt32>(count));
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

}  // namespace
