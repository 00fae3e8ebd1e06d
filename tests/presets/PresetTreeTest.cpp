// [PresetTree] lists, names, create/rename/delete with their folders, sorting and the "All" bank.
#include <gtest/gtest.h>

#include "FolderStore.h"
#include "PresetTree.h"
#include "StoreFixture.h"

namespace {

using storetest::BankSpec;
using storetest::readBytes;
namespace fs = std::filesystem;

// Exercises PresetTree over folders made by makeBank: P<n> banks holding B<m> sub-banks holding
// I<k> presets, each with its name file. The tree reads these folders when it is built. It adds an
// "All" bank at index getBankCount() that merges sub-banks of the same name across banks. Every
// create, rename, sort and delete is written back to disk, renumbering folders to match the new
// order. RecordingListener logs callbacks in the order they arrive. The tests also cover name
// rules, factory marks, folder counting and attribute parsing.
struct RecordingListener : trelmon::PresetTreeListener {
    std::vector<std::string> calls;
    void banksChanged() override { calls.push_back("banks"); }
    void subBanksChanged() override { calls.push_back("subBanks"); }
    void presetsChanged() override { calls.push_back("presets"); }
};

class PresetTreeTest : public storetest::StoreFixture {
protected:
    // Bank 0 already holds Lead and Lead0, so a new Lead must become Lead1. Pads appears in two
    // banks for the "All" bank to merge, and Gamma's Keys lists Zed before Beta.
    void threeBanks() {
        makeBank(0, {"Alpha", false, {{"Pads", {{"Lead", ""}, {"Lead0", ""}}}}});
        makeBank(1, {"Beta", false, {{"Pads", {{"Warm", ""}}}, {"Solo", {{"Saw", ""}}}}});
        makeBank(2, {"Gamma", false, {{"Keys", {{"Zed", "ZED 1\n"}, {"Beta", ""}}}}});
    }
};

TEST_F(PresetTreeTest, GettersAnswerForTheAllBankAndMissingNodes) {
    threeBanks();
    trelmon::PresetTree tree;
    // Index 3 is the "All" bank, and index 4 is out of range and gives "Error". A missing sub-bank
    // counts -1 presets in a real bank but 0 in the "All" bank, and a missing bank counts 0
    // sub-banks.
    EXPECT_EQ(tree.getBankCount(), 3);
    EXPECT_EQ(tree.getBankCountWithAll(), 4);
    EXPECT_EQ(tree.getBankName(3), "All");
    EXPECT_EQ(tree.getBankName(4), "Error");
    EXPECT_EQ(tree.getSubBankName(0, 5), "Error");
    EXPECT_EQ(tree.getPresetCount(3, 99), 0);
    EXPECT_EQ(tree.getPresetCount(0, 99), -1);
    EXPECT_EQ(tree.getSubBankCount(9), 0);
    EXPECT_EQ(tree.findBank("Beta"), 1);
    EXPECT_EQ(tree.findBank("All"), -1);
    EXPECT_FALSE(tree.isUserBank(3));
    // The "All" bank gathers sub-banks by name, bank by bank.
    EXPECT_EQ(tree.getSubBankCount(3), 3);
    EXPECT_EQ(tree.getSubBankName(3, 0), "Pads");
    // Pads merges Alpha's Lead and Lead0 with Beta's Warm. Warm is third and keeps its source as
    // bank 1, sub-bank 0, preset 0.
    EXPECT_EQ(tree.getPresetCount(3, 0), 3);
    EXPECT_EQ(tree.getPresetName(3, 0, 2), "Warm");
    const trelmon::Preset* warm = tree.getPresetNode(3, 0, 2);
    EXPECT_EQ(warm->getSourceBank(), 1);
    EXPECT_EQ(warm->getSourceSubBank(), 0);
    EXPECT_EQ(warm->getSourcePreset(), 0);
    EXPECT_EQ(tree.getSubBankName(3, 1), "Solo");
    EXPECT_EQ(tree.getSubBankName(3, 2), "Keys");
}

TEST_F(PresetTreeTest, CreatedNamesAreUniqueAndWrittenBack) {
    threeBanks();
    trelmon::PresetTree tree;
    std::string name = "Lead";
    // Lead and Lead0 are taken, so the first free suffix gives Lead1. It is written back into
    // name, and I2 gets an empty Parametres file.
    EXPECT_EQ(tree.createPreset(name, 0, 0), 0);
    EXPECT_EQ(name, "Lead1");
    EXPECT_EQ(tree.getPresetName(0, 0, 2), "Lead1");
    EXPECT_EQ(readBytes(save() / "P0/B0/I2/NomInstrument"), "Lead1");
    EXPECT_EQ(readBytes(save() / "P0/B0/I2/Parametres"), "");

    std::string empty;
    std::string sub = "Drums";
    // An empty preset name becomes Default0. Sub-banks stay sorted, so Drums takes B0 and the
    // existing folders shift up by one.
    EXPECT_EQ(tree.createSubBank(sub, empty, 1), 0);
    EXPECT_EQ(empty, "Default0");
    EXPECT_EQ(tree.getSubBankName(1, 0), "Drums");  // sorted before Pads and Solo
    EXPECT_EQ(readBytes(save() / "P1/B0/NomBanque"), "Drums");
    EXPECT_EQ(readBytes(save() / "P1/B1/NomBanque"), "Pads");
    EXPECT_EQ(readBytes(save() / "P1/B0/I0/NomInstrument"), "Default0");

    // Names that would not survive a name file are not used, and a long name leaves room for the
    // counter.
    std::string spaced = "X FACTORY";
    std::string longName(255, 'q');
    std::string longCopy = longName;
    // X FACTORY has a space, so Default0 is used instead. The first 255-byte name is taken as it
    // is. The second collides, and one byte is cut to make room for the suffix: 254 q's then 0.
    EXPECT_EQ(tree.createPreset(spaced, 2, 0), 0);
    EXPECT_EQ(spaced, "Default0");
    EXPECT_EQ(tree.createPreset(longName, 2, 0), 0);
    EXPECT_EQ(tree.createPreset(longCopy, 2, 0), 0);
    EXPECT_EQ(longCopy, std::string(254, 'q') + "0");
}

TEST_F(PresetTreeTest, CreateBankNotifiesInnermostFirst) {
    threeBanks();
    trelmon::PresetTree tree;
    RecordingListener listener;
    tree.addListener(&listener);
    std::string bank = "Beta";
    std::string sub;
    std::string preset = "Init";
    // Beta exists, so the new bank becomes Beta0 and sorts to index 2, between Beta and Gamma,
    // which moves Gamma to P3. Listeners hear presets, then sub-banks, then banks.
    EXPECT_EQ(tree.createBank(bank, sub, preset), 0);
    EXPECT_EQ(bank, "Beta0");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"presets", "subBanks", "banks"}));
    EXPECT_EQ(tree.findBank("Beta0"), 2);
    EXPECT_EQ(readBytes(save() / "P2/NomPreset"), "Beta0");
    EXPECT_EQ(readBytes(save() / "P3/NomPreset"), "Gamma");
    EXPECT_EQ(readBytes(save() / "P2/B0/NomBanque"), "Default0");
    tree.removeListener(&listener);
}

TEST_F(PresetTreeTest, RenameMovesTheFolderWithTheName) {
    threeBanks();
    trelmon::PresetTree tree;
    // Renaming re-sorts the sub-bank. Zed's folder I0 keeps its Parametres and now holds the new
    // name, which is written with a trailing NUL. Beta's untouched file has none.
    EXPECT_EQ(tree.renamePreset("Alpha", 2, 0, 0), 0);  // Zed becomes Alpha, before Beta
    EXPECT_EQ(tree.getPresetName(2, 0, 0), "Alpha");
    EXPECT_EQ(tree.getPresetName(2, 0, 1), "Beta");
    EXPECT_EQ(readBytes(save() / "P2/B0/I0/NomInstrument"), std::string("Alpha\0", 6));
    EXPECT_EQ(readBytes(save() / "P2/B0/I0/Parametres"), "ZED 1\n");
    EXPECT_EQ(readBytes(save() / "P2/B0/I1/NomInstrument"), "Beta");
    // Names with spaces, names longer than 255 bytes and renames inside the "All" bank all return
    // -1 and leave the names as they were.
    EXPECT_EQ(tree.renamePreset("two words", 2, 0, 0), -1);
    EXPECT_EQ(tree.renamePreset(std::string(256, 'n'), 2, 0, 0), -1);
    EXPECT_EQ(tree.renameSubBank("X", 3, 0), -1);  // the "All" bank has no folder
    EXPECT_EQ(tree.getPresetName(2, 0, 0), "Alpha");
}

TEST_F(PresetTreeTest, FactoryBanksSortFirstAndKeepTheirMark) {
    makeBank(0, {"Zeta", true, {{"S", {{"p", ""}}}}});
    makeBank(1, {"Able", false, {{"S", {{"p", ""}}}}});
    makeBank(2, {"Mid", true, {{"S", {{"p", ""}}}}});
    trelmon::PresetTree tree;
    // Factory banks sort ahead of user banks, each group by name, giving Mid, Zeta, Able.
    tree.sortBanks();
    EXPECT_EQ(tree.getBankName(0), "Mid");
    EXPECT_EQ(tree.getBankName(1), "Zeta");
    EXPECT_EQ(tree.getBankName(2), "Able");
    // The rewritten name file carries the name, " FACTORY" and a NUL.
    EXPECT_EQ(readBytes(save() / "P0/NomPreset"), std::string("Mid FACTORY\0", 12));
    // The renamed factory bank keeps its mark and sorts ahead of Zeta to index 0. The user bank
    // Bee gets only the trailing NUL.
    EXPECT_EQ(tree.renameBank("Classics", 1), 0);
    EXPECT_EQ(tree.getBankName(0), "Classics");
    EXPECT_EQ(readBytes(save() / "P0/NomPreset"), std::string("Classics FACTORY\0", 17));
    EXPECT_EQ(tree.renameBank("Bee", 2), 0);
    EXPECT_EQ(readBytes(save() / "P2/NomPreset"), std::string("Bee\0", 4));
}

TEST_F(PresetTreeTest, DeletesRenumberAndRefuseTheAllBank) {
    threeBanks();
    trelmon::PresetTree tree;
    EXPECT_EQ(tree.deletePreset(7, 0, 0), 0);
    // The "All" bank refuses sub-bank deletes and preset creates, and its Pads still lists three
    // presets.
    EXPECT_EQ(tree.deleteSubBank(3, 0), -1);
    std::string name = "x";
    EXPECT_EQ(tree.createPreset(name, 3, 0), -1);
    EXPECT_EQ(tree.getPresetCount(3, 0), 3);

    EXPECT_EQ(tree.deleteSubBank(1, 0), 0);  // Pads of Beta; Solo moves to B0
    EXPECT_EQ(tree.getSubBankName(1, 0), "Solo");
    EXPECT_EQ(readBytes(save() / "P1/B0/NomBanque"), "Solo");
    EXPECT_FALSE(fs::exists(save() / "P1/B1"));
    // Deleting bank 0 moves Beta and Gamma down to P0 and P1 and removes P2. The "All" bank now
    // sits at index 2 and starts with Beta's Solo.
    EXPECT_EQ(tree.deleteBank(0), 0);
    EXPECT_EQ(tree.getBankName(0), "Beta");
    EXPECT_EQ(readBytes(save() / "P0/NomPreset"), "Beta");
    EXPECT_EQ(readBytes(save() / "P1/NomPreset"), "Gamma");
    EXPECT_FALSE(fs::exists(save() / "P2"));
    EXPECT_EQ(tree.getSubBankName(2, 0), "Solo");  // the "All" bank follows
}

TEST_F(PresetTreeTest, ATakenFolderNumberIsNeverOverwritten) {
    threeBanks();
    trelmon::PresetTree tree;
    fs::create_directories(save() / "0");  // left by an interrupted renumbering
    storetest::writeBytes(save() / "0" / "NomPreset", "Orphan");
    EXPECT_EQ(tree.deleteBank(0), 0);
    // Beta could not pass through the bare number: it keeps its folder, and writes go there.
    EXPECT_EQ(tree.getBankName(0), "Beta");
    // Beta is at tree index 0 but folder index 1, and writes follow the folder index.
    EXPECT_EQ(tree.getBank(0)->getFolderIndex(), 1);
    EXPECT_EQ(tree.renameBank("Bravo", 0), 0);
    EXPECT_EQ(readBytes(save() / "P1/NomPreset"), std::string("Bravo\0", 6));
    EXPECT_EQ(readBytes(save() / "0/NomPreset"), "Orphan");
}

TEST_F(PresetTreeTest, CountingGoesUpToTheFirstNumberThatNoEntryBears) {
    const auto& config = trelmon::PresetStoreConfig::processWide();
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeBank(1, {"B", false, {{"S", {{"p", ""}}}}});
    makeBank(3, {"D", false, {{"S", {{"p", ""}}}}});
    // P0 and P1 exist but P2 does not, so counting stops there and P3 is not counted.
    EXPECT_EQ(trelmon::countBankFolders(config), 2);
    // A damaged folder, or a link, keeps its number: the folders after it stay in the numbering.
    fs::remove(save() / "P1/NomPreset");
    // P1 without its name file still counts.
    EXPECT_EQ(trelmon::countBankFolders(config), 2);
    fs::create_directory_symlink(save() / "P0", save() / "P2");
    // A link at P2 fills the gap, so P3 joins the count and it reaches 4.
    EXPECT_EQ(trelmon::countBankFolders(config), 4);
}

TEST_F(PresetTreeTest, OpensParametresOfAPreset) {
    threeBanks();
    trelmon::PresetTree tree;
    auto file = tree.openParametresForRead(2, 0, 1);
    ASSERT_NE(file, nullptr);
    file->close();
    auto writer = tree.openParametresForWrite(2, 0, 0);
    ASSERT_NE(writer, nullptr);
    // The write replaces the earlier "ZED 1\n" entirely.
    writer->write("NEW 2\n", 1, 6);
    writer->close();
    EXPECT_EQ(readBytes(save() / "P2/B0/I0/Parametres"), "NEW 2\n");
    // A bank out of range opens nothing.
    EXPECT_EQ(tree.openParametresForRead(5, 0, 0), nullptr);
}

TEST(PresetNodes, ParseAttributeKeepsTheFirstValue) {
    trelmon::Preset preset;
    // Only the first '=' splits, giving name a and value b=c. Text with no '=' returns -1. A later
    // a=x returns 0 but adds no second attribute and keeps b=c.
    EXPECT_EQ(preset.parseAttribute("a=b=c"), 0);
    EXPECT_EQ(preset.parseAttribute("abc"), -1);
    EXPECT_EQ(preset.parseAttribute(""), -1);
    EXPECT_EQ(preset.parseAttribute("a=x"), 0);
    ASSERT_EQ(preset.getAttributeCount(), 1);
    EXPECT_EQ(preset.getAttribute(0)->getName(), "a");
    EXPECT_EQ(preset.getAttribute(0)->getValue(), "b=c");
    trelmon::PresetParam param;
    // A name of 256 bytes or a null name gives -1. A value of 255 bytes is accepted.
    EXPECT_EQ(param.setName(std::string(256, 'x')), -1);
    EXPECT_EQ(param.setName(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(param.setValue(std::string(255, 'x')), 0);
}

TEST_F(PresetTreeTest, WithoutAnInstallFolderTheTreeStaysEmpty) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    // Pointing the registry elsewhere leaves no install folder. The tree then loads nothing,
    // createBank returns -28 without making P1, and each box shown is the same alert.
    storetest::ScopedEnv elsewhere("MERVANE_REGISTRY", (install() / "empty-registry").c_str());
    trelmon::PresetTree tree;
    EXPECT_EQ(tree.getBankCount(), 0);
    std::string a = "New";
    std::string b;
    std::string c;
    EXPECT_EQ(tree.createBank(a, b, c), -28);
    EXPECT_FALSE(fs::exists(save() / "P1"));
    for (const auto& box : boxes()) EXPECT_EQ(box, "Alert|Your TRELMON V is not correcty installed");
    EXPECT_FALSE(boxes().empty());
}

}  // namespace
