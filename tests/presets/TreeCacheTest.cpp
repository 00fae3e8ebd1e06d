// [TreeCache] "ambt.dat", the session and modified markers, the running count and the reload.
#include <gtest/gtest.h>

#include "PresetTree.h"
#include "StoreFixture.h"
#include "TestSupport.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;
using testsupport::taggedRecord;

// Counts every notification from all three change callbacks in one running total.
struct CountingListener : trelmon::PresetTreeListener {
    int calls = 0;
    void banksChanged() override { ++calls; }
    void subBanksChanged() override { ++calls; }
    void presetsChanged() override { ++calls; }
};

class TreeCacheTest : public storetest::StoreFixture {};

// The folder flag sets TYPE, not the folder's name. Folder "Classics" with true is written
// FACTORY, and a folder named "FACTORY" with false is written USER. Counts are written as two
// characters ("02", "01"), and each bank's sub-banks and presets follow its BANK record in order.
TEST_F(TreeCacheTest, CacheHoldsTheNamesOfTheFoldersByteForByte) {
    makeBank(0, {"Classics", true, {{"S", {{"p", ""}, {"q", ""}}}}});
    makeBank(1, {"FACTORY", false, {{"T", {{"r", ""}}}}});
    { trelmon::PresetTree tree; }
    const std::string expected = taggedRecord("TREL", "0000") + taggedRecord("NBBK", "02") + taggedRecord("BANK", "Classics") +
                                 taggedRecord("TYPE", "FACTORY") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") +
                                 taggedRecord("NBPR", "02") + taggedRecord("PRST", "p") + taggedRecord("PRST", "q") +
                                 taggedRecord("BANK", "FACTORY") + taggedRecord("TYPE", "USER") + taggedRecord("NBSB", "01") +
                                 taggedRecord("SBNK", "T") + taggedRecord("NBPR", "01") + taggedRecord("PRST", "r");
    EXPECT_EQ(readBytes(install() / "ambt.dat"), expected);
    EXPECT_FALSE(fs::exists(install() / "session.dat"));  // no running files: no session marker
}

// With session.dat present, the tree takes its banks from ambt.dat: the name "Cached", FACTORY,
// and the tree code "ABCD" from the TREL record. It then deletes the marker. Without the marker,
// the second tree ignores the same cache and reads the folder name "Folder".
TEST_F(TreeCacheTest, SessionMarkerKeepsTheCacheOtherwiseItIsRebuilt) {
    makeBank(0, {"Folder", false, {{"S", {{"p", ""}}}}});
    const std::string cache = taggedRecord("TREL", "ABCD") + taggedRecord("NBBK", "01") + taggedRecord("BANK", "Cached") +
                              taggedRecord("TYPE", "FACTORY") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") +
                              taggedRecord("NBPR", "01") + taggedRecord("PRST", "p");
    writeBytes(install() / "ambt.dat", cache);
    writeBytes(install() / "session.dat", "");
    {
        trelmon::PresetTree tree;
        EXPECT_EQ(tree.getBankName(0), "Cached");
        EXPECT_FALSE(tree.isUserBank(0));
        EXPECT_EQ(tree.getTreeCode(), "ABCD");
        EXPECT_FALSE(fs::exists(install() / "session.dat"));
    }
    // The same cache bytes are written again, so the only difference for the second tree is the
    // missing marker.
    writeBytes(install() / "ambt.dat", cache);
    trelmon::PresetTree rebuilt;
    EXPECT_EQ(rebuilt.getBankName(0), "Folder");
}

// Each damaged cache falls back to the folders. The cases are a zero bank count, a count of 3 with
// one bank, a bank name containing a space, a non-digit count, and a truncated header. boxes()
// stays empty throughout.
TEST_F(TreeCacheTest, DamagedCacheIsRebuiltFromTheFoldersSilently) {
    makeBank(0, {"Folder", false, {{"S", {{"p", ""}}}}});
    const std::vector<std::string> damaged = {
        taggedRecord("TREL", "0000") + taggedRecord("NBBK", "00"),
        taggedRecord("TREL", "0000") + taggedRecord("NBBK", "03") + taggedRecord("BANK", "Only"),
        taggedRecord("TREL", "0000") + taggedRecord("NBBK", "01") + taggedRecord("BANK", "two words"),
        taggedRecord("TREL", "0000") + taggedRecord("NBBK", "x1"),
        "TR",
    };
    for (const auto& bytes : damaged) {
        writeBytes(install() / "ambt.dat", bytes);
        // The marker is rewritten on each pass because loading a tree deletes it.
        writeBytes(install() / "session.dat", "");
        trelmon::PresetTree tree;
        ASSERT_EQ(tree.getBankCount(), 1);
        EXPECT_EQ(tree.getBankName(0), "Folder");
    }
    EXPECT_TRUE(boxes().empty());
}

// readTree on a file whose count is "00" returns -5 and leaves the empty tree at zero banks.
TEST_F(TreeCacheTest, ReadTreeRefusesAZeroBankCount) {
    trelmon::PresetTree tree;
    writeBytes(install() / "zero", taggedRecord("TREL", "0000") + taggedRecord("NBBK", "00"));
    // openInInstallDir opens the name relative to the install folder and returns 0 on success.
    auto io = trelmon::createFileIO(tree.config());
    ASSERT_EQ(io->openInInstallDir("zero", "rb"), 0);
    EXPECT_EQ(tree.readTree(*io), -5);
    EXPECT_EQ(tree.getBankCount(), 0);
}

// With one running file present, the new tree becomes instance 2. A rename then creates modified1
// for the other instance and no modified2 for the tree's own number.
TEST_F(TreeCacheTest, ChangesMarkTheOtherRunningInstances) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeRunningFiles(1);
    trelmon::PresetTree tree;
    EXPECT_EQ(tree.getInstanceNumber(), 2);
    makeRunningFiles(2);
    EXPECT_EQ(tree.countRunningInstances(), 2);
    EXPECT_EQ(tree.renamePreset("q", 0, 0, 0), 0);
    EXPECT_TRUE(fs::exists(install() / "modified1"));
    EXPECT_FALSE(fs::exists(install() / "modified2"));
}

// This tree is instance 2, so modified2 is its marker. While ambt.dat is missing, reloadIfModified
// returns 0 but keeps both the old bank count and the marker. Once an empty ambt.dat exists, the
// reload picks up bank "B", clears the marker, fires three listener calls, and rewrites the cache
// with a BANK record for "B".
TEST_F(TreeCacheTest, ReloadPicksUpWhatAnotherProcessChanged) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeRunningFiles(1);
    trelmon::PresetTree tree;
    CountingListener listener;
    tree.addListener(&listener);
    makeRunningFiles(2);
    makeBank(1, {"B", false, {{"S", {{"x", ""}}}}});  // another process adds a bank
    writeBytes(install() / "modified2", "");
    fs::remove(install() / "ambt.dat");
    EXPECT_EQ(tree.reloadIfModified(), 0);
    EXPECT_EQ(tree.getBankCount(), 1);  // no cache to reload from yet: the marker stays
    EXPECT_TRUE(fs::exists(install() / "modified2"));
    writeBytes(install() / "ambt.dat", "");
    EXPECT_EQ(tree.reloadIfModified(), 0);
    EXPECT_EQ(tree.getBankCount(), 2);
    EXPECT_EQ(tree.getBankName(1), "B");
    // Bank index 2 lies past the two counted banks, so the "All" bank follows them.
    EXPECT_EQ(tree.getPresetName(2, 0, 1), "x");  // the "All" bank too
    EXPECT_FALSE(fs::exists(install() / "modified2"));
    EXPECT_EQ(listener.calls, 3);
    EXPECT_NE(readBytes(install() / "ambt.dat").find("BANK\x00\x01" "B", 0), std::string::npos);
    tree.removeListener(&listener);
}

// The tree here is instance 2 alongside running file 1; its destruction leaves session.dat behind.
TEST_F(TreeCacheTest, LastInstanceLeavesTheSessionMarker) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeRunningFiles(1);
    { trelmon::PresetTree tree; }
    EXPECT_TRUE(fs::exists(install() / "session.dat"));
}

// A preset with an empty name is still counted, and it is cached under the name "Default_Preset".
TEST_F(TreeCacheTest, AnEmptyNameFileGetsANameAndNeverAZeroLengthRecord) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    makeBank(1, {"B", false, {{"S", {{"", ""}}}}});
    { trelmon::PresetTree tree; EXPECT_EQ(tree.getBankCount(), 2); }
    EXPECT_EQ(readBytes(install() / "ambt.dat"),
              taggedRecord("TREL", "0000") + taggedRecord("NBBK", "02") + taggedRecord("BANK", "A") + taggedRecord("TYPE", "USER") +
                  taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") + taggedRecord("PRST", "p") +
                  taggedRecord("BANK", "B") + taggedRecord("TYPE", "USER") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") +
                  taggedRecord("NBPR", "01") + taggedRecord("PRST", "Default_Preset"));
}

}  // namespace
