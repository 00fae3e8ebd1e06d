// The audio back-ends on threads of their own: the test driver's buffer switch asking for a reset
// from its own thread, which the GUI thread then carries out; the "Direct X" tick on ALSA's "null"
// device while the GUI thread changes the latency.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AlsaOutput.h"
#include "AsioManager.h"
#include "Audio.h"
#include "DXManager.h"
#include "TestDrivers.h"
#include "TestSupport.h"

namespace {

// The audio thread calls render, adding 0.1 to every output sample, while the test thread reads
// frames; hence the atomic.
struct Passes {
    std::atomic<int> frames{0};
    static void render(float**, int, float** outputs, int outputCount, int frames, void* user) {
        for (int j = 0; j < outputCount; ++j)
            for (int i = 0; i < frames; ++i) outputs[j][i] += 0.1f;
        static_cast<Passes*>(user)->frames += frames;
    }
};

// Set from the driver's thread by the reset notifier. The test waits on pending under the mutex,
// so a notification sent before the wait starts is not lost.
struct ResetSignal {
    std::mutex mutex;
    std::condition_variable requested;
    bool pending = false;
    static void notify(void* user) {
        auto* self = static_cast<ResetSignal*>(user);
        {
            std::lock_guard lock(self->mutex);
            self->pending = true;
        }
        self->requested.notify_all();
    }
};

TEST(AudioBackEndThreads, AResetAskedForInsideTheBufferSwitchRunsOnTheGuiThread) {
    // Registry only: the test registers a driver and needs no preset store.
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test Driver", testsupport::testDriverPath());
    trelmon::paudio::TestDriverConfig config;
    config.minimumFrames = config.maximumFrames = config.preferredFrames = 64;
    // The driver is configured to ask for a reset at its second buffer switch.
    config.resetRequestAtSwitch = 2;
    testsupport::TestDriverLibrary testDriver(config);

    trelmon::standalone::Audio audio;
    std::vector<std::unique_ptr<trelmon::standalone::AudioManager>> protocols;
    protocols.push_back(std::make_unique<trelmon::standalone::AsioManager>(audio, nullptr));
    auto* manager = static_cast<trelmon::standalone::AsioManager*>(protocols.back().get());
    audio.openProtocols(std::move(protocols));
    Passes passes;
    audio.setProcessCallback(&Passes::render, &passes);
    ResetSignal signal;
    manager->setResetNotifier(&ResetSignal::notify, &signal);

    ASSERT_EQ(audio.selectDriver(0), 0);
    {
        std::unique_lock lock(signal.mutex);
        // Bounded at 10 seconds, so a missing request fails the test rather than hanging it.
        ASSERT_TRUE(signal.requested.wait_for(lock, std::chrono::seconds(10), [&] { return signal.pending; }));
    }
    // The driver went on switching: nothing stopped it from inside its own thread.
    EXPECT_TRUE(testDriver->waitForSwitches(5));
    // Still one start: the requested reset has not yet been carried out on this thread.
    EXPECT_EQ(testDriver->startCount(), 1);

    // Carrying out the reset here restarts the driver, which raises its start count to 2.
    EXPECT_TRUE(manager->runPendingReset());
    EXPECT_EQ(testDriver->startCount(), 2);
    EXPECT_TRUE(testDriver->waitForSwitches(4));
    // Selecting -1 deselects the driver, which must leave it stopped.
    EXPECT_EQ(audio.selectDriver(-1), 0);
    EXPECT_FALSE(testDriver->isRunning());
    EXPECT_GT(passes.frames.load(), 0);
}

TEST(AudioBackEndThreads, TheTickPlaysTheNullDeviceWhileTheLatencyChanges) {
    trelmon::standalone::Audio audio;
    std::vector<std::unique_ptr<trelmon::standalone::AudioManager>> protocols;
    protocols.push_back(std::make_unique<trelmon::standalone::DXManager>(audio, trelmon::paudio::alsaOutputSystem()));
    auto* manager = static_cast<trelmon::standalone::DXManager*>(protocols.back().get());
    audio.openProtocols(std::move(protocols));
    Passes passes;
    audio.setProcessCallback(&Passes::render, &passes);
    int nullDevice = -1;
    // If several names end in "(null)", the last one found is used.
    for (int i = 0; i < manager->getDriverCount(); ++i) {
        if (manager->getDriverName(i).ends_with("(null)")) nullDevice = i;
    }
    ASSERT_GE(nullDevice, 0);
    // The latency is set before the device starts, so the loop's first change moves it to 440.
    audio.setLatency(220);
    ASSERT_EQ(audio.selectDriver(nullDevice), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int latency = 220;
    // Switches between 220 and 440 about every millisecond until 2000 frames have been rendered or
    // 10 seconds have passed.
    while (passes.frames.load() < 2000 && std::chrono::steady_clock::now() < deadline) {
        latency = latency == 220 ? 440 : 220;
        audio.setLatency(latency);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(audio.stopDriver(), 0);
    // The tick must have gone on rendering while the latency kept changing.
    EXPECT_GE(passes.frames.load(), 2000);
}

}  // namespace
