// Saves from the editor while the audio thread follows a song's bank selects to the "All" bank and,
// outside ThreadSanitizer, its program changes, which load from memory: every new preset, sub-bank
// and bank lands where the user asked, never where the place moved meanwhile, and a Save To over a
// preset writes that preset's file and no other. Run under ThreadSanitizer too, where a load takes
// seconds and the audio thread sends bank selects only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Under ThreadSanitizer fewer saves, each many times slower, show the threads' races.
#if defined(__SANITIZE_THREAD__)
constexpr bool kProgramChanges = false;
constexpr int kSaves = 10;
#else
constexpr bool kProgramChanges = true;
constexpr int kSaves = 25;
#endif
constexpr int kBlock = 64;

std::string width(int tenths) {
    return "Nom du fichier      : x\nWIDTH_OSC2 0." + std::to_string(tenths) + "\n";
}

// The "All" bank gathers Basses, Treatments, Leads and Pads; bank select 127 goes there.
std::vector<testsupport::StoreBank> songStore() {
    return {
        {"Factory", true,
         {{"Basses", {{"Deep", width(1)}, {"Round", width(2)}}}, {"Treatments", {{"Wide", width(3)}}}}},
        {"User", false, {{"Leads", {{"Mine", width(4)}, {"Yours", width(5)}}}, {"Pads", {{"Warm", width(6)}}}}},
    };
}

// A name file's first word; a zero byte ends it, as the store's readers have it.
std::string firstWord(const fs::path& file) {
    std::string text = testsupport::readFile(file);
    text = text.substr(0, text.find('\0'));
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_first_of(" \t\r\n", begin) - begin);
}

// Every preset folder of the store on disk, as "bank/sub-bank/preset" by its folders' name files,
// with the text of its "Parametres".
std::map<std::string, std::string> presetsOnDisk(const fs::path& save) {
    std::map<std::string, std::string> presets;
    for (const auto& entry : fs::recursive_directory_iterator(save)) {
        if (entry.path().filename() != "NomInstrument") continue;
        const fs::path preset = entry.path().parent_path();
        const fs::path subBank = preset.parent_path();
        const fs::path bank = subBank.parent_path();
        const std::string names = firstWord(bank / "NomPreset") + "/" + firstWord(subBank / "NomBanque") + "/" +
                                  firstWord(preset / "NomInstrument");
        presets[names] = testsupport::readFile(preset / "Parametres");
    }
    return presets;
}

std::int32_t bankNamed(trelmon::CTrelmonv& plugin, const std::string& name) {
    for (std::int32_t b = 0; b < plugin.getBankCount(); ++b)
        if (plugin.getBankName(b) == name) return b;
    return -1;
}

std::int32_t subBankNamed(trelmon::CTrelmonv& plugin, std::int32_t bank, const std::string& name) {
    for (std::int32_t s = 0; s < plugin.getSubBankCount(bank); ++s)
        if (plugin.getSubBankName(s, bank) == name) return s;
    return -1;
}

struct Row {
    const char* what;
    // One save as the toolbar asks for it, the target taken by names.
    std::function<int(trelmon::CTrelmonv&)> save;
    // The presets the saves add, by names; none for a save over a preset.
    std::function<std::vector<std::string>(int saves)> added;
    // The one preset whose file a save over a preset rewrites.
    const char* rewritten;
};

std::vector<std::string> numbered(const std::string& pattern, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = pattern;
        for (std::size_t at = name.find('#'); at != std::string::npos; at = name.find('#'))
            name.replace(at, 1, std::to_string(i));
        names.push_back(name);
    }
    return names;
}

TEST(SaveWhileBankSelect, EveryNewEntryLandsWhereTheUserAskedWhateverTheAudioThreadSelects) {
    const Row rows[] = {
        {"Save To, new preset",
         [](trelmon::CTrelmonv& plugin) {
             const std::int32_t user = bankNamed(plugin, "User");
             return plugin.saveAsNewPreset(user, subBankNamed(plugin, user, "Leads"));
         },
         [](int saves) { return numbered("User/Leads/Default#", saves); }, nullptr},
        {"new sub-bank",
         [](trelmon::CTrelmonv& plugin) { return plugin.saveAsNewSubBank(bankNamed(plugin, "User")); },
         [](int saves) { return numbered("User/Default#/Default0", saves); }, nullptr},
        {"new bank", [](trelmon::CTrelmonv& plugin) { return plugin.saveAsNewBank(); },
         [](int saves) { return numbered("Default#/Default0/Default0", saves); }, nullptr},
        {"Save To over a preset",
         [](trelmon::CTrelmonv& plugin) {
             const std::int32_t user = bankNamed(plugin, "User");
             return plugin.presets().saveOverPreset(user, subBankNamed(plugin, user, "Leads"), 1);
         },
         [](int) { return std::vector<std::string>(); }, "User/Leads/Yours"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScopedRegistry registry(songStore());
        auto host = testsupport::createInProcess();
        ASSERT_NE(host, nullptr);
        host->dispatch(effMainsChanged, 0, 1);
        trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
        const std::int32_t user = bankNamed(plugin, "User");
        ASSERT_EQ(plugin.selectPreset(user, subBankNamed(plugin, user, "Leads"), 0), 0);
        const std::map<std::string, std::string> before = presetsOnDisk(registry.storeFolder());

        // The audio thread plays live, at the pace of its audio.
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            std::vector<float> left(kBlock), right(kBlock);
            float* outputs[2] = {left.data(), right.data()};
            const auto period = std::chrono::microseconds(kBlock * 1000000 / 44100);
            auto next = std::chrono::steady_clock::now();
            for (int n = 0; !stop.load(); ++n) {
                std::vector<trelmon::vsthost::MidiMessage> events{{0, 0xB0, 0, 127}};
                if (kProgramChanges) events.push_back({0, 0xC0, static_cast<unsigned char>(n % 3), 0});
                host->sendMidi(events);
                host->processReplacing(nullptr, outputs, kBlock);
                blocks.store(n + 1);
                next = std::max(next + period, std::chrono::steady_clock::now());
                std::this_thread::sleep_until(next);
            }
        });
        for (int i = 0; i < kSaves; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 41));
            plugin.setParameter(trelmon::ParamId::WidthOsc2, 0.9f);
            EXPECT_EQ(row.save(plugin), 0) << "save " << i;
        }
        stop.store(true);
        audio.join();
        EXPECT_GT(blocks.load(), kSaves);

        std::map<std::string, std::string> expected = before;
        std::vector<std::string> unexpected;
        for (const std::string& names : row.added(kSaves)) expected[names];
        if (row.rewritten) expected.erase(row.rewritten);
        std::map<std::string, std::string> after = presetsOnDisk(registry.storeFolder());
        if (row.rewritten) {
            EXPECT_NE(after[row.rewritten], before.at(row.rewritten)) << "the file asked for was not written";
            after.erase(row.rewritten);
        }
        for (const auto& [names, text] : after) {
            const auto found = expected.find(names);
            // New entries hold whatever program was playing; every other file stays as it was.
            if (found == expected.end() || (before.count(names) && found->second != text)) unexpected.push_back(names);
        }
        for (const auto& [names, text] : expected)
            if (!after.count(names)) unexpected.push_back("missing " + names);
        EXPECT_TRUE(unexpected.empty()) << [&] {
            std::string list;
            for (const std::string& names : unexpected) list += "\n  " + names;
            return list;
        }();
        host.reset();
    }
}

}  // namespace
