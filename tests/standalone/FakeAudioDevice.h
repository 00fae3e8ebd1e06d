// An audio protocol with one in-process device for the tests: the test plays the driver, calling
// runPeriod() as a driver's buffer switch would. Each output keeps what it was handed; each input
// feeds the samples the test gave it, then silence.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Audio.h"
#include "AudioManager.h"
#include "HostError.h"

namespace standalonetest {

// An output whose fifo holds four blocks. Each push moves at most one block into played.
class FakeAudioOut : public trelmon::standalone::AudioOut {
public:
    // Channels are named from 1: index 0 is "Out 1".
    FakeAudioOut(int index, int blockFrames) : AudioOut(index, "Out " + std::to_string(index + 1)), block_(blockFrames) {}
    int prepare(int) override {
        // Four blocks and empty, so a 64-frame block gives a 256-frame ring.
        fifo_.resize(4 * block_, 0);
        return 0;
    }
    int release() override {
        fifo_.release();
        return 0;
    }
    int start() override { return 0; }
    int stop() override { return 0; }
    // Asks for what is missing up to one block, capped by the contiguous writable span and never
    // below 0. With a 64-frame block: a fill of 20 and 100 writable frames gives 44, and a fill of
    // 70 gives 0.
    int getWantedFrames() override { return std::max(0, std::min(block_ - fifo_.getFill(), fifo_.getContiguousWritable())); }
    // Appends min(block, fill) frames to played and takes them out of the fifo. A short fill plays
    // short rather than padding with silence.
    void pushToDriver() override {
        const int frames = std::min(block_, fifo_.getFill());
        const std::size_t at = played.size();
        played.resize(at + static_cast<std::size_t>(frames));
        fifo_.readInto(played.data() + at, frames);
    }
    // Every sample pushed so far, in order. It only grows.
    std::vector<float> played;

private:
    int block_;
};

class FakeAudioIn : public trelmon::standalone::AudioIn {
public:
    FakeAudioIn(int index, int blockFrames) : AudioIn(index, "In " + std::to_string(index + 1)), block_(blockFrames) {}
    int start() override { return 0; }
    int stop() override { return 0; }
    int prepare(int) override {
        fifo_.resize(4 * block_, 0);
        return 0;
    }
    int release() override {
        fifo_.release();
        return 0;
    }
    // Always ready, so every period pulls one block.
    bool isReady(int, int) override { return true; }
    // Writes exactly one block across the two spans of the ring. The signal is used in order and
    // then padded with 0.
    int pullFromDriver() override {
        float* first;
        float* second;
        int firstCount;
        int secondCount;
        fifo_.writeSpan(block_, first, firstCount, second, secondCount);
        for (int i = 0; i < block_; ++i) {
            const float sample = next_ < signal.size() ? signal[next_++] : 0.0f;
            (i < firstCount ? first[i] : second[i - firstCount]) = sample;
        }
        return 0;
    }
    int getBlockFrames() override { return block_; }
    std::vector<float> signal;

private:
    // Index of the next unused signal sample. It stops advancing once the signal runs out.
    std::size_t next_ = 0;
    int block_;
};

// By default, 2 outputs, no inputs, 256-frame blocks and 44100 Hz.
struct FakeDeviceShape {
    int outputs = 2;
    int inputs = 0;
    int blockFrames = 256;
    float sampleRate = 44100.0f;
};

class FakeAudioManager : public trelmon::standalone::AudioManager {
public:
    FakeAudioManager(trelmon::standalone::Audio& audio, FakeDeviceShape shape) : AudioManager(audio), shape_(shape) {
        sampleRate_ = shape.sampleRate;
        // Current, minimum, maximum and preferred latency all equal one block, so the latency
        // range is fixed at the block size.
        latency_ = minLatency_ = maxLatency_ = preferredLatency_ = shape.blockFrames;
    }
    std::string getName() override { return "Fake"; }
    int getDriverCount() override { return 1; }
    std::string getDriverName(int index) override { return index == 0 ? "Fake Device" : std::string(); }
    int openDriver(int index) override {
        // Closes first, so reopening does not add channels twice. An index other than 0 then fails
        // with nothing left open.
        closeDriver();
        if (index != 0) return trelmon::standalone::errNoAsioDriver;
        for (int i = 0; i < shape_.inputs; ++i) addInput(std::make_unique<FakeAudioIn>(i, shape_.blockFrames));
        for (int j = 0; j < shape_.outputs; ++j) addOutput(std::make_unique<FakeAudioOut>(j, shape_.blockFrames));
        return 0;
    }
    // Accepts any latency without changing it.
    int setLatency(int) override { return 0; }
    bool hasControlPanel() override { return false; }
    // Only the exact current rate is accepted.
    int canSampleRate(float rate) override { return rate == sampleRate_ ? 0 : trelmon::standalone::errSampleRateUnsupported; }
    // Any rate is taken, and afterwards only that rate passes canSampleRate.
    int setSampleRate(float rate) override {
        sampleRate_ = rate;
        return 0;
    }

    // One period of the device: the loop fills every output with one block.
    void runPeriod() { process(); }
    // The cast holds for channels created by openDriver, including a ShortSpanOut, since that
    // derives from FakeAudioOut.
    FakeAudioOut& out(int index) { return static_cast<FakeAudioOut&>(*output(index)); }
    FakeAudioIn& in(int index) { return static_cast<FakeAudioIn&>(*input(index)); }

private:
    FakeDeviceShape shape_;
};

// An Audio with the fake device as its only protocol, its driver open and started.
struct FakeAudio {
    explicit FakeAudio(FakeDeviceShape shape = {}) {
        // audio is already built here, because member initializers run before the constructor
        // body.
        auto manager = std::make_unique<FakeAudioManager>(*audio, shape);
        device = manager.get();
        std::vector<std::unique_ptr<trelmon::standalone::AudioManager>> protocols;
        protocols.push_back(std::move(manager));
        audio->openProtocols(std::move(protocols));
        // The result is not checked. With the fake protocol, index 0 opens successfully.
        audio->selectDriver(0);
    }
    std::unique_ptr<trelmon::standalone::Audio> audio = std::make_unique<trelmon::standalone::Audio>();
    // Points into the manager owned by audio, so it is valid only while audio lives.
    FakeAudioManager* device = nullptr;
};

}  // namespace standalonetest
