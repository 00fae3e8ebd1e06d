// An instance starts on a damaged store, and every preset that the damage does not stand for stays
// reachable with its own sound: files of the store replaced by what never ends or is no file, and
// links in place of preset, sub-bank and bank folders, which the store never enters, renames or
// removes, however often it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "InProcessPlugin.h"
#include "PresetTextFile.h"
#include "TestSupport.h"
#include "Watchdog.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StoreBank;
using P = trelmon::ParamId;

// Each preset's oscillator 2 width tells which file was loaded; the header names the
// preset's place, as a save writes it (the start-up recovery finds lost names there).
struct Marked {
    std::string bank, subBank, preset;
    float width;
};
const std::vector<Marked> kPresets = {
    {"Factory", "Basses", "Deep", 0.10f}, {"Factory", "Basses", "Round", 0.15f}, {"Factory", "Basses", "Sub", 0.20f},
    {"Factory", "Keys", "Piano", 0.25f},  {"Factory", "Leads", "Saw", 0.30f},    {"User", "Pads", "Warm", 0.35f},
    {"User", "Pads", "Cold", 0.40f},
};

std::string presetText(const Marked& preset) {
    char number[trelmon::kFileNumberCapacity];
    trelmon::formatFileNumber(preset.width, number);
    return "Nom du fichier      : " + preset.bank + "\nNom de la banque    : " + preset.subBank +
           "\nNom de l'instrument : " + preset.preset + "\nWIDTH_OSC2 " + number + "\n";
}

std::vector<StoreBank> markedStore() {
    std::vector<StoreBank> store;
    for (const Marked& preset : kPresets) {
        if (store.empty() || store.back().name != preset.bank) store.push_back({preset.bank, preset.bank == "Factory", {}});
        auto& subBanks = store.back().subBanks;
        if (subBanks.empty() || subBanks.back().name != preset.subBank) subBanks.push_back({preset.subBank, {}});
        subBanks.back().presets.push_back({preset.preset, presetText(preset)});
    }
    return store;
}

std::string placeOf(const Marked& preset) { return preset.bank + "/" + preset.subBank + "/" + preset.preset; }

// What an instance reaches: every preset of every real bank, loaded, by its place and sound.
std::map<std::string, float> reachable(trelmon::CTrelmonv& plugin) {
    std::map<std::string, float> sounds;
    const int banks = plugin.getBankCount() - 1;  // without "All"
    for (int b = 0; b < banks; ++b)
        for (int s = 0; s < plugin.getSubBankCount(b); ++s)
            for (int p = 0; p < plugin.getPresetCount(b, s); ++p) {
                const std::string place =
                    plugin.getBankName(b) + "/" + plugin.getSubBankName(s, b) + "/" + plugin.getPresetName(p, b, s);
                plugin.setParameter(P::WidthOsc2, 0.99f);
                sounds[place] = plugin.selectPreset(b, s, p) == 0 ? plugin.getParameter(P::WidthOsc2) : -1.0f;
            }
    return sounds;
}

// Every preset outside the damaged place is there with its own sound, and nothing else is.
void expectReachableBeside(trelmon::CTrelmonv& plugin, const std::string& damaged, const std::string& what) {
    const std::map<std::string, float> sounds = reachable(plugin);
    for (const Marked& preset : kPresets) {
        const std::string place = placeOf(preset);
        if (place.starts_with(damaged)) continue;
        const auto found = sounds.find(place);
        if (found == sounds.end()) {
            ADD_FAILURE() << place << " is not reachable with " << what;
            continue;
        }
        EXPECT_EQ(found->second, preset.width) << place << " with " << what;
    }
    for (const auto& [place, sound] : sounds) {
        const bool known = std::any_of(kPresets.begin(), kPresets.end(), [&](const Marked& p) { return placeOf(p) == place; });
        EXPECT_TRUE(known) << place << " appeared with " << what;
    }
}

std::unique_ptr<trelmon::CTrelmonv> startInstance(const std::string& what) {
    testsupport::Watchdog watchdog(std::chrono::seconds(10), "starting an instance with " + what);
    auto plugin = std::make_unique<trelmon::CTrelmonv>(&plugintest::quietHost);
    EXPECT_FALSE(trelmon::CTrelmonv::refused()) << what;
    return plugin;
}

// Files of the store replaced by a link to a device or a folder, or by a pipe.
TEST(DamagedStore, FilesThatNeverEndOrAreNoFilesAreDamageNotAHang) {
    testsupport::TempFolder outside("outside");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> put;
    } replacements[] = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a link to /dev/urandom", [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); }},
        {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(outside.path(), at); }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    const struct {
        const char* file;  // below the installation folder
        const char* damaged;  // the place it stands for
    } files[] = {
        {"save/P1/NomPreset", "User/"},         {"save/P0/B1/NomBanque", "Factory/Keys/"},
        {"save/P0/B0/I1/NomInstrument", "Factory/Basses/Round"}, {"save/P0/B0/I1/Parametres", "Factory/Basses/Round"},
        {"ambt.dat", "-"},                      {"save/controlMidi", "-"},
    };
    for (const auto& replacement : replacements) {
        for (const auto& file : files) {
            const std::string what = std::string(file.file) + " as " + replacement.what;
            testsupport::ScopedRegistry registry(markedStore());
            const fs::path path = registry.installFolder() / file.file;
            fs::remove(path);
            replacement.put(path);
            auto plugin = startInstance(what);
            expectReachableBeside(*plugin, file.damaged, what);
        }
    }
}

// A link in place of a preset, a sub-bank or a bank folder keeps its number and is never entered,
// renamed or removed, whether the start runs the self-repair or not; a second start finds the
// store as the first one left it, and the folder the link points at is never changed.
TEST(DamagedStore, ALinkInTheTreeIsLeftAloneAndLosesNoPreset) {
    testsupport::TempFolder outside("outside");
    testsupport::writeFile(outside.path() / "NomPreset", "Outside");
    testsupport::writeFile(outside.path() / "NomBanque", "Outside");
    testsupport::writeFile(outside.path() / "NomInstrument", "Outside");
    testsupport::writeFile(outside.path() / "Parametres", presetText({"Outside", "Outside", "Outside", 0.9f}));
    const struct {
        const char* folder;
        const char* damaged;
    } links[] = {
        {"P0/B0/I1", "Factory/Basses/Round"},
        {"P0/B0/I0", "Factory/Basses/Deep"},  // the preset the start-up loads first
        {"P0/B1", "Factory/Keys/"},
        {"P1", "User/"},
    };
    auto listing = [](const fs::path& folder) {
        std::vector<std::string> entries;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path relative = fs::relative(it->path(), folder);
            if (relative == "lock") continue;  // made by the first start
            entries.push_back(relative.string() + (it->is_symlink() ? " -> " + fs::read_symlink(it->path()).string() : ""));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> outsideBefore = listing(outside.path());
    for (const bool repair : {false, true}) {
        for (const auto& link : links) {
            const std::string what = std::string("a link at ") + link.folder + (repair ? " and the self-repair" : "");
            testsupport::ScopedRegistry registry(markedStore());
            // One instance marker: the start then runs the self-repair too.
            if (repair) testsupport::writeFile(registry.installFolder() / "running1", "");
            const fs::path at = registry.storeFolder() / link.folder;
            fs::remove_all(at);
            fs::create_directory_symlink(outside.path(), at);
            const std::vector<std::string> before = listing(registry.storeFolder());
            for (int start = 0; start < 2; ++start) {
                auto plugin = startInstance(what);
                expectReachableBeside(*plugin, link.damaged, what);
                plugin.reset();
                EXPECT_EQ(listing(registry.storeFolder()), before) << what << ", start " << start + 1;
            }
        }
    }
    EXPECT_EQ(listing(outside.path()), outsideBefore);
    EXPECT_EQ(testsupport::readFile(outside.path() / "NomInstrument"), "Outside");
}

}  // namespace
