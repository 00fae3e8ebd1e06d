// A program change as a host's sequencer plays it, through the built libraries: a chord held
// while the program changes, and a track playing through the effect build while its treatment
// changes. A load drops nothing that was rendered before it or sent as input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

// The place of a factory preset as MIDI selects it: sub-bank and program number.
struct Place {
    int subBank = -1;
    int program = -1;
};

void addSelection(std::vector<PhraseEvent>& events, double seconds, Place place) {
    events.push_back({seconds, 0xB0, 0, 1});
    events.push_back({seconds, 0xB0, 32, static_cast<unsigned char>(place.subBank + 1)});
    events.push_back({seconds, 0xC0, static_cast<unsigned char>(place.program), 0});
}

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

double peakOf(const StereoSound& sound, std::size_t begin, std::size_t end) {
    double peak = 0.0;
    for (std::size_t i = begin; i < std::min(end, sound.left.size()); ++i)
        peak = std::max({peak, static_cast<double>(std::fabs(sound.left[i])), static_cast<double>(std::fabs(sound.right[i]))});
    return peak;
}

// The longest run of exact zeros in either channel from begin to end.
std::size_t longestZeroRun(const StereoSound& sound, std::size_t begin, std::size_t end) {
    std::size_t longest = 0;
    for (const std::vector<float>* channel : {&sound.left, &sound.right}) {
        std::size_t run = 0;
        for (std::size_t i = begin; i < std::min(end, channel->size()); ++i) {
            run = (*channel)[i] == 0.0f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The factory store installed for each test, the two libraries loaded from the build, and fresh
// instances rendering offline at 48 kHz, where a program change loads its preset at once.
class ProgramChangeSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store_ = new std::vector<testsupport::StoreBank>(factorytest::readFactoryStore()); }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(store_->empty());
        installation_ = std::make_unique<testsupport::ScopedRegistry>(*store_);
        ASSERT_TRUE(instrument_.load(testsupport::pluginPath("Trelmon V"))) << instrument_.error();
        ASSERT_TRUE(effect_.load(testsupport::pluginPath("Trelmonv Efx"))) << effect_.error();
    }

    static Place placeOf(const std::string& subBank, const std::string& preset) {
        const testsupport::StoreBank& bank = store_->front();
        for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
            for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
                if (bank.subBanks[m].name == subBank && bank.subBanks[m].presets[k].name == preset)
                    return {static_cast<int>(m), static_cast<int>(k)};
        return {};
    }

    std::unique_ptr<trelmon::vsthost::HostedPlugin> start(const trelmon::vsthost::PluginLibrary& library, int block) {
        trelmon::vsthost::HostOptions options;
        options.processLevel = kVstProcessLevelOffline;
        auto host = trelmon::vsthost::HostedPlugin::create(library, options);
        if (!host) return host;
        host->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
        host->dispatch(effSetBlockSize, 0, block);
        host->dispatch(effMainsChanged, 0, 1);
        return host;
    }

    static std::vector<testsupport::StoreBank>* store_;
    std::unique_ptr<testsupport::ScopedRegistry> installation_;
    trelmon::vsthost::PluginLibrary instrument_;
    trelmon::vsthost::PluginLibrary effect_;
};

std::vector<testsupport::StoreBank>* ProgramChangeSound::store_ = nullptr;

// The lowest peak of any half millisecond from begin to end: while a 440 Hz sine plays, every
// half millisecond holds a fifth of its period and peaks above 0.6 of its amplitude.
double quietestHalfMillisecond(const StereoSound& sound, std::size_t begin, std::size_t end) {
    const std::size_t span = frameAt(0.0005);
    double quietest = INFINITY;
    for (std::size_t at = begin; at + span <= end; ++at) quietest = std::min(quietest, peakOf(sound, at, at + span));
    return quietest;
}

// A chord held while the program changes under it, and a sine playing through the effect build
// while its treatment changes: what the instance rendered before the load comes out as rendered,
// and the input sent before the load is heard after it. The load silences the chord at once and
// its tails ring on; nowhere does a run of more than two exact zeros come from the load, and the
// sine through the hall's dry path has no gap.
TEST_F(ProgramChangeSound, AChangeUnderAHeldChordOrAPlayingInputDropsNoSample) {
    struct Case {
        const char* build;
        int block;
        Place from, to;
        bool input;
    };
    const Case cases[] = {
        {"instrument", 1024, placeOf("Pads", "Warm_Pad"), placeOf("Polysynths", "Bright_Poly"), false},
        {"instrument", 16384, placeOf("Pads", "Warm_Pad"), placeOf("Polysynths", "Bright_Poly"), false},
        {"effect", 1024, placeOf("Treatments", "Tremolo"), placeOf("Treatments", "Hall_Reverb"), true},
    };
    constexpr double kChange = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " in blocks of " + std::to_string(c.block));
        ASSERT_GE(c.from.program, 0);
        ASSERT_GE(c.to.program, 0);
        auto host = start(c.input ? effect_ : instrument_, c.block);
        ASSERT_TRUE(host);
        std::vector<PhraseEvent> events;
        addSelection(events, 0.0, c.from);
        if (!c.input)
            for (unsigned char note : {48, 60, 64}) events.push_back({0.1, 0x90, note, 100});
        addSelection(events, kChange, c.to);
        const auto sine = [](int frame) { return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * frame / kRate)); };
        const StereoSound sound = testsupport::playPhrase(*host, events, static_cast<int>(frameAt(kChange + 0.5)), kRate,
                                                          c.block, c.input ? std::function<float(int)>(sine) : nullptr);
        // The load comes at the start of the host block in which the change falls.
        const std::size_t load = frameAt(kChange) / static_cast<std::size_t>(c.block) * static_cast<std::size_t>(c.block);
        const std::size_t zeros = longestZeroRun(sound, frameAt(0.2), load + frameAt(0.05));
        std::printf("  %-10s blocks of %5d: longest run of exact zeros %zu, peak before the load %.3f, after %.3f\n",
                    c.build, c.block, zeros, peakOf(sound, load - frameAt(0.05), load),
                    peakOf(sound, load, load + frameAt(0.05)));
        EXPECT_LE(zeros, 2u);
        if (c.input) {
            const double quietest = quietestHalfMillisecond(sound, load, load + frameAt(0.05));
            std::printf("  %-10s the quietest half millisecond after the load peaks at %.3f\n", c.build, quietest);
            EXPECT_GT(quietest, 0.05);
        }
    }
}

}  // namespace
