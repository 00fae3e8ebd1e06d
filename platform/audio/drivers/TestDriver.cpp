/*
 * Implements a driver with no device, for tests. One Control object, built on first use and
 * reached through the exported trelmonTestDriver, holds the configuration, the input signal, the
 * recording and the counters. Each TestDriver copies the configuration when it is constructed and
 * registers itself in Control::driver_. Once buffers exist, start either launches a thread that
 * calls period at the configured rate or, in stepped mode, leaves every period to Control::step.
 * Each period records the playing output half, fills the input half from the looped signal, calls
 * the host's buffer switch and counts it for waitForSwitches.
 */
#include "TestDriver.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "SampleConversion.h"

namespace trelmon::paudio {

namespace {

using namespace driver_error;

constexpr std::int32_t kMaxInputSignalFrames = 65536;

class TestDriver;

// What outlives each driver object: the configuration, the recording and the counters.
class Control final : public TestDriverControl {
public:
    // Replaces the configuration and sizes the recording as outputs channels of recordFrames
    // zeroed floats, with negative values counting as zero; for example, 2 outputs and 1000 frames
    // give two 1000-frame channels. Drivers made earlier keep their own copy.
    void configure(const TestDriverConfig& config) override {
        config_ = config;
        recording_.assign(static_cast<std::size_t>(std::max(config.outputs, 0)),
                          std::vector<float>(static_cast<std::size_t>(std::max(config.recordFrames, 0))));
        recorded_ = 0;
    }
    void setInputSignal(const float* samples, std::int32_t frames) override {
        // The frame count is clamped to 0..65536, so a negative count stores an empty signal, and
        // fillInput then produces silence.
        inputSignal_.assign(samples, samples + std::clamp(frames, 0, kMaxInputSignalFrames));
    }
    bool step() override;
    bool waitForSwitches(std::int32_t count) override {
        std::unique_lock lock(mutex_);
        // period increments switches_ under this same mutex before notifying, so a switch that
        // lands between the check and the wait is not missed. The call answers false when ten
        // seconds pass with too few switches.
        return switched_.wait_for(lock, std::chrono::seconds(10), [&] { return switches_.load() >= count; });
    }
    std::int32_t switchCount() const override { return switches_.load(); }
    std::int32_t outputReadyCount() const override { return outputReadies_.load(); }
    std::int32_t recordedFrames() const override { return recorded_.load(); }
    void copyRecording(std::int32_t channel, float* destination, std::int32_t frames) const override {
        if (channel < 0 || channel >= static_cast<std::int32_t>(recording_.size())) return;
        // Copies at most the frames recorded so far; a channel outside the recording copies
        // nothing.
        const std::int32_t n = std::clamp(frames, 0, recorded_.load());
        std::copy_n(recording_[static_cast<std::size_t>(channel)].data(), n, destination);
    }
    std::int32_t sendMessage(std::int32_t selector, std::int32_t value) override;
    std::int32_t startCount() const override { return starts_.load(); }
    bool isRunning() const override;

    TestDriverConfig config_;
    std::vector<std::vector<float>> recording_;
    std::vector<float> inputSignal_;
    std::atomic<std::int32_t> recorded_{0};
    std::atomic<std::int32_t> switches_{0};
    std::atomic<std::int32_t> outputReadies_{0};
    std::atomic<std::int32_t> starts_{0};
    // The most recently constructed driver; step, sendMessage and isRunning act on it.
    std::atomic<TestDriver*> driver_{nullptr};
    std::mutex mutex_;
    std::condition_variable switched_;
};

// A function-local static, so every driver object and the exported accessor share one instance.
Control& control() {
    static Control instance;
    return instance;
}

class TestDriver final : public AudioDriver {
public:
    // Copies the configuration now, so a later configure only affects the next driver object;
    // rate_ starts at the configured rate.
    TestDriver() : config_(control().config_), rate_(config_.rate) { control().driver_ = this; }

    bool init(void*) override {
        if (!config_.initSucceeds) {
            std::snprintf(error_, sizeof error_, "the test driver was told to fail");
            return false;
        }
        return true;
    }
    void getErrorMessage(char* text124) override { std::snprintf(text124, 124, "%s", error_); }

    std::int32_t start() override {
        // Starting without buffers fails, unless the configuration offers no channels at all.
        if (buffers_.empty() && config_.inputs + config_.outputs > 0) return kInvalidMode;
        // A forced startResult returns before anything changes, so a failed start is not counted
        // in starts_.
        if (config_.startResult != kOk) return config_.startResult;
        if (running_) return kOk;
        Control& c = control();
        // The counters and the recording restart with every start, so a test sees only this run's
        // switches and frames.
        c.switches_ = 0;
        c.recorded_ = 0;
        c.outputReadies_ = 0;
        ++c.starts_;
        nextIndex_ = 0;
        inputPosition_ = 0;
        samplePosition_ = 0;
        useTimeInfo_ = callbacks_.message && callbacks_.message(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;
        running_ = true;
        // A stepped driver gets no thread; Control::step runs each period on the test's thread.
        if (!config_.stepped) thread_ = std::thread([this] { run(); });
        return kOk;
    }
    std::int32_t stop() override {
        // Cleared before joining; run only checks it after each sleep, so stop can wait up to
        // about one period.
        running_ = false;
        // A buffer switch that stops its own driver must not wait for itself.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
        return kOk;
    }
    std::int32_t getChannels(std::int32_t& inputs, std::int32_t& outputs) override {
        inputs = config_.inputs;
        outputs = config_.outputs;
        return kOk;
    }
    std::int32_t getLatencies(std::int32_t& input, std::int32_t& output) override {
        input = frames_;
        // Output reports two periods, because a block rendered in one period plays in the next;
        // for example, 256 frames give 512.
        output = 2 * frames_;
        return kOk;
    }
    std::int32_t getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                               std::int32_t& granularity) override {
        minimum = config_.minimumFrames;
        maximum = config_.maximumFrames;
        preferred = config_.preferredFrames;
        granularity = config_.granularity;
        return kOk;
    }
    std::int32_t canSampleRate(double rate) override {
        for (double supported : config_.supportedRates) {
            // Zero entries end the default list and are skipped. With 44100 and 48000 listed,
            // 48000 gives kOk and 96000 gives kNoClock.
            if (supported > 0.0 && supported == rate) return kOk;
        }
        return kNoClock;
    }
    std::int32_t getSampleRate(double& rate) override {
        if (!config_.answersRate) return kHardwareMalfunction;
        rate = rate_;
        return kOk;
    }
    std::int32_t setSampleRate(double rate) override {
        if (canSampleRate(rate) != kOk) return kNoClock;
        rate_ = rate;
        return kOk;
    }
    std::int32_t getSamplePosition(std::int64_t& position, std::int64_t& systemTimeNanos) override {
        position = samplePosition_.load();
        systemTimeNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        return kOk;
    }
    std::int32_t getChannelInfo(DriverChannelInfo& info) override {
        const std::int32_t count = info.isInput ? config_.inputs : config_.outputs;
        if (info.channel < 0 || info.channel >= count) return kInvalidParameter;
        info.isActive = false;
        info.group = 0;
        info.type = config_.type;
        if (config_.namesFillTheirArray) {
            // Fills every byte of the name with N, leaving no terminating zero.
            std::memset(info.name, 'N', sizeof info.name);
        } else {
            std::snprintf(info.name, sizeof info.name, "Test %s %d", info.isInput ? "In" : "Out",
                          static_cast<int>(info.channel) + 1);
        }
        return kOk;
    }
    std::int32_t createBuffers(DriverBufferInfo* infos, std::int32_t channelCount, std::int32_t frames,
                               const DriverCallbacks* callbacks) override {
        disposeBuffers();
        // Any positive frame count is accepted; the configured sizes only shape getBufferSize's
        // answer.
        if (!callbacks || frames <= 0) return kInvalidParameter;
        const int bytes = sampleBytes(config_.type);
        for (std::int32_t i = 0; i < channelCount; ++i) {
            DriverBufferInfo& info = infos[i];
            const std::int32_t count = info.isInput ? config_.inputs : config_.outputs;
            if (info.channel < 0 || info.channel >= count) {
                disposeBuffers();
                return kInvalidParameter;
            }
            Channel channel;
            channel.isInput = info.isInput;
            channel.index = info.channel;
            // Each half holds frames times sampleBytes(type) zero bytes in the configured format;
            // for example, 256 frames of a 4-byte type take 1024 bytes.
            channel.halves[0].assign(static_cast<std::size_t>(frames) * bytes, 0);
            channel.halves[1].assign(static_cast<std::size_t>(frames) * bytes, 0);
            buffers_.push_back(std::move(channel));
            // push_back may reallocate buffers_, but moving a Channel moves its vectors' storage,
            // so pointers handed to the host for earlier channels stay valid.
            info.buffers[0] = buffers_.back().halves[0].data();
            info.buffers[1] = buffers_.back().halves[1].data();
        }
        callbacks_ = *callbacks;
        frames_ = frames;
        // One period of floats that fillInput builds before converting it to the sample type.
        scratch_.assign(static_cast<std::size_t>(frames), 0.0f);
        return kOk;
    }
    std::int32_t disposeBuffers() override {
        stop();
        buffers_.clear();
        frames_ = 0;
        return kOk;
    }
    std::int32_t controlPanel() override { return kNotPresent; }
    std::int32_t outputReady() override {
        // Without wantsOutputReady the host is told the call is not present; otherwise each call
        // is counted for outputReadyCount.
        if (!config_.wantsOutputReady) return kNotPresent;
        ++control().outputReadies_;
        return kOk;
    }
    void release() override {
        disposeBuffers();
        TestDriver* self = this;
        // Clears driver_ only if it still points here, so releasing an older driver leaves a newer
        // one reachable.
        control().driver_.compare_exchange_strong(self, nullptr);
        delete this;
    }

    // One period: the half filled by the last buffer switch (the one before the first switch at
    // start) plays and is recorded, the inputs record into the half to process, and the host
    // processes it.
    void period() {
        Control& c = control();
        const int index = nextIndex_;
        const int playing = index ^ 1;
        const std::int32_t recorded = c.recorded_.load();
        // keep is what still fits in the recording. With recordFrames 1000 and 256-frame periods
        // it is 256 three times, then 232, then zero or less, which records nothing.
        const std::int32_t keep = std::min(frames_, config_.recordFrames - recorded);
        for (Channel& channel : buffers_) {
            if (channel.isInput) {
                // Inputs go into the half the host is about to process, so the switch below reads
                // this period's input.
                fillInput(channel.halves[index].data());
            } else if (keep > 0 && channel.index < static_cast<std::int32_t>(c.recording_.size())) {
                float* destination = c.recording_[static_cast<std::size_t>(channel.index)].data() + recorded;
                // The played half is converted to floats straight into the recording, just after
                // the frames recorded so far.
                convertFromAsioSamples(channel.halves[playing].data(), config_.type, destination, keep, nullptr, 0);
            }
        }
        if (keep > 0) c.recorded_ = recorded + keep;
        // Advances every period, whether or not anything is recorded, so the looped signal
        // continues without a gap.
        inputPosition_ += frames_;

        // switches_ counts finished switches, so resetRequestAtSwitch n sends the request during
        // the (n+1)th period, before its switch; the default of -1 never matches.
        if (c.switches_.load() == config_.resetRequestAtSwitch && callbacks_.message) {
            callbacks_.message(kAsioResetRequest, 0, nullptr, nullptr);
        }
        if (useTimeInfo_ && callbacks_.bufferSwitchTimeInfo) {
            DriverTimeInfo time;
            time.samplePosition = static_cast<double>(samplePosition_.load());
            time.sampleRate = rate_;
            time.flags = kSamplePositionValid | kSampleRateValid;
            callbacks_.bufferSwitchTimeInfo(&time, index, true);
        } else if (callbacks_.bufferSwitch) {
            callbacks_.bufferSwitch(index, true);
        }
        // Advanced after the switch, so the host sees the position of this block's first frame.
        samplePosition_ += frames_;
        nextIndex_ = playing;
        {
            // Incremented under the mutex that waitForSwitches waits on, then all waiters are
            // notified.
            std::lock_guard lock(c.mutex_);
            ++c.switches_;
        }
        c.switched_.notify_all();
    }

    bool running() const { return running_.load(); }
    // Answers 0 when the host gave no message callback.
    std::int32_t message(std::int32_t selector, std::int32_t value) {
        return callbacks_.message ? callbacks_.message(selector, value, nullptr, nullptr) : 0;
    }

private:
    struct Channel {
        bool isInput = false;
        std::int32_t index = 0;
        std::vector<unsigned char> halves[2];
    };

    void fillInput(unsigned char* half) {
        const std::vector<float>& signal = control().inputSignal_;
        std::fill(scratch_.begin(), scratch_.end(), 0.0f);
        if (!signal.empty()) {
            for (std::int32_t i = 0; i < frames_; ++i) {
                // Indexes the signal modulo its length; for example, a 100-frame signal at
                // inputPosition_ 256 starts this period at its frame 56.
                scratch_[static_cast<std::size_t>(i)] = signal[static_cast<std::size_t>((inputPosition_ + i) % signal.size())];
            }
        }
        convertToAsioSamples(scratch_.data(), 0, config_.type, half, frames_);
    }

    // Free running at the device's pace: a period every frames / rate seconds.
    void run() {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        // For example, 256 frames at 44100 give about 5804988 ns. The rate is floored at 1, so a
        // zero rate cannot divide by zero.
        const long periodNanos = static_cast<long>(1e9 * frames_ / std::max(rate_, 1.0));
        while (running_) {
            period();
            // Deadlines are absolute and advance by one period per pass, so time spent inside
            // period does not add up as drift.
            next.tv_nsec += periodNanos;
            // clock_nanosleep needs tv_nsec below one second, so whole seconds carry into tv_sec.
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    TestDriverConfig config_;
    double rate_;
    char error_[124] = {};
    std::vector<Channel> buffers_;
    std::vector<float> scratch_;
    DriverCallbacks callbacks_{};
    std::int32_t frames_ = 0;
    int nextIndex_ = 0;
    // Frame offset into the looped input signal; reset by start.
    std::int64_t inputPosition_ = 0;
    std::atomic<std::int64_t> samplePosition_{0};
    bool useTimeInfo_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// Runs one period on the caller's thread. Answers false when no driver object exists or it is not
// running.
bool Control::step() {
    TestDriver* driver = driver_.load();
    if (!driver || !driver->running()) return false;
    driver->period();
    return true;
}

std::int32_t Control::sendMessage(std::int32_t selector, std::int32_t value) {
    TestDriver* driver = driver_.load();
    // Answers 0 when no driver object exists.
    return driver ? driver->message(selector, value) : 0;
}

bool Control::isRunning() const {
    TestDriver* driver = driver_.load();
    return driver && driver->running();
}

}  // namespace

}  // namespace trelmon::paudio

TRELMON_AUDIO_DRIVER_ENTRY(int interfaceVersion) {
    if (interfaceVersion != trelmon::paudio::kDriverInterfaceVersion) return nullptr;
    return new trelmon::paudio::TestDriver();
}

// C linkage and default visibility let dlsym find this function by the name kTestDriverAccess
// holds; it returns the one shared Control.
extern "C" __attribute__((visibility("default"))) trelmon::paudio::TestDriverControl* trelmonTestDriver() {
    return &trelmon::paudio::control();
}
