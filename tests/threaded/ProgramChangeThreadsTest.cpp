// MIDI program changes on a live host while another thread holds the store lock (as an editor
// save does): a preset that was read ahead loads from memory at once, one that was not waits for
// the reader, with every event behind it, and no processing call waits for the lock. And on a host
// that renders as fast as it can while it says it plays live: every program change lands on its
// block, as an offline render has it, also right after another process saved the preset. Bank
// select with the number of the preset playing loads the preset at the new place, live and offline.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "MessageBox.h"
#include "PhrasePlayer.h"
#include "PresetReadAhead.h"
#include "StoreLock.h"
#include "SupportLibrary.h"
#include "TestSupport.h"

extern char** environ;

namespace {

std::string width(int tenths) {
    return "Nom du fichier      : x\nWIDTH_OSC2 0." + std::to_string(tenths) + "\n";
}

// User/Keys holds a to d, User/Pads holds p and q; each sets WIDTH_OSC2 to its own value.
class ProgramChangeWhileLocked : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testsupport::createInProcess();
        ASSERT_NE(host_, nullptr);
        host_->dispatch(effMainsChanged, 0, 1);
        ASSERT_EQ(plugin().selectPreset(0, 0, 0), 0);
        while (!plugin().presets().readAheadSettled()) std::this_thread::yield();
    }
    void TearDown() override {
        release();
        host_.reset();
    }

    trelmon::CTrelmonv& plugin() { return testsupport::pluginObject(*host_); }

    // Another thread takes the store lock and keeps it until release.
    void holdStoreLock() {
        holder_ = std::thread([this] {
            trelmon::presets::StoreGuard guard;
            locked_.store(true);
            while (!release_.load()) std::this_thread::yield();
        });
        while (!locked_.load()) std::this_thread::yield();
    }
    void release() {
        release_.store(true);
        if (holder_.joinable()) holder_.join();
    }

    void render() {
        float* outputs[2] = {left_.data(), right_.data()};
        host_->processReplacing(nullptr, outputs, static_cast<VstInt32>(left_.size()));
    }

    testsupport::ScopedRegistry registry_{std::vector<testsupport::StoreBank>{
        {"User", false, {{"Keys", {{"a", width(1)}, {"b", width(2)}, {"c", width(3)}, {"d", width(4)}}},
                         {"Pads", {{"p", width(5)}, {"q", width(6)}}}}},
    }};
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
    std::thread holder_;
    std::atomic<bool> locked_{false};
    std::atomic<bool> release_{false};
    std::vector<float> left_ = std::vector<float>(256);
    std::vector<float> right_ = std::vector<float>(256);
};

TEST_F(ProgramChangeWhileLocked, AReadAheadPresetAppliesAtItsPlaceInTheEventOrder) {
    holdStoreLock();
    plugin().setParameter(trelmon::ParamId::WidthOsc2, 0.9f);
    host_->sendMidi({{0, 0xC0, 2, 0}, {10, 0x90, 60, 100}});
    // Applied within the event call, before the note that follows it.
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.3f);
    EXPECT_EQ(plugin().getCurrentPreset(), 2);
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 0);
    render();
    EXPECT_EQ(plugin().engine().heldCount(), 1);
    release();
    EXPECT_EQ(plugin().getPresetNames().preset, "c");
    EXPECT_EQ(plugin().presets().getLoadedPresetNames().preset, "c");
}

TEST_F(ProgramChangeWhileLocked, TheWholeStoreIsReadAhead) {
    holdStoreLock();
    host_->sendMidi({{0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}});
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 0);
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.6f);
    render();
    EXPECT_EQ(plugin().engine().heldCount(), 1);
    release();
    EXPECT_EQ(plugin().getPresetNames().preset, "q");
}

// Beyond the process's memory budget the reader reads only around the instance's place.
class ProgramChangeBeyondTheBudget : public ProgramChangeWhileLocked {
protected:
    void SetUp() override {
        trelmon::PresetReadAhead::setMemoryBudget(0);
        ProgramChangeWhileLocked::SetUp();
    }
    void TearDown() override {
        ProgramChangeWhileLocked::TearDown();
        trelmon::PresetReadAhead::setMemoryBudget(trelmon::PresetReadAhead::kDefaultMemoryBudget);
    }
};

TEST_F(ProgramChangeBeyondTheBudget, APresetNotReadAheadWaitsWithTheEventsAfterIt) {
    holdStoreLock();
    // The sub-bank moves without a load; only the first preset of Pads was read ahead.
    host_->sendMidi({{0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}, {5, 0xB0, 64, 127}});
    EXPECT_EQ(plugin().getCurrentSubBank(), 1);
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 3);
    for (int block = 0; block < 20; ++block) render();
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.1f);
    EXPECT_EQ(plugin().engine().heldCount(), 0);
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 3);

    // Once the reader has the preset, the change and the events behind it arrive, in order.
    release();
    for (int block = 0; block < 100000 && plugin().midiInput().waitingEvents() > 0; ++block) {
        render();
        std::this_thread::yield();
    }
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 0);
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.6f);
    EXPECT_EQ(plugin().getCurrentPreset(), 1);
    EXPECT_EQ(plugin().engine().heldCount(), 1);
    EXPECT_EQ(plugin().getPresetNames().preset, "q");
}

TEST_F(ProgramChangeWhileLocked, AnOfflineRenderLoadsOnTheSpot) {
    host_->setProcessLevel(kVstProcessLevelOffline);
    host_->sendMidi({{0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}});
    EXPECT_EQ(plugin().midiInput().waitingEvents(), 0);
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.6f);
    render();
    EXPECT_EQ(plugin().engine().heldCount(), 1);
}

TEST_F(ProgramChangeWhileLocked, AStoreChangeMakesTheReaderReadAgain) {
    // A save changes what a preset holds: what was read before it is not used.
    plugin().setParameter(trelmon::ParamId::WidthOsc2, 0.7f);
    ASSERT_EQ(plugin().writeParametresFile(), 0);  // over User/Keys/a
    ASSERT_EQ(plugin().selectPresetInSubBank(1), 0);
    while (!plugin().presets().readAheadSettled()) std::this_thread::yield();
    holdStoreLock();
    host_->sendMidi({{0, 0xC0, 0, 0}});
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.7f);
}

// The preset a program change loaded, renamed in another window so that it sorts first, is still
// the preset loaded: a program change to its new place keeps the edit, and one to its old place
// loads the entry now there.
TEST_F(ProgramChangeWhileLocked, APresetRenamedElsewhereIsStillThePresetLoaded) {
    auto theirs = testsupport::createInProcess();
    trelmon::PresetSession& session = testsupport::pluginObject(*theirs).presetSession();
    ASSERT_EQ(session.selectPreset(0, 0, 2), 0);
    holdStoreLock();
    host_->sendMidi({{0, 0xC0, 2, 0}});
    ASSERT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.3f) << "c was not loaded from memory";
    release();
    plugin().setParameter(trelmon::ParamId::WidthOsc2, 0.9f);
    ASSERT_EQ(session.renameUserPreset(2, "0c"), trelmon::PresetSession::UserPresetSave::Saved);
    theirs.reset();
    EXPECT_EQ(plugin().getCurrentPreset(), 0);
    while (!plugin().presets().readAheadSettled()) std::this_thread::yield();
    host_->sendMidi({{0, 0xC0, 0, 0}});
    render();
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.9f) << "the loaded preset was loaded again";
    host_->sendMidi({{0, 0xC0, 2, 0}});
    render();
    EXPECT_EQ(plugin().getParameter(trelmon::ParamId::WidthOsc2), 0.2f) << "b, now at c's old place, was not loaded";
}

// --- Bank select, then a program change with the number of the preset playing -------------------

// Each preset sets WIDTH_OSC2 to its own value. Bank select counts from 1: Factory 1, User 2 and
// the "All" bank 3.
std::vector<testsupport::StoreBank> bankSelectStore() {
    return {
        {"Factory", true,
         {{"Basses", {{"Acid_Bass", width(1)}, {"Fat_Bass", width(2)}, {"Round_Sub_Bass", width(3)}}},
          {"Keys", {{"Clav", width(4)}, {"Drawbar_Organ", width(5)}, {"Electric_Piano", width(6)}}},
          {"Polysynths", {{"Analog_Brass", width(7)}, {"Warm_Pad", width(8)}}}}},
        {"User", false, {{"Leads", {{"Mine", width(9)}, {"Solo", "Nom du fichier      : x\n"}, {"Yours", width(0)}}}}},
    };
}

struct Place {
    std::int32_t bank = -1, subBank = -1, preset = -1;
};

// The place of "bank/sub-bank/preset", as the instance lists its store.
Place placeOf(trelmon::CTrelmonv& plugin, const std::string& names) {
    const std::size_t first = names.find('/');
    const std::size_t second = names.find('/', first + 1);
    Place place;
    for (std::int32_t b = 0; b < plugin.getBankCount(); ++b)
        if (plugin.getBankName(b) == names.substr(0, first)) place.bank = b;
    for (std::int32_t s = 0; place.bank >= 0 && s < plugin.getSubBankCount(place.bank); ++s)
        if (plugin.getSubBankName(s, place.bank) == names.substr(first + 1, second - first - 1)) place.subBank = s;
    for (std::int32_t k = 0; place.subBank >= 0 && k < plugin.getPresetCount(place.bank, place.subBank); ++k)
        if (plugin.getPresetName(k, place.bank, place.subBank) == names.substr(second + 1)) place.preset = k;
    return place;
}

std::vector<unsigned char> programOf(trelmon::vsthost::HostedPlugin& host) {
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(effGetChunk, 0, 0, &data);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return data ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
}

// One host block carries controller 0, controller 32 and the program change, whose number is the
// one of the preset playing; the preset at the new place loads on that block, whether the host
// renders offline or plays live at the pace of the audio (then from memory, with the store lock
// held elsewhere all along, so that a file read would never end). The same three events once
// more load nothing.
TEST(BankSelectThenProgramChange, LoadsThePresetAtTheNewPlaceEvenWithTheSameNumber) {
    testsupport::ScopedRegistry registry(bankSelectStore());
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"All/Polysynths/Analog_Brass", "Factory/Basses/Acid_Bass"},       // a fresh instance's preset
        {"Factory/Keys/Electric_Piano", "Factory/Basses/Round_Sub_Bass"},  // another sub-bank
        {"Factory/Basses/Round_Sub_Bass", "User/Leads/Yours"},             // another bank
        {"User/Leads/Solo", "All/Keys/Drawbar_Organ"},                     // into the "All" bank
        {"Factory/Keys/Clav", "All/Keys/Clav"},                            // the same file, seen from "All"
        {"All/Basses/Fat_Bass", "Factory/Basses/Fat_Bass"},                // and the other way
    };
    trelmon::CTrelmonv reference(&plugintest::quietHost);
    for (const bool live : {false, true}) {
        trelmon::vsthost::HostOptions options;
        options.processLevel = live ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(live ? "live: " : "offline: ") + c.from + " -> " + c.to);
            auto host = testsupport::createInProcess(options);
            ASSERT_NE(host, nullptr);
            host->dispatch(effMainsChanged, 0, 1);
            trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
            const Place from = placeOf(plugin, c.from);
            const Place to = placeOf(plugin, c.to);
            ASSERT_GE(from.preset, 0);
            ASSERT_EQ(to.preset, from.preset);
            ASSERT_EQ(plugin.selectPreset(from.bank, from.subBank, from.preset), 0);
            ASSERT_EQ(reference.selectPreset(to.bank, to.subBank, to.preset), 0);
            void* data = nullptr;
            const VstInt32 size = reference.getChunk(&data, false);
            const auto* bytes = static_cast<const unsigned char*>(data);
            const std::vector<unsigned char> wanted(bytes, bytes + size);

            std::vector<float> left(256), right(256);
            float* outputs[2] = {left.data(), right.data()};
            auto next = std::chrono::steady_clock::now();
            auto block = [&] {
                if (live) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::microseconds(256 * 1000000 / 44100);
                }
                host->processReplacing(nullptr, outputs, 256);
            };
            block();
            std::atomic<bool> locked{false}, release{false};
            std::thread holder;
            if (live) {
                while (!plugin.presets().readAheadSettled()) std::this_thread::yield();
                holder = std::thread([&] {
                    trelmon::presets::StoreGuard guard;
                    locked.store(true);
                    while (!release.load()) std::this_thread::yield();
                });
                while (!locked.load()) std::this_thread::yield();
            }
            const std::vector<trelmon::vsthost::MidiMessage> select = {
                {0, 0xB0, 0, static_cast<unsigned char>(to.bank + 1)},
                {0, 0xB0, 32, static_cast<unsigned char>(to.subBank + 1)},
                {0, 0xC0, static_cast<unsigned char>(to.preset), 0}};
            for (int round = 0; round < 2; ++round) {
                // An edit a load would undo.
                plugin.setParameter(trelmon::ParamId::CoarseTuneOsc2, 0.9f);
                host->sendMidi(select);
                block();
                EXPECT_EQ(plugin.midiInput().waitingEvents(), 0);
                EXPECT_EQ(testsupport::loadedLocation(*host), c.to);
                if (round == 0) {
                    EXPECT_EQ(programOf(*host), wanted);
                } else {
                    EXPECT_EQ(plugin.getParameter(trelmon::ParamId::CoarseTuneOsc2), 0.9f);
                }
            }
            release.store(true);
            if (holder.joinable()) holder.join();
            const trelmon::CTrelmonv::PresetNames names = plugin.getPresetNames();
            EXPECT_EQ(names.bank + "/" + names.subBank + "/" + names.preset, c.to);
        }
    }
}

// --- A host that renders faster than real time ------------------------------------------------

// Each preset plays at its own pitch, width and filter; the header names its place.
std::string sounding(const std::string& bank, const std::string& subBank, const std::string& preset, int tune) {
    return "Nom du fichier      : " + bank + "\nNom de la banque    : " + subBank + "\nNom de l'instrument : " + preset +
           "\nCOARSE_TUNE_OSC1 0." + std::to_string(30 + tune) + "\nWIDTH_OSC1 0." + std::to_string(20 + tune) +
           "\nCOARSE_TUNE_FILTER 0." + std::to_string(40 + tune) + "\n";
}

std::vector<testsupport::StoreBank> soundingStore() {
    return {
        {"Factory", true,
         {{"Basses", {{"Deep", sounding("Factory", "Basses", "Deep", 1)}, {"Round", sounding("Factory", "Basses", "Round", 2)}}},
          {"Keys", {{"Organ", sounding("Factory", "Keys", "Organ", 3)}, {"Piano", sounding("Factory", "Keys", "Piano", 4)}}}}},
        {"User", false, {{"Pads", {{"Cold", sounding("User", "Pads", "Cold", 5)}, {"Warm", sounding("User", "Pads", "Warm", 6)}}}}},
    };
}

// The second process: an instance of its own on the same installation saves the preset named by
// the environment with a new pitch, as a user in another host would.
TEST(SecondProcess, SavesAPreset) {
    const char* place = std::getenv("TRELMON_SECOND_PROCESS_SAVE");
    if (!place) GTEST_SKIP() << "run by ProgramChangeWhileRendering";
    trelmon::SupportLibrary::setPathOverride(std::getenv("TRELMON_SECOND_PROCESS_LIBRARY"));
    trelmon::msgbox::setSink([](const trelmon::msgbox::MessageBoxRequest&) { return trelmon::msgbox::kNotShown; });
    int bank = 0, subBank = 0, preset = 0;
    ASSERT_EQ(std::sscanf(place, "%d %d %d", &bank, &subBank, &preset), 3);
    trelmon::CTrelmonv plugin(&plugintest::quietHost);
    ASSERT_FALSE(trelmon::CTrelmonv::refused());
    ASSERT_EQ(plugin.selectPreset(bank, subBank, preset), 0);
    plugin.setParameter(trelmon::ParamId::CoarseTuneOsc1, 0.77f);
    ASSERT_EQ(plugin.writeParametresFile(), 0);
}

void saveInSecondProcess(const testsupport::ScopedRegistry& registry, int bank, int subBank, int preset) {
    char self[PATH_MAX];
    ASSERT_NE(::realpath("/proc/self/exe", self), nullptr);
    const std::string place = std::to_string(bank) + " " + std::to_string(subBank) + " " + std::to_string(preset);
    ::setenv("TRELMON_SECOND_PROCESS_SAVE", place.c_str(), 1);
    ::setenv("TRELMON_SECOND_PROCESS_LIBRARY", (registry.installFolder() / "QovFfct.so").c_str(), 1);
    char filter[] = "--gtest_filter=SecondProcess.SavesAPreset";
    char* argv[] = {self, filter, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self, nullptr, nullptr, argv, environ);
    ::unsetenv("TRELMON_SECOND_PROCESS_SAVE");
    ::unsetenv("TRELMON_SECOND_PROCESS_LIBRARY");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
}

// The same event stream goes to a host that answers "unknown" to the process-level question and
// calls as fast as it can, and to one that says it renders offline, block by block. The blocks are
// long enough that even a slow machine (or a sanitizer) renders them far faster than real time.
TEST(ProgramChangeWhileRendering, EveryChangeLandsOnItsBlockAsOfflineRenderingHasIt) {
    constexpr int kBlock = 256;
    testsupport::ScopedRegistry registry(soundingStore());
    trelmon::vsthost::HostOptions options;
    options.sampleRate = 48000.0f;
    options.blockSize = kBlock;
    options.processLevel = 0;
    auto fast = testsupport::createInProcess(options);
    options.processLevel = kVstProcessLevelOffline;
    auto offline = testsupport::createInProcess(options);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(offline, nullptr);
    for (auto* host : {fast.get(), offline.get()}) {
        host->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        host->dispatch(effMainsChanged, 0, 1);
    }
    // Bank select counts from 1; the "All" bank (3) follows the two real ones and gathers the
    // sub-banks Basses, Keys and Pads. The instance starts in "All", on Basses/Deep.
    struct Change {
        int block;
        std::vector<trelmon::vsthost::MidiMessage> events;
        const char* names;  // bank/sub-bank/preset read back afterwards
        bool savedElsewhere;  // another process saves the preset just before
    };
    const Change changes[] = {
        {80, {{0, 0xB0, 0, 1}, {0, 0xB0, 32, 2}, {0, 0xC0, 1, 0}}, "Factory/Keys/Piano", false},
        {160, {{0, 0xB0, 32, 1}, {0, 0xC0, 0, 0}}, "Factory/Basses/Deep", false},
        {240, {{0, 0xB0, 0, 2}, {0, 0xB0, 32, 1}, {0, 0xC0, 1, 0}}, "User/Pads/Warm", false},
        {320, {{0, 0xB0, 0, 3}, {0, 0xB0, 32, 2}, {0, 0xC0, 0, 0}}, "All/Keys/Organ", false},
        {400, {{0, 0xB0, 0, 1}, {0, 0xB0, 32, 1}, {0, 0xC0, 1, 0}}, "Factory/Basses/Round", true},
    };
    std::vector<float> left[2], right[2];
    for (int h = 0; h < 2; ++h) left[h].resize(kBlock), right[h].resize(kBlock);
    std::size_t next = 0;
    double largest = 0.0;
    double loudest = 0.0;
    int firstDifference = -1;
    for (int block = 0; block < 480; ++block) {
        const Change* change = next < std::size(changes) && changes[next].block == block ? &changes[next] : nullptr;
        if (change && change->savedElsewhere) saveInSecondProcess(registry, 0, 0, 1);
        int h = 0;
        for (auto* host : {fast.get(), offline.get()}) {
            if (block == 0) host->sendMidi({{0, 0x90, 48, 100}, {0, 0x90, 55, 100}});
            if (change) {
                host->sendMidi(change->events);
                // A load silences every note: the new preset is heard with new ones.
                host->sendMidi({{16, 0x90, 48, 100}, {16, 0x90, 55, 100}});
            }
            float* outputs[2] = {left[h].data(), right[h].data()};
            host->processReplacing(nullptr, outputs, kBlock);
            ++h;
        }
        for (int i = 0; i < kBlock; ++i) {
            const double difference = std::max(std::fabs(left[0][i] - left[1][i]), std::fabs(right[0][i] - right[1][i]));
            if (difference > 1e-6 && firstDifference < 0) firstDifference = block;
            largest = std::max(largest, difference);
            loudest = std::max(loudest, static_cast<double>(std::fabs(left[0][i])));
        }
        if (change) {
            for (auto* host : {fast.get(), offline.get()}) {
                trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
                const trelmon::CTrelmonv::PresetNames names = plugin.getPresetNames();
                EXPECT_EQ(names.bank + "/" + names.subBank + "/" + names.preset, change->names) << "block " << block;
                char location[trelmon::kRecordLocationSize] = {};
                plugin.programRecord().readText(trelmon::RecordText::Location, location, sizeof location);
                EXPECT_STREQ(location, change->names) << "block " << block;
                char name[64] = {};
                host->dispatch(effGetProgramName, 0, 0, name);
                EXPECT_STREQ(name, "defaut");
                if (change->savedElsewhere) {
                    EXPECT_FLOAT_EQ(plugin.getParameter(trelmon::ParamId::CoarseTuneOsc1), 0.77f);
                }
            }
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(changes));
    EXPECT_EQ(firstDifference, -1) << "the outputs part at block " << firstDifference << " by up to " << largest;
    EXPECT_GT(loudest, 0.01);  // it plays
}

}  // namespace
