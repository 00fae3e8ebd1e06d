// The JACK driver: the host's channels as ports of a JACK client. It joins a running JACK server
// and never starts one; without a server it does not initialise, and when the server goes away it
// asks the host to reset, after which its start answers that the device is not there.
//
// JACK calls the process callback with the server's period; the driver plays the half the host
// filled in the previous period and asks the host to fill the other one, as a double-buffered
// device does, so the block rendered before the start is the first one heard.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DriverInterface.h"

namespace trelmon::paudio {

namespace {

using namespace driver_error;

constexpr const char* kClientName = "Trelmon V";

// Channels offered when the server has no physical ports of that direction, to be connected by
// hand.
constexpr std::int32_t kUnconnectedChannels = 2;

// Each host channel is one registered JACK port backed by two float halves. JACK's thread copies
// between ports and halves in process, while the host thread creates, starts, stops and frees
// them; stop's deactivation keeps the two threads apart before channels_ changes.
class JackDriver final : public AudioDriver {
public:
    // JackNoStartServer makes the open fail rather than launch a server. The physical port lists
    // are read once here, so ports the server gains later are not offered. The callbacks are
    // registered while the client is still inactive.
    bool init(void*) override {
        jack_status_t status{};
        client_ = jack_client_open(kClientName, JackNoStartServer, &status);
        if (!client_) {
            // status is JACK's bit mask of open failures, printed in hex into error_, which
            // getErrorMessage hands out.
            std::snprintf(error_, sizeof error_, "no JACK server is running (status 0x%x)", static_cast<unsigned>(status));
            return false;
        }
        // JACK names a direction from the port's side: physical ports that take input are where
        // the host's outputs go, and capture ports appear as outputs.
        physicalOutputs_ = physicalPorts(JackPortIsInput);
        physicalInputs_ = physicalPorts(JackPortIsOutput);
        jack_set_process_callback(client_, &JackDriver::onProcess, this);
        jack_set_buffer_size_callback(client_, &JackDriver::onBufferSize, this);
        jack_on_shutdown(client_, &JackDriver::onShutdown, this);
        return true;
    }
    void getErrorMessage(char* text124) override { std::snprintf(text124, 124, "%s", error_); }

    std::int32_t start() override {
        // After onShutdown set serverGone_, start reports the device as absent until the host
        // resets.
        if (!client_ || serverGone_) return kNotPresent;
        // frames_ stays zero until createBuffers succeeds, so starting without buffers fails.
        if (frames_ == 0) return kInvalidMode;
        if (running_) return kOk;
        nextIndex_ = 0;
        samplePosition_ = 0;
        // Asked once per start: a host that answers 1 to kAsioSupportsTimeInfo gets
        // bufferSwitchTimeInfo from process instead of bufferSwitch.
        useTimeInfo_ = callbacks_.message && callbacks_.message(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;
        // Set before activation, so the very first period JACK runs is already usable; it is
        // cleared again on failure, so process keeps writing silence.
        running_ = true;
        if (jack_activate(client_) != 0) {
            running_ = false;
            return kHardwareMalfunction;
        }
        // Connections are made only after activation; channels past the physical list stay
        // unconnected.
        connectPorts();
        return kOk;
    }
    std::int32_t stop() override {
        if (!running_) return kOk;
        // Cleared first, so a period that runs before deactivation completes writes silence and
        // calls no host callback.
        running_ = false;
        // Returns once the process callback is no longer running.
        if (client_ && !serverGone_) jack_deactivate(client_);
        return kOk;
    }
    std::int32_t getChannels(std::int32_t& inputs, std::int32_t& outputs) override {
        if (!client_) return kNotPresent;
        inputs = channelCount(physicalInputs_);
        outputs = channelCount(physicalOutputs_);
        return kOk;
    }
    std::int32_t getLatencies(std::int32_t& input, std::int32_t& output) override {
        if (!client_) return kNotPresent;
        // The host can only use the server's period, so input latency is one period. An output
        // block is filled in one period and copied to the port in the next, so a 256-frame period
        // reports 512 for output.
        const auto frames = static_cast<std::int32_t>(jack_get_buffer_size(client_));
        input = frames;
        output = 2 * frames;
        return kOk;
    }
    std::int32_t getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                               std::int32_t& granularity) override {
        if (!client_) return kNotPresent;
        // The server's period is the only size createBuffers accepts, so minimum, maximum and
        // preferred are equal and granularity is 0.
        const auto frames = static_cast<std::int32_t>(jack_get_buffer_size(client_));
        minimum = maximum = preferred = frames;
        granularity = 0;
        return kOk;
    }
    std::int32_t canSampleRate(double rate) override {
        if (!client_) return kNotPresent;
        // Only the server's current rate is possible; any other rate, for example 48000 on a 44100
        // server, answers kNoClock.
        return rate == static_cast<double>(jack_get_sample_rate(client_)) ? kOk : kNoClock;
    }
    std::int32_t getSampleRate(double& rate) override {
        if (!client_) return kNotPresent;
        rate = static_cast<double>(jack_get_sample_rate(client_));
        return kOk;
    }
    // The driver cannot change the server's rate, so setting a rate succeeds only for the rate
    // already running.
    std::int32_t setSampleRate(double rate) override { return canSampleRate(rate); }
    std::int32_t getSamplePosition(std::int64_t& position, std::int64_t& systemTimeNanos) override {
        // Frames completed since start, paired with the steady clock as read now, not at the start
        // of the period.
        position = samplePosition_.load();
        systemTimeNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        return kOk;
    }
    std::int32_t getChannelInfo(DriverChannelInfo& info) override {
        if (!client_) return kNotPresent;
        // Channel numbers index the physical port list of that direction; when that list is empty,
        // kUnconnectedChannels numbers are valid.
        const std::vector<std::string>& physical = info.isInput ? physicalInputs_ : physicalOutputs_;
        if (info.channel < 0 || info.channel >= channelCount(physical)) return kInvalidParameter;
        info.isActive = false;
        info.group = 0;
        info.type = SampleType::Float32LSB;
        // A non-empty list covers every valid channel, so the numbered name below appears only
        // when no physical ports of that direction exist.
        if (info.channel < static_cast<std::int32_t>(physical.size())) {
            const std::string& port = physical[static_cast<std::size_t>(info.channel)];
            // Full port names are client:port, and the part after the first colon is shown, so a
            // port sys:cap_1 gives cap_1. A name without a colon is kept whole.
            const std::size_t colon = port.find(':');
            std::snprintf(info.name, sizeof info.name, "%s",
                          colon == std::string::npos ? port.c_str() : port.c_str() + colon + 1);
        } else {
            std::snprintf(info.name, sizeof info.name, "%s %d", info.isInput ? "in" : "out",
                          static_cast<int>(info.channel) + 1);
        }
        return kOk;
    }
    std::int32_t createBuffers(DriverBufferInfo* infos, std::int32_t channelCount, std::int32_t frames,
                               const DriverCallbacks* callbacks) override {
        // Earlier buffers are stopped and unregistered first, so each call replaces the whole set;
        // a failure further down leaves none.
        disposeBuffers();
        if (!client_ || serverGone_) return kNotPresent;
        if (!callbacks) return kInvalidParameter;
        // process receives exactly one server period, so the host must ask for that size; any
        // other size answers kInvalidMode.
        if (frames != static_cast<std::int32_t>(jack_get_buffer_size(client_))) return kInvalidMode;
        for (std::int32_t i = 0; i < channelCount; ++i) {
            DriverBufferInfo& info = infos[i];
            const std::vector<std::string>& physical = info.isInput ? physicalInputs_ : physicalOutputs_;
            if (info.channel < 0 || info.channel >= this->channelCount(physical)) {
                disposeBuffers();
                return kInvalidParameter;
            }
            char portName[32];
            // Port names follow the one-based channel number; for example, input channel 0
            // registers in_1 and output channel 2 registers out_3.
            std::snprintf(portName, sizeof portName, "%s_%d", info.isInput ? "in" : "out",
                          static_cast<int>(info.channel) + 1);
            jack_port_t* port = jack_port_register(client_, portName, JACK_DEFAULT_AUDIO_TYPE,
                                                   info.isInput ? JackPortIsInput : JackPortIsOutput, 0);
            if (!port) {
                disposeBuffers();
                return kNoMemory;
            }
            Channel channel;
            channel.isInput = info.isInput;
            channel.index = info.channel;
            channel.port = port;
            // Both halves start as silence, so the first period plays zeros unless the host wrote
            // into half 1 before start.
            channel.halves[0].assign(static_cast<std::size_t>(frames), 0.0f);
            channel.halves[1].assign(static_cast<std::size_t>(frames), 0.0f);
            channels_.push_back(std::move(channel));
            // push_back may reallocate channels_, but moving a Channel moves its vectors' storage,
            // so pointers handed out for earlier channels stay valid.
            info.buffers[0] = channels_.back().halves[0].data();
            info.buffers[1] = channels_.back().halves[1].data();
        }
        callbacks_ = *callbacks;
        // Set last: a nonzero frames_ is what start and onBufferSize take to mean the buffers are
        // ready.
        frames_ = frames;
        return kOk;
    }
    std::int32_t disposeBuffers() override {
        // stop deactivates the client before channels_ is cleared, so JACK's thread no longer
        // walks the list being freed; after a shutdown no JACK calls are made.
        stop();
        for (Channel& channel : channels_) {
            if (client_ && !serverGone_) jack_port_unregister(client_, channel.port);
        }
        channels_.clear();
        frames_ = 0;
        return kOk;
    }
    std::int32_t controlPanel() override { return kNotPresent; }
    std::int32_t outputReady() override { return kNotPresent; }
    void release() override {
        disposeBuffers();
        // release frees the object itself, so it is the last call the host may make on it.
        if (client_) jack_client_close(client_);
        delete this;
    }

private:
    // One host channel: its direction, its number in that direction's physical list, its
    // registered port, and the two halves whose data pointers the host received.
    struct Channel {
        bool isInput = false;
        std::int32_t index = 0;
        jack_port_t* port = nullptr;
        std::vector<float> halves[2];
    };

    // direction is a JACK port flag seen from the port's side. The returned array is
    // null-terminated and freed with jack_free; a null result gives an empty vector.
    std::vector<std::string> physicalPorts(unsigned long direction) {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
        for (const char** port = ports; port && *port; ++port) names.emplace_back(*port);
        if (ports) jack_free(ports);
        return names;
    }

    // Two channels when there are no physical ports, otherwise the port count capped at 1024; for
    // example, 0 ports give 2, 8 give 8 and 2000 give 1024.
    static std::int32_t channelCount(const std::vector<std::string>& physical) {
        return physical.empty() ? kUnconnectedChannels : static_cast<std::int32_t>(std::min<std::size_t>(physical.size(), 1024));
    }

    // Pairs channel n with physical port n of its direction: capture port to the driver's input,
    // and the driver's output to the playback port.
    void connectPorts() {
        for (const Channel& channel : channels_) {
            const std::vector<std::string>& physical = channel.isInput ? physicalInputs_ : physicalOutputs_;
            if (channel.index >= static_cast<std::int32_t>(physical.size())) continue;
            const std::string& other = physical[static_cast<std::size_t>(channel.index)];
            const char* own = jack_port_name(channel.port);
            if (channel.isInput) jack_connect(client_, other.c_str(), own);
            else jack_connect(client_, own, other.c_str());
        }
    }

    static int onProcess(jack_nframes_t frames, void* user) {
        auto* self = static_cast<JackDriver*>(user);
        self->process(static_cast<std::int32_t>(frames));
        return 0;
    }

    // Runs on JACK's thread each period. From start, period 0 copies input into half 0, plays half
    // 1 and has the host fill half 0; period 1 then plays half 0 while the host fills half 1.
    void process(std::int32_t frames) {
        // While stopped, or in a period whose size differs from the buffers (as before a requested
        // reset), outputs get silence and the host is not called.
        const bool usable = running_.load() && frames == frames_;
        const int index = nextIndex_;
        const int playing = index ^ 1;
        for (Channel& channel : channels_) {
            auto* port = static_cast<float*>(jack_port_get_buffer(channel.port, static_cast<jack_nframes_t>(frames)));
            if (!port) continue;
            if (!usable) {
                if (!channel.isInput) std::fill_n(port, frames, 0.0f);
            } else if (channel.isInput) {
                std::copy_n(port, frames, channel.halves[index].data());
            } else {
                std::copy_n(channel.halves[playing].data(), frames, port);
            }
        }
        if (!usable) return;
        if (useTimeInfo_ && callbacks_.bufferSwitchTimeInfo) {
            DriverTimeInfo time;
            time.samplePosition = static_cast<double>(samplePosition_.load());
            time.sampleRate = static_cast<double>(jack_get_sample_rate(client_));
            time.flags = kSamplePositionValid | kSampleRateValid;
            callbacks_.bufferSwitchTimeInfo(&time, index, true);
        } else if (callbacks_.bufferSwitch) {
            callbacks_.bufferSwitch(index, true);
        }
        // Position and half advance only after the host call, so the switch sees the position of
        // its block's first frame.
        samplePosition_ += frames;
        nextIndex_ = playing;
    }

    // A new period size needs new buffers: the host resets the driver (never from this thread).
    static int onBufferSize(jack_nframes_t frames, void* user) {
        auto* self = static_cast<JackDriver*>(user);
        const std::int32_t current = self->frames_.load();
        // Buffers made for 256 frames and a new period of 512 request a reset; with no buffers
        // (frames_ 0) or an unchanged size, nothing is requested.
        if (current != 0 && static_cast<std::int32_t>(frames) != current && self->callbacks_.message) {
            self->callbacks_.message(kAsioResetRequest, 0, nullptr, nullptr);
        }
        return 0;
    }

    // Runs when the server goes away. serverGone_ then keeps stop, disposeBuffers and start from
    // calling into the server.
    static void onShutdown(void* user) {
        auto* self = static_cast<JackDriver*>(user);
        self->serverGone_ = true;
        if (self->callbacks_.message) self->callbacks_.message(kAsioResetRequest, 0, nullptr, nullptr);
    }

    jack_client_t* client_ = nullptr;
    std::vector<std::string> physicalOutputs_;
    std::vector<std::string> physicalInputs_;
    std::vector<Channel> channels_;
    DriverCallbacks callbacks_{};
    std::atomic<std::int32_t> frames_{0};  // also read by JACK's buffer-size callback
    // The half the host fills in the next period, 0 or 1; reset by start and otherwise changed
    // only by process.
    int nextIndex_ = 0;
    // Atomic because getSamplePosition reads it on the host's thread while process adds to it.
    std::atomic<std::int64_t> samplePosition_{0};
    bool useTimeInfo_ = false;
    // Read by process each period; set and cleared by start and stop on the host's thread.
    std::atomic<bool> running_{false};
    // Set on JACK's thread by onShutdown and never cleared.
    std::atomic<bool> serverGone_{false};
    char error_[124] = {};
};

}  // namespace

}  // namespace trelmon::paudio

TRELMON_AUDIO_DRIVER_ENTRY(int interfaceVersion) {
    // A host built against another interface version gets null instead of an object.
    if (interfaceVersion != trelmon::paudio::kDriverInterfaceVersion) return nullptr;
    return new trelmon::paudio::JackDriver();
}
