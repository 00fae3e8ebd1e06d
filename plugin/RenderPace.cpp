/*
 * Decides whether audio is being rendered faster than real time by a margin. Each process call is
 * logged in a ring of kCalls entries with its wall-clock start and the audio time before it. The
 * pace is compared over a window of about kWindowSeconds of audio.
 */
#include "RenderPace.h"

namespace trelmon {

void RenderPace::reset() {
    newest_ = oldest_ = seen_ = 0;
    audio_ = 0.0;
    faster_ = false;
}

void RenderPace::onProcessCall(std::int32_t frames, double sampleRate, Clock::time_point now) {
    // Empty calls and non-positive or NaN rates are ignored.
    if (frames <= 0 || !(sampleRate > 0.0)) return;
    newest_ = seen_++;
    calls_[newest_ % kCalls] = {now, audio_};
    audio_ += static_cast<double>(frames) / sampleRate;
    // Keeps the window inside the ring's last kCalls entries.
    if (newest_ - oldest_ >= kCalls) oldest_ = newest_ - kCalls + 1;
    auto audioSince = [this](std::uint64_t n) { return calls_[newest_ % kCalls].audioBefore - calls_[n % kCalls].audioBefore; };
    // The window: from the latest call that still leaves a quarter second of audio before this one.
    while (oldest_ + 1 < newest_ && audioSince(oldest_ + 1) >= kWindowSeconds) ++oldest_;
    if (oldest_ == newest_) return;
    const double audio = audioSince(oldest_);
    // No verdict until the window spans enough audio or fills the ring.
    if (audio < kWindowSeconds && newest_ - oldest_ + 1 < kCalls) return;
    const double wall = std::chrono::duration<double>(now - calls_[oldest_ % kCalls].start).count();
    faster_ = wall < kRenderingRatio * audio;
}

}  // namespace trelmon
