// The chorus's table oscillator: the sine it reads, its phase wrap, and the exponential factor
// 4^(depth x value) held inside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ChorusTap.h"

namespace {

using trelmon::ChorusTap;

double sineAt(double phase) {
    return std::sin(2.0 * std::numbers::pi * phase / ChorusTap::kTableSize);
}

TEST(ChorusTap, ReadsOneSineCyclePerPeriod) {
    ChorusTap tap;
    ASSERT_EQ(tap.init(8192.0f), 0);
    tap.setFrequency(3.0f);  // three table points per sample at this rate
    for (int n = 1; n <= 8192; ++n) {
        const float value = tap.next();
        ASSERT_NEAR(value, sineAt(3.0 * n), 1e-6) << "sample " << n;
    }
    // Fractional phases interpolate linearly between neighbouring points; over one cycle the
    // float phase drifts by a fraction of a point.
    ChorusTap slow;
    ASSERT_EQ(slow.init(44100.0f), 0);
    slow.setFrequency(5.0f);
    for (int n = 1; n <= 8820; ++n) {
        const float value = slow.next();
        if (n % 97 == 0) {
            ASSERT_NEAR(value, sineAt(8192.0 * 5.0 * n / 44100.0), 5e-4) << n;
        }
    }
}

TEST(ChorusTap, APhaseJustBelowZeroReadsPointZeroAndExtrapolates) {
    ChorusTap tap;
    ASSERT_EQ(tap.init(8192.0f), 0);
    tap.setFrequency(8191.5f);  // the first step lands at 8191.5, wrapped to -0.5
    const float value = tap.next();
    EXPECT_FLOAT_EQ(tap.phase(), -0.5f);
    EXPECT_NEAR(value, sineAt(-0.5), 1e-7);
}

TEST(ChorusTap, FrequenciesAreHeldBetweenTheFloorAndOneCyclePerSample) {
    ChorusTap tap;
    ASSERT_EQ(tap.init(44100.0f), 0);
    tap.setFrequency(0.0f);
    EXPECT_FLOAT_EQ(tap.frequency(), ChorusTap::kLowestFrequency);
    tap.setFrequency(-3.0f);
    EXPECT_FLOAT_EQ(tap.frequency(), ChorusTap::kLowestFrequency);
    tap.setFrequency(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(tap.frequency(), ChorusTap::kLowestFrequency);
    for (float hz : {1e9f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()}) {
        tap.setFrequency(hz);
        for (int n = 0; n < 1000; ++n) {
            const float value = tap.next();
            ASSERT_TRUE(value >= -1.0f && value <= 1.0f) << hz;
            ASSERT_TRUE(tap.phase() > -1.0f && tap.phase() <= 8191.0f) << hz;
        }
    }
}

TEST(ChorusTap, ExpModIsFourToTheDepthTimesTheLastValue) {
    ChorusTap tap;
    ASSERT_EQ(tap.init(8192.0f), 0);
    tap.setFrequency(2048.0f);  // a quarter cycle per sample: 1, 0, -1, 0
    tap.next();
    ASSERT_NEAR(tap.lastValue(), 1.0f, 1e-6f);
    EXPECT_NEAR(tap.expMod(1.0f), 4.0f, 1e-5f);
    EXPECT_NEAR(tap.expMod(0.5f), 2.0f, 1e-3f);
    EXPECT_NEAR(tap.expMod(0.0f), 1.0f, 1e-6f);
    // Beyond the table's ends the factor stays at its end points.
    EXPECT_NEAR(tap.expMod(3.0f), 4.0f, 1e-5f);
    EXPECT_NEAR(tap.expMod(-7.0f), 0.25f, 1e-6f);
    EXPECT_NEAR(tap.expMod(std::numeric_limits<float>::quiet_NaN()), 0.25f, 1e-6f);
    tap.next();
    tap.next();
    ASSERT_NEAR(tap.lastValue(), -1.0f, 1e-6f);
    EXPECT_NEAR(tap.expMod(1.0f), 0.25f, 1e-6f);
}

}  // namespace
