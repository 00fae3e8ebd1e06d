// The plug-in's place in the preset store: start-up, selecting, saving, save as, renaming,
// deleting, bank files, the tree listener and the MIDI selection, each through an instance built
// on a test installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "CCPFileIO.h"
#include "CablePatching.h"
#include "FileFaults.h"
#include "InProcessPlugin.h"
#include "PhrasePlayer.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "ProgramChunkBuilder.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StoreBank;
using P = trelmon::ParamId;

// A preset whose oscillator 2 width tells which file was loaded.
std::string marked(float width) {
    char number[trelmon::kFileNumberCapacity];
    trelmon::formatFileNumber(width, number);
    return "Nom du fichier      : x\nNom de la banque    : y\nNom de l'instrument : z\nWIDTH_OSC2 " +
           std::string(number) + "\n";
}

// Factory: Basses [Deep 0.1, Round 0.2], Leads [Saw 0.3]; User: Leads [Mine 0.4, Yours 0.45],
// Pads [Warm 0.5]. The "All" bank (2) gathers Basses, Leads (Saw, Mine, Yours) and Pads.
std::vector<StoreBank> operationsStore() {
    return {
        {"Factory", true, {{"Basses", {{"Deep", marked(0.1f)}, {"Round", marked(0.2f)}}}, {"Leads", {{"Saw", marked(0.3f)}}}}},
        {"User", false, {{"Leads", {{"Mine", marked(0.4f)}, {"Yours", marked(0.45f)}}}, {"Pads", {{"Warm", marked(0.5f)}}}}},
    };
}

class PresetOperations : public ::testing::Test {
protected:
    void install(const std::vector<StoreBank>& store = operationsStore()) {
        // One installation at a time: the one before puts the registry back as it found it.
        registry_.reset();
        registry_ = std::make_unique<testsupport::ScopedRegistry>(store);
    }
    std::unique_ptr<trelmon::CTrelmonv> create() {
        auto plugin = std::make_unique<trelmon::CTrelmonv>(&plugintest::quietHost);
        EXPECT_FALSE(trelmon::CTrelmonv::refused());
        return plugin;
    }
    fs::path store() const { return registry_->storeFolder(); }
    std::string file(const std::string& relative) const { return testsupport::readFile(store() / relative); }
    std::vector<std::string> storeEntries() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(store())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("modified")) continue;
            entries.push_back(fs::relative(entry.path(), store()).string() + " " +
                              (entry.is_regular_file() ? testsupport::readFile(entry.path()) : std::string()));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    static void expectPlace(trelmon::CTrelmonv& plugin, int bank, int subBank, int preset, const char* names) {
        EXPECT_EQ(plugin.getCurrentBank(), bank);
        EXPECT_EQ(plugin.getCurrentSubBank(), subBank);
        EXPECT_EQ(plugin.getCurrentPreset(), preset);
        const trelmon::CTrelmonv::PresetNames current = plugin.getPresetNames();
        EXPECT_EQ(current.bank + "/" + current.subBank + "/" + current.preset, names);
    }
    static std::vector<unsigned char> chunkOf(trelmon::CTrelmonv& plugin) {
        void* data = nullptr;
        const VstInt32 size = plugin.getChunk(&data, false);
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }

    std::unique_ptr<testsupport::ScopedRegistry> registry_;
};

TEST_F(PresetOperations, StartupLoadsTheFirstPresetThenTheAllBanksFallback) {
    install();
    auto plugin = create();
    // "All" has no sub-bank 7: the first sub-bank and its first preset are loaded instead, and the
    // selection values are those of the place loaded.
    expectPlace(*plugin, 2, 0, 0, "All/Basses/Deep");
    EXPECT_EQ(plugin->getBankCount(), 3);
    EXPECT_EQ(plugin->getSubBankCount(2), 3);
    EXPECT_EQ(plugin->getCurrentSubBankPresetCount(), 2);
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 2.0f / 3.0f);
    EXPECT_EQ(plugin->getParameter(P::BanqueMenu), 0.0f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 0.0f);
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.1f);
    EXPECT_TRUE(plugin->presets().programLoaded());
    EXPECT_EQ(plugin->presets().getLoadedPresetNames().preset, "Deep");
}

TEST_F(PresetOperations, StartupFindsSubBank7Preset110OfTheAllBank) {
    StoreBank big{"Big", false, {}};
    for (int m = 0; m < 8; ++m) big.subBanks.push_back({"S" + std::to_string(m), {{"only", marked(0.05f)}}});
    big.subBanks[7].presets.clear();
    for (int k = 0; k <= 110; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "p%03d", k);
        big.subBanks[7].presets.push_back({name, marked(k == 110 ? 0.75f : 0.05f)});
    }
    install({big});
    auto plugin = create();
    expectPlace(*plugin, 1, 7, 110, "All/S7/p110");
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.75f);
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 0.5f);
    EXPECT_EQ(plugin->getParameter(P::BanqueMenu), 7.0f / 8.0f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 110.0f / 111.0f);
    // A chunk taken now restores the same place.
    const std::vector<unsigned char> chunk = chunkOf(*plugin);
    plugin->selectPreset(0, 0, 0);
    ASSERT_EQ(plugin->setChunk(const_cast<unsigned char*>(chunk.data()), 5272, false), 0);
    EXPECT_EQ(plugin->getCurrentBank(), 1);
    EXPECT_EQ(plugin->getCurrentSubBank(), 7);
    EXPECT_EQ(plugin->getCurrentPreset(), 110);
}

TEST_F(PresetOperations, SelectionsWrapAndWriteAllThreeSelectionValues) {
    install();
    auto plugin = create();
    EXPECT_EQ(plugin->selectPresetInSubBank(-1), 0);
    expectPlace(*plugin, 2, 0, 1, "All/Basses/Round");
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.2f);
    EXPECT_EQ(plugin->selectPresetInSubBank(2), 0);  // the count: the first preset
    expectPlace(*plugin, 2, 0, 0, "All/Basses/Deep");
    plugin->selectPresetInSubBank(1);

    // A bank keeps the sub-bank and preset indices that exist in it.
    EXPECT_EQ(plugin->selectBank(0), 0);
    expectPlace(*plugin, 0, 0, 1, "Factory/Basses/Round");
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 0.0f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 0.5f);
    // A sub-bank with a single preset: preset 0, and the preset selection says so too.
    EXPECT_EQ(plugin->selectSubBank(1), 0);
    expectPlace(*plugin, 0, 1, 0, "Factory/Leads/Saw");
    EXPECT_EQ(plugin->getParameter(P::BanqueMenu), 0.5f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 0.0f);
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.3f);
    EXPECT_EQ(plugin->selectPreset(1, 5, -1), 0);
    expectPlace(*plugin, 1, 0, 1, "User/Leads/Yours");
    EXPECT_EQ(plugin->selectBank(-1), 0);  // the last bank: "All"
    EXPECT_EQ(plugin->getCurrentBank(), 2);

    // The names of the store, with negative indices for the current place.
    plugin->selectPreset(1, 0, 1);
    EXPECT_EQ(plugin->getPresetName(0, -1, -1), "Mine");
    EXPECT_EQ(plugin->getSubBankName(1, -1), "Pads");
    EXPECT_EQ(plugin->getBankName(2), "All");
    EXPECT_EQ(plugin->getBankName(3), "Error");
    EXPECT_EQ(plugin->getPresetCount(0, 9), -1);
    EXPECT_EQ(plugin->getPresetCount(2, 9), 0);
    EXPECT_FALSE(plugin->isUserBank(0));
    EXPECT_TRUE(plugin->isUserBank(1));
    EXPECT_FALSE(plugin->isUserBank(2));
    EXPECT_TRUE(plugin->bankNameExists("User"));
    EXPECT_FALSE(plugin->bankNameExists("user"));
    EXPECT_TRUE(plugin->subBankNameExists("Pads", 1));
    EXPECT_FALSE(plugin->subBankNameExists("Pads", 0));
    EXPECT_TRUE(plugin->presetNameExists("Saw", 0, 1));
    EXPECT_FALSE(plugin->presetNameExists("Saw", 7, 1));
}

TEST_F(PresetOperations, AFailedLoadLeavesTheProgramAsItWas) {
    install();
    auto plugin = create();
    plugin->selectPreset(0, 0, 0);
    plugin->setParameter(P::CoarseTuneOsc2, 0.9f);
    plugin->setParameter(P::InFm1Osc1, 15.0f);
    const std::vector<unsigned char> before = chunkOf(*plugin);
    fs::remove(store() / "P1/B1/I0/Parametres");

    EXPECT_EQ(plugin->selectPreset(1, 1, 0), 1);
    const std::vector<unsigned char> after = chunkOf(*plugin);
    // Only the selection values moved with the place; the sound and the texts stayed.
    for (std::size_t byte = 0; byte < before.size(); ++byte) {
        if (byte >= 1032 && byte < 1044) continue;
        ASSERT_EQ(after[byte], before[byte]) << byte;
    }
    EXPECT_EQ(plugin->getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(plugin->cableSourceOf(trelmon::IN_FM1_OSC1), trelmon::OUTPUT_FILTER);
    EXPECT_EQ(plugin->getPresetNames().preset, "Deep");
    EXPECT_EQ(plugin->getCurrentBank(), 1);
    EXPECT_EQ(plugin->getCurrentSubBank(), 1);
}

TEST_F(PresetOperations, ASavedPresetComesBackThroughAnotherInstance) {
    install();
    auto source = create();
    source->selectPreset(0, 0, 0);
    int n = 0;
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        if (trelmon::fileLineOf(id).kind == trelmon::FileLine::Plain)
            source->setParameter(id, static_cast<float>((++n * 7919) % 1000) / 999.0f);
    }
    source->setParameter(P::NbrVoices, 7.0f);
    source->setParameter(P::InFm1Osc1, 15.0f);
    source->setParameter(P::AmountFm1Osc1, 1.0f);
    source->setParameter(P::InPanMixer, 40.0f);
    source->setParameter(P::InASequenceur, 52.0f);
    std::array<float, trelmon::kRecordCurvePoints> curve{};
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = std::cos(0.05f * static_cast<float>(i));
    trelmon::ProgramRecord withCurve;
    for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) withCurve.storeWord(w, source->programRecord().loadWord(w));
    withCurve.writeCurve(2, curve.data());
    std::vector<unsigned char> bytes(trelmon::kProgramRecordSize);
    withCurve.copyTo(bytes.data());
    ASSERT_EQ(source->setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), false), 0);
    expectPlace(*source, 0, 0, 0, "Factory/Basses/Deep");
    EXPECT_EQ(source->writeParametresFile(), 0);
    EXPECT_TRUE(file("P0/B0/I0/Parametres").starts_with("Nom du fichier      : Factory\nNom de la banque    : Basses\n"));

    // A fresh instance starts on that very preset ("All/Basses/Deep" is P0/B0/I0).
    auto target = create();
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        if (id >= P::FichierMenu && id <= P::InstrumentMenu) continue;
        const float expected = source->getParameter(id);
        EXPECT_NEAR(target->getParameter(id), expected, 5e-7f * std::max(1.0f, std::fabs(expected))) << id;
    }
    for (int input = 0; input < trelmon::kInputCount; ++input)
        EXPECT_EQ(target->cableSourceOf(input), source->cableSourceOf(input)) << input;
    std::array<float, trelmon::kRecordCurvePoints> loaded{};
    target->programRecord().readCurve(2, loaded.data());
    for (std::size_t i = 0; i < curve.size(); ++i) ASSERT_NEAR(loaded[i], curve[i], 5e-7f) << i;
    EXPECT_EQ(target->engine().requestedVoiceCount(), 8);
}

TEST_F(PresetOperations, SavingInTheAllBankWritesTheOwnersFolderAndRenamesNoBank) {
    install();
    auto plugin = create();
    plugin->selectPreset(2, 1, 1);  // All/Leads: Saw, Mine, Yours
    expectPlace(*plugin, 2, 1, 1, "All/Leads/Mine");
    plugin->setParameter(P::WidthOsc2, 0.875f);
    const std::string beforeFactory = file("P0/B1/I0/Parametres");
    EXPECT_EQ(plugin->writeParametresFile(), 0);
    EXPECT_FALSE(plugin->presets().entryCreated());
    EXPECT_TRUE(file("P1/B0/I0/Parametres").starts_with("Nom du fichier      : User\nNom de la banque    : Leads\n"
                                                        "Nom de l'instrument : Mine\n"));
    EXPECT_EQ(file("P0/B1/I0/Parametres"), beforeFactory);
    EXPECT_EQ(file("P1/NomPreset"), "User");  // never rewritten
    expectPlace(*plugin, 2, 1, 1, "All/Leads/Mine");
    plugin->selectPreset(1, 0, 0);
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.875f);
}

TEST_F(PresetOperations, SaveAsMakesNewEntriesAndMovesThere) {
    install();
    auto plugin = create();
    plugin->selectPreset(1, 0, 0);  // User/Leads/Mine
    plugin->setParameter(P::WidthOsc2, 0.625f);

    EXPECT_EQ(plugin->saveAsNewPreset(1, 1), 0);
    expectPlace(*plugin, 1, 1, 0, "User/Pads/Default0");
    EXPECT_TRUE(plugin->presets().entryCreated());
    EXPECT_EQ(file("P1/B1/I0/NomInstrument"), std::string("Default0") + '\0');
    EXPECT_NE(file("P1/B1/I0/Parametres").find("WIDTH_OSC2 6.250000e-001"), std::string::npos);
    EXPECT_EQ(file("P1/B1/I1/NomInstrument"), "Warm");
    EXPECT_EQ(file("P1/B1/I1/Parametres"), marked(0.5f));
    EXPECT_EQ(plugin->getParameter(P::BanqueMenu), 0.5f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 0.0f);

    EXPECT_EQ(plugin->saveAsNewSubBank(1), 0);
    expectPlace(*plugin, 1, 0, 0, "User/Default0/Default0");
    EXPECT_EQ(plugin->getSubBankCount(1), 3);

    EXPECT_EQ(plugin->saveAsNewBank(), 0);
    expectPlace(*plugin, 1, 0, 0, "Default0/Default0/Default0");
    EXPECT_EQ(plugin->getBankCount(), 4);
    EXPECT_TRUE(plugin->isUserBank(1));
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 0.25f);
    plugin->selectPreset(2, 1, 0);  // the bank "User" moved one place on
    expectPlace(*plugin, 2, 1, 0, "User/Leads/Mine");
    plugin->selectPreset(1, 0, 0);
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.625f);

    // Targets that do not exist save nothing.
    const std::vector<std::string> entries = storeEntries();
    EXPECT_EQ(plugin->saveAsNewPreset(9, 0), 1);
    EXPECT_EQ(plugin->saveAsNewPreset(1, 7), 1);
    EXPECT_EQ(plugin->saveAsNewSubBank(-1), 1);
    EXPECT_EQ(storeEntries(), entries);
}

TEST_F(PresetOperations, RenamingThroughTheNamesWritesTheRenamedEntry) {
    install({{"User", false, {{"Keys", {{"Alpha", marked(0.1f)}, {"Beta", marked(0.2f)}}}}}});
    auto plugin = create();
    plugin->selectPreset(0, 0, 1);
    plugin->setParameter(P::WidthOsc2, 0.3f);
    plugin->setPresetNames("User", "Keys", "Aardvark");
    EXPECT_EQ(plugin->writeParametresFile(), 0);
    // The rename sorted Aardvark before Alpha: the file went into its new folder, Alpha's stays.
    expectPlace(*plugin, 0, 0, 0, "User/Keys/Aardvark");
    EXPECT_EQ(file("P0/B0/I0/NomInstrument"), std::string("Aardvark") + '\0');
    EXPECT_NE(file("P0/B0/I0/Parametres").find("WIDTH_OSC2 3.000000e-001"), std::string::npos);
    EXPECT_EQ(file("P0/B0/I1/Parametres"), marked(0.1f));
    EXPECT_EQ(plugin->presets().getLoadedPresetNames().preset, "Aardvark");

    plugin->setPresetNames("Mine", "Chords", "Aardvark");
    EXPECT_EQ(plugin->writeParametresFile(), 0);
    expectPlace(*plugin, 0, 0, 0, "Mine/Chords/Aardvark");
    EXPECT_EQ(file("P0/NomPreset"), std::string("Mine") + '\0');
    EXPECT_EQ(file("P0/B0/NomBanque"), std::string("Chords") + '\0');
}

TEST_F(PresetOperations, NamesThatBreakTheSingleWordRuleCreateNothing) {
    install();
    auto plugin = create();
    plugin->selectPreset(1, 0, 0);
    const std::vector<std::string> entries = storeEntries();
    const struct {
        const char* bank;
        const char* subBank;
        const char* preset;
    } names[] = {{"My Bank", "Leads", "Mine"}, {"User", "Le\tads", "Mine"}, {"User", "Leads", "Mi/ne"},
                 {"User", "Leads", "Mi\\ne"}, {"User", "Leads", "Mine\n"}};
    for (const auto& name : names) {
        plugin->setPresetNames(name.bank, name.subBank, name.preset);
        EXPECT_EQ(plugin->writeParametresFile(), 1) << name.bank << "/" << name.subBank << "/" << name.preset;
    }
    plugin->setPresetNames(std::string(300, 'n'), "Leads", "Mine");
    EXPECT_EQ(plugin->writeParametresFile(), 1);
    EXPECT_EQ(storeEntries(), entries);

    // A chunk's location names a place: a valid one is made at the next save, an invalid one is
    // never made.
    for (const char* location : {"Bad Name/Pads/New", "A/B/C/D", "Tab/Pa\tds/New"}) {
        ASSERT_EQ(plugin->setChunk(testsupport::ProgramChunkBuilder().location(location).bytes().data(), 5272, false), 0);
        EXPECT_EQ(plugin->writeParametresFile(), 1) << location;
    }
    EXPECT_EQ(storeEntries(), entries);
    std::vector<unsigned char> fresh =
        testsupport::ProgramChunkBuilder().location("Fresh/Pads/New").set(P::WidthOsc2, 0.375f).bytes();
    ASSERT_EQ(plugin->setChunk(fresh.data(), 5272, false), 0);
    EXPECT_EQ(plugin->writeParametresFile(), 0);
    expectPlace(*plugin, 1, 0, 0, "Fresh/Pads/New");
    EXPECT_TRUE(plugin->isUserBank(1));
    EXPECT_NE(file("P1/B0/I0/Parametres").find("WIDTH_OSC2 3.750000e-001"), std::string::npos);
}

TEST_F(PresetOperations, ASaveThatFailsReportsIt) {
    install();
    auto plugin = create();
    plugin->selectPreset(0, 0, 1);
    // The file cannot be opened.
    fs::remove(store() / "P0/B0/I1/Parametres");
    fs::create_directory(store() / "P0/B0/I1/Parametres");
    EXPECT_EQ(plugin->writeParametresFile(), 1);
    // The file opens but the disk takes nothing: the old text stays whole.
    fs::remove(store() / "P0/B0/I1/Parametres");
    testsupport::writeFile(store() / "P0/B0/I1/Parametres", "old");
    trelmon::presets::armFileFault(trelmon::presets::FileStep::Write, 1, trelmon::presets::FileFault::Fail);
    EXPECT_EQ(plugin->writeParametresFile(), 1);
    trelmon::presets::disarmFileFaults();
    EXPECT_EQ(file("P0/B0/I1/Parametres"), "old");
    EXPECT_EQ(plugin->saveAsNewPreset(1, 1), 0);  // another place still saves
}

// Two instances, or two processes, on one user preset: after the other renamed or deleted an entry
// of it, a rename answers Saved only with the typed name on disk; otherwise it makes, writes and
// renames nothing, the instance keeps its names, and the answer tells a rename from a delete. A
// Save then makes the preset again as a new entry and writes no entry that was there, not even one
// that the other gave the preset's name.
TEST_F(PresetOperations, ARenameAfterAnotherRenamedTheEntryNeverMakesACopy) {
    using UserPresetSave = trelmon::PresetSession::UserPresetSave;
    const std::vector<StoreBank> banks = {
        {"U", false, {{"S0", {{"P0", marked(0.1f)}, {"P1", marked(0.2f)}}}, {"S1", {{"Q0", marked(0.3f)}}}}}};
    // The renames come first, as the levels 0 to 2 they rename.
    enum class Change { RenameBank, RenameSubBank, RenamePreset, DeleteSubBank, DeletePreset, GiveNameAway };
    const struct {
        const char* what;
        Change change;
        bool otherProcess;
        UserPresetSave answer;
    } cases[] = {
        {"bank renamed by another instance", Change::RenameBank, false, UserPresetSave::EntryRenamed},
        {"sub-bank renamed by another instance", Change::RenameSubBank, false, UserPresetSave::EntryRenamed},
        {"preset renamed by another instance", Change::RenamePreset, false, UserPresetSave::EntryRenamed},
        {"bank renamed by another process", Change::RenameBank, true, UserPresetSave::EntryRenamed},
        {"sub-bank renamed by another process", Change::RenameSubBank, true, UserPresetSave::EntryRenamed},
        {"preset renamed by another process", Change::RenamePreset, true, UserPresetSave::EntryRenamed},
        {"sub-bank deleted by another instance", Change::DeleteSubBank, false, UserPresetSave::EntryDeleted},
        {"preset deleted by another instance", Change::DeletePreset, false, UserPresetSave::EntryDeleted},
        {"preset renamed, and its name given to its sibling", Change::GiveNameAway, false, UserPresetSave::EntryRenamed},
    };
    // Each preset's text by its names, as the folders hold them.
    auto presets = [this] {
        auto nameIn = [](const fs::path& file) {
            const std::string text = testsupport::readFile(file);
            return text.substr(0, text.find_first_of(std::string(" \t\r\n\0", 5)));
        };
        std::map<std::string, std::string> texts;
        for (const auto& entry : fs::recursive_directory_iterator(store()))
            if (entry.path().filename() == "NomInstrument") {
                const fs::path preset = entry.path().parent_path();
                texts[nameIn(preset.parent_path().parent_path() / "NomPreset") + "/" + nameIn(preset.parent_path() / "NomBanque") +
                      "/" + nameIn(entry.path())] = testsupport::readFile(preset / "Parametres");
            }
        return texts;
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const int level = static_cast<int>(row.change);
        install(banks);
        std::optional<testsupport::RenamingProcess> other;
        if (row.otherProcess) other.emplace(level, 0, 0, 0, "Moved");
        auto mine = create();
        mine->selectPreset(0, 0, 0);  // U/S0/P0
        mine->setParameter(P::WidthOsc2, 0.75f);
        if (row.otherProcess) {
            ASSERT_TRUE(other->rename());
        } else {
            auto theirs = create();
            theirs->selectPreset(0, 0, 0);
            trelmon::PresetSession& session = theirs->presets();
            if (row.change == Change::DeleteSubBank) {
                ASSERT_EQ(session.deleteSubBank(0, 0), 0);
            } else if (row.change == Change::DeletePreset) {
                ASSERT_EQ(session.deletePreset(0, 0, 0), 0);
            } else if (row.change == Change::GiveNameAway) {
                ASSERT_EQ(session.renameUserPreset(2, "Moved"), UserPresetSave::Saved);
                ASSERT_EQ(session.selectPreset(0, 0, 1), 0);  // P1, after Moved
                ASSERT_EQ(session.renameUserPreset(2, "P0"), UserPresetSave::Saved);
            } else {
                ASSERT_EQ(session.renameUserPreset(level, "Moved"), UserPresetSave::Saved);
            }
        }
        const std::vector<std::string> entries = storeEntries();
        const trelmon::CTrelmonv::PresetNames names = mine->getPresetNames();

        EXPECT_EQ(mine->presets().renameUserPreset(2, "Wanted"), row.answer);
        EXPECT_EQ(storeEntries(), entries) << "the refused rename changed the store";
        const trelmon::CTrelmonv::PresetNames after = mine->getPresetNames();
        EXPECT_EQ(after.bank + "/" + after.subBank + "/" + after.preset, names.bank + "/" + names.subBank + "/" + names.preset);

        const std::map<std::string, std::string> before = presets();
        ASSERT_EQ(mine->writeParametresFile(), 0);
        std::map<std::string, std::string> saved = presets();
        for (const auto& [entry, text] : before) {
            EXPECT_EQ(saved[entry], text) << entry << " was written";
            saved.erase(entry);
        }
        ASSERT_EQ(saved.size(), 1u) << "the Save made no entry of its own: " << [&] { std::string all; for (const auto& e : saved) all += e.first + " "; return all; }();
        EXPECT_NE(saved.begin()->second.find("WIDTH_OSC2 7.500000e-001"), std::string::npos) << saved.begin()->first;
    }
}

// A Save To > New, or a Save that makes the bank it names, killed at any of its writes, flushes
// and renames: the store, opened again, lists every preset with its whole text, and either holds
// the new entries with the sound saved or holds nothing new.
TEST_F(PresetOperations, ASaveThatMakesEntriesCutShortLeavesThemWholeOrNotAtAll) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kWriteStride = 1500;
#else
    constexpr long kWriteStride = 400;
#endif
    using Save = int (*)(trelmon::CTrelmonv&);
    const struct {
        const char* what;
        const char* location;  // a chunk's place to save to, or none: User/Leads/Mine is loaded
        Save save;
    } saves[] = {
        {"Save To > New bank", nullptr, [](trelmon::CTrelmonv& p) { return p.saveAsNewBank(); }},
        {"Save To > New sub-bank", nullptr, [](trelmon::CTrelmonv& p) { return p.saveAsNewSubBank(1); }},
        {"Save To > New preset", nullptr, [](trelmon::CTrelmonv& p) { return p.saveAsNewPreset(1, 1); }},
        {"Save into a bank the store lacks", "Fresh/Pads/New", [](trelmon::CTrelmonv& p) { return p.writeParametresFile(); }},
    };
    using trelmon::presets::FileStep;
    const FileStep steps[] = {FileStep::Write, FileStep::Flush, FileStep::Rename};
    const char* stepNames[] = {"write", "flush", "rename"};

    // Every preset the store lists, as "bank/sub-bank/preset" and its text, once the store has
    // been opened again; nothing half made may be left in it then.
    auto listed = [this] {
        std::map<std::string, std::string> presets;
        trelmon::PresetTree tree;
        for (const auto& entry : fs::recursive_directory_iterator(store())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.front() == '~' || (name.front() >= '0' && name.front() <= '9')) << entry.path();
        }
        for (int b = 0; b < tree.getBankCount(); ++b)
            for (int s = 0; s < tree.getSubBankCount(b); ++s)
                for (int p = 0; p < tree.getPresetCount(b, s); ++p)
                    presets[tree.getBankName(b) + "/" + tree.getSubBankName(b, s) + "/" + tree.getPresetName(b, s, p)] =
                        testsupport::parametresText(tree, b, s, p);
        return presets;
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        // Runs the save in a child process, killed at the k-th step of its kind (k = 0: not at
        // all; the child then writes how many steps of each kind the save took).
        const fs::path counts = fs::temp_directory_path() / ("trelmon-save-steps-" + std::to_string(::getpid()));
        auto run = [&](FileStep step, long k) {
            install();
            const pid_t child = ::fork();
            if (child == 0) {
                trelmon::presets::setDurableWrites(false);
                auto plugin = std::make_unique<trelmon::CTrelmonv>(&plugintest::quietHost);
                plugin->selectPreset(1, 0, 0);  // User/Leads/Mine
                if (save.location) {
                    const std::vector<unsigned char> chunk = testsupport::ProgramChunkBuilder().location(save.location).bytes();
                    plugin->setChunk(const_cast<unsigned char*>(chunk.data()), static_cast<VstInt32>(chunk.size()), false);
                }
                plugin->setParameter(P::WidthOsc2, 0.625f);
                trelmon::presets::resetFileSteps();
                if (k > 0) trelmon::presets::armFileFault(step, k, trelmon::presets::FileFault::Kill);
                const int result = save.save(*plugin);
                if (k == 0) {
                    std::string line;
                    for (FileStep kind : steps) line += std::to_string(trelmon::presets::fileStepsTaken(kind)) + " ";
                    testsupport::writeFile(counts, line);
                }
                ::_exit(result == 0 ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            return status;
        };

        install();
        const std::map<std::string, std::string> before = listed();
        const int whole = run(FileStep::Write, 0);
        ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << "status " << whole;
        const std::map<std::string, std::string> after = listed();
        ASSERT_EQ(after.size(), before.size() + 1);
        for (const auto& [name, text] : after)
            if (!before.count(name)) {
                EXPECT_NE(text.find("WIDTH_OSC2 6.250000e-001"), std::string::npos) << name;
            }
        std::istringstream taken(testsupport::readFile(counts));
        fs::remove(counts);
        long stepCounts[3] = {};
        for (long& count : stepCounts) taken >> count;
        EXPECT_GT(stepCounts[2], 0);

        for (int i = 0; i < 3; ++i) {
            const long last = stepCounts[i];
            const long stride = steps[i] == FileStep::Write ? kWriteStride : 1;
            for (long k = 1; k <= last; k = (k == last || k + stride <= last) ? k + stride : last) {
                const int status = run(steps[i], k);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                    << stepNames[i] << " " << k << ": status " << status;
                const std::map<std::string, std::string> now = listed();
                EXPECT_TRUE(now == before || now == after)
                    << "killed at " << stepNames[i] << " " << k << " of " << last << ": " << now.size() << " presets listed";
                for (const auto& [name, text] : now) EXPECT_FALSE(text.empty()) << name << ", killed at " << stepNames[i] << " " << k;
            }
        }
    }
}

TEST_F(PresetOperations, DeletingKeepsTheCurrentPresetOrLoadsTheFirst) {
    install();
    auto plugin = create();
    plugin->selectPreset(1, 0, 1);  // User/Leads/Yours
    plugin->setParameter(P::CoarseTuneOsc2, 0.9f);  // an edit not saved

    // A bank before the current one: the place is found again by name, nothing is loaded.
    EXPECT_EQ(plugin->deleteBank(0), 0);
    expectPlace(*plugin, 0, 0, 1, "User/Leads/Yours");
    EXPECT_EQ(plugin->getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_FALSE(fs::exists(store() / "P1"));
    EXPECT_EQ(plugin->deleteBank(0), 1);  // the last bank stays
    EXPECT_EQ(plugin->deleteBank(1), 1);  // "All" is no bank of the store

    // Another sub-bank, then the current preset.
    EXPECT_EQ(plugin->deleteSubBank(0, 1), 0);
    expectPlace(*plugin, 0, 0, 1, "User/Leads/Yours");
    EXPECT_EQ(plugin->deleteSubBank(0, 0), 1);  // the last sub-bank stays
    EXPECT_EQ(plugin->deletePreset(0, 0, 1), 0);
    expectPlace(*plugin, 0, 0, 0, "User/Leads/Mine");
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.4f);
    EXPECT_EQ(plugin->getParameter(P::CoarseTuneOsc2), 0.5f);
    EXPECT_EQ(plugin->deletePreset(0, 0, 0), 1);  // the last preset stays
    EXPECT_EQ(plugin->deletePreset(1, 0, 0), 1);
    EXPECT_EQ(plugin->deletePreset(0, 3, 0), 1);
}

TEST_F(PresetOperations, DeletingTheCurrentBankLoadsTheFirstBank) {
    install();
    auto plugin = create();
    plugin->selectPreset(1, 1, 0);  // User/Pads/Warm
    EXPECT_EQ(plugin->deleteBank(1), 0);
    expectPlace(*plugin, 0, 0, 0, "Factory/Basses/Deep");
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.1f);
    plugin->selectPreset(0, 1, 0);  // Factory/Leads/Saw
    EXPECT_EQ(plugin->deleteSubBank(0, 1), 0);
    expectPlace(*plugin, 0, 0, 0, "Factory/Basses/Deep");
    EXPECT_EQ(plugin->deleteSubBank(0, 0), 1);
}

TEST_F(PresetOperations, TheLastInstanceTakesTheSharedTreeWithIt) {
    install();
    const std::vector<StoreBank> solo = {{"Solo", false, {{"One", {{"p", marked(0.7f)}}}}}};
    auto first = create();
    {
        // While an instance lives, a new one joins its tree, whatever installation it starts in.
        testsupport::ScopedRegistry other(solo);
        auto second = create();
        EXPECT_EQ(second->getBankCount(), 3);
        EXPECT_EQ(second->getBankName(0), "Factory");
    }
    first.reset();
    testsupport::ScopedRegistry other(solo);
    auto third = create();
    EXPECT_EQ(third->getBankCount(), 2);
    expectPlace(*third, 1, 0, 0, "All/One/p");
    EXPECT_EQ(third->getParameter(P::WidthOsc2), 0.7f);
}

TEST_F(PresetOperations, ListenersKeepEveryInstanceOnItsPreset) {
    install();
    auto first = create();
    auto second = create();
    second->selectPreset(1, 0, 0);  // User/Leads/Mine
    second->setParameter(P::CoarseTuneOsc2, 0.9f);
    const int loads = second->trelmonvEditor()->presetDisplayRefreshes();

    // A bank made in front of the second instance's bank.
    EXPECT_EQ(first->saveAsNewBank(), 0);
    expectPlace(*first, 1, 0, 0, "Default0/Default0/Default0");
    expectPlace(*second, 2, 0, 0, "User/Leads/Mine");
    EXPECT_EQ(second->getBankCount(), 4);
    EXPECT_EQ(second->getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(second->getParameter(P::FichierMenu), 1.0f / 3.0f) << "the listener leaves the selection values alone";

    // A preset made in front of its preset, then the preset before it deleted.
    first->selectPreset(2, 0, 0);
    EXPECT_EQ(first->saveAsNewPreset(2, 0), 0);  // "Default0" sorts before "Mine"
    expectPlace(*second, 2, 0, 1, "User/Leads/Mine");
    EXPECT_EQ(first->deletePreset(2, 0, 0), 0);
    expectPlace(*second, 2, 0, 0, "User/Leads/Mine");
    EXPECT_EQ(second->getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(second->trelmonvEditor()->presetDisplayRefreshes(), loads);
}

TEST_F(PresetOperations, BankFilesGoThroughTheStore) {
    install();
    auto plugin = create();
    plugin->selectPreset(0, 0, 1);  // Factory/Basses/Round
    const fs::path exported = registry_->installFolder() / "out.zolbank";
    auto write = [&](int (trelmon::CTrelmonv::*exporter)(trelmon::CCPFileIO*)) {
        auto io = trelmon::createFileIO(*plugin->getStoreConfig());
        EXPECT_EQ(io->open(exported.string(), "wb"), 0);
        const int result = (plugin.get()->*exporter)(io.get());
        io->close();
        return result;
    };
    auto import = [&](const fs::path& path) {
        auto io = trelmon::createFileIO(*plugin->getStoreConfig());
        EXPECT_EQ(io->open(path.string(), "rb"), 0);
        return plugin->importBank(io.get());
    };

    ASSERT_EQ(write(&trelmon::CTrelmonv::exportCurrentBank), 0);
    EXPECT_TRUE(testsupport::readFile(exported).starts_with("TREL"));
    EXPECT_EQ(import(exported), 0);
    // The copy is a user bank of a unique name; the instance stays where it was.
    EXPECT_EQ(plugin->getBankName(1), "Factory0");
    EXPECT_TRUE(plugin->isUserBank(1));
    expectPlace(*plugin, 0, 0, 1, "Factory/Basses/Round");
    EXPECT_NE(file("P1/B0/I1/Parametres").find("WIDTH_OSC2 2.000000e-001"), std::string::npos);
    EXPECT_EQ(plugin->selectPreset(1, 0, 1), 0);
    EXPECT_EQ(plugin->getParameter(P::WidthOsc2), 0.2f);
    plugin->selectPreset(0, 0, 1);
    EXPECT_EQ(write(&trelmon::CTrelmonv::exportCurrentSubBank), 0);
    EXPECT_EQ(write(&trelmon::CTrelmonv::exportCurrentPreset), 0);
    // The preset's file makes a bank of one sub-bank named after the source bank: "Factory" and
    // "Factory0" are taken, so it is "Factory1".
    EXPECT_EQ(import(exported), 0);
    EXPECT_EQ(plugin->getBankName(2), "Factory1");
    EXPECT_EQ(plugin->getSubBankCount(2), 1);

    // In the "All" bank only a preset can be exported; a refused export leaves no file.
    plugin->selectPreset(4, 1, 2);
    ASSERT_EQ(plugin->getPresetNames().preset, "Mine");
    EXPECT_FALSE(plugin->canExportCurrent(0));
    EXPECT_FALSE(plugin->canExportCurrent(1));
    EXPECT_TRUE(plugin->canExportCurrent(2));
    fs::remove(exported);
    EXPECT_EQ(write(&trelmon::CTrelmonv::exportCurrentBank), 1);
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_EQ(write(&trelmon::CTrelmonv::exportCurrentPreset), 0);
    EXPECT_EQ(plugin->exportCurrentPreset(nullptr), 1);

    // A damaged file changes nothing and says so.
    const fs::path damaged = registry_->installFolder() / "damaged.zolbank";
    testsupport::writeFile(damaged, std::string("TREL") + '\0' + '\x04' + "0000BANK\xff\xff");
    const int banks = plugin->getBankCount();
    EXPECT_EQ(import(damaged), 1);
    EXPECT_EQ(plugin->getBankCount(), banks);
    const std::vector<std::string> boxes = registry_->boxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Import failed|Your file seems to be corrupted !"), boxes.end());
    EXPECT_EQ(plugin->importBank(nullptr), 1);
}

// Selection as an offline render sees it: every selection is made on the spot.
class MidiSelection : public PresetOperations {
protected:
    void SetUp() override {
        install();
        trelmon::vsthost::HostOptions options;
        options.processLevel = kVstProcessLevelOffline;
        host_ = testsupport::createInProcess(options);
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override { host_.reset(); }
    trelmon::CTrelmonv& plugin() { return testsupport::pluginObject(*host_); }
    void send(unsigned char status, unsigned char data1, unsigned char data2 = 0) {
        host_->sendMidi({{0, status, data1, data2}});
    }
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
};

TEST_F(MidiSelection, ProgramChangeLoadsAndBankSelectOnlyMovesUnlessAskedTo) {
    const int refreshes = plugin().trelmonvEditor()->presetDisplayRefreshes();
    send(0xC0, 1);  // All/Basses has Deep and Round
    expectPlace(plugin(), 2, 0, 1, "All/Basses/Round");
    EXPECT_EQ(plugin().getParameter(P::WidthOsc2), 0.2f);
    EXPECT_EQ(plugin().getParameter(P::InstrumentMenu), 0.5f);
    EXPECT_EQ(plugin().trelmonvEditor()->presetDisplayRefreshes(), refreshes + 1);

    // A bank select alone moves the place and loads nothing.
    plugin().setParameter(P::CoarseTuneOsc2, 0.9f);
    send(0xB0, 0, 2);  // bank 1
    EXPECT_EQ(plugin().getCurrentBank(), 1);
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(plugin().getPresetNames().preset, "Round");
    send(0xB0, 0, 3);  // back to the "All" bank
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.9f);

    // A program change to the preset already loaded loads nothing and leaves the request: the
    // bank select that follows loads.
    send(0xC0, 1);
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.9f);
    send(0xB0, 0, 1);  // bank 0: Factory/Basses/Round
    expectPlace(plugin(), 0, 0, 1, "Factory/Basses/Round");
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.5f);

    // Numbers beyond the counts select the last preset.
    send(0xC0, 0);
    expectPlace(plugin(), 0, 0, 0, "Factory/Basses/Deep");
    send(0xC0, 100);
    expectPlace(plugin(), 0, 0, 1, "Factory/Basses/Round");
}

// Whatever made a program the loaded one, a toolbar selection, a chunk, a save, or whatever moved
// it in the store's lists, bank select and program change to its place load nothing: an edit
// stays. And where the "All" bank lists another preset of the same sub-bank and preset names, a
// selection of that one loads it. Factory (0): Basses [Deep, Round], Pads [Pad]; Aaa (1): Pads
// [Pad], Strings [Cello]; User (2): Leads [Mine, Yours]; "All" (3): Basses, Pads [Factory's Pad,
// Aaa's Pad], Strings, Leads.
TEST_F(PresetOperations, ASelectionOfThePresetLoadedLastLoadsNothingWhateverLoadedIt) {
    const std::vector<StoreBank> store = {
        {"Factory", true, {{"Basses", {{"Deep", marked(0.1f)}, {"Round", marked(0.2f)}}}, {"Pads", {{"Pad", marked(0.65f)}}}}},
        {"Aaa", false, {{"Pads", {{"Pad", marked(0.6f)}}}, {"Strings", {{"Cello", marked(0.55f)}}}}},
        {"User", false, {{"Leads", {{"Mine", marked(0.4f)}, {"Yours", marked(0.45f)}}}}},
    };
    // The instance under test is hosted: a case sends it MIDI through its host.
    trelmon::vsthost::HostedPlugin* hosted = nullptr;
    auto midi = [&hosted](std::vector<trelmon::vsthost::MidiMessage> messages) { hosted->sendMidi(messages); };
    auto select = [&midi](int bank, int subBank, int program) {
        midi({{0, 0xB0, 0, static_cast<unsigned char>(bank + 1)},
              {0, 0xB0, 32, static_cast<unsigned char>(subBank + 1)},
              {0, 0xC0, static_cast<unsigned char>(program), 0}});
    };
    struct Namesake {
        int bank, subBank, preset;
        float width;
    };
    struct Case {
        const char* what;
        std::function<void(trelmon::CTrelmonv&, trelmon::CTrelmonv& neighbour)> load;
        const char* loaded;  // none: a new preset's default names
        std::optional<Namesake> namesake;
    };
    const Case cases[] = {
        {"a toolbar selection", [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv&) { plugin.selectPreset(0, 0, 1); },
         "Factory/Basses/Round", {}},
        {"a chunk restore",
         [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv&) {
             std::vector<unsigned char> chunk =
                 testsupport::ProgramChunkBuilder{{P::FichierMenu, 0.0f}, {P::BanqueMenu, 0.0f}, {P::InstrumentMenu, 0.0f}}
                     .location("Factory/Basses/Deep")
                     .bytes();
             plugin.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false);
         },
         "Factory/Basses/Deep", {}},
        {"a save as a new preset elsewhere",
         [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv&) {
             plugin.selectPreset(0, 0, 1);
             plugin.saveAsNewPreset(2, 0);
         },
         nullptr, {}},
        {"a save over a stored preset elsewhere",
         [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv&) {
             plugin.selectPreset(0, 0, 1);
             plugin.presetSession().saveOverPreset(2, 0, 1);
         },
         "User/Leads/Yours", {}},
        {"a bank deleted in front of it",
         [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv&) {
             plugin.selectPreset(2, 0, 1);
             plugin.deleteBank(1);
         },
         "User/Leads/Yours", {}},
        {"a preset renamed past it by another instance",
         [](trelmon::CTrelmonv& plugin, trelmon::CTrelmonv& neighbour) {
             plugin.selectPreset(2, 0, 1);
             neighbour.selectPreset(2, 0, 0);
             neighbour.setPresetNames("User", "Leads", "Zed");
             neighbour.writeParametresFile();
         },
         "User/Leads/Yours", {}},
        {"the second of two namesakes in \"All\", then a rename elsewhere",
         [&](trelmon::CTrelmonv&, trelmon::CTrelmonv& neighbour) {
             select(3, 1, 1);  // Aaa's Pad
             midi({{0, 0xB0, 32, 3}});  // Strings: the place moves, nothing loads
             neighbour.selectPreset(2, 0, 0);
             neighbour.setPresetNames("User", "Leads", "Zed");
             neighbour.writeParametresFile();
         },
         "All/Pads/Pad", Namesake{3, 1, 0, 0.65f}},
        {"a bank's imported copy in \"All\", then a save elsewhere",
         [&](trelmon::CTrelmonv&, trelmon::CTrelmonv& neighbour) {
             // The neighbour copies User into User0 and writes 0.25 over User's Yours, 0.75 over
             // User0's (bank 3). "All" (4) then lists in Leads (3) User's Mine and Yours, then
             // User0's.
             neighbour.selectPreset(2, 0, 0);
             const fs::path exported = registry_->installFolder() / "user.zolbank";
             auto io = trelmon::createFileIO(*neighbour.getStoreConfig());
             ASSERT_EQ(io->open(exported.string(), "wb"), 0);
             ASSERT_EQ(neighbour.exportCurrentBank(io.get()), 0);
             io->close();
             ASSERT_EQ(io->open(exported.string(), "rb"), 0);
             ASSERT_EQ(neighbour.importBank(io.get()), 0);
             io->close();
             ASSERT_EQ(neighbour.getBankName(3), "User0");
             neighbour.setParameter(P::WidthOsc2, 0.25f);
             ASSERT_EQ(neighbour.presetSession().saveOverPreset(2, 0, 1), 0);
             neighbour.setParameter(P::WidthOsc2, 0.75f);
             ASSERT_EQ(neighbour.presetSession().saveOverPreset(3, 0, 1), 0);
             select(4, 3, 3);  // User0's Yours
             midi({{0, 0xB0, 0, 1}});  // bank 0: the place moves, nothing loads
             // A new preset in User's Leads moves both Yours one place on.
             neighbour.saveAsNewPreset(2, 0);
         },
         "All/Leads/Yours", Namesake{4, 3, 2, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry_.reset();
        install(store);
        trelmon::vsthost::HostOptions options;
        options.processLevel = kVstProcessLevelOffline;
        auto host = testsupport::createInProcess(options);
        ASSERT_NE(host, nullptr);
        trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
        hosted = host.get();
        auto neighbour = create();
        c.load(plugin, *neighbour);
        if (HasFatalFailure()) return;
        const trelmon::CTrelmonv::PresetNames names = plugin.getPresetNames();
        const std::string loaded = names.bank + "/" + names.subBank + "/" + names.preset;
        if (c.loaded) {
            EXPECT_EQ(loaded, c.loaded);
        }
        plugin.setParameter(P::CoarseTuneOsc2, 0.95f);
        select(plugin.getCurrentBank(), plugin.getCurrentSubBank(), plugin.getCurrentPreset());
        EXPECT_EQ(plugin.getParameter(P::CoarseTuneOsc2), 0.95f);
        EXPECT_EQ(testsupport::loadedLocation(*host), loaded);
        if (c.namesake) {
            select(c.namesake->bank, c.namesake->subBank, c.namesake->preset);
            EXPECT_EQ(plugin.getParameter(P::WidthOsc2), c.namesake->width) << "the namesake was not loaded";
            EXPECT_EQ(plugin.getCurrentPreset(), c.namesake->preset);
        }
        neighbour.reset();
        host.reset();
    }
}

// Bank select compares with the place as it stands: after an entry in front of the place went and
// another came behind it, the counts are as before and the numbers that selected the place before
// name the next entry now, and select it. The change of lists leaves the selection values, which
// hosts keep in their chunk, as they were.
TEST_F(PresetOperations, BankSelectNamesWhatItsNumberNamesAfterTheListsChanged) {
    struct Case {
        const char* what;
        std::vector<StoreBank> store;
        int bank, subBank;  // what bank select and program change 0 select, before and after
        std::function<void(trelmon::CTrelmonv& neighbour)> change;
        const char* loadedBefore;
        const char* loadedAfter;
        float widthAfter;
    };
    const float widths[] = {0.2f, 0.3f, 0.4f, 0.5f};
    std::vector<StoreBank> banks = {{"Factory", true, {{"S", {{"p", marked(0.1f)}}}}}};
    std::vector<testsupport::StoreSubBank> subBanks;
    for (int n = 0; n < 4; ++n) {
        banks.push_back({"B" + std::to_string(n), false, {{"S", {{"p", marked(widths[n])}}}}});
        subBanks.push_back({"A" + std::to_string(n), {{"p", marked(widths[n])}}});
    }
    const Case cases[] = {
        {"a bank deleted in front, one made behind", banks, 2, 0,
         [](trelmon::CTrelmonv& neighbour) {
             EXPECT_EQ(neighbour.deleteBank(1), 0);
             EXPECT_EQ(neighbour.saveAsNewBank(), 0);  // "Default0", after B3
         },
         "B1/S/p", "B2/S/p", 0.4f},
        {"a sub-bank deleted in front, one made behind",
         {{"Factory", true, {{"S", {{"p", marked(0.1f)}}}}}, {"User", false, subBanks}}, 1, 2,
         [](trelmon::CTrelmonv& neighbour) {
             EXPECT_EQ(neighbour.deleteSubBank(1, 0), 0);
             EXPECT_EQ(neighbour.saveAsNewSubBank(1), 0);  // "Default0", after A3
         },
         "User/A2/p", "User/A3/p", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry_.reset();
        install(c.store);
        trelmon::vsthost::HostOptions options;
        options.processLevel = kVstProcessLevelOffline;
        auto host = testsupport::createInProcess(options);
        ASSERT_NE(host, nullptr);
        trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
        auto select = [&] {
            host->sendMidi({{0, 0xB0, 0, static_cast<unsigned char>(c.bank + 1)},
                            {0, 0xB0, 32, static_cast<unsigned char>(c.subBank + 1)},
                            {0, 0xC0, 0, 0}});
        };
        select();
        EXPECT_EQ(testsupport::loadedLocation(*host), c.loadedBefore);
        const float bankValue = plugin.getParameter(P::FichierMenu);
        const float subBankValue = plugin.getParameter(P::BanqueMenu);

        auto neighbour = create();
        c.change(*neighbour);
        EXPECT_EQ(plugin.getPresetNames().preset, "p");
        EXPECT_EQ(plugin.getParameter(P::FichierMenu), bankValue);
        EXPECT_EQ(plugin.getParameter(P::BanqueMenu), subBankValue);

        select();
        EXPECT_EQ(testsupport::loadedLocation(*host), c.loadedAfter);
        EXPECT_EQ(plugin.getParameter(P::WidthOsc2), c.widthAfter);
        neighbour.reset();
        host.reset();
    }
}

TEST_F(MidiSelection, ARestoredChunkIsNeverReplacedByAPresetFile) {
    plugin().setParameter(P::CoarseTuneOsc2, 0.9f);
    std::vector<unsigned char> chunk = chunkOf(plugin());
    send(0xC0, 0);  // the preset already selected: the request stays raised
    ASSERT_EQ(plugin().setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 0);
    send(0xB0, 0, 1);
    EXPECT_EQ(plugin().getCurrentBank(), 0);
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(plugin().getPresetNames().bank, "All");
}

TEST_F(MidiSelection, AProgramChangeToAMissingFileKeepsTheSound) {
    fs::remove(store() / "P0/B0/I1/Parametres");
    plugin().setParameter(P::CoarseTuneOsc2, 0.9f);
    send(0xC0, 1);
    EXPECT_EQ(plugin().getParameter(P::CoarseTuneOsc2), 0.9f);
    EXPECT_EQ(plugin().getParameter(P::WidthOsc2), 0.1f);
    EXPECT_EQ(plugin().getPresetNames().preset, "Deep");
}

}  // namespace
