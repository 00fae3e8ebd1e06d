// A program load empties the chorus and delay lines and the reverb without writing them whole
// (some 12 MB of lines sized for 192 kHz, and the reverb's loops): what a clear leaves must read
// and render, sample for sample, as lines and loops zeroed whole do, whatever comes after it:
// sound, silence written, silence skipped, reads reaching back past the clear.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DelayLine.h"
#include "ReverbModule.h"

namespace {

using trelmon::DelayLine;
using trelmon::ReverbModule;
using trelmon::ReverbParams;

std::vector<float> noise(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& x : samples) x = uniform(generator);
    return samples;
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& samples) {
    std::vector<std::uint32_t> bits;
    for (float x : samples) bits.push_back(std::bit_cast<std::uint32_t>(x));
    return bits;
}

// A line that held sound and was cleared against a line that never held any, through the same
// writes, written and skipped silences and reads (up to its whole length back, across the
// clear), in every read mode, until the cleared one's writes have passed its whole length.
TEST(LazyClear, AClearedDelayLineReadsAsALineZeroedWhole) {
    constexpr float kMs[] = {0.0f, 0.37f, 1.0f, 5.55f, 11.3f, 20.0f, 40.0f, 43.49f};
    for (const std::int32_t mode : {DelayLine::kReadTruncated, DelayLine::kReadSpline, DelayLine::kReadAllPass,
                                    DelayLine::kReadLinear}) {
        SCOPED_TRACE("read mode " + std::to_string(mode));
        DelayLine cleared, zeroed;
        ASSERT_EQ(cleared.init(44100.0f, 10.0f), 0);
        ASSERT_EQ(zeroed.init(44100.0f, 10.0f), 0);
        for (DelayLine* line : {&cleared, &zeroed}) line->setReadMode(mode);
        for (float x : noise(3000, 1)) cleared.write(x);
        cleared.clear();

        std::vector<float> heardCleared, heardZeroed;
        const auto play = [&](const std::vector<float>& input) {
            for (float x : input) {
                cleared.write(x);
                zeroed.write(x);
                for (float ms : kMs) {
                    heardCleared.push_back(cleared.read(ms));
                    heardZeroed.push_back(zeroed.read(ms));
                }
            }
        };
        // Both read nothing but zeros: the silence may be skipped.
        for (DelayLine* line : {&cleared, &zeroed}) line->skipSilence(700);
        play(noise(300, 2));
        for (DelayLine* line : {&cleared, &zeroed}) line->writeSilence(900);
        play(noise(50, 3));
        for (DelayLine* line : {&cleared, &zeroed}) line->writeSilence(cleared.length());
        for (DelayLine* line : {&cleared, &zeroed}) line->skipSilence(1234);
        play(noise(2 * static_cast<std::size_t>(cleared.length()), 4));
        EXPECT_EQ(bitsOf(heardCleared), bitsOf(heardZeroed));
    }
}

// A reverb set up as the engine sets it up, both outputs held.
struct Reverb {
    Reverb() {
        ReverbParams params;
        params.voiceCount = 1;
        params.blockLength = 44;
        params.historyLength = 9;
        ok = module.init(params, ReverbModule::kSetupCode, 44100) == 0;
        params.mode = ReverbModule::kNetworkMode;
        module.control(params, ReverbModule::kModeCode);
        left = module.acquireOutput(ReverbModule::kLeftOutputCode, 0);
        right = module.acquireOutput(ReverbModule::kRightOutputCode, 0);
        ok = ok && left && right;
    }
    ~Reverb() { module.freeBuffers(); }
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    void play(const std::vector<float>& input, std::vector<float>* heard = nullptr) {
        for (std::size_t at = 0; at + 44 <= input.size(); at += 44) {
            module.processBlock(input.data() + at);
            if (heard) {
                heard->insert(heard->end(), left->samples, left->samples + 44);
                heard->insert(heard->end(), right->samples, right->samples + 44);
            }
        }
    }

    ReverbModule module;
    trelmon::SignalPort* left = nullptr;
    trelmon::SignalPort* right = nullptr;
    bool ok = false;
};

// A reverb that rang and was cleared against one that never sounded: a silence at once, in
// which the cleared one's blocks are skipped past much of what the clear left, then sound long
// enough for the loops to come round, with silent blocks skipped and computed.
TEST(LazyClear, AClearedReverbRendersAsOneThatNeverSounded) {
    for (bool skipping : {true, false}) {
        SCOPED_TRACE(skipping ? "silent blocks skipped" : "every block computed");
        Reverb cleared, fresh;
        ASSERT_TRUE(cleared.ok && fresh.ok);
        for (Reverb* reverb : {&cleared, &fresh}) reverb->module.setSilenceSkipping(skipping);
        cleared.play(noise(44 * 3000, 5));
        cleared.module.clear();

        std::vector<float> input(44 * 600, 0.0f);
        const std::vector<float> sound = noise(44 * 1600, 6);
        input.insert(input.end(), sound.begin(), sound.end());
        input.resize(input.size() + 44 * 200, 0.0f);
        std::vector<float> heardCleared, heardFresh;
        cleared.play(input, &heardCleared);
        fresh.play(input, &heardFresh);
        EXPECT_EQ(bitsOf(heardCleared), bitsOf(heardFresh));
    }
}

}  // namespace
