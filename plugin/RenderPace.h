// Whether the host renders faster than real time: an export, a freewheeling or bouncing host, or a
// test that calls as fast as it can. Hosts do not say so reliably (many answer "real time" to the
// process-level question while they export), so the plug-in judges by the wall time between its
// processing calls against the audio they carry, over at least a quarter second of audio, so that a
// few calls in a burst (a host splitting its device buffer, a pre-roll) do not decide it.
//
// Only the audio thread touches it; it reads the monotonic clock and allocates nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace trelmon {

class RenderPace {
public:
    using Clock = std::chrono::steady_clock;

    // A processing call that carries this many frames at this rate begins now.
    void onProcessCall(std::int32_t frames, double sampleRate, Clock::time_point now);
    // Whether the calls of the last window came in less than half their audio's time. False until
    // a window has been seen.
    bool fasterThanRealTime() const { return faster_; }
    void reset();

    // The least audio a judgement covers, and how much faster than real time counts as rendering.
    static constexpr double kWindowSeconds = 0.25;
    static constexpr double kRenderingRatio = 0.5;
    // With calls so short that this many do not carry a window's audio, these many decide.
    static constexpr std::size_t kCalls = 512;

private:
    struct Call {
        Clock::time_point start;
        double audioBefore = 0.0;  // seconds of audio in every call before this one
    };
    std::array<Call, kCalls> calls_{};
    std::uint64_t newest_ = 0;  // sequence numbers: call n lies at n % kCalls
    std::uint64_t oldest_ = 0;
    std::uint64_t seen_ = 0;
    double audio_ = 0.0;
    bool faster_ = false;
};

}  // namespace trelmon
