// The output devices on ALSA: the device list made from ALSA's hints, and a looping buffer played
// on ALSA's "null" device, which every ALSA installation has and which needs no sound card.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AlsaOutput.h"
#include "PeriodicTimer.h"

namespace trelmon {

namespace {

// The hint with "Input" in its third field is dropped, while empty and "Output" ones stay.
// "default" is moved first, each newline in a description becomes ", ", and the id is appended in
// parentheses.
TEST(AlsaOutput, DeviceListHasDefaultFirstOnlyPlayingDevicesAndRoomFor256) {
    std::vector<paudio::AlsaDeviceHint> hints = {
        {"null", "Discard all samples (playback) or generate zero samples (capture)", ""},
        {"default", "Default ALSA Output\n(currently a sound server)", ""},
        {"hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect hardware device", ""},
        {"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample snooping device", "Input"},
        {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / input", "Output"},
    };
    auto devices = paudio::makeOutputDeviceList(hints);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].id, "default");
    EXPECT_EQ(devices[0].description, "Default ALSA Output, (currently a sound server) (default)");
    EXPECT_EQ(devices[1].id, "null");
    EXPECT_EQ(devices[2].description, "HDA Intel PCH, ALC892 Analog, Direct hardware device (hw:CARD=PCH,DEV=0)");
    EXPECT_EQ(devices[2].module, "hw:CARD=PCH,DEV=0");
    EXPECT_EQ(devices[3].id, "front:CARD=PCH,DEV=0");

    // Without a hint of its own, "default" is still listed first.
    devices = paudio::makeOutputDeviceList({{"null", "", ""}});
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "default");
    EXPECT_EQ(devices[1].description, "null (null)");

    // Of 300 hints the list keeps hw:0 through hw:254, because "default" takes the first of the
    // kMaxOutputDevices places.
    std::vector<paudio::AlsaDeviceHint> many;
    for (int i = 0; i < 300; ++i) many.push_back({"hw:" + std::to_string(i), "card", ""});
    devices = paudio::makeOutputDeviceList(many);
    ASSERT_EQ(devices.size(), static_cast<std::size_t>(paudio::kMaxOutputDevices));
    EXPECT_EQ(devices.back().id, "hw:254");
}

TEST(AlsaOutput, SystemListsDefaultAndPlaysALoopingBufferOnTheNullDevice) {
    // Uses the real ALSA system, so this test needs the ALSA library at run time.
    paudio::OutputSystem& system = paudio::alsaOutputSystem();
    const auto devices = system.listDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].id, "default");
    EXPECT_LE(devices.size(), static_cast<std::size_t>(paudio::kMaxOutputDevices));

    EXPECT_EQ(system.openDevice("no-such-device-anywhere"), nullptr);
    auto device = system.openDevice("null");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->setFormat(44100));
    // A buffer is refused unless its rate matches the one passed to setFormat.
    EXPECT_EQ(device->createLoopingBuffer(48000, 8800), nullptr);  // not the device's rate
    auto buffer = device->createLoopingBuffer(44100, 8800);
    ASSERT_NE(buffer, nullptr);
    // Four bytes per frame: 8800 frames make 35200 bytes.
    ASSERT_EQ(buffer->sizeBytes(), 8800 * 4);

    // A write that wraps comes in two regions.
    paudio::LockedRegions regions;
    // An offset of 2 is not a whole frame of four bytes, so the lock is refused.
    EXPECT_FALSE(buffer->lock(2, 8, regions));  // not whole frames
    // Locking the last frame at byte 35196 for 8 bytes leaves 4 bytes before the end and wraps the
    // other 4 to the start.
    ASSERT_TRUE(buffer->lock(8799 * 4, 8, regions));
    EXPECT_EQ(regions.firstBytes, 4);
    EXPECT_EQ(regions.secondBytes, 4);
    ASSERT_NE(regions.second, nullptr);
    regions.first[0] = 1;
    regions.second[1] = -1;
    buffer->unlock(regions);

    int cursor = -1;
    ASSERT_TRUE(buffer->getPlayCursor(cursor));
    EXPECT_EQ(cursor, 0);
    ASSERT_TRUE(buffer->play());
    // The cursor advances with the sample clock; a tenth of a second is plenty for a period.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 2 ms for up to five seconds until the cursor leaves 0.
    while (cursor == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        buffer->getPlayCursor(cursor);
    }
    buffer->stop();
    EXPECT_GT(cursor, 0);
    EXPECT_EQ(cursor % 4, 0);
    // Two reads 10 ms apart after stop must match, which shows the cursor stays frozen.
    int stopped = -1;
    buffer->getPlayCursor(stopped);
    int later = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    buffer->getPlayCursor(later);
    EXPECT_EQ(stopped, later);
}

// Shared between the timer's thread and the test; the mutex guards ticks.
struct TickCounter {
    std::mutex mutex;
    std::condition_variable ticked;
    int ticks = 0;
};

// Counts a tick under the lock and notifies after releasing it, so a waiter that wakes can take
// the lock at once.
void countTick(void* user) {
    auto* counter = static_cast<TickCounter*>(user);
    {
        std::lock_guard lock(counter->mutex);
        ++counter->ticks;
    }
    counter->ticked.notify_all();
}

TEST(PeriodicTimer, TicksUntilStopped) {
    TickCounter counter;
    paudio::PeriodicTimer timer;
    ASSERT_TRUE(timer.start(1000000, &countTick, &counter));
    // A second start while the timer is running is refused.
    EXPECT_FALSE(timer.start(1000000, &countTick, &counter));
    {
        std::unique_lock lock(counter.mutex);
        // The predicate form of the wait copes with spurious wakeups and with ticks that arrived
        // before the wait began.
        EXPECT_TRUE(counter.ticked.wait_for(lock, std::chrono::seconds(10), [&] { return counter.ticks >= 3; }));
    }
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    int afterStop;
    {
        std::lock_guard lock(counter.mutex);
        afterStop = counter.ticks;
    }
    // No tick may arrive in the 5 ms after stop has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(counter.mutex);
    EXPECT_EQ(counter.ticks, afterStop);
}

}  // namespace

}  // namespace trelmon
