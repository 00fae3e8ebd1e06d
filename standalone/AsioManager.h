// Protocol 1, "Asio": the low-latency driver interface. It lists the installed drivers (the
// registry layer's driver list), loads one, opens up to 32 inputs and 32 outputs as channels,
// creates the driver's double buffers and runs the process loop from the driver's buffer switch,
// converting between the host's float samples and the driver's sample type on every channel.
//
// The driver's callbacks are plain functions, so they reach the one manager of the process through
// a process-wide pointer. A driver may ask for a reset from any thread, its own buffer switch
// included; the reset is carried out on the GUI thread (runPendingReset), which the notifier wakes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "DriverHost.h"

namespace trelmon::standalone {

class AsioManager;

class AsioAudioIn final : public AudioIn {
public:
    AsioAudioIn(AsioManager& manager, int index, std::string name, int bufferInfoIndex, paudio::SampleType type);

    int start() override { return 0; }
    int stop() override { return 0; }
    // A fifo of four blocks rounded up to a multiple of 44 frames, one of them queued as silence.
    int prepare(int blockFrames) override;
    int release() override;
    bool isReady(int, int) override { return true; }
    // Converts the driver's new input half into the fifo.
    int pullFromDriver() override;
    int getBlockFrames() override { return roundedBlock_; }

private:
    AsioManager& manager_;
    int bufferInfoIndex_;
    paudio::SampleType type_;
    int blockFrames_ = 0;
    int roundedBlock_ = 0;
};

class AsioAudioOut final : public AudioOut {
public:
    AsioAudioOut(AsioManager& manager, int index, std::string name, int bufferInfoIndex, paudio::SampleType type);

    int prepare(int blockFrames) override;
    int release() override;
    int start() override { return 0; }
    int stop() override { return 0; }
    // What is missing of one block, as far as it fits in one piece.
    int getWantedFrames() override;
    // Converts one block of the fifo into the driver's output half.
    void pushToDriver() override;

private:
    AsioManager& manager_;
    int bufferInfoIndex_;
    paudio::SampleType type_;
    int blockFrames_ = 0;
};

class AsioManager final : public AudioManager {
public:
    static constexpr int kMaxDriverNames = 100;
    static constexpr int kMaxChannelsPerDirection = 32;

    // systemHandle is handed to the driver's init (the main window).
    AsioManager(Audio& audio, void* systemHandle);
    ~AsioManager() override;

    int prepare(int blockFrames) override;
    int release() override;
    std::string getName() override { return "Asio"; }
    int getDriverCount() override { return static_cast<int>(driverNames_.size()); }
    // The name, with "Asio " in front unless it says "Asio" or "ASIO" already.
    std::string getDriverName(int index) override;
    int openDriver(int index) override;
    int start() override;
    int stop() override;
    int activate() override;
    int closeDriver() override;
    // The driver's preferred buffer size is used; nothing to set.
    int setLatency(int) override { return 0; }
    bool hasControlPanel() override { return true; }
    int showControlPanel() override;
    int canSampleRate(float rate) override;
    int setSampleRate(float rate) override;

    static int mapError(std::int32_t driverResult);

    // GUI thread: carries out a reset that the driver asked for; true when there was one. A driver
    // that does not start again is closed.
    bool runPendingReset();
    // How the GUI thread hears of a reset request; called on the thread that made it.
    void setResetNotifier(void (*notify)(void* user), void* user);

    // The driver's buffer half of channel buffer info index for the current pass.
    void* driverBuffer(int bufferInfoIndex) const;
    int blockFrames() const { return blockFrames_; }
    bool isLoaded() const { return loaded_; }
    bool isRunning() const { return running_; }
    double driverRate() const { return driverRate_; }

    // The driver's callbacks.
    static void asioBufferSwitch(std::int32_t index, bool directProcess);
    static paudio::DriverTimeInfo* asioBufferSwitchTimeInfo(paudio::DriverTimeInfo* time, std::int32_t index,
                                                            bool directProcess);
    static std::int32_t asioMessage(std::int32_t selector, std::int32_t value, void* message, double* opt);

private:
    void readDriverNames();
    bool loadDriver(const std::string& name);
    void createChannels();
    // Stop, release, prepare and start with the same driver; false when it does not run again.
    bool restart();
    void requestReset();
    void onBufferSwitch(std::int32_t index);

    paudio::DriverHost host_;
    void* systemHandle_;
    std::vector<std::string> driverNames_;
    bool namesRead_ = false;
    int currentDriver_ = -1;
    bool loaded_ = false;
    paudio::DriverCallbacks callbacks_{};
    int inputChannels_ = 0;
    int outputChannels_ = 0;
    std::vector<paudio::DriverChannelInfo> channelInfos_;
    std::vector<paudio::DriverBufferInfo> bufferInfos_;
    bool buffersCreated_ = false;
    std::int32_t minimumSize_ = 0;
    std::int32_t maximumSize_ = 0;
    std::int32_t preferredSize_ = 0;
    std::int32_t granularity_ = 0;
    int blockFrames_ = 0;
    double driverRate_ = 0.0;
    bool postOutput_ = false;
    std::int32_t inputLatency_ = 0;
    std::int32_t outputLatency_ = 0;
    std::atomic<int> doubleBufferIndex_{1};
    bool running_ = false;
    std::atomic<bool> resetPending_{false};
    std::atomic<void (*)(void*)> resetNotifier_{nullptr};
    std::atomic<void*> resetNotifierUser_{nullptr};
};

}  // namespace trelmon::standalone
