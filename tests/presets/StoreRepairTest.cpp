// [StoreRepair] the self-repair brings the folders back into the layout and loses no preset.
#include <gtest/gtest.h>

#include <algorithm>

#include "PresetTree.h"
#include "StoreFixture.h"
#include "StoreRepair.h"
#include "SupportLibrary.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;

// Each test gets its own temporary installation and store folder from StoreFixture; this class
// adds nothing, so makeBank, save() and the recorded message boxes all come from there.
class StoreRepairTest : public storetest::StoreFixture {};

TEST_F(StoreRepairTest, RootKeepsBankFoldersAndCloseGaps) {
    makeBank(0, {"A", false, {{"S", {{"p", "K 1\n"}}}}});
    makeBank(2, {"C", false, {{"S", {{"q", ""}}}}});
    // Neither Px, whose letter is not followed by a number, nor the plain file readme fits the
    // store layout, so repairRoot is expected to delete both, contents included.
    fs::create_directories(save() / "Px" / "junk");
    writeBytes(save() / "readme", "x");
    trelmon::PresetTree tree;
    EXPECT_EQ(tree.getBankCount(), 2);  // the start-up closed the gap before P2 went unseen
    EXPECT_EQ(tree.repairRoot(), 0);
    EXPECT_FALSE(fs::exists(save() / "readme"));
    EXPECT_FALSE(fs::exists(save() / "Px"));
    EXPECT_TRUE(fs::exists(save() / "controlMidi"));
    // Bank C was written to P2 with a gap at P1; the repair moves it down so banks run P0, P1 with
    // no holes. NomPreset holds the bank name with no line end, as makeBank writes it.
    EXPECT_EQ(readBytes(save() / "P1/NomPreset"), "C");
    EXPECT_FALSE(fs::exists(save() / "P2"));
    // The tree follows the repaired folders at once.
    EXPECT_EQ(tree.getBankCount(), 2);
    EXPECT_EQ(tree.getBankName(1), "C");
}

TEST_F(StoreRepairTest, InterruptedRenumberingAndOddNumbersLoseNothing) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeBank(7, {"Seven", false, {{"S", {{"s", ""}}}}});
    // Leading zeros still parse as number 7 (see ParseOnlyWholeIntegers), so this folder is kept
    // and renumbered rather than treated as junk.
    fs::rename(save() / "P7", save() / "P007");
    makeBank(1, {"Bare", false, {{"S", {{"b", ""}}}}});
    fs::rename(save() / "P1", save() / "1");  // caught between the two renames
    trelmon::PresetTree tree;
    // Trace: the folders carry numbers 0 (A), bare 1 (Bare) and 7 (Seven); sorting by number and
    // renumbering from zero gives P0 A, P1 Bare, P2 Seven, with the bare folder taken back into
    // the P form.
    tree.repairRoot();
    EXPECT_EQ(readBytes(save() / "P0/NomPreset"), "A");
    EXPECT_EQ(readBytes(save() / "P1/NomPreset"), "Bare");
    EXPECT_EQ(readBytes(save() / "P2/NomPreset"), "Seven");
    EXPECT_EQ(tree.getBankCount(), 3);
}

TEST_F(StoreRepairTest, StartUpMendsWhatInterruptedWorkLeftAndLosesNoText) {
    const std::string header = "Nom du fichier      : Mine\nNom de la banque    : Leads\nNom de l'instrument : Lost\nK 1\n";
    makeBank(0, {"Taken", false, {{"S", {{"a", "A 1\n"}, {"b", "B 1\n"}, {"c", "C 1\n"}, {"d", "D 1\n"}}}}});
    makeBank(1, {"", false, {{"", {{"", header}, {"e", "E 1\n"}}}, {"Leads", {{"f", ""}}}}});
    makeBank(2, {"Third", false, {{"T", {{"g", "G 1\n"}}}}});
    // A renumbering cut between its steps, a delete cut before its renumbering, and the
    // leftovers of writes and folders being made or removed.
    fs::rename(save() / "P0/B0/I1", save() / "P0/B0/3");
    fs::rename(save() / "P0/B0/I3", save() / "P0/B0/1");
    fs::rename(save() / "P0/B0/I2", save() / "P0/B0/I7");
    // P5 with Third, plus the empty P2 made below, gives four bank folders numbered 0, 1, 2, 5;
    // renumbered to P0..P3, Third lands in P3.
    fs::rename(save() / "P2", save() / "P5");
    writeBytes(save() / "P0/B0/I0/~Parametres.9-9.tmp", "half");
    writeBytes(install() / "~ambt.dat.9-9.tmp", "half");
    fs::create_directories(save() / "P0/B0/~new-9-1");
    fs::create_directories(save() / "~del-9-2/B0");
    fs::create_directories(save() / "P2");  // a bank folder that a crash left empty: made whole

    trelmon::PresetTree tree;
    ASSERT_EQ(tree.getBankCount(), 4);
    // Every name comes back: from the preset text's header where there is one, unique among its
    // siblings ("Leads" is taken), else the default name.
    EXPECT_EQ(tree.getBankName(0), "Taken");
    EXPECT_EQ(tree.getBankName(1), "Mine");
    // Bank 1's first sub-bank has an empty name; its preset header names the sub-bank "Leads", but
    // sibling B1 is already "Leads", so the recovered name gets a 0 appended.
    EXPECT_EQ(tree.getSubBankName(1, 0), "Leads0");
    EXPECT_EQ(tree.getPresetName(1, 0, 0), "Lost");
    // The empty P2 has no name file and no header to recover one from, so it falls back to the
    // default bank name.
    EXPECT_EQ(tree.getBankName(2), "Default_Bank");
    EXPECT_EQ(tree.getBankName(3), "Third");
    std::vector<std::string> presets;
    for (int k = 0; k < tree.getPresetCount(0, 0); ++k) presets.push_back(tree.getPresetName(0, 0, k));
    EXPECT_EQ(presets, (std::vector<std::string>{"a", "d", "b", "c"}));  // in the order of their numbers
    EXPECT_EQ(readBytes(save() / "P0/B0/I2/Parametres"), "B 1\n");
    EXPECT_EQ(readBytes(save() / "P1/B0/I0/Parametres"), header);
    EXPECT_EQ(readBytes(save() / "P3/B0/I0/Parametres"), "G 1\n");
    // The walk covers the whole installation, not only save(), so the half-written ambt.dat
    // temporary beside the store must be gone too; no name may start with '~' (temporaries, work
    // folders) or a digit (bare-number folders).
    for (const auto& entry : fs::recursive_directory_iterator(install())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.front(), '~') << entry.path();
        EXPECT_FALSE(name.front() >= '0' && name.front() <= '9') << entry.path();
    }
}

TEST_F(StoreRepairTest, PresetFoldersGetTheirMissingFilesOnly) {
    makeBank(0, {"A", false, {{"S", {{"p", "KEY 1\n"}, {"q", ""}}}}});
    fs::remove(save() / "P0/B0/I0/NomInstrument");
    fs::remove(save() / "P0/B0/I1/Parametres");
    // Patch1.txt must survive while stray and the sub folder are removed: missing expected files
    // are added, other unknown entries are cleared.
    writeBytes(save() / "P0/B0/I1/Patch1.txt", "keep");
    writeBytes(save() / "P0/B0/I1/stray", "x");
    fs::create_directories(save() / "P0/B0/I1/sub");
    trelmon::PresetTree tree;
    tree.repairRoot();
    EXPECT_EQ(readBytes(save() / "P0/B0/I0/NomInstrument"), "Default_Preset");
    EXPECT_EQ(readBytes(save() / "P0/B0/I0/Parametres"), "KEY 1\n");  // the user's parameters stay
    EXPECT_EQ(readBytes(save() / "P0/B0/I1/Parametres"), "");
    EXPECT_EQ(readBytes(save() / "P0/B0/I1/Patch1.txt"), "keep");
    EXPECT_FALSE(fs::exists(save() / "P0/B0/I1/stray"));
    EXPECT_FALSE(fs::exists(save() / "P0/B0/I1/sub"));
}

TEST_F(StoreRepairTest, EmptyFoldersGetDefaults) {
    // With controlMidi gone and P0 empty, the repair rebuilds the whole chain down to one preset,
    // each level named by its default.
    fs::remove(save() / "controlMidi");
    fs::create_directories(save() / "P0");
    trelmon::PresetTree tree;
    tree.repairRoot();
    EXPECT_TRUE(fs::exists(save() / "controlMidi"));
    EXPECT_EQ(readBytes(save() / "P0/NomPreset"), "Default_Bank");
    EXPECT_EQ(readBytes(save() / "P0/B0/NomBanque"), "Default_SubBank");
    EXPECT_EQ(readBytes(save() / "P0/B0/I0/NomInstrument"), "Default_Preset");
    EXPECT_EQ(tree.getPresetName(0, 0, 0), "Default_Preset");
}

TEST_F(StoreRepairTest, LinksAreNeitherFollowedNorRemoved) {
    testsupport::TempFolder outside("outside");
    writeBytes(outside.path() / "precious", "data");
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    fs::create_directory_symlink(outside.path(), save() / "escape");
    fs::create_directory_symlink(outside.path(), save() / "P0" / "B0" / "I0" / "inner");
    // The repair acts only when the support library loads (see WithoutTheLibraryNothingIsTouched),
    // so the path is set before the tree is built and repaired.
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT);
    trelmon::PresetTree tree;
    tree.repairRoot();
    EXPECT_TRUE(fs::is_symlink(save() / "escape"));
    EXPECT_TRUE(fs::is_symlink(save() / "P0" / "B0" / "I0" / "inner"));
    // The target behind both links keeps its file, so the repair neither deleted through a link
    // nor left the link removed.
    EXPECT_EQ(readBytes(outside.path() / "precious"), "data");
    EXPECT_EQ(tree.getPresetName(0, 0, 0), "p");
}

// A link in place of a preset, a sub-bank or a bank keeps its number; the folders are numbered
// around it, whatever stood where, and a second start changes nothing.
TEST_F(StoreRepairTest, ALinkKeepsItsNumberAndTheFoldersAreNumberedAroundIt) {
    testsupport::TempFolder outside("outside");
    writeBytes(outside.path() / "NomInstrument", "Outside");
    writeBytes(outside.path() / "NomBanque", "Outside");
    writeBytes(outside.path() / "NomPreset", "Outside");
    makeBank(0, {"A", false, {{"S", {{"p0", ""}, {"gone", ""}, {"p3", ""}}}, {"T", {{"t", ""}}}}});
    makeBank(1, {"B", false, {{"U", {{"u", ""}}}}});
    fs::remove_all(save() / "P0/B0/I1");
    fs::rename(save() / "P0/B0/I2", save() / "P0/B0/I3");  // a gap after the link
    // Resulting layout in P0/B0: I0 p0, a link at I1, p3 at I3 after a gap; P0 also gets a linked
    // B2 and the store a linked P2.
    fs::create_directory_symlink(outside.path(), save() / "P0/B0/I1");
    fs::create_directory_symlink(outside.path(), save() / "P0/B2");
    fs::create_directory_symlink(outside.path(), save() / "P2");
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT);
    // recursive_directory_iterator does not descend into directory links by default, so each link
    // shows once, marked " ->", and its target's files stay out of the listing.
    auto listing = [this] {
        std::vector<std::string> entries;
        for (auto it = fs::recursive_directory_iterator(save()); it != fs::recursive_directory_iterator(); ++it)
            entries.push_back(fs::relative(it->path(), save()).string() + (it->is_symlink() ? " ->" : ""));
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    std::vector<std::string> first;
    for (int start = 0; start < 2; ++start) {
        trelmon::PresetTree tree;
        tree.repairRoot();
        EXPECT_TRUE(fs::is_symlink(save() / "P0/B0/I1"));
        // The link keeps number 1, so p3 closes the gap by moving from I3 to I2, not to I1.
        EXPECT_EQ(readBytes(save() / "P0/B0/I2/NomInstrument"), "p3");
        ASSERT_EQ(tree.getBankCount(), 2);
        // Linked folders are not counted: two presets, two sub-banks and two banks, although
        // folder numbers reach 2.
        ASSERT_EQ(tree.getPresetCount(0, 0), 2);
        EXPECT_EQ(tree.getPresetName(0, 0, 1), "p3");
        // Position 1 in the list but folder number 2, because the link holds number 1.
        EXPECT_EQ(tree.getPresetNode(0, 0, 1)->getIndex(), 2);
        EXPECT_EQ(tree.getSubBankCount(0), 2);
        EXPECT_EQ(tree.getPresetName(1, 0, 0), "u");
        // The second start must leave the store exactly as the first repair left it.
        if (start == 0)
            first = listing();
        else
            EXPECT_EQ(listing(), first);
    }
    std::vector<std::string> outsideEntries;
    for (const auto& entry : fs::directory_iterator(outside.path())) outsideEntries.push_back(entry.path().filename());
    // Only the three name files written above remain outside; the repair created nothing through
    // the links.
    EXPECT_EQ(outsideEntries.size(), 3u);
    EXPECT_EQ(readBytes(outside.path() / "NomInstrument"), "Outside");
}

TEST_F(StoreRepairTest, WithoutTheLibraryNothingIsTouched) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    writeBytes(save() / "readme", "x");
    trelmon::PresetTree tree;
    // Pointed at a library file that does not exist, after the tree is built and before the
    // repair: the stray readme must then stay.
    trelmon::SupportLibrary::setPathOverride((install() / "missing.so").string());
    tree.repairRoot();
    EXPECT_TRUE(fs::exists(save() / "readme"));
}

TEST(StoreFolderNames, ParseOnlyWholeIntegers) {
    struct Case {
        const char* name;
        bool ok;
        int number;
        bool bare;
    };
    // Each case is name, whether it parses, the number and whether it was bare (no letter). P007
    // gives 7; "-1" is refused although "P-3" is taken, so a sign is accepted only after the
    // letter; P99999999999 is refused as too large for a 32-bit int; B1 carries the wrong letter
    // and P1x trailing text.
    const Case cases[] = {{"P0", true, 0, false},     {"P12", true, 12, false},   {"P-3", true, -3, false},
                          {"P007", true, 7, false},   {"4", true, 4, true},       {"P", false, 0, false},
                          {"P-", false, 0, false},    {"P1x", false, 0, false},   {"B1", false, 0, false},
                          {"P99999999999", false, 0, false}, {"-1", false, 0, false}};
    for (const Case& c : cases) {
        int number = 0;
        bool bare = false;
        EXPECT_EQ(trelmon::parseStoreFolderName(c.name, 'P', number, bare), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.name;
            EXPECT_EQ(bare, c.bare) << c.name;
        }
    }
}

}  // namespace
