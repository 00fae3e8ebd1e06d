// MIDI program changes on a live host while another thread holds the store lock (as an editor
// save does): a preset that was read ahead loads from memory at once, one that was not waits for
// the reader, with every event behind it, and no processing call waits for the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "StoreLock.h"
#include "TestSupport.h"

namespace {

std::string width(int tenths) {
    return "Nom du fichier      : x\nWIDTH_OSC2 0." + std::to_string(tenths) + "\n";
}

// User/Keys holds a to d, User/Pads holds p and q; each sets WIDTH_OSC2 (id 8) to its own value.
class ProgramChangeWhileLocked : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testsupport::createInProcess();
        ASSERT_NE(host_, nullptr);
        host_->dispatch(effMainsChanged, 0, 1);
        ASSERT_EQ(plugin().selectPreset(0, 0, 0), 0);
        while (!plugin().readAheadSettled()) std::this_thread::yield();
    }
    void TearDown() override {
        release();
        host_.reset();
    }

    trelmon::CTrelmonv& plugin() { return testsupport::pluginObject(*host_); }

    // Another thread takes the store lock and keeps it until release.
    void holdStoreLock() {
        holder_ = std::thread([this] {
            trelmon::presets::StoreGuard guard;
            locked_.store(true);
            while (!release_.load()) std::this_thread::yield();
        });
        while (!locked_.load()) std::this_thread::yield();
    }
    void release() {
        release_.store(true);
        if (holder_.joinable()) holder_.join();
    }

    void render() {
        float* outputs[2] = {left_.data(), right_.data()};
        host_->processReplacing(nullptr, outputs, static_cast<VstInt32>(left_.size()));
    }

    testsupport::ScopedRegistry registry_{std::vector<testsupport::StoreBank>{
        {"User", false, {{"Keys", {{"a", width(1)}, {"b", width(2)}, {"c", width(3)}, {"d", width(4)}}},
                         {"Pads", {{"p", width(5)}, {"q", width(6)}}}}},
    }};
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
    std::thread holder_;
    std::atomic<bool> locked_{false};
    std::atomic<bool> release_{false};
    std::vector<float> left_ = std::vector<float>(256);
    std::vector<float> right_ = std::vector<float>(256);
};

TEST_F(ProgramChangeWhileLocked, AReadAheadPresetAppliesAtItsPlaceInTheEventOrder) {
    holdStoreLock();
    plugin().setParameter(8, 0.9f);
    host_->sendMidi({{0, 0xC0, 2, 0}, {10, 0x90, 60, 100}});
    // Applied within the event call, before the note that follows it.
    EXPECT_EQ(plugin().getParameter(8), 0.3f);
    EXPECT_EQ(plugin().getCurrentPreset(), 2);
    EXPECT_EQ(plugin().waitingMidiEvents(), 0);
    render();
    EXPECT_EQ(plugin().engine().heldCount(), 1);
    release();
    EXPECT_EQ(plugin().getPresetNames().preset, "c");
    EXPECT_EQ(plugin().getLoadedPresetNames().preset, "c");
}

TEST_F(ProgramChangeWhileLocked, APresetNotReadAheadWaitsWithTheEventsAfterIt) {
    holdStoreLock();
    // The sub-bank moves without a load; only the first preset of Pads was read ahead.
    host_->sendMidi({{0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}, {5, 0xB0, 64, 127}});
    EXPECT_EQ(plugin().getCurrentSubBank(), 1);
    EXPECT_EQ(plugin().waitingMidiEvents(), 3);
    for (int block = 0; block < 20; ++block) render();
    EXPECT_EQ(plugin().getParameter(8), 0.1f);
    EXPECT_EQ(plugin().engine().heldCount(), 0);
    EXPECT_EQ(plugin().waitingMidiEvents(), 3);

    // Once the reader has the preset, the change and the events behind it arrive, in order.
    release();
    for (int block = 0; block < 100000 && plugin().waitingMidiEvents() > 0; ++block) {
        render();
        std::this_thread::yield();
    }
    EXPECT_EQ(plugin().waitingMidiEvents(), 0);
    EXPECT_EQ(plugin().getParameter(8), 0.6f);
    EXPECT_EQ(plugin().getCurrentPreset(), 1);
    EXPECT_EQ(plugin().engine().heldCount(), 1);
    EXPECT_EQ(plugin().getPresetNames().preset, "q");
}

TEST_F(ProgramChangeWhileLocked, AnOfflineRenderLoadsOnTheSpot) {
    host_->setProcessLevel(kVstProcessLevelOffline);
    host_->sendMidi({{0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}});
    EXPECT_EQ(plugin().waitingMidiEvents(), 0);
    EXPECT_EQ(plugin().getParameter(8), 0.6f);
    render();
    EXPECT_EQ(plugin().engine().heldCount(), 1);
}

TEST_F(ProgramChangeWhileLocked, AStoreChangeMakesTheReaderReadAgain) {
    // A save changes what a preset holds: what was read before it is not used.
    plugin().setParameter(8, 0.7f);
    ASSERT_EQ(plugin().writeParametresFile(), 0);  // over User/Keys/a
    ASSERT_EQ(plugin().selectPresetInSubBank(1), 0);
    while (!plugin().readAheadSettled()) std::this_thread::yield();
    holdStoreLock();
    host_->sendMidi({{0, 0xC0, 0, 0}});
    EXPECT_EQ(plugin().getParameter(8), 0.7f);
}

}  // namespace
