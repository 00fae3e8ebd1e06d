// [RenderPace] a host is taken for one that renders faster than real time only when its calls,
// over a quarter second of audio at least, come in less than half the audio's time.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "RenderPace.h"

namespace {

using trelmon::RenderPace;
using Clock = RenderPace::Clock;

// Calls of the given frames at 48 kHz; each waits `speed` times its audio's duration before the
// next one, and every `burst` calls (0: none) the calls of a burst come at once and the pause after
// it makes up for them, as a host that splits its device buffer calls.
struct Pattern {
    const char* what;
    int frames;
    double speed;
    int burst;
    int calls;
    bool faster;
};

bool judge(const Pattern& pattern) {
    RenderPace pace;
    Clock::time_point now{};
    const auto duration = std::chrono::duration<double>(pattern.frames / 48000.0);
    for (int call = 0; call < pattern.calls; ++call) {
        pace.onProcessCall(pattern.frames, 48000.0, now);
        if (pattern.burst == 0)
            now += std::chrono::duration_cast<Clock::duration>(duration * pattern.speed);
        else if ((call + 1) % pattern.burst == 0)
            now += std::chrono::duration_cast<Clock::duration>(duration * pattern.speed * pattern.burst);
    }
    return pace.fasterThanRealTime();
}

TEST(RenderPace, JudgesByAQuarterSecondOfAudioAtLeast) {
    const Pattern patterns[] = {
        {"a live host", 64, 1.0, 0, 2000, false},
        {"a live host that runs a little late", 256, 1.3, 0, 200, false},
        {"an export", 64, 0.01, 0, 2000, true},
        {"a bounce at twice the speed", 512, 0.45, 0, 100, true},
        {"a live host splitting a 2048-frame buffer into 64-frame calls", 64, 1.0, 32, 4000, false},
        {"a live host splitting a 4096-frame buffer into 32-frame calls", 32, 1.0, 128, 8000, false},
        {"a fast first few calls, then nothing more", 64, 0.0, 0, 100, false},
        {"one-frame calls of an export", 1, 0.01, 0, 4000, true},
    };
    for (const Pattern& pattern : patterns) EXPECT_EQ(judge(pattern), pattern.faster) << pattern.what;
}

TEST(RenderPace, FollowsAHostThatStopsOrStartsRendering) {
    RenderPace pace;
    Clock::time_point now{};
    const auto block = std::chrono::microseconds(1333);  // 64 frames at 48 kHz
    auto calls = [&](int count, double speed) {
        for (int call = 0; call < count; ++call) {
            pace.onProcessCall(64, 48000.0, now);
            now += std::chrono::duration_cast<Clock::duration>(block * speed);
        }
    };
    calls(400, 0.01);
    EXPECT_TRUE(pace.fasterThanRealTime());
    calls(400, 1.0);  // half a second of live play
    EXPECT_FALSE(pace.fasterThanRealTime());
    calls(400, 0.01);
    EXPECT_TRUE(pace.fasterThanRealTime());
    pace.onProcessCall(0, 48000.0, now + std::chrono::seconds(10));  // carries no audio: not counted
    EXPECT_TRUE(pace.fasterThanRealTime());
}

}  // namespace
