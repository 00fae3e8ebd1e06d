// The mirrored delay line: its four read modes, reads across the wrap of the buffer, and reads
// held inside the line whatever delay is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "DelayLine.h"

namespace {

using trelmon::DelayLine;

// At 1000 Hz one millisecond is one sample.
constexpr float kOneSamplePerMs = 1000.0f;

struct ReadCase {
    std::int32_t mode;
    float expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << "mode_" << c.mode;
}

class DelayLineRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DelayLineRead, ModeWeighsTheSamplesAroundTheDelay) {
    DelayLine line;
    ASSERT_EQ(line.init(kOneSamplePerMs, 10.0f), 0);
    line.setReadMode(GetParam().mode);
    for (int k = 0; k < 100; ++k) line.write(static_cast<float>(k));
    // 2.25 samples behind the last sample written (99): 97 is 2 behind, 96 is 3 behind.
    EXPECT_FLOAT_EQ(line.read(2.25f), GetParam().expected);
    line.freeBuffers();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DelayLineRead,
    ::testing::Values(ReadCase{DelayLine::kReadTruncated, 97.0f},
                      ReadCase{DelayLine::kReadLinear, 0.75f * 97.0f + 0.25f * 96.0f},
                      ReadCase{3, 0.75f * 97.0f + 0.25f * 96.0f},  // a mode without a meaning reads linearly
                      // The negated quadratic spline: centred half a sample further back.
                      ReadCase{DelayLine::kReadSpline, -(99.0f - 2.75f)},
                      // The all-pass from a zero state: (1 - f)(x[p] - 0) + x[p - 1].
                      ReadCase{DelayLine::kReadAllPass, 0.75f * 97.0f + 96.0f}));

TEST(DelayLine, AConstantReadsBackNegatedThroughTheSplineOnceTheLineIsFull) {
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f, 1000.0f), 0);
    EXPECT_EQ(line.readMode(), DelayLine::kReadSpline);
    for (int k = 0; k < 4000; ++k) line.write(1.0f);
    for (float ms : {0.0f, 5.0f, 20.3f, 80.77f}) EXPECT_NEAR(line.read(ms), -1.0f, 1e-6f) << ms << " ms";
    line.freeBuffers();
}

TEST(DelayLine, ReadsReachTheWholeLineAcrossTheWrap) {
    DelayLine line;
    ASSERT_EQ(line.init(kOneSamplePerMs, 10.0f), 0);
    line.setReadMode(DelayLine::kReadTruncated);
    const std::int32_t n = line.length();
    ASSERT_EQ(n, 10 * 192);
    // Three times round the buffer, then reads at every depth it holds.
    const int written = 3 * n + 17;
    for (int k = 0; k < written; ++k) line.write(static_cast<float>(k));
    const float last = static_cast<float>(written - 1);
    for (int back = 0; back <= n - 3; back += 7)
        ASSERT_EQ(line.read(static_cast<float>(back)), last - static_cast<float>(back)) << back;
    EXPECT_FLOAT_EQ(line.longestReadMs(), static_cast<float>(n - 3));
    line.freeBuffers();
}

TEST(DelayLine, DelaysOutsideTheLineReadAtItsEnds) {
    DelayLine line;
    ASSERT_EQ(line.init(kOneSamplePerMs, 10.0f), 0);
    for (std::int32_t mode : {2, 4, 5, 0}) {
        line.setReadMode(mode);
        line.clear();
        for (int k = 0; k < 5000; ++k) line.write(static_cast<float>(k % 3));
        for (float ms : {-1.0f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 1e9f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
            EXPECT_TRUE(std::isfinite(line.read(ms))) << "mode " << mode << ", " << ms << " ms";
    }
    line.setReadMode(DelayLine::kReadTruncated);
    EXPECT_EQ(line.read(-5.0f), line.read(0.0f));
    EXPECT_EQ(line.read(1e9f), line.read(static_cast<float>(line.length() - 3)));
    line.freeBuffers();
}

TEST(DelayLine, ARateChangeKeepsTheBufferAndRescalesTheTime) {
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f, 10.0f), 0);
    const std::int32_t n = line.length();
    line.setRate(96000.0f);
    EXPECT_EQ(line.length(), n);
    EXPECT_FLOAT_EQ(line.samplesPerMs(), 96.0f);
    line.setRate(std::numeric_limits<float>::quiet_NaN());
    line.setRate(-1.0f);
    EXPECT_FLOAT_EQ(line.samplesPerMs(), 96.0f);
    line.freeBuffers();
}

}  // namespace
