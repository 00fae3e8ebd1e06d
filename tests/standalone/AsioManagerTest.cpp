// The "Asio" protocol on the test driver library, stepped by the test: driver names, channels,
// buffer sizes and rates from the driver, what reaches the driver's halves, failures, and a reset
// request.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AsioManager.h"
#include "Audio.h"
#include "HostError.h"
#include "MessageBox.h"
#include "TestDrivers.h"
#include "TestSupport.h"

namespace trelmon {

namespace {

using standalone::AsioManager;
using namespace paudio::driver_error;

// The test advances the driver one period at a time with step(); recordFrames gives it room for
// 4096 frames of played output.
paudio::TestDriverConfig steppedConfig() {
    paudio::TestDriverConfig config;
    config.stepped = true;
    config.recordFrames = 4096;
    return config;
}

// Copies input 0 to every output, or renders a constant when there is no input.
struct Passthrough {
    float constant = 0.25f;
    // Adds into the outputs rather than assigning; with no inputs each output frame gains
    // constant, 0.25 unless changed.
    static void render(float** inputs, int inputCount, float** outputs, int outputCount, int frames, void* user) {
        auto* self = static_cast<Passthrough*>(user);
        for (int j = 0; j < outputCount; ++j)
            for (int i = 0; i < frames; ++i) outputs[j][i] += inputCount > 0 ? inputs[0][i] : self->constant;
    }
};

// Registers two driver names that point at the same test driver library and installs a single
// AsioManager protocol that renders through Passthrough.
struct AsioHost {
    explicit AsioHost(const paudio::TestDriverConfig& config) : testDriver(config) {
        testsupport::registerAudioDriver("Test Driver", testsupport::testDriverPath());
        testsupport::registerAudioDriver("My ASIO Card", testsupport::testDriverPath());
        // manager is a non-owning pointer; audio owns the protocol once openProtocols has taken
        // the vector.
        auto protocol = std::make_unique<AsioManager>(audio, nullptr);
        manager = protocol.get();
        std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
        protocols.push_back(std::move(protocol));
        audio.openProtocols(std::move(protocols));
        audio.setProcessCallback(&Passthrough::render, &renderer);
    }
    // Copies as many frames of one channel as the driver has recorded so far.
    std::vector<float> recorded(int channel) {
        std::vector<float> samples(static_cast<std::size_t>(testDriver->recordedFrames()));
        testDriver->copyRecording(channel, samples.data(), static_cast<int>(samples.size()));
        return samples;
    }

    // Declared first, so the registry scope is built before the driver library and audio, and torn
    // down after them.
    testsupport::ScopedRegistry registry{testsupport::kRegistryOnly};
    testsupport::TestDriverLibrary testDriver;
    standalone::Audio audio;
    AsioManager* manager = nullptr;
    Passthrough renderer;
};

TEST(AsioManager, NamesErrorsAndMessages) {
    AsioHost host(steppedConfig());
    EXPECT_EQ(host.manager->getName(), "Asio");
    ASSERT_EQ(host.audio.getDriverCount(), 2);
    EXPECT_EQ(host.audio.getDriverName(0), "Asio Test Driver");
    EXPECT_EQ(host.audio.getDriverName(1), "My ASIO Card");
    // Index 100 is past both registered drivers and yields the placeholder name instead of
    // failing.
    EXPECT_EQ(host.audio.getDriverName(100), "none (index error)");

    // Each driver result maps to one host error; -5 is not a known result and takes -311.
    const std::pair<std::int32_t, int> mapped[] = {
        {kOk, 0}, {kSuccess, 0}, {kNotPresent, -302}, {kHardwareMalfunction, -305}, {kInvalidParameter, -306},
        {kInvalidMode, -307}, {kNotAdvancing, -310}, {kNoClock, -308}, {kNoMemory, -309}, {-5, -311},
    };
    for (const auto& [driverResult, error] : mapped) EXPECT_EQ(AsioManager::mapError(driverResult), error) << driverResult;

    // Selectors 1 to 10: the manager answers 1 for 2, 3 and 5 to 9, and 0 for 1, 4 and 10.
    const std::pair<std::int32_t, std::int32_t> supported[] = {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1},
                                                               {7, 1}, {8, 1}, {9, 1}, {10, 0}};
    for (const auto& [value, answer] : supported)
        EXPECT_EQ(AsioManager::asioMessage(paudio::kAsioSelectorSupported, value, nullptr, nullptr), answer) << value;
    EXPECT_EQ(AsioManager::asioMessage(paudio::kAsioEngineVersion, 0, nullptr, nullptr), 2);
    EXPECT_EQ(AsioManager::asioMessage(paudio::kAsioSupportsTimeInfo, 0, nullptr, nullptr), 1);
    EXPECT_EQ(AsioManager::asioMessage(paudio::kAsioSupportsTimeCode, 0, nullptr, nullptr), 0);

    // Without a driver.
    EXPECT_EQ(host.manager->canSampleRate(44100.0f), standalone::errNoAsioDriver);
    // Before any driver is selected, canSampleRate reports no driver, setSampleRate and prepare
    // report not loaded, and start reports not prepared.
    EXPECT_EQ(host.manager->setSampleRate(44100.0f), standalone::errAsioNotLoaded);
    EXPECT_EQ(host.manager->prepare(0), standalone::errAsioNotLoaded);
    EXPECT_EQ(host.manager->start(), standalone::errAsioNotPrepared);
    // Index 5 is past the two drivers and fails as an open failure.
    EXPECT_EQ(host.audio.selectDriver(5), standalone::errAsioOpenFailed);
}

TEST(AsioManager, OpensAtMost32ChannelsAndSizesTheFifosByTheDriversBlock) {
    paudio::TestDriverConfig config = steppedConfig();
    config.inputs = 64;
    config.outputs = 8;
    AsioHost host(config);
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    // 64 driver inputs are capped at 32, while all 8 outputs are opened.
    EXPECT_EQ(host.audio.getInputCount(), 32);
    EXPECT_EQ(host.audio.getOutputCount(), 8);
    EXPECT_EQ(host.audio.getInputName(31), "Test In 32");
    EXPECT_EQ(host.audio.getOutputName(0), "Test Out 1");
    EXPECT_EQ(host.manager->blockFrames(), 256);
    standalone::AudioIn* input = host.manager->input(0);
    // The input side's block is 264 frames against the driver's 256, and each fifo holds four
    // blocks of its own side: 1056 input frames and 1024 output frames.
    EXPECT_EQ(input->getBlockFrames(), 264);
    EXPECT_EQ(input->fifo().size(), 4 * 264);
    EXPECT_EQ(host.manager->output(0)->fifo().size(), 4 * 256);
    EXPECT_TRUE(host.manager->isRunning());
}

TEST(AsioManager, EveryBlockReachesTheDriverInItsSampleTypeAndInputsArriveOneRoundedBlockLate) {
    paudio::TestDriverConfig config = steppedConfig();
    config.inputs = 0;
    config.type = paudio::SampleType::Int16MSB;
    {
        AsioHost host(config);
        ASSERT_EQ(host.audio.selectDriver(0), 0);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.testDriver->step());
        // Three steps give three outputReady calls and 3 x 256 = 768 recorded frames.
        EXPECT_EQ(host.testDriver->outputReadyCount(), 3);
        const std::vector<float> played = host.recorded(1);
        ASSERT_EQ(played.size(), 768u);
        // The block rendered before the start is the first one played.
        for (float sample : played) ASSERT_EQ(sample, static_cast<float>(8191.0 / 32767.0));
    }

    config.inputs = 1;
    config.type = paudio::SampleType::Float32LSB;
    AsioHost host(config);
    std::vector<float> signal(2048);
    // Values (i + 1)/4096 are exact in float and never zero, so exact comparison works and silence
    // stays distinct from signal.
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(i + 1) / 4096.0f;
    host.testDriver->setInputSignal(signal.data(), static_cast<int>(signal.size()));
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(host.testDriver->step());
    const std::vector<float> played = host.recorded(0);
    ASSERT_EQ(played.size(), 6u * 256u);
    // 264 frames of silence queued in the input fifo, and one block in the driver's other half.
    const std::size_t delay = 264 + 256;
    for (std::size_t i = 0; i < delay; ++i) ASSERT_EQ(played[i], 0.0f) << i;
    for (std::size_t i = delay; i < played.size(); ++i) ASSERT_EQ(played[i], signal[i - delay]) << i;
}

TEST(AsioManager, RefusesBufferSizesItCannotUse) {
    // A zero, a negative and a 1 << 20 frame size each fail with errAsioInvalidMode, select no
    // driver and leave the driver stopped.
    for (std::int32_t size : {0, -256, 1 << 20}) {
        SCOPED_TRACE(size);
        paudio::TestDriverConfig config = steppedConfig();
        config.minimumFrames = config.maximumFrames = config.preferredFrames = size;
        AsioHost host(config);
        EXPECT_EQ(host.audio.selectDriver(0), standalone::errAsioInvalidMode);
        EXPECT_EQ(host.audio.currentDriverIndex(), -1);
        EXPECT_FALSE(host.testDriver->isRunning());
    }
}

TEST(AsioManager, RatesFromTheDriver) {
    // A driver that runs at 48000 only: the host takes its rate instead of failing to start.
    paudio::TestDriverConfig only48k = steppedConfig();
    only48k.rate = 48000.0;
    // The driver starts at 48000 and lists 48000 as its first supported rate with 0.0 after it.
    only48k.supportedRates[0] = 48000.0;
    only48k.supportedRates[1] = 0.0;
    {
        AsioHost host(only48k);
        ASSERT_EQ(host.audio.selectDriver(0), 0);
        EXPECT_EQ(host.audio.getSampleRate(), 48000.0f);
        EXPECT_EQ(host.audio.canSampleRate(44100.0f), standalone::errSampleRateUnsupported);
        EXPECT_EQ(host.audio.setSampleRate(44100.0f), standalone::errSampleRateUnsupported);
        EXPECT_EQ(host.audio.getSampleRate(), 48000.0f);
    }
    // A driver that can run at the host's rate is set to it.
    paudio::TestDriverConfig both = steppedConfig();
    both.rate = 48000.0;
    {
        AsioHost host(both);
        ASSERT_EQ(host.audio.selectDriver(0), 0);
        // The host keeps its 44100 while driverRate still reports the driver's 48000 until
        // setSampleRate changes it.
        EXPECT_EQ(host.audio.getSampleRate(), 44100.0f);
        EXPECT_EQ(host.manager->driverRate(), 48000.0);
        EXPECT_EQ(host.audio.setSampleRate(48000.0f), 0);
        EXPECT_EQ(host.audio.getSampleRate(), 48000.0f);
    }
    // A driver that cannot say its rate runs at 44100, and the user is told.
    paudio::TestDriverConfig silent = steppedConfig();
    silent.answersRate = false;
    AsioHost host(silent);
    std::vector<std::string> boxes;
    // The sink records every message box as title and text, and kNotShown keeps it off screen; the
    // empty sink set after selectDriver removes it.
    msgbox::setSink([&](const msgbox::MessageBoxRequest& box) {
        boxes.push_back(box.title + "|" + box.text);
        return msgbox::kNotShown;
    });
    EXPECT_EQ(host.audio.selectDriver(0), 0);
    msgbox::setSink({});
    EXPECT_EQ(host.manager->driverRate(), 44100.0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "TrelmonV|ASIO cannot get sample rate\n(Error -999)");
}

TEST(AsioManager, AFailedStartIsReportedAndLeavesTheDriverStopped) {
    paudio::TestDriverConfig config = steppedConfig();
    config.startResult = kHardwareMalfunction;
    AsioHost host(config);
    // The driver's hardware-malfunction start result becomes errAsioHardware, and no driver
    // remains selected.
    EXPECT_EQ(host.audio.selectDriver(0), standalone::errAsioHardware);
    EXPECT_FALSE(host.manager->isRunning());
    EXPECT_EQ(host.audio.currentDriverIndex(), -1);

    paudio::TestDriverConfig failing = steppedConfig();
    failing.initSucceeds = false;
    // Both names use the same library, so making its init fail here makes the second driver fail
    // to open and leaves nothing loaded.
    host.testDriver->configure(failing);
    EXPECT_EQ(host.audio.selectDriver(1), standalone::errAsioOpenFailed);
    EXPECT_FALSE(host.manager->isLoaded());
}

TEST(AsioManager, AResetRequestWaitsForTheGuiThread) {
    AsioHost host(steppedConfig());
    int notified = 0;
    // The notifier receives the address of notified as its user pointer and counts each call.
    host.manager->setResetNotifier([](void* user) { ++*static_cast<int*>(user); }, &notified);
    ASSERT_EQ(host.audio.selectDriver(0), 0);
    ASSERT_TRUE(host.testDriver->step());
    // The driver's reset request is answered 1 and notifies once, but the driver is not restarted
    // and steps on until the GUI thread acts.
    EXPECT_EQ(host.testDriver->sendMessage(paudio::kAsioResetRequest, 0), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(host.testDriver->startCount(), 1);  // nothing restarted on the driver's side
    ASSERT_TRUE(host.testDriver->step());

    // runPendingReset restarts the driver once, raising startCount to 2; a second call finds
    // nothing pending and returns false.
    EXPECT_TRUE(host.manager->runPendingReset());
    EXPECT_EQ(host.testDriver->startCount(), 2);
    EXPECT_TRUE(host.manager->isRunning());
    EXPECT_TRUE(host.testDriver->step());
    EXPECT_FALSE(host.manager->runPendingReset());
}

}  // namespace

}  // namespace trelmon
