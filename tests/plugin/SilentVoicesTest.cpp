// Voices that have fallen idle skip the work that would only rewrite what their signals already
// hold: a sound after a long silence must come out exactly as when every block is computed, and
// once every tail has died the instrument's output is exact zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "InProcessPlugin.h"
#include "SoundCheck.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kHostBlock = 256;

struct SilentCase {
    std::string name;
    const char* subBank;  // none: the full patch
    const char* preset;
    double silenceSeconds;
};

void PrintTo(const SilentCase& silent, std::ostream* out) { *out << silent.name; }

void selectPresetByName(trelmon::vsthost::HostedPlugin& host, const std::vector<testsupport::StoreBank>& store,
                        const char* subBankName, const char* presetName) {
    const testsupport::StoreBank& bank = store.front();
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
            if (bank.subBanks[m].name == subBankName && bank.subBanks[m].presets[k].name == presetName) {
                trelmon::soundcheck::selectPreset(host, 0, static_cast<int>(m), static_cast<int>(k));
                return;
            }
    ADD_FAILURE() << "no preset " << subBankName << "/" << presetName;
}

// A chord, its release and a silence, then a second chord on other notes and its tail.
std::vector<testsupport::PhraseEvent> twoChords(double silenceSeconds) {
    const double second = 0.6 + silenceSeconds;
    return {
        {0.00, 0x90, 48, 100}, {0.00, 0x90, 55, 90},  {0.05, 0x90, 60, 110}, {0.30, 0x80, 48, 0},
        {0.30, 0x80, 55, 0},   {0.30, 0x80, 60, 0},   {second, 0x90, 50, 100}, {second, 0x90, 57, 80},
        {second + 0.02, 0x90, 64, 120}, {second + 0.3, 0x80, 50, 0}, {second + 0.3, 0x80, 57, 0},
        {second + 0.3, 0x80, 64, 0},
    };
}

class SilentVoices : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentVoices, ASoundAfterTheSilenceIsTheSameAsWhenEveryBlockIsComputed) {
    const SilentCase& silent = GetParam();
    const std::vector<testsupport::StoreBank> store = factorytest::readFactoryStore();
    ASSERT_FALSE(store.empty());
    testsupport::ScopedRegistry installation(store);
    const std::vector<testsupport::PhraseEvent> phrase = twoChords(silent.silenceSeconds);
    const int frames = static_cast<int>((1.6 + silent.silenceSeconds) * kRate);

    testsupport::StereoSound sounds[2];
    for (const bool skipping : {true, false}) {
        auto host = testsupport::createInProcess();
        ASSERT_TRUE(host);
        trelmon::soundcheck::startPlaying(*host);
        if (silent.subBank)
            selectPresetByName(*host, store, silent.subBank, silent.preset);
        else
            trelmon::soundcheck::loadFullPatch(*host);
        testsupport::pluginObject(*host).engine().setSilenceSkipping(skipping);
        sounds[skipping ? 0 : 1] = testsupport::playPhrase(*host, phrase, frames, kRate, kHostBlock);
    }
    ASSERT_EQ(sounds[0].left.size(), sounds[1].left.size());
    // Bit for bit: compared as they are, not within a tolerance.
    EXPECT_EQ(sounds[0].left, sounds[1].left);
    EXPECT_EQ(sounds[0].right, sounds[1].right);
}

INSTANTIATE_TEST_SUITE_P(Patches, SilentVoices,
                         ::testing::Values(SilentCase{"full_patch", nullptr, nullptr, 1.5},
                                           SilentCase{"arp_sequence", "Sequences", "Arp_Sequence", 1.0},
                                           SilentCase{"electric_piano", "Keys", "Electric_Piano", 1.0},
                                           SilentCase{"noise_snare", "Percussion", "Noise_Snare", 1.0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
