// [BankFile] export and import of ".zolbank" files, byte for byte, and refusal of bad files.
#include <gtest/gtest.h>

#include "PresetTree.h"
#include "StoreFixture.h"
#include "TestSupport.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;
using testsupport::taggedRecord;

// Parameter text as a preset file holds it: three header lines, an attribute line, a value line
// ended by CRLF, and a value of None. kSoftRecords shows that the export drops the headers and
// keeps the three pairs.
const char* kParametres =
    "Nom du fichier      : Classics\n"
    "Nom de la banque    : Pads\n"
    "Nom de l'instrument : Soft\n"
    "@ATTR author=me\n"
    "WIDTH_OSC1 5.000000e-001\r\n"
    "IN_FM1_OSC1 None\n";

class BankFileTest : public storetest::StoreFixture {
protected:
    // Exports into a file and answers its bytes.
    int exportTo(trelmon::PresetTree& tree, int mode, int b, int s, int p, std::string& bytes) {
        auto io = trelmon::createFileIO(tree.config());
        EXPECT_EQ(io->open((install() / "out.zolbank").string(), "wb"), 0);
        const int result = tree.exportBank(*io, mode, b, s, p);
        io->close();
        // The bytes are read after the close, so they are the ones that reached the file.
        bytes = readBytes(install() / "out.zolbank");
        return result;
    }
    // Writes the bytes to in.zolbank and imports them. When name is given, it receives the name
    // the import chose.
    int importFrom(trelmon::PresetTree& tree, const std::string& bytes, std::string* name = nullptr) {
        writeBytes(install() / "in.zolbank", bytes);
        auto io = trelmon::createFileIO(tree.config());
        EXPECT_EQ(io->open((install() / "in.zolbank").string(), "rb"), 0);
        return tree.importBank(*io, name);
    }
    std::vector<std::string> storeEntries() {
        std::vector<std::string> entries;
        // Every path under the save folder, sorted so that two listings compare equal whatever
        // order the iteration yields.
        for (const auto& entry : fs::recursive_directory_iterator(save())) entries.push_back(entry.path().string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

// The records of preset Soft: PRST with its name, NBPA with the pair count as two digits, then a
// PARA and a PARV record for each parameter. The CR of the CRLF line is not part of the value.
const std::string kSoftRecords = taggedRecord("PRST", "Soft") + taggedRecord("NBPA", "03") + taggedRecord("PARA", "@ATTR") +
                                 taggedRecord("PARV", "author=me") + taggedRecord("PARA", "WIDTH_OSC1") +
                                 taggedRecord("PARV", "5.000000e-001") + taggedRecord("PARA", "IN_FM1_OSC1") +
                                 taggedRecord("PARV", "None");

TEST_F(BankFileTest, ExportWritesTheRecordsOfTheFolders) {
    makeBank(0, {"Classics", true, {{"Pads", {{"Soft", kParametres}, {"Empty", ""}}}}});
    trelmon::PresetTree tree;
    std::string bytes;
    // Mode 0 with -1 for sub-bank and preset exports the whole bank: the TREL head, BANK, the NBSB
    // count, then each sub-bank with its NBPR count and its presets. The preset with empty text
    // gets NBPA 00.
    EXPECT_EQ(exportTo(tree, 0, 0, -1, -1, bytes), 0);
    EXPECT_EQ(bytes, taggedRecord("TREL", "0000") + taggedRecord("BANK", "Classics") + taggedRecord("NBSB", "01") +
                         taggedRecord("SBNK", "Pads") + taggedRecord("NBPR", "02") + kSoftRecords + taggedRecord("PRST", "Empty") +
                         taggedRecord("NBPA", "00"));
    // Mode 2 with preset 0 exports that one preset, still wrapped in its bank and sub-bank
    // records, with both counts at 01.
    EXPECT_EQ(exportTo(tree, 2, 0, 0, 0, bytes), 0);
    EXPECT_EQ(bytes, taggedRecord("TREL", "0000") + taggedRecord("BANK", "Classics") + taggedRecord("NBSB", "01") +
                         taggedRecord("SBNK", "Pads") + taggedRecord("NBPR", "01") + kSoftRecords);
    // Mode 3 writes nothing, yet reports success.
    EXPECT_EQ(exportTo(tree, 3, 0, 0, 0, bytes), 0);
    EXPECT_EQ(bytes, "");
}

TEST_F(BankFileTest, RoundTripCreatesTheNextBankFolderAsAUserBank) {
    makeBank(0, {"Classics", true, {{"Pads", {{"Soft", kParametres}, {"Empty", ""}}}}});
    // Banks 1 to 4 take folders P1 to P4, so the import must use P5, the next free folder.
    for (int n = 1; n < 5; ++n) makeBank(n, {"B" + std::to_string(n), false, {{"S", {{"p", ""}}}}});
    trelmon::PresetTree tree;
    std::string bytes;
    ASSERT_EQ(exportTo(tree, 0, 0, -1, -1, bytes), 0);
    std::string name;
    ASSERT_EQ(importFrom(tree, bytes, &name), 0);
    EXPECT_EQ(name, "Classics0");  // the name is taken
    ASSERT_TRUE(fs::exists(save() / "P5"));
    // The preset name file ends with a NUL byte, hence the explicit length of 10.
    EXPECT_EQ(readBytes(save() / "P5/NomPreset"), std::string("Classics0\0", 10));
    EXPECT_EQ(readBytes(save() / "P5/B0/NomBanque"), "Pads");
    // The header lines are gone, and the CRLF ending comes back as a plain newline.
    EXPECT_EQ(readBytes(save() / "P5/B0/I0/Parametres"),
              "@ATTR author=me\nWIDTH_OSC1 5.000000e-001\nIN_FM1_OSC1 None\n");
    EXPECT_EQ(readBytes(save() / "P5/B0/I1/Parametres"), "");
    const int index = tree.findBank("Classics0");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(tree.isUserBank(index));
    // The bank's folder index equals its index in the tree, which lets the next line find the
    // folder by that index.
    EXPECT_EQ(tree.getBank(index)->getFolderIndex(), index);
    EXPECT_EQ(readBytes(save() / ("P" + std::to_string(index)) / "NomPreset"), std::string("Classics0\0", 10));
    // A second import of the same bytes takes the next free suffix, giving Classics1.
    ASSERT_EQ(importFrom(tree, bytes, &name), 0);
    EXPECT_EQ(name, "Classics1");
    // A successful import shows no message box.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(BankFileTest, FirstTagIsFreeAndGivesTheBankCode) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    trelmon::PresetTree tree;
    // The first record's tag is XXXX rather than TREL, and the import still takes the file. Its
    // payload is what getCode answers after the read.
    const std::string file = taggedRecord("XXXX", "WXYZ") + taggedRecord("BANK", "Imported") + taggedRecord("NBSB", "01") +
                             taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") + taggedRecord("PRST", "p") + taggedRecord("NBPA", "00");
    ASSERT_EQ(importFrom(tree, file), 0);
    // The imported bank is at index 1, after the one bank in P0.
    EXPECT_EQ(tree.getBankName(1), "Imported");
    auto bank = std::make_unique<trelmon::Bank>(tree.config());
    writeBytes(install() / "code.zolbank", file);
    auto io = trelmon::createFileIO(tree.config());
    ASSERT_EQ(io->open((install() / "code.zolbank").string(), "rb"), 0);
    EXPECT_EQ(bank->readBankRecords(*io), 0);
    EXPECT_EQ(bank->getCode(), "WXYZ");
}

TEST_F(BankFileTest, BadFilesAreRefusedAndTheStoreStaysAsItWas) {
    makeBank(0, {"A", false, {{"S", {{"p", "K 1\n"}}}}});
    trelmon::PresetTree tree;
    const std::string head = taggedRecord("TREL", "0000");
    const std::string good = taggedRecord("BANK", "Bank") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") +
                             taggedRecord("PRST", "p") + taggedRecord("NBPA", "01") + taggedRecord("PARA", "K") + taggedRecord("PARV", "1");
    // Each case names what is wrong with its bytes and the result the import must return.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"second record not BANK", head + taggedRecord("BANQ", "Bank") + taggedRecord("NBSB", "01"), -1},
        {"bank name with a blank", head + taggedRecord("BANK", "X FACTORY") + taggedRecord("NBSB", "01"), -1},
        {"bank name with a slash", head + taggedRecord("BANK", "a/b") + taggedRecord("NBSB", "01"), -1},
        {"preset name with a newline",
         head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") +
             taggedRecord("PRST", "p\nq") + taggedRecord("NBPA", "00"),
         -1},
        {"value with a blank",
         head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") +
             taggedRecord("PRST", "p") + taggedRecord("NBPA", "01") + taggedRecord("PARA", "K") + taggedRecord("PARV", "1 EXTRA 2"),
         -1},
        {"value of 256 bytes",
         head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") +
             taggedRecord("PRST", "p") + taggedRecord("NBPA", "01") + taggedRecord("PARA", "K") + taggedRecord("PARV", std::string(256, 'v')),
         -1},
        {"no sub-bank", head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "00"), -5},
        {"count not a number", head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "zz"), -5},
        {"huge count", head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "2147483647"), -5},
        {"huge pair count",
         head + taggedRecord("BANK", "B") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") +
             taggedRecord("PRST", "p") + taggedRecord("NBPA", "99999999"),
         -5},
        {"truncated", head + good.substr(0, good.size() - 3), -2},
        {"oversized length", head + std::string("BANK\x02\x01", 6) + std::string(513, 'x'), -6},
        {"empty file", "", -2},
    };
    // A snapshot of the store taken before any import; after each refusal the store must still
    // equal it.
    const auto before = storeEntries();
    for (const Case& c : cases) {
        const std::size_t shown = boxes().size();
        EXPECT_EQ(importFrom(tree, c.bytes), c.result) << c.what;
        EXPECT_EQ(storeEntries(), before) << c.what;
        // Each refused import shows exactly one box, with the same text whatever the fault.
        ASSERT_EQ(boxes().size(), shown + 1) << c.what;
        EXPECT_EQ(boxes().back(), "Import failed|Your file seems to be corrupted !");
    }
    // Only the bank from P0 is still there.
    EXPECT_EQ(tree.getBankCount(), 1);
    // After all the refusals the good file goes into P1, the first free folder, so no refusal kept
    // a folder.
    EXPECT_EQ(importFrom(tree, head + good), 0);
    EXPECT_EQ(readBytes(save() / "P1/B0/I0/Parametres"), "K 1\n");
}

TEST_F(BankFileTest, AFolderWithoutItsNameFileIsNeverMixedIntoAnImport) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    // P1 holds a sub-bank folder B3 but no name file of its own.
    fs::create_directories(save() / "P1" / "B3" / "I0");
    writeBytes(save() / "P1" / "B3" / "NomBanque", "Stale");
    writeBytes(save() / "P1" / "B3" / "I0" / "NomInstrument", "q");
    trelmon::PresetTree tree;
    // The start-up gives the nameless bank a name rather than hiding it.
    ASSERT_EQ(tree.getBankCount(), 2);
    const std::string file = taggedRecord("TREL", "0000") + taggedRecord("BANK", "New") + taggedRecord("NBSB", "01") +
                             taggedRecord("SBNK", "S") + taggedRecord("NBPR", "01") + taggedRecord("PRST", "p") + taggedRecord("NBPA", "00");
    // The import must neither reuse P1 nor mix the new bank into its content, so it lands in P2.
    EXPECT_EQ(importFrom(tree, file), 0);
    // The stale content is now in B0 of P1 with its own names, and none of the new bank's records
    // went into it.
    EXPECT_EQ(readBytes(save() / "P1/B0/NomBanque"), "Stale");
    EXPECT_EQ(readBytes(save() / "P1/B0/I0/NomInstrument"), "q");
    EXPECT_EQ(readBytes(save() / "P2/NomPreset"), std::string("New\0", 4));
    // No entry whose name starts with "~" is left in the save folder after the import.
    for (const auto& entry : fs::directory_iterator(save()))
        EXPECT_NE(entry.path().filename().string().front(), '~');
    EXPECT_EQ(tree.getBankCount(), 3);
}

TEST_F(BankFileTest, AllBankExportsPresetsFromWhereTheyLive) {
    makeBank(0, {"A", false, {{"Pads", {{"p", "K 1\n"}}}}});
    makeBank(1, {"B", false, {{"Pads", {{"q", "K 2\n"}}}}});
    trelmon::PresetTree tree;
    // Index 2 lies past the two folder banks. Exporting it whole is refused, while one of its
    // presets can be exported.
    EXPECT_FALSE(tree.canExport(0, 2, 0, 0));
    EXPECT_TRUE(tree.canExport(2, 2, 0, 1));
    std::string bytes;
    EXPECT_EQ(exportTo(tree, 0, 2, 0, 0, bytes), -1);
    EXPECT_FALSE(fs::exists(install() / "out.zolbank"));  // no empty file is left behind
    EXPECT_EQ(exportTo(tree, 2, 2, 0, 1, bytes), 0);
    // Preset 1 of the Pads sub-bank at index 2 is q, and the export names the bank it lives in, B.
    EXPECT_EQ(bytes, taggedRecord("TREL", "0000") + taggedRecord("BANK", "B") + taggedRecord("NBSB", "01") + taggedRecord("SBNK", "Pads") +
                         taggedRecord("NBPR", "01") + taggedRecord("PRST", "q") + taggedRecord("NBPA", "01") + taggedRecord("PARA", "K") +
                         taggedRecord("PARV", "2"));
}

TEST_F(BankFileTest, FailedExportDeletesTheHalfWrittenFile) {
    makeBank(0, {"A", false, {{"S", {{"p", ""}}}}});
    trelmon::PresetTree tree;
    // Removing one preset's parameter file makes the export fail partway through.
    fs::remove(save() / "P0/B0/I0/Parametres");
    std::string bytes;
    EXPECT_EQ(exportTo(tree, 0, 0, -1, -1, bytes), -1);
    EXPECT_FALSE(fs::exists(install() / "out.zolbank"));
}

}  // namespace
