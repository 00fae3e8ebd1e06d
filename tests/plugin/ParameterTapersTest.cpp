// The tapers: interpolation between the points of each curve, the inverse of the amount taper
// and the tempo-ratio steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParameterTapers.h"

namespace {

using namespace trelmon;

// Each case applies a curve at x and compares within 1e-5. Inputs past either end hold the end
// points: AmountTaper at 7.0 gives 1.0 and at -0.3 gives 0.0, and WidthTaper falls from 0.95 to
// 0.02.
TEST(ParameterTapers, InterpolateBetweenPointsAndHoldTheEnds) {
    struct Case {
        const TaperCurve* curve;
        float x;
        float expected;
    };
    const Case cases[] = {
        {&AmountTaper, 0.5f, 0.2f},   {&AmountTaper, 0.45f, 0.15f}, {&AmountTaper, 1.0f, 1.0f},
        {&AmountTaper, 7.0f, 1.0f},   {&AmountTaper, -0.3f, 0.0f},  {&WidthTaper, 0.0f, 0.95f},
        {&WidthTaper, 1.0f, 0.02f},   {&BipolarTaper, 0.5f, 0.0f},  {&AttackTaper, 0.125f, 5.0f},
        {&CutoffTaper, 0.5f, 300.0f}, {&NotchTaper, 1.0f / 6.0f, 0.3333333f},
        {&VolumeTaper, 0.7f, 0.0f},   {&FineTuneTaper, 0.0f, 0.9438743f}, {&FineTuneTaper, 1.0f, 1.059463f},
        {&LagTaper, 0.05f, 1.005f},   {&SteepResonanceTaper, 0.5f, 19.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(applyTaper(*c.curve, c.x), c.expected, 1e-5f) << c.x;
    // Every point is reached exactly at k/(N-1).
    for (const TaperCurve* curve : {&PanTaper, &BipolarTaper, &AttackTaper, &CutoffTaper}) {
        // A curve of n points has n - 1 equal segments, so point k sits at x = k/(n - 1).
        const std::size_t n = curve->points.size();
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_FLOAT_EQ(applyTaper(*curve, static_cast<float>(k) / static_cast<float>(n - 1)), curve->points[k]);
    }
}

TEST(ParameterTapers, ValuesThatAreNotNumbersStayInsideTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(applyTaper(RateTaper, nan), 0.001f);
    EXPECT_EQ(applyTaper(RateTaper, inf), 100.0f);
    EXPECT_EQ(applyTaper(RateTaper, -inf), 0.001f);
    // Just below 1 the last segment is used, never a point past the end.
    EXPECT_NEAR(applyTaper(BipolarTaper, std::nextafter(1.0f, 0.0f)), 1.0f, 1e-5f);
    EXPECT_EQ(inverseTaper(nan), 0.0f);
    EXPECT_EQ(ratioStep(nan), -8.0f);
}

// Inputs are clamped into 0 to 1 before inverting. The loop steps y by 0.0137 through [0, 1) and
// needs the taper of each inverse to give y back within 2e-6.
TEST(ParameterTapers, InverseOfTheAmountTaper) {
    EXPECT_NEAR(inverseTaper(1.0f / 6.0f), 0.466667f, 1e-5f);
    EXPECT_NEAR(inverseTaper(0.5f), 0.7f, 1e-6f);
    EXPECT_EQ(inverseTaper(0.0f), 0.0f);
    EXPECT_EQ(inverseTaper(1.0f), 1.0f);
    EXPECT_EQ(inverseTaper(-0.5f), 0.0f);
    EXPECT_EQ(inverseTaper(3.0f), 1.0f);
    // An inner point gives k/10, and the taper of the result gives the amount back.
    EXPECT_FLOAT_EQ(inverseTaper(0.3f), 0.6f);
    for (float y = 0.0f; y < 1.0f; y += 0.0137f) EXPECT_NEAR(applyTaper(AmountTaper, inverseTaper(y)), y, 2e-6f) << y;
}

// The range 0 to 1 is cut into 16 equal slices, slice k giving expected[k]. A slice's start and a
// point just below the next slice both give its step. At 0.4375 = 7/16, -2 gives way straight to
// 1, so -1 and 0 never occur. Inputs outside the range clamp to -8 and 9.
TEST(ParameterTapers, RatioStepsSkipMinusOneAndZero) {
    const float expected[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(ratioStep(static_cast<float>(k) / 16.0f), expected[k]) << k;
        EXPECT_EQ(ratioStep((static_cast<float>(k) + 0.999f) / 16.0f), expected[k]) << k;
    }
    EXPECT_EQ(ratioStep(0.4375f), 1.0f);
    EXPECT_EQ(ratioStep(0.4374f), -2.0f);
    EXPECT_EQ(ratioStep(0.0f), -8.0f);
    EXPECT_EQ(ratioStep(1.0f), 9.0f);
    EXPECT_EQ(ratioStep(-3.0f), -8.0f);
    EXPECT_EQ(ratioStep(40.0f), 9.0f);
}

}  // namespace
