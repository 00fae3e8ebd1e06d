// The sound kept: a few short renderings made by an earlier build are kept in tests/golden, and
// this build must render them again within 1e-5 of every sample. A faster engine may sum in a
// different order, never sound different. To write the set again after a change that is meant to
// change the sound, run this test with TRELMON_WRITE_GOLDEN set to the folder to write into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FactoryStoreReader.h"
#include "InProcessPlugin.h"
#include "SoundCheck.h"

namespace {

constexpr double kGoldenSeconds = 0.25;

// The full patch plus presets that between them run every module kind and every effect.
struct GoldenSound {
    const char* file;
    const char* subBank;  // none: the full patch
    const char* preset;
};
constexpr GoldenSound kGoldenSet[] = {
    {"full_patch.f32", nullptr, nullptr},
    {"arp_sequence.f32", "Sequences", "Arp_Sequence"},
    {"gamelan_ring.f32", "Bells", "Gamelan_Ring"},
    {"noise_snare.f32", "Percussion", "Noise_Snare"},
    {"electric_piano.f32", "Keys", "Electric_Piano"},
};

TEST(GoldenSound, EverySoundOfTheSetRendersAsTheKeptRenderingWithinOneHundredThousandth) {
    const std::vector<testsupport::StoreBank> store = factorytest::readFactoryStore();
    ASSERT_FALSE(store.empty());
    testsupport::ScopedRegistry installation(store);
    const char* writeInto = std::getenv("TRELMON_WRITE_GOLDEN");
    for (const GoldenSound& sound : kGoldenSet) {
        SCOPED_TRACE(sound.file);
        auto host = testsupport::createInProcess();
        ASSERT_TRUE(host);
        trelmon::soundcheck::startPlaying(*host);
        if (sound.subBank) {
            const auto [subBank, preset] = factorytest::factoryPlace(store, sound.subBank, sound.preset);
            ASSERT_GE(preset, 0);
            // The sound right after a load carries a little of the program before it (a load
            // resets the envelopes and effects, not the whole engine): the kept renderings of a
            // sub-bank's first preset were made coming from its second one.
            if (preset == 0) trelmon::soundcheck::selectPreset(*host, 0, subBank, 1);
            trelmon::soundcheck::selectPreset(*host, 0, subBank, preset);
            ASSERT_EQ(trelmon::soundcheck::loadedLocation(*host), std::string("Factory/") + sound.subBank + "/" + sound.preset);
        } else {
            trelmon::soundcheck::loadFullPatch(*host);
        }
        const trelmon::soundcheck::Rendering rendered = trelmon::soundcheck::play(*host, kGoldenSeconds);
        if (writeInto) {
            ASSERT_TRUE(trelmon::soundcheck::writeRendering((std::filesystem::path(writeInto) / sound.file).string(), rendered));
            continue;
        }
        trelmon::soundcheck::Rendering kept;
        ASSERT_TRUE(trelmon::soundcheck::readRendering((std::filesystem::path(TRELMON_GOLDEN_DIR) / sound.file).string(), kept));
        ASSERT_EQ(kept.left.size(), rendered.left.size());
        double largest = 0.0;
        std::size_t where = 0;
        for (std::size_t i = 0; i < kept.left.size(); ++i) {
            const double difference = std::max(std::fabs(static_cast<double>(kept.left[i]) - rendered.left[i]),
                                               std::fabs(static_cast<double>(kept.right[i]) - rendered.right[i]));
            if (difference > largest) {
                largest = difference;
                where = i;
            }
        }
        EXPECT_LE(largest, trelmon::soundcheck::kSampleTolerance) << "at frame " << where;
    }
}

}  // namespace
