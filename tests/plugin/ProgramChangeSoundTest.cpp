// A program change as a host's sequencer plays it, through the built libraries: bank select,
// program change and a chord on one tick, and a chord held while the program changes. Notes that
// start with a load sound as the new preset sounds once settled, and a load drops nothing that
// was rendered before it or sent as input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "PhrasePlayer.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr double kOnsetSeconds = 0.03;
constexpr double kChordSeconds = 0.4;
constexpr unsigned char kChord[] = {48, 60, 64, 67};

using testsupport::PhraseEvent;
using testsupport::StereoSound;

using Place = factorytest::FactoryPlace;

void addSelection(std::vector<PhraseEvent>& events, double seconds, Place place) {
    events.push_back({seconds, 0xB0, 0, 1});
    events.push_back({seconds, 0xB0, 32, static_cast<unsigned char>(place.subBank + 1)});
    events.push_back({seconds, 0xC0, static_cast<unsigned char>(place.program), 0});
}

void addChord(std::vector<PhraseEvent>& events, double on, double off) {
    for (unsigned char note : kChord) events.push_back({on, 0x90, note, 100});
    for (unsigned char note : kChord) events.push_back({off, 0x80, note, 0});
}

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

double peakOf(const StereoSound& sound, std::size_t begin, std::size_t end) {
    double peak = 0.0;
    for (std::size_t i = begin; i < std::min(end, sound.left.size()); ++i)
        peak = std::max({peak, static_cast<double>(std::fabs(sound.left[i])), static_cast<double>(std::fabs(sound.right[i]))});
    return peak;
}

// The longest run of exact zeros in either channel from begin to end.
std::size_t longestZeroRun(const StereoSound& sound, std::size_t begin, std::size_t end) {
    std::size_t longest = 0;
    for (const std::vector<float>* channel : {&sound.left, &sound.right}) {
        std::size_t run = 0;
        for (std::size_t i = begin; i < std::min(end, channel->size()); ++i) {
            run = (*channel)[i] == 0.0f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The factory store installed for each test, the two libraries loaded from the build, and fresh
// instances rendering offline at 48 kHz, where a program change loads its preset at once.
class ProgramChangeSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store_ = new std::vector<testsupport::StoreBank>(factorytest::readFactoryStore()); }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(store_->empty());
        installation_ = std::make_unique<testsupport::ScopedRegistry>(*store_);
        ASSERT_TRUE(instrument_.load(testsupport::pluginPath("Trelmon V"))) << instrument_.error();
        ASSERT_TRUE(effect_.load(testsupport::pluginPath("Trelmonv Efx"))) << effect_.error();
    }

    static Place placeOf(const std::string& subBank, const std::string& preset) {
        return factorytest::factoryPlace(*store_, subBank, preset);
    }

    static std::unique_ptr<trelmon::vsthost::HostedPlugin> start(const trelmon::vsthost::PluginLibrary& library, int block) {
        return testsupport::startOffline(library, kRate, block);
    }

    // A fresh instrument, with the program before selected and settled when there is one, plays
    // the selection and, chordDelay later, a chord (none for a negative delay).
    StereoSound playChange(const Place* before, Place place, int block, double chordDelay, double seconds) {
        auto host = start(instrument_, block);
        if (!host) return {};
        if (before) {
            std::vector<PhraseEvent> events;
            addSelection(events, 0.0, *before);
            testsupport::playPhrase(*host, events, static_cast<int>(frameAt(0.5)), kRate, block);
        }
        std::vector<PhraseEvent> events;
        addSelection(events, 0.0, place);
        if (chordDelay >= 0.0) addChord(events, chordDelay, chordDelay + kChordSeconds);
        return testsupport::playPhrase(*host, events, static_cast<int>(frameAt(seconds)) + 1, kRate, block);
    }

    // The peak of the first 30 ms of a chord on a fresh instrument: with the selection on its
    // tick, or a second after the selection, when the preset has settled.
    double onsetPeak(Place place, int block, double chordDelay) {
        const StereoSound sound = playChange(nullptr, place, block, chordDelay, chordDelay + kOnsetSeconds);
        return peakOf(sound, frameAt(chordDelay), frameAt(chordDelay + kOnsetSeconds));
    }

    static std::vector<testsupport::StoreBank>* store_;
    std::unique_ptr<testsupport::ScopedRegistry> installation_;
    trelmon::vsthost::PluginLibrary instrument_;
    trelmon::vsthost::PluginLibrary effect_;
};

std::vector<testsupport::StoreBank>* ProgramChangeSound::store_ = nullptr;

// The presets whose first notes after a load came out loudest, up to 21 dB above their settled
// sound: a load's new volume and output gains glided over 10 ms from the program before.
TEST_F(ProgramChangeSound, AChordOnTheTickOfTheChangeIsNoLouderThanTheSettledPreset) {
    struct Preset {
        const char* subBank;
        const char* name;
    };
    constexpr Preset kPresets[] = {
        {"Percussion", "Closed_Hat"},  {"Percussion", "Noise_Snare"}, {"Percussion", "Analog_Kick"},
        {"Keys", "Drawbar_Organ"},     {"Keys", "Electric_Piano"},    {"Bells", "Tubular_Bell"},
        {"Bells", "Glockenspiel"},     {"Effects", "Laser_Zap"},      {"Effects", "Random_Computer"},
        {"Polysynths", "Bright_Poly"}, {"Sequences", "Random_Steps"}, {"Leads", "PWM_Square_Lead"},
        {"Basses", "Acid_Bass"},
    };
    const double allowed = std::pow(10.0, 3.0 / 20.0);
    for (int block : {1024, 37}) {
        for (const Preset& preset : kPresets) {
            SCOPED_TRACE(std::string(preset.subBank) + "/" + preset.name + " in blocks of " + std::to_string(block));
            const Place place = placeOf(preset.subBank, preset.name);
            ASSERT_GE(place.program, 0);
            const double first = onsetPeak(place, block, 0.0);
            const double settled = onsetPeak(place, block, 1.0);
            std::printf("  %-16s blocks of %4d: first 30 ms %6.3f, settled %6.3f (%+5.1f dB)\n", preset.name, block, first,
                        settled, 20.0 * std::log10(std::max(first, 1e-9) / std::max(settled, 1e-9)));
            ASSERT_GT(settled, 0.0);
            EXPECT_LE(first, settled * allowed);
        }
    }
}

// The check behind the table above, over every factory position that bank select and program
// change reach (controller 32 from 1 to 11, programs 0 to 3; a program past the last preset of
// its sub-bank selects the last one), from a fresh instance and from several programs selected
// before, in blocks of 64, 1024 and 16384. What the notes add to the output (the rendering with
// the chord less the same rendering without it: what the program before left ringing in voice
// 0, which a treatment hears straight, is not the notes' sound) in the first 30 ms stays within
// 3 dB of the loudest of four onsets a second and more after the same selection from the same
// program before: the first notes of a sequence, a noise or beating oscillators peak differently
// at every onset. It takes minutes; run it with --gtest_also_run_disabled_tests.
TEST_F(ProgramChangeSound, DISABLED_EveryFactoryPositionFromSeveralProgramsBefore) {
    const testsupport::StoreBank& bank = store_->front();
    struct Position {
        int controller, program;
        Place place;
        std::string name;
    };
    std::vector<Position> positions;
    for (int controller = 1; controller <= 11 && controller <= static_cast<int>(bank.subBanks.size()); ++controller)
        for (int program = 0; program <= 3; ++program) {
            const testsupport::StoreSubBank& subBank = bank.subBanks[static_cast<std::size_t>(controller - 1)];
            const int preset = std::min(program, static_cast<int>(subBank.presets.size()) - 1);
            positions.push_back({controller, program, {controller - 1, preset},
                                 subBank.name + "/" + subBank.presets[static_cast<std::size_t>(preset)].name});
        }
    ASSERT_EQ(positions.size(), 44u);
    const Place before[] = {placeOf("Keys", "Drawbar_Organ"), placeOf("Percussion", "Closed_Hat"),
                            placeOf("Pads", "Warm_Pad"), placeOf("Textures", "Wind_Noise"),
                            placeOf("Treatments", "Chorus_Echo")};
    const auto notesPeak = [](const StereoSound& with, const StereoSound& without, double from) {
        double peak = 0.0;
        for (std::size_t i = frameAt(from); i < frameAt(from + kOnsetSeconds) && i < with.left.size(); ++i)
            peak = std::max({peak, std::fabs(static_cast<double>(with.left[i]) - without.left[i]),
                             std::fabs(static_cast<double>(with.right[i]) - without.right[i])});
        return peak;
    };
    constexpr double kSettledOnsets[] = {1.0, 1.25, 1.5, 1.75};
    const double allowed = std::pow(10.0, 3.0 / 20.0);
    int over = 0;
    for (const Position& position : positions) {
        double worstDb = -INFINITY, worstFirst = 0.0, worstSettled = 0.0;
        std::string worstAt = "none";
        for (int block : {64, 1024, 16384})
            for (int b = -1; b < static_cast<int>(std::size(before)); ++b) {
                const Place* from = b < 0 ? nullptr : &before[b];
                // A selection of the program already loaded loads nothing.
                if (from && from->subBank == position.place.subBank && from->program == position.place.program) continue;
                const StereoSound quiet = playChange(from, position.place, block, -1.0, 2.0);
                const double first = notesPeak(playChange(from, position.place, block, 0.0, kOnsetSeconds), quiet, 0.0);
                double settled = 0.0;
                for (double onset : kSettledOnsets)
                    settled = std::max(settled, notesPeak(playChange(from, position.place, block, onset, onset + kOnsetSeconds), quiet, onset));
                const double db = 20.0 * std::log10(std::max(first, 1e-9) / std::max(settled, 1e-9));
                const std::string after =
                    (from ? bank.subBanks[static_cast<std::size_t>(from->subBank)].presets[static_cast<std::size_t>(from->program)].name
                          : std::string("a fresh start")) + " in blocks of " + std::to_string(block);
                if (first > settled * allowed) {
                    ++over;
                    ADD_FAILURE() << position.name << " after " << after << ": first " << first << ", settled " << settled;
                }
                if (db > worstDb) {
                    worstDb = db;
                    worstFirst = first;
                    worstSettled = settled;
                    worstAt = after;
                }
            }
        std::printf("  32=%2d program %d %-28s first 30 ms %6.3f, settled %6.3f (%+5.1f dB), the most after %s\n",
                    position.controller, position.program, position.name.c_str(), worstFirst, worstSettled, worstDb,
                    worstAt.c_str());
    }
    std::printf("  %d of the renderings start more than 3 dB above their settled sound\n", over);
}

// The lowest peak of any half millisecond from begin to end: while a 440 Hz sine plays, every
// half millisecond holds a fifth of its period and peaks above 0.6 of its amplitude.
double quietestHalfMillisecond(const StereoSound& sound, std::size_t begin, std::size_t end) {
    const std::size_t span = frameAt(0.0005);
    double quietest = INFINITY;
    for (std::size_t at = begin; at + span <= end; ++at) quietest = std::min(quietest, peakOf(sound, at, at + span));
    return quietest;
}

// A chord held while the program changes under it, and a sine playing through the effect build
// while its treatment changes: what the instance rendered before the load comes out as rendered,
// and the input sent before the load is heard after it. The load silences the chord at once and
// its tails ring on; nowhere does a run of more than two exact zeros come from the load, and the
// sine through the hall's dry path has no gap.
TEST_F(ProgramChangeSound, AChangeUnderAHeldChordOrAPlayingInputDropsNoSample) {
    struct Case {
        const char* build;
        int block;
        Place from, to;
        bool input;
    };
    const Case cases[] = {
        {"instrument", 1024, placeOf("Pads", "Warm_Pad"), placeOf("Polysynths", "Bright_Poly"), false},
        {"instrument", 16384, placeOf("Pads", "Warm_Pad"), placeOf("Polysynths", "Bright_Poly"), false},
        {"effect", 1024, placeOf("Treatments", "Tremolo"), placeOf("Treatments", "Hall_Reverb"), true},
    };
    constexpr double kChange = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " in blocks of " + std::to_string(c.block));
        ASSERT_GE(c.from.program, 0);
        ASSERT_GE(c.to.program, 0);
        auto host = start(c.input ? effect_ : instrument_, c.block);
        ASSERT_TRUE(host);
        std::vector<PhraseEvent> events;
        addSelection(events, 0.0, c.from);
        if (!c.input)
            for (unsigned char note : {48, 60, 64}) events.push_back({0.1, 0x90, note, 100});
        addSelection(events, kChange, c.to);
        const auto sine = [](int frame) { return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * frame / kRate)); };
        const StereoSound sound = testsupport::playPhrase(*host, events, static_cast<int>(frameAt(kChange + 0.5)), kRate,
                                                          c.block, c.input ? std::function<float(int)>(sine) : nullptr);
        // The load comes at the start of the host block in which the change falls.
        const std::size_t load = frameAt(kChange) / static_cast<std::size_t>(c.block) * static_cast<std::size_t>(c.block);
        const std::size_t zeros = longestZeroRun(sound, frameAt(0.2), load + frameAt(0.05));
        std::printf("  %-10s blocks of %5d: longest run of exact zeros %zu, peak before the load %.3f, after %.3f\n",
                    c.build, c.block, zeros, peakOf(sound, load - frameAt(0.05), load),
                    peakOf(sound, load, load + frameAt(0.05)));
        EXPECT_LE(zeros, 2u);
        if (c.input) {
            const double quietest = quietestHalfMillisecond(sound, load, load + frameAt(0.05));
            std::printf("  %-10s the quietest half millisecond after the load peaks at %.3f\n", c.build, quietest);
            EXPECT_GT(quietest, 0.05);
        }
    }
}

}  // namespace
