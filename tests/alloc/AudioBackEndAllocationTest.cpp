// The audio back-ends' passes allocate nothing once the driver runs: the "Asio" buffer switch with
// its conversions on the stepped test driver, and the "Direct X" tick on the fake output device.
// (The global operator new of this program counts; see RenderAllocationTest.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "AsioManager.h"
#include "Audio.h"
#include "DXManager.h"
#include "FakeOutput.h"
#include "TestDrivers.h"
#include "TestSupport.h"

long countedAllocations();
void countAllocations(bool on);

namespace {

void render(float** inputs, int inputCount, float** outputs, int outputCount, int frames, void*) {
    for (int j = 0; j < outputCount; ++j)
        for (int i = 0; i < frames; ++i) outputs[j][i] += inputCount > 0 ? inputs[0][i] : 0.3f;
}

template <typename Manager>
Manager* openProtocol(trelmon::standalone::Audio& audio, std::unique_ptr<Manager> protocol) {
    Manager* manager = protocol.get();
    std::vector<std::unique_ptr<trelmon::standalone::AudioManager>> protocols;
    protocols.push_back(std::move(protocol));
    audio.openProtocols(std::move(protocols));
    audio.setProcessCallback(&render, nullptr);
    return manager;
}

TEST(AudioBackEndAllocation, TheBufferSwitchAndTheTickAllocateNothing) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("Test Driver", testsupport::testDriverPath());
    trelmon::paudio::TestDriverConfig config;
    config.stepped = true;
    config.type = trelmon::paudio::SampleType::Int24MSB;
    config.minimumFrames = config.maximumFrames = config.preferredFrames = 100;  // not a multiple of 44
    config.recordFrames = 4096;
    testsupport::TestDriverLibrary testDriver(config);
    trelmon::standalone::Audio asio;
    openProtocol(asio, std::make_unique<trelmon::standalone::AsioManager>(asio, nullptr));
    ASSERT_EQ(asio.selectDriver(0), 0);

    trelmon::paudio::FakeOutputSystem outputs;
    outputs.devices = {{"null", "Null (null)", "null"}};
    trelmon::standalone::Audio dx;
    auto* manager = openProtocol(dx, std::make_unique<trelmon::standalone::DXManager>(dx, outputs, trelmon::standalone::DXTick::Manual));
    ASSERT_EQ(dx.selectDriver(0), 0);
    dx.setLatency(220);

    countAllocations(true);
    for (int i = 0; i < 20; ++i) testDriver->step();
    for (int i = 0; i < 20; ++i) {
        outputs.buffer()->playCursorFrame = (i * 137) % 8800;
        manager->left()->onTimer();
    }
    countAllocations(false);
    EXPECT_EQ(countedAllocations(), 0);
    EXPECT_EQ(testDriver->switchCount(), 20);
}

}  // namespace
