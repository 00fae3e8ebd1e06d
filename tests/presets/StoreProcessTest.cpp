// [StoreProcesses] the store through a crash at any write, flush or rename, and two processes
// working on one sub-bank: no preset that was whole before is lost, nothing is left half done.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "FileFaults.h"
#include "FolderStore.h"
#include "PresetTree.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "StoreLock.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;
using testsupport::taggedRecord;

// Under AddressSanitizer every step costs many times as much: the kill test then takes every
// third k (and the last), the two processes half the rounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// bank -> sub-bank -> preset -> the preset's text, as the store lists them.
using StoreModel = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;

// A preset text that shows whether it is whole: several lines, each written on its own.
std::string presetText(const std::string& tag) {
    std::string text;
    for (int line = 0; line < 3; ++line) text += "LINE" + std::to_string(line) + " " + tag + "\n";
    return text + "END " + tag + "\n";
}

struct StoreOp {
    enum Kind { Save, SaveAs, Rename, Delete, Import, RenameSubBank } kind;
    std::string bank, subBank, preset, newName, text;
};

const char* kindName(StoreOp::Kind kind) {
    static constexpr const char* kNames[] = {"save", "save as", "rename", "delete", "import", "sub-bank rename"};
    return kNames[kind];
}

// The bank that every import brings: its name sorts between the two banks of the store, so
// storing it moves the folder of the last one.
const std::string kImportedBankName = "Yew";
StoreModel::mapped_type importedBank() {
    return {{"Imported", {{"i1", "TEXT imp1\n"}, {"i2", "TEXT imp2\n"}}}};
}
std::string importedBankFile() {
    return taggedRecord("TREL", "0000") + taggedRecord("BANK", kImportedBankName) + taggedRecord("NBSB", "01") +
           taggedRecord("SBNK", "Imported") + taggedRecord("NBPR", "02") + taggedRecord("PRST", "i1") + taggedRecord("NBPA", "01") +
           taggedRecord("PARA", "TEXT") + taggedRecord("PARV", "imp1") + taggedRecord("PRST", "i2") + taggedRecord("NBPA", "01") +
           taggedRecord("PARA", "TEXT") + taggedRecord("PARV", "imp2");
}

StoreModel applied(StoreModel model, const StoreOp& op) {
    if (op.kind == StoreOp::Import) {
        std::string name = kImportedBankName;
        for (int counter = 0; model.count(name); ++counter) name = kImportedBankName + std::to_string(counter);
        model[name] = importedBank();
        return model;
    }
    auto& presets = model[op.bank][op.subBank];
    switch (op.kind) {
        case StoreOp::Save: presets[op.preset] = op.text; break;
        case StoreOp::SaveAs: presets[op.newName] = op.text; break;
        case StoreOp::Rename:
            presets[op.newName] = presets[op.preset];
            presets.erase(op.preset);
            break;
        case StoreOp::Delete: presets.erase(op.preset); break;
        case StoreOp::Import: break;
        case StoreOp::RenameSubBank: {
            auto moved = presets;
            model[op.bank].erase(op.subBank);
            model[op.bank][op.newName] = moved;
            break;
        }
    }
    return model;
}

bool findIndices(trelmon::PresetTree& tree, const StoreOp& op, int& b, int& s, int& p) {
    b = tree.findBank(op.bank);
    const trelmon::Bank* bank = tree.getBank(b);
    s = bank ? bank->findSubBank(op.subBank) : -1;
    const trelmon::SubBank* subBank = bank ? bank->getSubBank(s) : nullptr;
    p = subBank ? subBank->findPreset(op.preset) : -1;
    return b >= 0 && s >= 0;
}

// Writes a preset's text the way the plug-in does: the lock between processes held from the
// find to the close.
int saveText(trelmon::PresetTree& tree, const StoreOp& op, const std::string& preset) {
    trelmon::presets::StoreFileLock lock(tree.config());
    tree.syncWithStore(lock);
    StoreOp at = op;
    at.preset = preset;
    int b = 0, s = 0, p = 0;
    if (!findIndices(tree, at, b, s, p) || p < 0) return -1;
    auto file = tree.openParametresForWrite(b, s, p);
    if (!file) return -1;
    for (std::size_t from = 0; from < op.text.size(); from += 20) {
        const std::string piece = op.text.substr(from, 20);
        if (file->write(piece.data(), 1, piece.size()) != 0) break;
    }
    return file->close();
}

// Runs one operation through the store's code; 0 when it was done.
int runOp(trelmon::PresetTree& tree, const StoreOp& op, const fs::path& bankFile) {
    trelmon::presets::StoreFileLock lock(tree.config());
    tree.syncWithStore(lock);
    int b = 0, s = 0, p = 0;
    if (op.kind != StoreOp::Import && !findIndices(tree, op, b, s, p)) return -1;
    switch (op.kind) {
        case StoreOp::Save: return saveText(tree, op, op.preset);
        case StoreOp::SaveAs: {
            // As the plug-in saves as: the new preset comes with its text, which is then written
            // once more over the preset found by its name.
            std::string name = op.newName;
            const auto text = [&op](trelmon::CCPFileIO& file, const trelmon::PresetTree::NewEntryNames&) {
                return file.write(op.text.data(), 1, op.text.size());
            };
            if (tree.createPreset(name, b, s, text) != 0 || name != op.newName) return -1;
            return saveText(tree, op, name);
        }
        case StoreOp::Rename: return p < 0 ? -1 : tree.renamePreset(op.newName, b, s, p);
        case StoreOp::Delete: return p < 0 ? -1 : tree.deletePreset(b, s, p);
        case StoreOp::Import: {
            auto io = trelmon::createFileIO(tree.config());
            if (io->open(bankFile.string(), "rb") != 0) return -1;
            return tree.importBank(*io);
        }
        case StoreOp::RenameSubBank: return tree.renameSubBank(op.newName, b, s);
    }
    return -1;
}

// The next operation of a seeded loop, chosen from what the store holds.
StoreOp nextOp(const StoreModel& model, std::mt19937& random, int serial) {
    const auto& keys = model.at("User").at("Keys");
    std::vector<std::string> names;
    for (const auto& [name, text] : keys) names.push_back(name);
    const std::string some = names[random() % names.size()];
    const std::string fresh = (random() % 2 ? "a" : "z") + std::to_string(serial);
    switch (random() % 8) {
        case 0:
        case 1: return {StoreOp::Save, "User", "Keys", some, "", presetText("v" + std::to_string(serial))};
        case 2:
        case 3: return {StoreOp::SaveAs, "User", "Keys", "", fresh, presetText("n" + std::to_string(serial))};
        case 4: return {StoreOp::Rename, "User", "Keys", some, fresh, ""};
        case 5:
            if (names.size() > 2) return {StoreOp::Delete, "User", "Keys", some, "", ""};
            return {StoreOp::SaveAs, "User", "Keys", "", fresh, presetText("n" + std::to_string(serial))};
        case 6:
            if (model.size() < 4) return {StoreOp::Import, "", "", "", "", ""};
            [[fallthrough]];
        default: {
            const auto& pads = model.at("User");
            const std::string subBank = pads.count("Pads") ? "Pads" : pads.rbegin()->first;
            if (subBank == "Keys") return {StoreOp::Save, "User", "Keys", some, "", presetText("w")};
            return {StoreOp::RenameSubBank, "User", subBank, "", (random() % 2 ? "Aa" : "Zz") + std::to_string(serial),
                    ""};
        }
    }
}

class StoreProcesses : public storetest::StoreFixture {
protected:
    StoreProcesses() {
        makeBank(0, {"User", false,
                     {{"Keys", {{"k1", presetText("k1")}, {"k2", presetText("k2")}, {"k3", presetText("k3")}}},
                      {"Pads", {{"p1", presetText("p1")}}}}});
        makeBank(1, {"Zed", false, {{"Leads", {{"z1", presetText("z1")}}}}});
        writeBytes(bankFile(), importedBankFile());
        fs::copy(save(), base_.path() / "save", fs::copy_options::recursive);
    }
    ~StoreProcesses() override { trelmon::presets::disarmFileFaults(); }

    fs::path bankFile() const { return install().parent_path() / (install().filename().string() + ".zolbank"); }
    StoreModel baseModel() const {
        return {{"User",
                 {{"Keys", {{"k1", presetText("k1")}, {"k2", presetText("k2")}, {"k3", presetText("k3")}}},
                  {"Pads", {{"p1", presetText("p1")}}}}},
                {"Zed", {{"Leads", {{"z1", presetText("z1")}}}}}};
    }
    void restoreBase() {
        fs::remove_all(save());
        fs::remove(install() / "ambt.dat");
        fs::copy(base_.path() / "save", save(), fs::copy_options::recursive);
    }

    // What a fresh instance lists, with each preset's text; a name listed twice is a fault.
    StoreModel listedStore() {
        StoreModel listed;
        trelmon::PresetTree tree;
        for (int b = 0; b < tree.getBankCount(); ++b) {
            auto& bank = listed[tree.getBankName(b)];
            EXPECT_EQ(bank.size(), 0u) << "bank listed twice: " << tree.getBankName(b);
            for (int s = 0; s < tree.getSubBankCount(b); ++s) {
                auto& subBank = bank[tree.getSubBankName(b, s)];
                for (int p = 0; p < tree.getPresetCount(b, s); ++p) {
                    const bool fresh =
                        subBank.emplace(tree.getPresetName(b, s, p), testsupport::parametresText(tree, b, s, p)).second;
                    EXPECT_TRUE(fresh) << "preset listed twice: " << tree.getPresetName(b, s, p);
                }
            }
        }
        // Nothing half done is left: no temporary file, work folder or bare-number folder.
        for (const auto& entry : fs::recursive_directory_iterator(save())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.front() == '~' || (name.front() >= '0' && name.front() <= '9')) << entry.path();
        }
        return listed;
    }

    // The store after an operation cut short: as before it, or as after it. A preset made by a
    // save as is never listed without its text.
    void expectBeforeOrAfter(const StoreModel& before, const StoreOp& op, const std::string& what) {
        const StoreModel listed = listedStore();
        const StoreModel after = applied(before, op);
        if (listed == before || listed == after) return;
        ADD_FAILURE() << what << ": the store is neither as before nor as after the " << kindName(op.kind);
        for (const auto& [bank, subBanks] : listed)
            for (const auto& [subBank, presets] : subBanks)
                for (const auto& [preset, text] : presets)
                    ADD_FAILURE() << "  listed " << bank << "/" << subBank << "/" << preset << ": " << text.size()
                                  << " bytes";
    }

    // Forks a child that builds its own tree and runs the operations; fault armed after the
    // build. Answers how the child ended.
    int runInChild(const std::vector<StoreOp>& ops, trelmon::presets::FileStep step, long k) {
        const pid_t child = ::fork();
        if (child == 0) {
            trelmon::PresetTree tree;
            trelmon::presets::armFileFault(step, k, trelmon::presets::FileFault::Kill);
            for (const auto& op : ops) runOp(tree, op, bankFile());
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    testsupport::TempFolder base_{"base"};
};

TEST_F(StoreProcesses, AKillAtEveryWriteFlushOrRenameLosesNoWholePreset) {
    const std::vector<StoreOp> ops = {
        {StoreOp::Save, "User", "Keys", "k2", "", presetText("new")},
        {StoreOp::SaveAs, "User", "Keys", "", "k25", presetText("k25")},  // the folder of k3 moves
        {StoreOp::Rename, "User", "Keys", "k1", "z9", ""},  // every folder moves
        {StoreOp::Delete, "User", "Keys", "k2", "", ""},
        {StoreOp::Import, "", "", "", "", ""},
        {StoreOp::RenameSubBank, "User", "Keys", "", "Zkeys", ""},
    };
    const trelmon::presets::FileStep steps[] = {trelmon::presets::FileStep::Write, trelmon::presets::FileStep::Flush, trelmon::presets::FileStep::Rename};
    const char* stepNames[] = {"write", "flush", "rename"};
    int kills = 0;
    for (const auto& op : ops) {
        // How many steps of each kind the operation takes when nothing stops it.
        restoreBase();
        long counts[3] = {};
        {
            trelmon::PresetTree tree;
            trelmon::presets::resetFileSteps();
            ASSERT_EQ(runOp(tree, op, bankFile()), 0) << kindName(op.kind);
            for (int i = 0; i < 3; ++i) counts[i] = trelmon::presets::fileStepsTaken(steps[i]);
        }
        EXPECT_EQ(listedStore(), applied(baseModel(), op)) << kindName(op.kind);
        EXPECT_GT(counts[0] + counts[2], 0) << kindName(op.kind);
        for (int i = 0; i < 3; ++i) {
            const long last = counts[i];
            auto next = [last](long k) { return !kSanitized || k == last ? k + 1 : std::min(k + 3, last); };
            for (long k = 1; k <= last; k = next(k)) {
                restoreBase();
                const int status = runInChild({op}, steps[i], k);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << kindName(op.kind);
                ++kills;
                expectBeforeOrAfter(baseModel(), op,
                                    std::string(kindName(op.kind)) + ", killed at " + stepNames[i] + " " +
                                        std::to_string(k));
            }
        }
    }
    EXPECT_GT(kills, kSanitized ? 10 : 20);
}

// Kills at random moments of a seeded loop; hundreds of rounds, so not part of a normal run:
//   TRELMON_STORE_STRESS=300 build/tests/presets_tests --gtest_filter='StoreProcesses.RandomKills*'
// Every round prints its seed; TRELMON_STORE_STRESS_SEED=<seed> runs one round with it. The seed
// fixes the operations and the delay before the kill, not where the child is when the kill lands,
// which follows the clock: that is what the test is after.
TEST_F(StoreProcesses, RandomKillsStress) {
    const char* rounds = std::getenv("TRELMON_STORE_STRESS");
    if (!rounds) GTEST_SKIP() << "set TRELMON_STORE_STRESS to the number of rounds";
    const char* fixedSeed = std::getenv("TRELMON_STORE_STRESS_SEED");
    std::random_device device;
    const int count = fixedSeed ? 1 : std::max(1, std::atoi(rounds));
    for (int round = 0; round < count; ++round) {
        const unsigned seed = fixedSeed ? static_cast<unsigned>(std::strtoul(fixedSeed, nullptr, 10)) : device();
        restoreBase();
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(done[0]);
            trelmon::PresetTree tree;
            std::mt19937 random(seed);
            StoreModel model = baseModel();
            for (int serial = 0;; ++serial) {
                const StoreOp op = nextOp(model, random, serial);
                if (runOp(tree, op, bankFile()) != 0) ::_exit(3);
                model = applied(model, op);
                const char byte = 1;
                if (::write(done[1], &byte, 1) != 1) ::_exit(4);
            }
        }
        ::close(done[1]);
        std::mt19937 delay(seed ^ 0x9E3779B9u);
        ::usleep(static_cast<useconds_t>(delay() % 80000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        int finished = 0;
        char byte;
        while (::read(done[0], &byte, 1) == 1) ++finished;
        ::close(done[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "seed " << seed << ": the loop stopped by itself, status " << status;
        // The same seed gives the same operations: replay the finished ones, then judge the cut one.
        std::mt19937 random(seed);
        StoreModel model = baseModel();
        for (int serial = 0; serial < finished; ++serial) model = applied(model, nextOp(model, random, serial));
        const StoreOp cut = nextOp(model, random, finished);
        std::cout << "round " << round << " seed " << seed << ": " << finished << " operations done, killed in a "
                  << kindName(cut.kind) << std::endl;
        expectBeforeOrAfter(model, cut, "seed " + std::to_string(seed) + ", " + std::to_string(finished) + " done");
        if (HasFailure()) {
            std::cerr << "store stress: failed with seed " << seed << "\n";
            return;
        }
    }
}

// Two processes save, save as, rename and delete presets of one sub-bank for sixty rounds each: nothing is lost, no name is taken twice, and each sees the other's presets.
TEST_F(StoreProcesses, TwoProcessesShareOneSubBank) {
    constexpr int kRounds = kSanitized ? 30 : 60;
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const fs::path lists = install().parent_path() / (install().filename().string() + "-lists");
    fs::create_directories(lists);
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        children[who] = ::fork();
        if (children[who] != 0) continue;
        ::close(ready[0]);
        ::close(go[1]);
        const std::string prefix = who == 0 ? "A" : "B";
        trelmon::PresetTree tree;
        std::mt19937 random(1234u + static_cast<unsigned>(who));
        std::map<std::string, std::string> own;  // this process's presets and the tags of their texts
        int refused = 0;
        for (int round = 0; round < kRounds; ++round) {
            const std::string fresh = prefix + std::to_string(round);
            std::vector<std::string> names;
            for (const auto& [name, text] : own) names.push_back(name);
            const std::string some = names.empty() ? std::string() : names[random() % names.size()];
            StoreOp op{StoreOp::SaveAs, "User", "Keys", "", fresh, presetText(fresh)};
            const unsigned choice = random() % 4;
            if (!names.empty() && choice == 1) op = {StoreOp::Save, "User", "Keys", some, "", presetText(fresh)};
            if (!names.empty() && choice == 2) op = {StoreOp::Rename, "User", "Keys", some, fresh, ""};
            if (names.size() > 1 && choice == 3) op = {StoreOp::Delete, "User", "Keys", some, "", ""};
            if (runOp(tree, op, bankFile()) != 0) {
                // Refused, and said so; nothing of it is expected in the store.
                ++refused;
                continue;
            }
            if (op.kind == StoreOp::SaveAs) own[fresh] = fresh;
            if (op.kind == StoreOp::Save) own[some] = fresh;
            if (op.kind == StoreOp::Rename) {
                own[fresh] = own[some];
                own.erase(some);
            }
            if (op.kind == StoreOp::Delete) own.erase(some);
            if (round % 10 == 9) tree.reloadIfModified();
        }
        std::string list;
        for (const auto& [name, tag] : own) list += name + " " + tag + "\n";
        writeBytes(lists / prefix, list);
        char byte = static_cast<char>(refused);
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
        // The other process is done: after this reload the tree lists its presets too. (The idle
        // pass's reload does not wait for a busy store, and the other process may be reloading.)
        {
            trelmon::presets::StoreFileLock lock(tree.config());
            tree.syncWithStore(lock);
        }
        const std::string other = readBytes(lists / (who == 0 ? "B" : "A"));
        int b = 0, s = 0, p = 0;
        StoreOp find{StoreOp::Save, "User", "Keys", "", "", ""};
        int missing = 0;
        for (std::size_t at = 0, end; (end = other.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = other.substr(at, end - at);
            find.preset = line.substr(0, line.find(' '));
            if (!findIndices(tree, find, b, s, p) || p < 0) ++missing;
        }
        ::_exit(missing == 0 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    int refused = 0;
    for (int who = 0; who < 2; ++who) {
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        refused += byte;
    }
    const char byte = 1;
    for (int who = 0; who < 2; ++who) ASSERT_EQ(::write(go[1], &byte, 1), 1);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a process missed the other's presets or failed, status " << status;
    }
    ::close(ready[0]);
    ::close(go[1]);
    EXPECT_EQ(refused, 0);
    // The store holds the first presets and exactly the presets each process kept, whole.
    const StoreModel listed = listedStore();
    const auto& keys = listed.at("User").at("Keys");
    std::size_t expected = 3;
    for (const char* prefix : {"A", "B"}) {
        const std::string list = readBytes(lists / prefix);
        for (std::size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1, ++expected) {
            const std::string line = list.substr(at, end - at);
            const std::string name = line.substr(0, line.find(' '));
            ASSERT_TRUE(keys.count(name)) << name;
            EXPECT_EQ(keys.at(name), presetText(line.substr(line.find(' ') + 1))) << name;
        }
    }
    EXPECT_EQ(keys.size(), expected);
    for (const char* first : {"k1", "k2", "k3"}) EXPECT_EQ(keys.at(first), presetText(first));
    fs::remove_all(lists);
}

}  // namespace
