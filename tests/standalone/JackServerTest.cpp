// The JACK driver through the "Asio" protocol with a real JACK server on the dummy back-end. It runs
// only where the test fixture started that server (TRELMON_JACK_SERVER names it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "AsioManager.h"
#include "Audio.h"
#include "TestDrivers.h"
#include "TestSupport.h"

namespace trelmon {

namespace {

std::atomic<int> gFrames{0};

void render(float**, int, float** outputs, int outputCount, int frames, void*) {
    for (int j = 0; j < outputCount; ++j)
        for (int i = 0; i < frames; ++i) outputs[j][i] += 0.1f;
    gFrames += frames;
}

TEST(JackServer, TheJackDriverPlaysAtTheServersRate) {
    const char* server = std::getenv("TRELMON_JACK_SERVER");
    if (!server) GTEST_SKIP() << "no JACK server started for this test";
    ::setenv("JACK_DEFAULT_SERVER", server, 1);
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("JACK", testsupport::jackDriverPath());

    standalone::Audio audio;
    std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
    protocols.push_back(std::make_unique<standalone::AsioManager>(audio, nullptr));
    audio.openProtocols(std::move(protocols));
    audio.setProcessCallback(&render, nullptr);
    EXPECT_EQ(audio.getDriverName(0), "Asio JACK");
    ASSERT_EQ(audio.selectDriver(0), 0);
    EXPECT_EQ(audio.getSampleRate(), 48000.0f);  // the server's rate, taken over
    EXPECT_EQ(audio.getOutputCount(), 2);
    EXPECT_EQ(audio.getOutputName(0), "playback_1");
    EXPECT_EQ(audio.getInputCount(), 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gFrames.load() < 8 * 256 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(audio.selectDriver(-1), 0);
    EXPECT_GE(gFrames.load(), 8 * 256);
}

}  // namespace

}  // namespace trelmon
