// A buffer that holds one value block after block is not rewritten: whatever the sequence of
// values, advances and clears, the skipping bank holds exactly what a bank that always writes
// holds.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "ModuleProtocol.h"

namespace {

using trelmon::OutputBank;

std::vector<std::uint32_t> bitsOf(OutputBank& bank, int voice) {
    const float* samples = bank.block(0, voice) - bank.historyLength();
    std::vector<std::uint32_t> bits;
    for (int i = 0; i < bank.historyLength() + bank.blockLength(); ++i) bits.push_back(std::bit_cast<std::uint32_t>(samples[i]));
    return bits;
}

TEST(ConstantFill, ASkippingBankHoldsWhatABankThatAlwaysWritesHolds) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Steps: a value to fill, or one of the other writers.
    constexpr float kAdvanceAndRamp = 1000.0f;
    constexpr float kZero = 1001.0f;
    const std::vector<float> steps = {0.0f, 0.0f, 0.0f, -0.0f, -0.0f, -0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      kAdvanceAndRamp, 1.0f, 1.0f, 1.0f, kZero, 0.0f, 0.0f, 2.5f, kNaN, kNaN, kNaN,
                                      kZero, kZero, 0.0f, kAdvanceAndRamp, kAdvanceAndRamp, 0.0f, 0.0f, 0.0f};
    // History longer than a block, as a module set up with a foreign code might have it.
    for (const int history : {9, 12, 50}) {
        OutputBank skipping, writing;
        ASSERT_TRUE(skipping.allocate(1, history, 44, 1));
        ASSERT_TRUE(writing.allocate(1, history, 44, 1));
        writing.setConstantSkipping(false);
        for (std::size_t n = 0; n < steps.size(); ++n) {
            for (OutputBank* bank : {&skipping, &writing}) {
                if (steps[n] == kAdvanceAndRamp) {
                    bank->advance(0, 3);
                    for (int i = 0; i < 44; ++i) bank->block(0, 3)[i] = static_cast<float>(i);
                } else if (steps[n] == kZero) {
                    bank->zero(0, 3);
                } else {
                    bank->fillConstant(0, 3, steps[n]);
                }
            }
            EXPECT_EQ(bitsOf(skipping, 3), bitsOf(writing, 3)) << "history " << history << ", step " << n;
        }
    }
}

}  // namespace
