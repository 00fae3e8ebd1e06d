/*
 * Plays 16-bit stereo frames through an ALSA PCM. AlsaOutputSystem lists PCMs from ALSA's hints
 * and opens one by name. AlsaOutputDevice fixes the hardware format, and only after a successful
 * setFormat does it make a looping buffer at that same rate. AlsaLoopingBuffer hands callers a
 * staging copy through lock, moves the written frames into an atomic ring on unlock, and between
 * play and stop its own thread copies one period at the play cursor to ALSA, moves the cursor on
 * by what ALSA took, and paces itself by the sample clock.
 */
#include "AlsaOutput.h"

#include <alsa/asoundlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace trelmon::paudio {

namespace {

// ALSA's own buffering behind the looping buffer: short periods, so that the looping buffer's
// latency is what the user hears.
constexpr snd_pcm_uframes_t kPeriodFrames = 128;
// ALSA's buffer is therefore 512 frames, and run() uses the same product as the most it may run
// ahead of the clock.
constexpr snd_pcm_uframes_t kDevicePeriods = 4;

// Monotonic time in nanoseconds: 2 s and 500 ns give 2000000500.
std::int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The deadline is absolute, so a sleep cut short by a signal resumes towards the same instant
// instead of starting over.
void sleepUntil(std::int64_t nanos) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(nanos / 1000000000LL);
    until.tv_nsec = static_cast<long>(nanos % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Joins the lines of an ALSA description: "Card\nAnalog" becomes "Card, Analog", and a newline
// with nothing before it adds no separator.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) line += ", ";
        } else {
            line += c;
        }
    }
    return line;
}

class AlsaLoopingBuffer final : public LoopingBuffer {
public:
    // The ring starts at zero, so the player hands out silence until the first unlock; staging
    // holds two samples a frame, and period_ holds one period of interleaved samples.
    AlsaLoopingBuffer(snd_pcm_t* pcm, int rate, int frames)
        : pcm_(pcm), rate_(rate), frames_(frames), ring_(static_cast<std::size_t>(frames)),
          staging_(static_cast<std::size_t>(frames) * 2), period_(kPeriodFrames * 2) {
        for (auto& frame : ring_) frame.store(0, std::memory_order_relaxed);
    }
    ~AlsaLoopingBuffer() override { stop(); }

    int sizeBytes() const override { return frames_ * kOutputFrameBytes; }

    // The caller writes into a staging copy; unlock moves the frames into the ring that the
    // playback thread reads, one atomic word a frame, so a writer and the player never share a
    // plain byte even when the player runs into frames being written.
    bool lock(int offsetBytes, int bytes, LockedRegions& regions) noexcept override {
        const int size = sizeBytes();
        // Refuses offsets outside the buffer, lengths of zero or longer than the buffer, and
        // anything not on a frame boundary.
        if (offsetBytes < 0 || offsetBytes >= size || bytes <= 0 || bytes > size || offsetBytes % kOutputFrameBytes ||
            bytes % kOutputFrameBytes) {
            return false;
        }
        // A region running past the end wraps to the start: at 96 bytes before the end, a 200-byte
        // lock gives 96 bytes there and 104 from the start.
        const int firstBytes = std::min(bytes, size - offsetBytes);
        // Halving the byte offset gives the index of a 16-bit sample.
        regions.first = staging_.data() + offsetBytes / 2;
        regions.firstBytes = firstBytes;
        regions.second = bytes > firstBytes ? staging_.data() : nullptr;
        regions.secondBytes = bytes - firstBytes;
        return true;
    }
    void unlock(const LockedRegions& regions) noexcept override {
        // A missing second region is ignored by publish.
        publish(regions.first, regions.firstBytes);
        publish(regions.second, regions.secondBytes);
    }
    bool play() noexcept override {
        if (playing_) return true;
        // The PCM is prepared before the thread starts writing; if the thread cannot be made,
        // playing_ goes back to false so a later play can retry.
        if (snd_pcm_prepare(pcm_) < 0) return false;
        playing_ = true;
        try {
            player_ = std::thread([this] { run(); });
        } catch (...) {
            playing_ = false;
            return false;
        }
        return true;
    }
    void stop() noexcept override {
        if (!playing_) return;
        // Clearing the flag ends run's loop; joining before the drop means no write is still in
        // progress when pending frames are discarded.
        playing_ = false;
        if (player_.joinable()) player_.join();
        snd_pcm_drop(pcm_);
    }
    void setPlayCursor(int offsetBytes) noexcept override {
        // Bytes become a frame index kept within the ring.
        cursor_.store(std::clamp(offsetBytes / kOutputFrameBytes, 0, frames_ - 1), std::memory_order_release);
    }
    bool getPlayCursor(int& offsetBytes) noexcept override {
        // Always succeeds; the value is the first frame not yet handed to ALSA, in bytes.
        offsetBytes = cursor_.load(std::memory_order_acquire) * kOutputFrameBytes;
        return true;
    }

private:
    void publish(const std::int16_t* region, int bytes) noexcept {
        if (!region || bytes <= 0) return;
        // The region's distance from the start of staging gives its first frame; as lock splits
        // regions at the end, first + count never passes the ring.
        const std::size_t first = static_cast<std::size_t>(region - staging_.data()) / 2;
        const std::size_t count = static_cast<std::size_t>(bytes / kOutputFrameBytes);
        for (std::size_t i = 0; i < count; ++i) {
            const auto left = static_cast<std::uint16_t>(region[2 * i]);
            const auto right = static_cast<std::uint16_t>(region[2 * i + 1]);
            // Left goes in the low 16 bits and right in the high 16, so one store carries a whole
            // frame.
            ring_[first + i].store(static_cast<std::uint32_t>(left) | static_cast<std::uint32_t>(right) << 16,
                                   std::memory_order_relaxed);
        }
    }

    void run() {
        const std::int64_t start = nowNanos();
        std::int64_t handed = 0;
        // ALSA holds up to this many frames ahead of what is heard.
        const auto ahead = static_cast<std::int64_t>(kPeriodFrames * kDevicePeriods);
        while (playing_) {
            // Keep to the sample clock: a device that takes frames at once must not empty the
            // looping buffer faster than it would be heard.
            const std::int64_t due = start + (handed - ahead) * 1000000000LL / rate_;
            if (due > nowNanos()) sleepUntil(due);
            int cursor = cursor_.load(std::memory_order_relaxed);
            for (snd_pcm_uframes_t i = 0; i < kPeriodFrames; ++i) {
                const std::uint32_t frame = ring_[static_cast<std::size_t>((cursor + static_cast<int>(i)) % frames_)].load(
                    std::memory_order_relaxed);
                period_[2 * i] = static_cast<std::int16_t>(frame & 0xFFFF);
                period_[2 * i + 1] = static_cast<std::int16_t>(frame >> 16);
            }
            // ALSA may take fewer frames than offered; the cursor moves on only by what it took,
            // so the rest are read again next time.
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, period_.data(), kPeriodFrames);
            if (written < 0) {
                // An underrun or a suspended device: recover and go on; a device that cannot
                // recover is retried a period later instead of spinning.
                if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
                    // One period of sleep: 128 frames at 48000 Hz is about 2.7 ms.
                    sleepUntil(nowNanos() + static_cast<std::int64_t>(kPeriodFrames) * 1000000000LL / rate_);
                }
                continue;
            }
            handed += written;
            cursor = (cursor + static_cast<int>(written)) % frames_;
            cursor_.store(cursor, std::memory_order_release);
        }
    }

    // The PCM is closed by the AlsaOutputDevice that made this buffer, so the buffer must be gone
    // before its device.
    snd_pcm_t* pcm_;
    const int rate_;
    const int frames_;
    // Written by unlock and read by the player thread; staging_ belongs to the writer and period_
    // to the player thread.
    std::vector<std::atomic<std::uint32_t>> ring_;
    std::vector<std::int16_t> staging_;
    std::vector<std::int16_t> period_;
    std::atomic<int> cursor_{0};
    std::atomic<bool> playing_{false};
    std::thread player_;
};

class AlsaOutputDevice final : public OutputDevice {
public:
    explicit AlsaOutputDevice(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~AlsaOutputDevice() override { snd_pcm_close(pcm_); }

    // Access, sample format, channel count and rate must be exactly as asked; period and buffer
    // sizes are requests that ALSA may round.
    bool setFormat(int rate) override {
        snd_pcm_hw_params_t* params = nullptr;
        if (snd_pcm_hw_params_malloc(&params) < 0) return false;
        snd_pcm_uframes_t period = kPeriodFrames;
        snd_pcm_uframes_t buffer = kPeriodFrames * kDevicePeriods;
        int dir = 0;
        const bool set = snd_pcm_hw_params_any(pcm_, params) >= 0 &&
                         snd_pcm_hw_params_set_access(pcm_, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                         snd_pcm_hw_params_set_format(pcm_, params, SND_PCM_FORMAT_S16_LE) >= 0 &&
                         snd_pcm_hw_params_set_channels(pcm_, params, 2) >= 0 &&
                         snd_pcm_hw_params_set_rate(pcm_, params, static_cast<unsigned>(rate), 0) >= 0 &&
                         snd_pcm_hw_params_set_period_size_near(pcm_, params, &period, &dir) >= 0 &&
                         snd_pcm_hw_params_set_buffer_size_near(pcm_, params, &buffer) >= 0 &&
                         snd_pcm_hw_params(pcm_, params) >= 0;
        snd_pcm_hw_params_free(params);
        // Recording the rate only on success lets createLoopingBuffer refuse a rate the PCM was
        // never set to.
        if (set) rate_ = rate;
        return set;
    }

    std::unique_ptr<LoopingBuffer> createLoopingBuffer(int rate, int frames) override {
        if (rate != rate_ || frames <= 0) return nullptr;
        return std::make_unique<AlsaLoopingBuffer>(pcm_, rate, frames);
    }

private:
    snd_pcm_t* pcm_;
    int rate_ = 0;
};

class AlsaOutputSystem final : public OutputSystem {
public:
    std::vector<OutputDeviceInfo> listDevices() override {
        std::vector<AlsaDeviceHint> hints;
        void** list = nullptr;
        // Each hint string is allocated by ALSA and freed once copied; if the hints cannot be
        // read, the list holds only "default".
        if (snd_device_name_hint(-1, "pcm", &list) >= 0 && list) {
            for (void** hint = list; *hint; ++hint) {
                char* name = snd_device_name_get_hint(*hint, "NAME");
                char* description = snd_device_name_get_hint(*hint, "DESC");
                char* ioid = snd_device_name_get_hint(*hint, "IOID");
                if (name) hints.push_back({name, description ? description : "", ioid ? ioid : ""});
                std::free(name);
                std::free(description);
                std::free(ioid);
            }
            snd_device_name_free_hint(list);
        }
        return makeOutputDeviceList(hints);
    }

    std::unique_ptr<OutputDevice> openDevice(const std::string& id) override {
        snd_pcm_t* pcm = nullptr;
        // The PCM is opened in blocking mode, which the player thread relies on to wait in
        // snd_pcm_writei.
        if (snd_pcm_open(&pcm, id.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
        return std::make_unique<AlsaOutputDevice>(pcm);
    }
};

}  // namespace

std::vector<OutputDeviceInfo> makeOutputDeviceList(const std::vector<AlsaDeviceHint>& hints) {
    std::vector<OutputDeviceInfo> devices;
    std::string defaultDescription = "Default output";
    for (const AlsaDeviceHint& hint : hints) {
        // When several hints are named "default", the last one with a description is used.
        if (hint.name == "default" && !hint.description.empty()) defaultDescription = oneLine(hint.description);
    }
    devices.push_back({"default", defaultDescription + " (default)", "default"});
    for (const AlsaDeviceHint& hint : hints) {
        // The cap counts the "default" entry added above.
        if (devices.size() >= static_cast<std::size_t>(kMaxOutputDevices)) break;
        // "default" is already in the list, and hints marked "Input" cannot play.
        if (hint.name == "default" || hint.ioid == "Input") continue;
        const std::string description = hint.description.empty() ? hint.name : oneLine(hint.description);
        devices.push_back({hint.name, description + " (" + hint.name + ")", hint.name});
    }
    return devices;
}

OutputSystem& alsaOutputSystem() {
    // One system for the whole process, made on first use.
    static AlsaOutputSystem system;
    return system;
}

}  // namespace trelmon::paudio
