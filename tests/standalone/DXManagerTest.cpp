// The "Direct X" protocol on the fake output device, whose play cursor the test moves and whose
// timer ticks the test runs: the first tick, the latency, the failures; then once on ALSA's
// "null" device with the real timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "AlsaOutput.h"
#include "Audio.h"
#include "AudioProtocols.h"
#include "DXManager.h"
#include "FakeOutput.h"
#include "HostError.h"

namespace trelmon {

namespace {

using standalone::DXManager;

// Renders a constant into each output and counts the frames asked for.
struct Renderer {
    float left = 0.5f;
    float right = -0.25f;
    std::atomic<int> frames{0};
    std::atomic<int> calls{0};

    static void render(float**, int, float** outputs, int outputCount, int frames, void* user) {
        auto* self = static_cast<Renderer*>(user);
        for (int i = 0; i < frames; ++i) {
            outputs[0][i] += self->left;
            if (outputCount > 1) outputs[1][i] += self->right;
        }
        self->frames += frames;
        ++self->calls;
    }
};

struct DXHost {
    DXHost() {
        system.devices = {{"default", "Default output (default)", "default"}, {"null", "Null (null)", "null"}};
        auto protocol = std::make_unique<DXManager>(audio, system, standalone::DXTick::Manual);
        manager = protocol.get();
        std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
        protocols.push_back(std::move(protocol));
        audio.openProtocols(std::move(protocols));
        audio.setProcessCallback(&Renderer::render, &renderer);
    }
    paudio::FakeBufferState& buffer() { return *system.buffer(); }
    void tick() { manager->left()->onTimer(); }
    void moveCursor(int frame) { buffer().playCursorFrame = frame; }

    paudio::FakeOutputSystem system;
    standalone::Audio audio;
    DXManager* manager = nullptr;
    Renderer renderer;
};

TEST(DXManager, FirstTickWritesTheQueuedSilenceThenRendersAsMuchAgain) {
    DXHost host;
    EXPECT_EQ(host.manager->getName(), "Direct X");
    ASSERT_EQ(host.audio.selectDriver(1), 0);
    EXPECT_EQ(host.manager->getOutputCount(), 2);
    EXPECT_EQ(host.manager->getOutputName(1), "Null (null)");
    EXPECT_EQ(host.manager->getLatency(), 4400);
    paudio::FakeBufferState& buffer = host.buffer();
    ASSERT_EQ(buffer.frames, 8800);
    EXPECT_TRUE(buffer.playing);
    EXPECT_EQ(host.manager->left()->fifo().getFill(), 4400);  // the latency queued as silence
    EXPECT_EQ(host.manager->right()->getWantedFrames(), 0);
    std::fill(buffer.samples.begin(), buffer.samples.end(), 0x5555);  // to see what is written

    host.tick();
    EXPECT_EQ(host.manager->left()->writeFrame(), 4400);
    for (int frame : {0, 2200, 4399}) {
        EXPECT_EQ(buffer.left(frame), 0) << frame;
        EXPECT_EQ(buffer.right(frame), 0) << frame;
    }
    EXPECT_EQ(buffer.left(4400), 0x5555);
    EXPECT_EQ(host.renderer.frames.load(), 4400);
    EXPECT_EQ(host.manager->left()->fifo().getFill(), 4400);
    EXPECT_EQ(host.manager->right()->fifo().getFill(), 4400);

    host.tick();  // the latency is queued: nothing to do
    EXPECT_EQ(host.renderer.frames.load(), 4400);

    host.moveCursor(44);  // less than the latency queued now
    host.tick();
    EXPECT_EQ(host.manager->left()->writeFrame(), 0);
    for (int frame : {4400, 8799}) {
        EXPECT_EQ(buffer.left(frame), 16383) << frame;
        EXPECT_EQ(buffer.right(frame), -8191) << frame;
    }
    EXPECT_EQ(host.renderer.frames.load(), 8800);
}

TEST(DXManager, TheFirstWriteGoesWhereTheDeviceReadsNext) {
    // The device played on between the start and the first tick.
    DXHost host;
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    host.moveCursor(600);
    host.tick();
    EXPECT_EQ(host.manager->left()->writeFrame(), 5000);
    EXPECT_EQ(host.renderer.frames.load(), 4400);
    host.tick();  // now the latency is queued ahead of the cursor
    EXPECT_EQ(host.renderer.frames.load(), 4400);
}

TEST(DXManager, ALowerLatencyWritesAtMostThatMuchAndStaysInItsRange) {
    DXHost host;
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    host.tick();
    host.moveCursor(44);
    host.tick();  // 8800 frames written, 4400 rendered and waiting in the fifo
    ASSERT_EQ(host.manager->left()->writeFrame(), 0);

    EXPECT_EQ(host.audio.setLatency(220), 0);
    EXPECT_EQ(host.manager->getLatency(), 220);
    host.tick();  // 8756 frames queued ahead of the cursor
    EXPECT_EQ(host.manager->left()->writeFrame(), 0);
    host.moveCursor(8700);  // 100 queued
    const int locks = host.buffer().locks;
    host.tick();
    EXPECT_EQ(host.buffer().locks, locks + 1);
    EXPECT_EQ(host.manager->left()->writeFrame(), 220);
    EXPECT_EQ(host.manager->left()->fifo().getFill(), 4180);
    EXPECT_EQ(host.renderer.frames.load(), 8800);  // the fifo holds more than the latency

    // A stored latency outside the range is kept within it.
    host.audio.setLatency(3);
    EXPECT_EQ(host.manager->getLatency(), 220);
    host.audio.setLatency(1 << 30);
    EXPECT_EQ(host.manager->getLatency(), 4400);
}

TEST(DXManager, DeviceFailuresFailTheSelectionAndLeaveNothingOpen) {
    struct Failure {
        const char* what;
        void (*arrange)(paudio::FakeOutputSystem&);
        int error;
    };
    const Failure failures[] = {
        {"device", [](paudio::FakeOutputSystem& s) { s.unopenable.insert("null"); }, standalone::errDirectSoundCreate},
        {"format", [](paudio::FakeOutputSystem& s) { s.failFormat = true; }, standalone::errPrimaryBuffer},
        {"buffer", [](paudio::FakeOutputSystem& s) { s.failBuffer = true; }, standalone::errSecondaryBuffer},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        DXHost host;
        failure.arrange(host.system);
        EXPECT_EQ(host.audio.selectDriver(1), failure.error);
        EXPECT_EQ(host.audio.currentDriverIndex(), -1);
        EXPECT_EQ(host.system.openDevices, 0);
    }
}

TEST(DXManager, AFailedLockOrPlaybackStartIsTriedAgainAtTheNextTick) {
    DXHost host;
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    paudio::FakeBufferState& buffer = host.buffer();
    buffer.failLock = true;
    host.tick();
    EXPECT_EQ(host.renderer.calls.load(), 0);  // no write, no pass
    buffer.failLock = false;
    host.tick();
    EXPECT_EQ(host.renderer.frames.load(), 4400);
    host.audio.stopDriver();
    EXPECT_TRUE(buffer.released);

    host.system.failPlay = true;
    ASSERT_EQ(host.audio.selectDriver(1), 0);  // the start itself succeeds
    paudio::FakeBufferState& refusing = host.buffer();
    EXPECT_FALSE(refusing.playing);
    const int plays = refusing.playCalls;
    host.tick();
    EXPECT_EQ(refusing.playCalls, plays + 1);
    EXPECT_EQ(host.renderer.frames.load(), 4400);  // nothing rendered while it does not play
    refusing.failPlay = false;
    host.tick();
    EXPECT_TRUE(refusing.playing);
    EXPECT_EQ(host.renderer.frames.load(), 8800);
}

TEST(DXManager, OnlyTheFixedRateAndAtMost256Devices) {
    DXHost host;
    EXPECT_EQ(host.audio.canSampleRate(48000.0f), standalone::errSampleRateUnsupported);
    EXPECT_EQ(host.audio.canSampleRate(44100.0f), 0);
    EXPECT_EQ(host.audio.getSampleRate(), 44100.0f);
    int minimum = 0, maximum = 0, granularity = 0;
    host.audio.getLatencyRange(minimum, maximum, granularity);
    EXPECT_EQ(minimum, 220);
    EXPECT_EQ(maximum, 4400);
    EXPECT_EQ(granularity, 44);
    EXPECT_EQ(host.audio.getDriverName(1), "Null (null)");
    EXPECT_EQ(host.audio.getDriverName(2), "");

    paudio::FakeOutputSystem crowded;
    for (int i = 0; i < 300; ++i) crowded.devices.push_back({"hw:" + std::to_string(i), "card " + std::to_string(i), ""});
    standalone::Audio audio;
    DXManager manager(audio, crowded, standalone::DXTick::Manual);
    EXPECT_EQ(manager.getDriverCount(), 256);
    EXPECT_EQ(manager.openDriver(300), 0);  // out of range: nothing opens
    EXPECT_EQ(manager.getOutputCount(), 0);
}

TEST(DXManager, PlaysOnTheNullDeviceWithItsTimer) {
    standalone::Audio audio;
    audio.openProtocols(standalone::makeAudioProtocols(audio, nullptr));
    EXPECT_EQ(audio.getProtocolName(0), "Direct X");
    EXPECT_EQ(audio.getProtocolName(1), "Asio");
    Renderer renderer;
    audio.setProcessCallback(&Renderer::render, &renderer);
    int nullDevice = -1;
    auto* manager = static_cast<DXManager*>(audio.current());
    for (int i = 0; i < manager->getDriverCount(); ++i) {
        if (manager->getDriverName(i) == "Discard all samples (playback) or generate zero samples (capture) (null)") nullDevice = i;
    }
    ASSERT_GE(nullDevice, 0);
    audio.setLatency(220);
    ASSERT_EQ(audio.selectDriver(nullDevice), 0);
    // The first tick renders the latency; later ones more as the device plays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (renderer.frames.load() < 1000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(audio.stopDriver(), 0);
    EXPECT_GE(renderer.frames.load(), 1000);
}

}  // namespace

}  // namespace trelmon
