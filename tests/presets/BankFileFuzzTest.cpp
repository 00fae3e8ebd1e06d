// [BankFileFuzz] mutated bank files and caches never crash the readers, never change the store
// when they are refused, and a bounded run keeps the suite fast.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "MessageBox.h"
#include "PresetTree.h"
#include "StoreFixture.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;

// Applies one to four random edits to a copy of the seed. Each edit is one of seven kinds:
// overwrite a byte, flip one bit, insert a byte, erase up to eight bytes, truncate, copy an
// eight-byte run to another place, or set a byte to 0, 1 or 2. The kinds that need an index are
// guarded on size, so an emptied string can only grow again by insertion.
std::string mutate(std::string bytes, std::mt19937& random) {
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < steps; ++s) {
        const std::size_t size = bytes.size();
        // On an empty string the index is 0, which keeps the insert and the resize valid.
        const std::size_t at = size ? random() % size : 0;
        switch (random() % 7) {
            case 0: if (size) bytes[at] = static_cast<char>(random()); break;
            case 1: if (size) bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
            case 2: bytes.insert(at, 1, static_cast<char>(random())); break;
            case 3: if (size) bytes.erase(at, 1 + random() % 8); break;
            // Cuts to a length strictly below the current one: a size of 10 gives a new length
            // from 0 to 9.
            case 4: bytes.resize(size ? random() % size : 0); break;
            // The slice starts below size minus 8, so it always lies inside the string. A size of
            // 20 picks a start from 0 to 11, and the slice ends at byte 19 at most.
            case 5: if (size > 8) bytes.insert(at, bytes.substr(random() % (size - 8), 8)); break;
            case 6: if (size > 6) { bytes[at] = static_cast<char>(random() % 3); } break;
        }
    }
    return bytes;
}

class BankFileFuzzTest : public storetest::StoreFixture {
protected:
    // Counts only the folders directly under the save folder, which is where a successful import
    // adds exactly one.
    int countBankFoldersForTest() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(save())) count += entry.is_directory() ? 1 : 0;
        return count;
    }
};

TEST_F(BankFileFuzzTest, MutatedFilesAreReadOrRefusedSafely) {
    makeBank(0, {"Fuzz", false,
                 {{"Pads", {{"Soft", "@ATTR a=b\nWIDTH_OSC1 5.000000e-001\n"}, {"Hard", "K 1\n"}}},
                  {"Keys", {{"E", ""}}}}});
    // Every message box is answered with 1, so a refused file never waits on a user.
    trelmon::msgbox::setSink([](const trelmon::msgbox::MessageBoxRequest&) { return 1; }, false);
    trelmon::PresetTree tree;
    auto io = trelmon::createFileIO(tree.config());
    ASSERT_EQ(io->open((install() / "seed.zolbank").string(), "wb"), 0);
    // Exports bank 0 whole into seed.zolbank; its bytes are the seed for the bank-file mutations.
    ASSERT_EQ(tree.exportBank(*io, 0, 0, 0, 0), 0);
    io->close();
    const std::string bankSeed = readBytes(install() / "seed.zolbank");
    { trelmon::PresetTree writer; }
    const std::string cacheSeed = readBytes(install() / "ambt.dat");
    ASSERT_FALSE(cacheSeed.empty());

    // A fixed seed gives the same sequence of mutations on each run, so a crash can be replayed.
    std::mt19937 random(20240611u);
    // The deadline bounds the run at three seconds, so the number of iterations depends on the
    // machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int iterations = 0;
    int accepted = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ++iterations;
        // Odd iterations mutate the cache and even ones the bank file.
        const bool bankFile = (iterations % 2) == 0;
        const std::string bytes = mutate(bankFile ? bankSeed : cacheSeed, random);
        writeBytes(install() / "mutated", bytes);
        auto file = trelmon::createFileIO(tree.config());
        ASSERT_EQ(file->open((install() / "mutated").string(), "rb"), 0);
        if (bankFile) {
            trelmon::Bank bank(tree.config());
            if (bank.readBankRecords(*file) == 0) ++accepted;
        } else if (tree.readTree(*file) == 0) {
            ++accepted;
            // Empties what the accepted read put into the tree, so the next cache read starts from
            // no banks.
            tree.clearBanks();
        }
        file->close();
        // Now and then a whole import: refused ones leave the store as it was.
        if (bankFile && iterations % 50 == 0) {
            const int before = countBankFoldersForTest();
            auto whole = trelmon::createFileIO(tree.config());
            ASSERT_EQ(whole->open((install() / "mutated").string(), "rb"), 0);
            trelmon::Bank bank(tree.config());
            const int result = bank.importBankFile("save", *whole);
            // A successful import adds one bank folder, and any refusal must leave the count as it
            // was.
            EXPECT_EQ(countBankFoldersForTest(), result == 0 ? before + 1 : before);
        }
    }
    EXPECT_GT(iterations, 100);
    EXPECT_GT(accepted, 0);  // the seeds survive some mutations
}

}  // namespace
