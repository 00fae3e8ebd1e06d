// The installed-driver list of the registry, loading driver libraries, and the checks on what a
// driver answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "DriverHost.h"
#include "Registry.h"
#include "TestDrivers.h"
#include "TestSupport.h"

namespace trelmon {

namespace {

using namespace paudio::driver_error;

// The key created without a library value is left out of the list, and the other entries come back
// in registration order. The argument caps the count, so a cap of 2 keeps the first two.
TEST(DriverHost, ListsTheRegistryEntriesAndLoadsOnlyAbsoluteLibraries) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test", testsupport::testDriverPath());
    testsupport::registerAudioDriver("Relative", "TrelmonTestDriver.so");
    testsupport::registerAudioDriver("Gone", "/nonexistent/Gone.so");
    mreg::RegistryKey empty;
    ASSERT_EQ(mreg::createKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine),
                              std::string(paudio::kDriverListKey) + "\\No Library", mreg::Access::ReadWrite, empty),
              mreg::kSuccess);

    const auto drivers = paudio::listInstalledDrivers(100);
    ASSERT_EQ(drivers.size(), 3u);
    EXPECT_EQ(drivers[0].name, "Test");
    EXPECT_EQ(drivers[1].name, "Relative");
    EXPECT_EQ(drivers[2].name, "Gone");
    EXPECT_EQ(paudio::listInstalledDrivers(2).size(), 2u);

    paudio::DriverHost host;
    // An unknown name, a relative library path (its error mentions "absolute") and a missing
    // absolute file all fail to load. Afterwards nothing is loaded, and queries answer
    // kNotPresent.
    EXPECT_FALSE(host.load("Unknown"));
    EXPECT_FALSE(host.load("Relative"));
    EXPECT_NE(host.error().find("absolute"), std::string::npos) << host.error();
    EXPECT_FALSE(host.load("Gone"));
    EXPECT_FALSE(host.isLoaded());
    std::int32_t inputs = 0, outputs = 0;
    EXPECT_EQ(host.getChannels(inputs, outputs), kNotPresent);

    // The test driver is set up before the host loads it; with its default configuration it
    // answers two inputs and two outputs.
    testsupport::TestDriverLibrary testDriver;
    ASSERT_TRUE(host.load("Test")) << host.error();
    EXPECT_TRUE(host.init(nullptr));
    EXPECT_EQ(host.getChannels(inputs, outputs), kOk);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
}

// One driver configuration with the results the host must give for its channel and buffer-size
// answers.
struct DriverAnswers {
    const char* what;
    paudio::TestDriverConfig config;
    std::int32_t channelsResult;
    std::int32_t bufferSizeResult;
};

paudio::TestDriverConfig withChannels(std::int32_t inputs, std::int32_t outputs) {
    paudio::TestDriverConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    return config;
}

paudio::TestDriverConfig withSizes(std::int32_t minimum, std::int32_t maximum, std::int32_t preferred) {
    paudio::TestDriverConfig config;
    config.minimumFrames = minimum;
    config.maximumFrames = maximum;
    config.preferredFrames = preferred;
    return config;
}

TEST(DriverHost, RefusesChannelCountsAndBufferSizesItCannotUse) {
    // Zero inputs is accepted but negative counts are refused. A zero size, a negative preferred
    // size and a 2^20 maximum are refused, while 32768 for all three sizes is accepted.
    const DriverAnswers cases[] = {
        {"usable", withSizes(64, 2048, 256), kOk, kOk},
        {"no inputs", withChannels(0, 2), kOk, kOk},
        {"negative inputs", withChannels(-1, 2), kInvalidMode, kOk},
        {"negative outputs", withChannels(2, -8), kInvalidMode, kOk},
        {"zero size", withSizes(0, 0, 0), kOk, kInvalidMode},
        {"negative preferred size", withSizes(64, 256, -5), kOk, kInvalidMode},
        {"absurd maximum", withSizes(64, 1 << 20, 256), kOk, kInvalidMode},
        {"largest usable", withSizes(32768, 32768, 32768), kOk, kOk},
    };
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test", testsupport::testDriverPath());
    for (const DriverAnswers& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh driver and host for each case, so each case's configuration is the one loaded.
        testsupport::TestDriverLibrary testDriver(c.config);
        paudio::DriverHost host;
        ASSERT_TRUE(host.load("Test"));
        ASSERT_TRUE(host.init(nullptr));
        // The 77 sentinels show whether a refused answer wrote anything into the caller's values.
        std::int32_t inputs = 77, outputs = 77;
        EXPECT_EQ(host.getChannels(inputs, outputs), c.channelsResult);
        if (c.channelsResult != kOk) {
            EXPECT_EQ(inputs, 77);  // nothing of a refused answer reaches the host
        }
        std::int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
        EXPECT_EQ(host.getBufferSize(minimum, maximum, preferred, granularity), c.bufferSizeResult);
        if (c.bufferSizeResult != kOk) {
            EXPECT_EQ(preferred, 0);
        }
    }
}

// The driver fills the whole name array without a terminator, and the host still returns a string
// of 31 'N's that ends inside the array, leaving channel and isInput as the caller set them.
TEST(DriverHost, ChannelNamesEndWithinTheirArray) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test", testsupport::testDriverPath());
    paudio::TestDriverConfig config;
    config.namesFillTheirArray = true;
    testsupport::TestDriverLibrary testDriver(config);
    paudio::DriverHost host;
    ASSERT_TRUE(host.load("Test"));
    ASSERT_TRUE(host.init(nullptr));
    paudio::DriverChannelInfo info;
    info.channel = 1;
    info.isInput = false;
    EXPECT_EQ(host.getChannelInfo(info), kOk);
    EXPECT_EQ(std::string(info.name), std::string(31, 'N'));
    EXPECT_EQ(info.channel, 1);
    EXPECT_FALSE(info.isInput);
}

TEST(DriverHost, FailingInitialisationSaysWhy) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test", testsupport::testDriverPath());
    paudio::TestDriverConfig config;
    config.initSucceeds = false;
    testsupport::TestDriverLibrary testDriver(config);
    paudio::DriverHost host;
    ASSERT_TRUE(host.load("Test"));
    EXPECT_FALSE(host.init(nullptr));
    EXPECT_NE(host.error().find("told to fail"), std::string::npos) << host.error();
}

// A server name unique to this process and JACK_NO_START_SERVER keep the driver from finding or
// starting a server, so init must fail with "no JACK server".
TEST(DriverHost, JackDriverWithoutAServerDoesNotInitialise) {
    // A server name of this test's own, so a JACK server started for other tests is not found.
    const std::string server = "trelmon-absent-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("JACK", testsupport::jackDriverPath());
    paudio::DriverHost host;
    ASSERT_TRUE(host.load("JACK")) << host.error();
    EXPECT_FALSE(host.init(nullptr));
    EXPECT_NE(host.error().find("no JACK server"), std::string::npos) << host.error();
    std::int32_t inputs = 0, outputs = 0;
    // After the failed init, queries and start answer kNotPresent.
    EXPECT_EQ(host.getChannels(inputs, outputs), kNotPresent);
    EXPECT_EQ(host.start(), kNotPresent);
    host.unload();
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// The test driver free running: buffer switches come from its own thread and stop with stop().
std::atomic<int> gSwitches{0};
// Counts switches whose buffer index is neither 0 nor 1, the only two halves created.
std::atomic<int> gBadIndex{0};

// The second argument is ignored; every switch is counted from the driver's thread.
void countSwitch(std::int32_t index, bool) {
    if (index != 0 && index != 1) ++gBadIndex;
    ++gSwitches;
}

// Answers 0 to any message the driver sends.
std::int32_t answerNothing(std::int32_t, std::int32_t, void*, double*) {
    return 0;
}

TEST(DriverHost, TestDriverSwitchesFromItsOwnThreadUntilStopped) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test", testsupport::testDriverPath());
    paudio::TestDriverConfig config;
    config.preferredFrames = config.minimumFrames = config.maximumFrames = 64;
    testsupport::TestDriverLibrary testDriver(config);
    paudio::DriverHost host;
    ASSERT_TRUE(host.load("Test"));
    ASSERT_TRUE(host.init(nullptr));
    paudio::DriverBufferInfo infos[2];
    infos[0].isInput = true;
    infos[1].isInput = false;
    const paudio::DriverCallbacks callbacks{&countSwitch, nullptr, &answerNothing, nullptr};
    // One input and one output of 64 frames each; each output gets two distinct halves.
    ASSERT_EQ(host.createBuffers(infos, 2, 64, &callbacks), kOk);
    EXPECT_NE(infos[1].buffers[0], infos[1].buffers[1]);
    // The globals outlive each test, so the switch count is reset before start.
    gSwitches = 0;
    ASSERT_EQ(host.start(), kOk);
    EXPECT_TRUE(testDriver->waitForSwitches(4));
    EXPECT_EQ(host.stop(), kOk);
    const int afterStop = gSwitches.load();
    EXPECT_GE(afterStop, 4);
    // After stop returns, the callback's total equals the driver's own switch count, and no index
    // outside 0 and 1 was seen.
    EXPECT_EQ(testDriver->switchCount(), afterStop);
    EXPECT_EQ(gBadIndex.load(), 0);
    EXPECT_FALSE(testDriver->step());  // stopped: no more periods
}

}  // namespace

}  // namespace trelmon
