// Saves from the editor's entry points while the audio thread follows a song: bank selects to the
// factory bank, the user bank and the "All" bank, outside ThreadSanitizer program changes too
// (which load from memory), and the host's automation of a parameter. Meanwhile another thread
// holds the store lock now and then, as the preset reader does, so the editor's thread may wait
// between two steps of its own. Every Save To lands where the user asked and writes no other
// preset file; a rename, after the shown preset was chosen again too, writes the typed name or
// refuses because a program change loaded a factory preset; the Save button writes no factory
// preset; the factory bank stays as it was on disk. Run under ThreadSanitizer too, where a load
// takes seconds and the audio thread sends bank selects and automation only: a bank select moves
// the place and never the preset loaded, so every Save and rename of the user's preset lands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "StoreLock.h"
#include "TestSupport.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"

namespace {

namespace fs = std::filesystem;
using UserPresetSave = trelmon::TrelmonInterface::UserPresetSave;

// Under ThreadSanitizer fewer saves, each many times slower, show the threads' races.
#if defined(__SANITIZE_THREAD__)
constexpr bool kProgramChanges = false;
constexpr int kSaves = 10;
#else
constexpr bool kProgramChanges = true;
constexpr int kSaves = 30;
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

// A preset file as it stands: its text and the file itself, which a save replaces by a new one
// even when it writes the same bytes.
struct PresetFile {
    std::string text;
    ino_t inode = 0;
    bool operator==(const PresetFile&) const = default;
};

// Every preset folder of the store on disk, as "bank/sub-bank/preset" by its folders' name files.
std::map<std::string, PresetFile> presetsOnDisk(const fs::path& save) {
    std::map<std::string, PresetFile> presets;
    for (const auto& entry : fs::recursive_directory_iterator(save)) {
        if (entry.path().filename() != "NomInstrument") continue;
        const fs::path preset = entry.path().parent_path();
        const fs::path subBank = preset.parent_path();
        const fs::path bank = subBank.parent_path();
        const std::string names = firstWord(bank / "NomPreset") + "/" + firstWord(subBank / "NomBanque") + "/" +
                                  firstWord(preset / "NomInstrument");
        struct stat info {};
        const fs::path parametres = preset / "Parametres";
        presets[names] = {testsupport::readFile(parametres), ::stat(parametres.c_str(), &info) == 0 ? info.st_ino : 0};
    }
    return presets;
}

bool inFactoryBank(const std::string& names) { return names.rfind("Factory/", 0) == 0; }

std::int32_t bankNamed(trelmon::TrelmonInterface& editor, const std::string& name) {
    for (std::int32_t b = 0; b < editor.getBankCount(); ++b)
        if (editor.getBankName(b) == name) return b;
    return -1;
}

std::int32_t subBankNamed(trelmon::TrelmonInterface& editor, std::int32_t bank, const std::string& name) {
    for (std::int32_t s = 0; s < editor.getSubBankCount(bank); ++s)
        if (editor.getSubBankName(s, bank) == name) return s;
    return -1;
}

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

// What one kind of save may change on disk.
enum class Expect {
    // These new presets, and no other file.
    NewEntries,
    // The one preset named, and no other file.
    OneRewritten,
    // Presets of the user bank only, none added or taken away; each rename that answered Saved
    // is on disk at once.
    UserPresetsOnly,
};

struct Row {
    const char* what;
    // One save as the editor makes it; the target is taken by names.
    std::function<UserPresetSave(trelmon::TrelmonInterface&, int i)> save;
    Expect expect;
    std::vector<std::string> added;
    const char* rewritten;
};

UserPresetSave asUserSave(int result) { return result == 0 ? UserPresetSave::Saved : UserPresetSave::NotSaved; }

TEST(SaveWhileBankSelect, EverySaveWritesWhereTheUserAskedWhateverTheAudioThreadLoadsOrSets) {
    const Row rows[] = {
        {"Save To > New preset",
         [](trelmon::TrelmonInterface& editor, int) {
             const std::int32_t user = bankNamed(editor, "User");
             const std::int32_t leads = subBankNamed(editor, user, "Leads");
             return asUserSave(editor.savePresetAt(user, leads, editor.getPresetCount(user, leads)));
         },
         Expect::NewEntries, numbered("User/Leads/Default#", kSaves), nullptr},
        {"Save To > New sub-bank",
         [](trelmon::TrelmonInterface& editor, int) {
             const std::int32_t user = bankNamed(editor, "User");
             return asUserSave(editor.savePresetAt(user, editor.getSubBankCount(user), 0));
         },
         Expect::NewEntries, numbered("User/Default#/Default0", kSaves), nullptr},
        {"Save To > New bank",
         [](trelmon::TrelmonInterface& editor, int) { return asUserSave(editor.savePresetAt(editor.getBankCount(), 0, 0)); },
         Expect::NewEntries, numbered("Default#/Default0/Default0", kSaves), nullptr},
        {"Save To over a preset",
         [](trelmon::TrelmonInterface& editor, int) {
             const std::int32_t user = bankNamed(editor, "User");
             return asUserSave(editor.savePresetAt(user, subBankNamed(editor, user, "Leads"), 1));
         },
         Expect::OneRewritten, {}, "User/Leads/Yours"},
        {"Save", [](trelmon::TrelmonInterface& editor, int) { return editor.saveUserPreset(); }, Expect::UserPresetsOnly,
         {}, nullptr},
        {"rename",
         [](trelmon::TrelmonInterface& editor, int i) { return editor.renameUserPreset(2, "Typed" + std::to_string(i)); },
         Expect::UserPresetsOnly, {}, nullptr},
        // The way back after a refused rename: the preset shown, chosen again, takes the store's
        // names without a load when it is the preset loaded, and nothing when a bank select made
        // another entry current by then.
        {"choose the shown preset again, then rename",
         [](trelmon::TrelmonInterface& editor, int i) {
             editor.takeStoreNames(editor.getCurrentBank(), editor.getCurrentSubBank(), editor.getCurrentPreset());
             return editor.renameUserPreset(2, "Typed" + std::to_string(i));
         },
         Expect::UserPresetsOnly, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScopedRegistry registry(songStore());
        auto host = testsupport::createInProcess();
        ASSERT_NE(host, nullptr);
        host->dispatch(effMainsChanged, 0, 1);
        trelmon::TrelmonGuiInterface gui;
        trelmon::TrelmonInterface editor{testsupport::pluginObject(*host)};
        editor.setGuiInterface(&gui);
        const std::int32_t user = bankNamed(editor, "User");
        editor.selectPreset(user, subBankNamed(editor, user, "Leads"), 0);
        ASSERT_EQ(editor.getPresetNames().preset, "Mine");
        const std::map<std::string, PresetFile> before = presetsOnDisk(registry.storeFolder());

        // The audio thread plays live, at the pace of its audio; the other thread takes the store
        // lock as the reader does when it reads ahead.
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            std::vector<float> left(kBlock), right(kBlock);
            float* outputs[2] = {left.data(), right.data()};
            const auto period = std::chrono::microseconds(kBlock * 1000000 / 44100);
            auto next = std::chrono::steady_clock::now();
            // Bank select values count from 1: the user bank, the factory bank, the "All" bank.
            const unsigned char banks[] = {2, 1, 127};
            for (int n = 0; !stop.load(); ++n) {
                std::vector<trelmon::vsthost::MidiMessage> events{{0, 0xB0, 0, banks[n % 3]}};
                if (kProgramChanges) events.push_back({0, 0xC0, static_cast<unsigned char>(n / 3 % 3), 0});
                host->sendMidi(events);
                host->setParameter(trelmon::ParamId::WidthOsc2, static_cast<float>(n % 100) / 100.0f);
                host->processReplacing(nullptr, outputs, kBlock);
                blocks.store(n + 1);
                next = std::max(next + period, std::chrono::steady_clock::now());
                std::this_thread::sleep_until(next);
            }
        });
        std::thread reader([&] {
            while (!stop.load()) {
                {
                    trelmon::presets::StoreGuard guard;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        std::vector<std::string> unexpected;
        int written = 0;
        for (int i = 0; i < kSaves; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + (i * 37) % 41));
            const UserPresetSave result = row.save(editor, i);
            written += result == UserPresetSave::Saved ? 1 : 0;
            if (row.expect != Expect::UserPresetsOnly) {
                EXPECT_EQ(result, UserPresetSave::Saved) << "save " << i;
            } else {
                // Refused when a program change loaded a factory or "All" preset; written
                // otherwise. Nobody else renames or deletes anything.
                EXPECT_TRUE(result == UserPresetSave::Saved || result == UserPresetSave::FactoryPreset)
                    << "save " << i << " answered " << static_cast<int>(result);
            }
            if (result == UserPresetSave::Saved && std::string(row.what).find("rename") != std::string::npos) {
                const std::string typed = "/Typed" + std::to_string(i);
                bool onDisk = false;
                for (const auto& [names, file] : presetsOnDisk(registry.storeFolder()))
                    onDisk = onDisk || (names.rfind("User/", 0) == 0 && names.size() > typed.size() &&
                                        names.compare(names.size() - typed.size(), typed.size(), typed) == 0);
                if (!onDisk) unexpected.push_back("rename " + std::to_string(i) + " answered Saved, the name is not on disk");
            }
        }
        stop.store(true);
        audio.join();
        reader.join();
        EXPECT_GT(blocks.load(), kSaves);
        // Without program changes the user's preset stays loaded: each of its saves is written.
        if (!kProgramChanges) {
            EXPECT_EQ(written, kSaves);
        }

        std::map<std::string, PresetFile> after = presetsOnDisk(registry.storeFolder());
        for (const auto& [names, file] : before)
            if (inFactoryBank(names) && (!after.count(names) || after.at(names) != file))
                unexpected.push_back("factory preset " + names + " changed");
        if (row.expect == Expect::UserPresetsOnly) {
            if (after.size() != before.size()) unexpected.push_back("presets added or taken away");
        } else {
            if (row.rewritten) {
                EXPECT_NE(after[row.rewritten], before.at(row.rewritten)) << "the file asked for was not written";
                after.erase(row.rewritten);
            }
            std::map<std::string, PresetFile> expected = before;
            if (row.rewritten) expected.erase(row.rewritten);
            for (const std::string& names : row.added) expected[names];
            for (const auto& [names, file] : after) {
                const auto found = expected.find(names);
                // New entries hold whatever program was playing; every other file stays as it was.
                if (found == expected.end() || (before.count(names) && found->second != file))
                    unexpected.push_back("wrote " + names);
            }
            for (const auto& [names, file] : expected)
                if (!after.count(names)) unexpected.push_back("missing " + names);
        }
        EXPECT_TRUE(unexpected.empty()) << [&] {
            std::string list;
            for (const std::string& names : unexpected) list += "\n  " + names;
            return list;
        }();
        editor.setGuiInterface(nullptr);
        host.reset();
    }
}

}  // namespace
