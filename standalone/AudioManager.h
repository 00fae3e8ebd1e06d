// One audio protocol of the host: it lists its drivers, opens one, exposes the driver's channels
// as AudioIn and AudioOut objects and runs the process loop, which hands the channels' float
// buffers to the owner's process callback. A back-end ("Direct X", "Asio") derives from it and
// decides when the loop runs (its timer tick or its buffer switch).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AudioChannels.h"

namespace trelmon::standalone {

class Audio;

class AudioManager {
public:
    static constexpr int kMaxChannels = 256;

    explicit AudioManager(Audio& audio);
    virtual ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Every input's prepare, then every output's; the first non-zero result ends it.
    virtual int prepare(int blockFrames);
    // Every output's release; the first non-zero result ends it.
    virtual int release();
    // The protocol's display name, also kept in the preferences.
    virtual std::string getName() = 0;
    virtual int getDriverCount() = 0;
    virtual std::string getDriverName(int index) = 0;
    // Opens driver index and creates its channels; 0 or a HostError.
    virtual int openDriver(int index) = 0;
    virtual int getOutputCount();
    virtual std::string getOutputName(int index);
    virtual int getInputCount();
    virtual std::string getInputName(int index);
    // Every input's start, then every output's; the first error ends it.
    virtual int start();
    virtual int stop();
    // Called when the protocol becomes current.
    virtual int activate() { return 0; }
    // Deletes every channel object.
    virtual int closeDriver();
    virtual int getMinLatency() { return minLatency_; }
    virtual int getMaxLatency() { return maxLatency_; }
    virtual int getPreferredLatency() { return preferredLatency_; }
    virtual int getLatencyGranularity() { return latencyGranularity_; }
    virtual int setLatency(int frames) = 0;
    virtual int getLatency() { return latency_; }
    virtual bool hasControlPanel() = 0;
    virtual int showControlPanel() { return -1; }
    // 0 when the driver can run at rate, errSampleRateUnsupported when not.
    virtual int canSampleRate(float rate) = 0;
    virtual float getSampleRate() { return sampleRate_; }
    virtual int setSampleRate(float rate) = 0;
    // Audio thread: the frames a pass can render, see process.
    virtual int getAvailableFrames();
    // Audio thread: the process loop, run by the back-end.
    virtual void process();
    // Audio thread: every input takes the driver's new input buffer.
    virtual void beginBlock();
    // Audio thread: every output hands its data to the driver.
    virtual void endBlock();

    Audio& audio() { return audio_; }
    AudioIn* input(int index);
    AudioOut* output(int index);

protected:
    // Channel lists hold at most kMaxChannels entries; false (and the channel dropped) beyond.
    bool addInput(std::unique_ptr<AudioIn> channel);
    bool addOutput(std::unique_ptr<AudioOut> channel);

    Audio& audio_;
    std::array<float*, kMaxChannels> outputPointers_{};
    std::array<float*, kMaxChannels> inputPointers_{};
    int minLatency_ = 0;
    int maxLatency_ = 0;
    int preferredLatency_ = 0;
    int latencyGranularity_ = 0;
    int latency_ = 0;
    float sampleRate_ = 44100.0f;
    std::vector<std::unique_ptr<AudioOut>> outputs_;
    std::vector<std::unique_ptr<AudioIn>> inputs_;
};

}  // namespace trelmon::standalone
