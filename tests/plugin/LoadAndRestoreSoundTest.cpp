// A host's preset recall (effSetChunk) and a program change as they sound while a song plays,
// through the built instrument: notes on the tick of a chunk restore start at the restored
// program's own levels, and what the program before left in the reverb does not come back
// louder through the new program's return amounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "PhrasePlayer.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr float kRate = 48000.0f;
// The change falls inside a host block, as a song's automation puts it.
constexpr double kChangeSeconds = 1.0113;
constexpr double kOnsetSeconds = 0.03;
const double kThreeDb = std::pow(10.0, 3.0 / 20.0);

using testsupport::PhraseEvent;
using testsupport::StereoSound;
using Place = factorytest::FactoryPlace;
using Chunk = std::vector<unsigned char>;

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

double peakOf(const StereoSound& sound, std::size_t begin, std::size_t end) {
    double peak = 0.0;
    for (std::size_t i = begin; i < std::min(end, sound.left.size()); ++i)
        peak = std::max({peak, std::fabs(static_cast<double>(sound.left[i])), std::fabs(static_cast<double>(sound.right[i]))});
    return peak;
}

double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

void addSelection(std::vector<PhraseEvent>& events, double seconds, Place place) {
    events.push_back({seconds, 0xB0, 0, 1});
    events.push_back({seconds, 0xB0, 32, static_cast<unsigned char>(place.subBank + 1)});
    events.push_back({seconds, 0xC0, static_cast<unsigned char>(place.program), 0});
}

void addChord(std::vector<PhraseEvent>& events, std::initializer_list<unsigned char> notes, double on, double off) {
    for (unsigned char note : notes) events.push_back({on, 0x90, note, 100});
    for (unsigned char note : notes) events.push_back({off, 0x80, note, 0});
}

// How the program changes at kChangeSeconds.
enum class Change { ChunkRestore, ProgramChange };

// The factory store installed for each test, the instrument loaded from the build, and fresh
// instances rendering offline at 48 kHz.
class LoadAndRestoreSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store_ = new std::vector<testsupport::StoreBank>(factorytest::readFactoryStore()); }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
        chunks_.clear();
    }

    void SetUp() override {
        ASSERT_FALSE(store_->empty());
        installation_ = std::make_unique<testsupport::ScopedRegistry>(*store_);
        ASSERT_TRUE(instrument_.load(testsupport::pluginPath("Trelmon V"))) << instrument_.error();
    }

    static Place placeOf(const std::string& subBank, const std::string& preset) {
        return factorytest::factoryPlace(*store_, subBank, preset);
    }

    std::unique_ptr<trelmon::vsthost::HostedPlugin> start(int block) {
        return testsupport::startOffline(instrument_, kRate, block);
    }

    // The chunk a host keeps for a preset: effGetChunk of an instance that loaded it.
    const Chunk& chunkOf(Place place) {
        const int key = place.subBank * 128 + place.program;
        auto known = chunks_.find(key);
        if (known != chunks_.end()) return known->second;
        Chunk bytes;
        if (auto host = start(256)) {
            std::vector<PhraseEvent> events;
            addSelection(events, 0.0, place);
            testsupport::playPhrase(*host, events, 256, kRate, 256);
            void* data = nullptr;
            const VstIntPtr size = host->dispatch(effGetChunk, 0, 0, &data);
            if (data && size > 0) bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
        }
        return chunks_[key] = bytes;
    }

    // Plays `before` up to the host block in which kChangeSeconds falls, changes the program to
    // `to` at its start (the program change as an event at kChangeSeconds in that block), then
    // plays `after` (times from kChangeSeconds) for `seconds` more.
    StereoSound playAcrossChange(int block, const std::vector<PhraseEvent>& before, Change change, Place to,
                                 std::vector<PhraseEvent> after, double seconds) {
        auto host = start(block);
        if (!host) return {};
        const int changeBlock = static_cast<int>(frameAt(kChangeSeconds)) / block * block;
        StereoSound sound = testsupport::playPhrase(*host, before, changeBlock, kRate, block);
        // The rest is played from the change's block on; its events keep their frames.
        const double offset = static_cast<double>(changeBlock) / kRate;
        for (PhraseEvent& event : after) event.seconds += kChangeSeconds - offset;
        if (change == Change::ChunkRestore) {
            Chunk bytes = chunkOf(to);
            host->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
        } else {
            addSelection(after, kChangeSeconds - offset, to);
            std::stable_sort(after.begin(), after.end(), [](const PhraseEvent& a, const PhraseEvent& b) { return a.seconds < b.seconds; });
        }
        const StereoSound rest = testsupport::playPhrase(*host, after, static_cast<int>(frameAt(kChangeSeconds + seconds)) - changeBlock,
                                                         kRate, block);
        sound.left.insert(sound.left.end(), rest.left.begin(), rest.left.end());
        sound.right.insert(sound.right.end(), rest.right.begin(), rest.right.end());
        return sound;
    }

    static std::vector<testsupport::StoreBank>* store_;
    static std::map<int, Chunk> chunks_;
    std::unique_ptr<testsupport::ScopedRegistry> installation_;
    trelmon::vsthost::PluginLibrary instrument_;
};

std::vector<testsupport::StoreBank>* LoadAndRestoreSound::store_ = nullptr;
std::map<int, Chunk> LoadAndRestoreSound::chunks_;

// A chord (60, 64, 67) on the tick of a chunk restore, on a fresh instance and after Sync_Lead
// played a chord: its first 30 ms stay within 3 dB of the louder of the same chord played a
// second and two seconds after the same restore (in blocks of 256), or of what sounded just
// before the restore. The restore re-applied the program without settling its levels: the
// volume, the output gains and the mixer amounts glided from the program before, up to 15 dB
// too loud and above full scale. The presets are those that came out loudest, and a pad.
TEST_F(LoadAndRestoreSound, AChordOnTheTickOfAChunkRestoreIsNoLouderThanTheSettledPreset) {
    struct Preset {
        const char* subBank;
        const char* name;
    };
    constexpr Preset kPresets[] = {
        {"Percussion", "Closed_Hat"}, {"Percussion", "Noise_Snare"}, {"Percussion", "Analog_Kick"},
        {"Keys", "Drawbar_Organ"},    {"Pads", "Warm_Pad"},
    };
    const Place syncLead = placeOf("Leads", "Sync_Lead");
    ASSERT_GE(syncLead.program, 0);
    std::vector<PhraseEvent> afterSyncLead;
    addSelection(afterSyncLead, 0.0, syncLead);
    addChord(afterSyncLead, {60, 64, 67}, 0.3, 0.8);
    for (const Preset& preset : kPresets) {
        const Place place = placeOf(preset.subBank, preset.name);
        ASSERT_GE(place.program, 0) << preset.name;
        for (bool fresh : {true, false}) {
            const std::vector<PhraseEvent> before = fresh ? std::vector<PhraseEvent>{} : afterSyncLead;
            // The rendering with a chord `delay` after the restore, and the peak of its first 30 ms.
            const auto chordAfter = [&](int block, double delay) {
                std::vector<PhraseEvent> after;
                addChord(after, {60, 64, 67}, delay, delay + 0.4);
                StereoSound sound = playAcrossChange(block, before, Change::ChunkRestore, place, after, delay + kOnsetSeconds);
                const double peak = peakOf(sound, frameAt(kChangeSeconds + delay), frameAt(kChangeSeconds + delay + kOnsetSeconds));
                return std::make_pair(std::move(sound), peak);
            };
            const double settled = std::max(chordAfter(256, 1.0).second, chordAfter(256, 2.0).second);
            for (int block : {256, 37}) {
                SCOPED_TRACE(std::string(preset.name) + (fresh ? " on a fresh instance" : " after Sync_Lead") +
                             " in blocks of " + std::to_string(block));
                const auto [sound, first] = chordAfter(block, 0.0);
                const std::size_t restore = frameAt(kChangeSeconds) / static_cast<std::size_t>(block) * static_cast<std::size_t>(block);
                const double justBefore = peakOf(sound, restore - frameAt(0.1), restore);
                const double reference = std::max(settled, justBefore);
                std::printf("  %-13s %-15s blocks of %3d: first 30 ms %6.3f, settled %6.3f, before %6.3f (%+5.1f dB)\n",
                            preset.name, fresh ? "fresh" : "after Sync_Lead", block, first, settled, justBefore,
                            decibels(first / reference));
                ASSERT_GT(reference, 0.0);
                EXPECT_LE(first, reference * kThreeDb);
            }
        }
    }
}

// Warm_Pad plays a chord and releases it; a program change or a chunk restore then brings another
// preset and no note plays. What the reverb still holds may ring on, but never louder than it
// sounded before the change: the load kept the reverb's buffers and the new program's return
// amounts (some five times those of Warm_Pad) played them out at up to 5.8 times the level.
TEST_F(LoadAndRestoreSound, TheReverbOfTheProgramBeforeComesOutNoLouderAfterALoad) {
    const Place warmPad = placeOf("Pads", "Warm_Pad");
    ASSERT_GE(warmPad.program, 0);
    std::vector<PhraseEvent> before;
    addSelection(before, 0.0, warmPad);
    addChord(before, {48, 55, 60}, 0.3, 0.8);
    struct Target {
        const char* subBank;
        const char* name;
    };
    constexpr Target kTargets[] = {
        {"Bells", "Gamelan_Ring"}, {"Textures", "Wind_Noise"}, {"Pads", "Glass_Pad"}, {"Polysynths", "String_Ensemble"}};
    constexpr int kBlock = 256;
    for (Change change : {Change::ProgramChange, Change::ChunkRestore}) {
        for (const Target& target : kTargets) {
            const char* how = change == Change::ProgramChange ? "program change" : "chunk restore";
            SCOPED_TRACE(std::string(how) + " to " + target.name);
            const Place place = placeOf(target.subBank, target.name);
            ASSERT_GE(place.program, 0);
            const StereoSound sound = playAcrossChange(kBlock, before, change, place, {}, 0.5);
            const std::size_t load = frameAt(kChangeSeconds) / kBlock * kBlock;
            const double previous = peakOf(sound, load - frameAt(0.1), load);
            const double after = peakOf(sound, load, load + frameAt(0.5));
            std::printf("  %-14s to %-16s: peak %.3f in the 0.1 s before, %.3f in the 0.5 s after (%+5.1f dB)\n", how,
                        target.name, previous, after, decibels(after / previous));
            EXPECT_LE(after, previous * kThreeDb);
            EXPECT_LT(after, 1.0);
        }
    }
}

}  // namespace
