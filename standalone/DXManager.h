// Protocol 0, "Direct X": stereo output through one device of the output-device layer (ALSA PCM),
// at 44100 Hz. The device opens as a left and a right DXAudioOut; the left one owns the device and
// a looping 16-bit stereo buffer, and a 1 ms timer tick refills that buffer from both channels'
// fifos and runs the process loop.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "OutputDevice.h"
#include "PeriodicTimer.h"

namespace trelmon::standalone {

class DXManager;

// Who runs the left channel's tick: the 1 ms timer, or (in tests) the caller of onTimer().
enum class DXTick { Timer, Manual };

class DXAudioOut final : public AudioOut {
public:
    DXAudioOut(DXManager& manager, int index, std::string name, std::string deviceId, bool isRight);
    ~DXAudioOut() override;

    // Left: sizes the fifo (twice the largest latency, the current latency queued as silence),
    // opens the device, sets its format and makes the looping buffer, zeroed. Right: the fifo.
    int prepare(int blockFrames) override;
    int release() override;
    // Left: starts looping playback from the start of the buffer, then the timer.
    int start() override;
    int stop() override;
    // Left: up to the current latency less what the fifo holds; right: 0, so a pass takes its
    // frame count from the left channel and the right fifo receives as many.
    int getWantedFrames() override;

    // The timer tick (left channel): writes the fifos into the looping buffer when less than the
    // current latency is queued ahead of the play cursor, then runs the process loop.
    void onTimer();

    bool isRight() const { return isRight_; }
    int bufferFrames() const { return bufferFrames_; }
    int writeFrame() const { return writeFrame_; }

private:
    static void timerTick(void* self);

    DXManager& manager_;
    std::string deviceId_;
    bool isRight_;
    std::unique_ptr<paudio::OutputDevice> device_;
    std::unique_ptr<paudio::LoopingBuffer> buffer_;
    int bufferFrames_ = 0;
    std::atomic<bool> busy_{false};
    std::atomic<bool> playPending_{false};
    int writeFrame_ = 0;
    bool written_ = false;  // since the start
    int freeFrames_ = 0;
    paudio::PeriodicTimer timer_;
};

class DXManager final : public AudioManager {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kMinLatency = 220;
    static constexpr int kMaxLatency = 4400;
    static constexpr int kLatencyGranularity = 44;

    // Lists the system's output devices, at most paudio::kMaxOutputDevices of them.
    DXManager(Audio& audio, paudio::OutputSystem& system, DXTick tick = DXTick::Timer);

    std::string getName() override { return "Direct X"; }
    int getDriverCount() override { return static_cast<int>(devices_.size()); }
    // The device's description; empty for an index out of range.
    std::string getDriverName(int index) override;
    // Closes the open device; for an index in range opens the device as a left and a right
    // channel. 0 in every case.
    int openDriver(int index) override;
    int closeDriver() override;
    // Takes effect at the next tick; kept within the latency range.
    int setLatency(int frames) override;
    int getLatency() override { return currentLatency_.load(); }
    bool hasControlPanel() override { return false; }
    int canSampleRate(float rate) override;
    int setSampleRate(float) override { return 0; }

    int currentDevice() const { return currentDevice_; }
    paudio::OutputSystem& system() { return system_; }
    DXTick tickSource() const { return tick_; }
    DXAudioOut* left() { return static_cast<DXAudioOut*>(output(0)); }
    DXAudioOut* right() { return static_cast<DXAudioOut*>(output(1)); }

private:
    void addDevicePair(const paudio::OutputDeviceInfo& device);

    paudio::OutputSystem& system_;
    DXTick tick_;
    std::vector<paudio::OutputDeviceInfo> devices_;
    int currentDevice_ = -1;
    // Set by the GUI thread while the timer runs.
    std::atomic<int> currentLatency_{kMaxLatency};
};

}  // namespace trelmon::standalone
