/*
 * Collects factory banks as lists of bank, sub-bank and preset sources. Each preset carries a
 * callback that writes its Parametres file, either rendered from a program description through an
 * engine that connects its cords, or copied from bytes read from an installation's save folder.
 * mergeIntoStore then walks these sources into the process-wide preset store. It creates only the
 * missing levels, keeps presets already present and user banks of the same name, and stops at the
 * first failure with its message.
 */
#include "FactoryStore.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "CCPFileIO.h"
#include "CableParameters.h"
#include "ParameterApplication.h"
#include "PresetStoreConfig.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "SynthEngine.h"

namespace trelmon::factory {

namespace {

// What the store's result codes mean, for the tool's messages.
struct StoreCode {
    int code;
    const char* meaning;
};
// A code found here reads as its meaning with the code in parentheses, such as "a file ended early
// (-27)"; any other code reads as "store error -5".
constexpr StoreCode kStoreCodes[] = {
    {-1, "a file did not open"},
    {-21, "the support library is missing or failed"},
    {-27, "a file ended early"},
    {-28, "the installation folder cannot be read"},
    {-29, "a write fell short"},
};

std::string storeCodeText(int code) {
    for (const StoreCode& known : kStoreCodes)
        if (known.code == code) return std::string(known.meaning) + " (" + std::to_string(code) + ")";
    return "store error " + std::to_string(code);
}

// The cords an engine connects for a program: every parameter applied to a real engine as the
// plug-in applies a loaded program, so the cable lines name what the plug-in itself would write.
class PatchMirror final : public trelmon::ParameterSink {
public:
    // The engine is set up with 2 channels; ready_ is true only when init returns 0, and the write
    // callbacks below give -1 without it.
    PatchMirror() {
        trelmon::ControlMessage setup;
        setup.channels = 2;
        ready_ = engine_.init(setup) == 0;
    }
    // Copying is deleted, so only this object frees the engine's buffers.
    ~PatchMirror() { engine_.freeBuffers(); }
    PatchMirror(const PatchMirror&) = delete;
    PatchMirror& operator=(const PatchMirror&) = delete;

    bool ready() const { return ready_; }
    // Applies every parameter id in order through this sink. Only connectCableParameter acts, and
    // the other callbacks do nothing, so the engine ends up with exactly the program's cords.
    void apply(trelmon::ProgramRecord& record) {
        for (int id = 0; id < trelmon::kParameterCount; ++id) trelmon::applyParameter(id, record, *this);
    }
    std::int32_t connectedOutput(std::int32_t input) const { return engine_.connectedOutput(input); }

    void control(const trelmon::ControlMessage&, trelmon::ControlMessageId) override {}
    void connectCableParameter(float value, float amount, std::int32_t input) override {
        trelmon::connectCableParameter(engine_, trelmon::DefaultCableTable.data(), value, amount, input);
    }
    void loadTrackingCurve(std::int32_t) override {}
    void applyPresetSelection(std::int32_t) override {}
    void applyMidiChannel(std::int32_t) override {}
    // A fixed tempo of 120 stands in for the host's, and reapplyingPreset answers true as for a
    // loaded program.
    double hostTempo() const override { return 120.0; }
    bool reapplyingPreset() const override { return true; }

private:
    trelmon::SynthEngine engine_;
    bool ready_ = false;
};

// -1 means that level was not found. find fills the levels from bank down and stops at the first
// missing one, so the levels below it stay -1.
struct Place {
    int bank = -1;
    int subBank = -1;
    int preset = -1;
};

class Merger {
public:
    // Holds references, so the tree and the report must outlive the Merger.
    Merger(trelmon::PresetTree& tree, MergeReport& report) : tree_(tree), report_(report) {}

    // A user bank with the same name keeps the whole factory bank out, which counts as success
    // with a note. Otherwise presets merge in order, and the first failure stops the bank.
    bool mergeBank(const BankSource& bank) {
        const int found = tree_.findBank(bank.name);
        if (found >= 0 && tree_.isUserBank(found)) {
            report_.notes.push_back("a user bank is named " + bank.name + ": it is kept and the factory bank is not added");
            return true;
        }
        for (const SubBankSource& subBank : bank.subBanks)
            for (const PresetSource& preset : subBank.presets)
                if (!mergePreset(bank, subBank, preset)) return false;
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // The missing level decides the call. Without the bank, createBank makes the bank, the
    // sub-bank and the preset in one step, and the bank is then turned into a factory bank.
    // Without the sub-bank, createSubBank makes it along with the preset. Otherwise only the
    // preset is created.
    bool mergePreset(const BankSource& bank, const SubBankSource& subBank, const PresetSource& preset) {
        Place at = find(bank.name, subBank.name, preset.name);
        if (at.preset >= 0) {
            ++report_.presetsKept;
            return true;
        }
        // The create calls take the names by reference, so copies are passed and compared
        // afterwards.
        std::string bankName = bank.name;
        std::string subBankName = subBank.name;
        std::string presetName = preset.name;
        int result = 0;
        if (at.bank < 0) {
            result = tree_.createBank(bankName, subBankName, presetName);
            if (result == 0) result = makeFactoryBank(bank.name);
            ++report_.banksAdded;
            ++report_.subBanksAdded;
        } else if (at.subBank < 0) {
            result = tree_.createSubBank(subBankName, presetName, at.bank);
            ++report_.subBanksAdded;
        } else {
            result = tree_.createPreset(presetName, at.bank, at.subBank);
        }
        const std::string path = bank.name + "/" + subBank.name + "/" + preset.name;
        if (result != 0) return fail("cannot add " + path + " to the store: " + storeCodeText(result));
        // The names were free, so the store keeps them as they are.
        if (bankName != bank.name || subBankName != subBank.name || presetName != preset.name)
            return fail("the store renamed " + path + " while adding it");
        ++report_.presetsAdded;
        // Indices are looked up again because making a factory bank re-sorts the banks.
        at = find(bank.name, subBank.name, preset.name);
        if (at.preset < 0) return fail(path + " is missing from the store after adding it");
        std::unique_ptr<trelmon::CCPFileIO> file = tree_.openParametresForWrite(at.bank, at.subBank, at.preset);
        if (!file) return fail("cannot open the Parametres file of " + path + ": " + storeCodeText(-1));
        const int written = preset.write(*file);
        // The file is closed even after a failed write. The reported code is the write's if it
        // failed, else the close's.
        const int closed = file->close();
        if (written != 0 || closed != 0)
            return fail("cannot write the Parametres file of " + path + ": " + storeCodeText(written != 0 ? written : closed));
        return true;
    }

    // A bank made by createBank is a user bank: it becomes a factory bank, its name file says so
    // and it takes its place among the factory banks.
    int makeFactoryBank(const std::string& name) {
        const int bank = tree_.findBank(name);
        trelmon::Bank* node = tree_.getBank(bank);
        if (!node) return -1;
        node->setUserBank(false);
        if (const int result = tree_.writeBankNameFile(name, bank); result != 0) return result;
        tree_.sortBanks();
        return 0;
    }

    Place find(const std::string& bankName, const std::string& subBankName, const std::string& presetName) const {
        Place at;
        at.bank = tree_.findBank(bankName);
        const trelmon::Bank* bank = tree_.getBank(at.bank);
        if (!bank) return at;
        at.subBank = bank->findSubBank(subBankName);
        const trelmon::SubBank* subBank = bank->getSubBank(at.subBank);
        if (!subBank) return at;
        at.preset = subBank->findPreset(presetName);
        return at;
    }

    // Keeps only the first message, so the reported error is the one that stopped the merge.
    bool fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    trelmon::PresetTree& tree_;
    MergeReport& report_;
    std::string error_;
};

// The first word of a name file, and its second word when there is one, as the store reads them.
bool readNames(const std::string& path, std::string& first, std::string* second) {
    // Reads through the store's own file access with the process-wide settings, up to 255
    // characters per word. A missing second word leaves it empty. False when the file does not
    // open or has no first word, which ends the numbered folder scans below.
    auto io = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
    if (io->open(path, "rb") != 0) return false;
    const bool read = io->readWord(first, 255) == 0;
    if (read && second && io->readWord(*second, 255) != 0) second->clear();
    io->close();
    return read;
}

bool readBytes(const std::filesystem::path& path, std::string& bytes) {
    // errno is cleared first so the caller can tell whether the failure set it.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int writeBytes(trelmon::CCPFileIO& file, const std::string& bytes) {
    // An empty file body writes nothing and answers 0.
    return bytes.empty() ? 0 : file.write(bytes.data(), 1, bytes.size());
}

}  // namespace

// One PatchMirror is shared by every callback through shared_ptr and lives as long as any of them.
// The callbacks point into the description's records, so the description must outlive them.
std::vector<BankSource> describedBanks(const FactoryDescription& description) {
    auto mirror = std::make_shared<PatchMirror>();
    std::vector<BankSource> banks;
    for (const BankDescription& bank : description.banks) {
        BankSource bankSource{bank.name, {}};
        for (const SubBankDescription& subBank : bank.subBanks) {
            SubBankSource subBankSource{subBank.name, {}};
            for (const PresetDescription& preset : subBank.presets) {
                const trelmon::ProgramRecord* described = preset.record.get();
                auto write = [mirror, described, bankName = bank.name, subBankName = subBank.name,
                              presetName = preset.name](trelmon::CCPFileIO& file) {
                    if (!mirror->ready()) return -1;
                    // A copy: applying the program may settle values in the record.
                    trelmon::ProgramRecord record;
                    // The record is copied word by word before applying, so the described record
                    // stays unchanged.
                    for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) record.storeWord(w, described->loadWord(w));
                    mirror->apply(record);
                    const trelmon::PresetFileNames names{bankName, subBankName, presetName};
                    // Each cable line looks up, in the engine, the output connected to its input.
                    return trelmon::writePresetText(file, names, nullptr, record, trelmon::DefaultCableTable.data(),
                                                    [&](std::int32_t input) { return mirror->connectedOutput(input); });
                };
                subBankSource.presets.push_back({preset.name, write});
            }
            bankSource.subBanks.push_back(std::move(subBankSource));
        }
        banks.push_back(std::move(bankSource));
    }
    return banks;
}

// Walks save/P0, P1 and onward, each bank's B0, B1 and onward, and each sub-bank's I0, I1 and
// onward, stopping a level at the first folder whose name file cannot be read. For example, a
// missing P2 hides P3. Banks whose second word is not FACTORY are skipped but still counted. Each
// Parametres file is read at once, and empty sub-banks and banks are dropped.
bool readStoreFolder(const std::string& installFolder, std::vector<BankSource>& banks, std::string& error) {
    banks.clear();
    const std::filesystem::path save = std::filesystem::path(installFolder) / "save";
    for (int n = 0;; ++n) {
        const std::filesystem::path bankFolder = save / ("P" + std::to_string(n));
        std::string bankName, kind;
        if (!readNames((bankFolder / "NomPreset").string(), bankName, &kind)) break;
        if (kind != "FACTORY") continue;
        BankSource bank{bankName, {}};
        for (int m = 0;; ++m) {
            const std::filesystem::path subBankFolder = bankFolder / ("B" + std::to_string(m));
            std::string subBankName;
            if (!readNames((subBankFolder / "NomBanque").string(), subBankName, nullptr)) break;
            SubBankSource subBank{subBankName, {}};
            for (int k = 0;; ++k) {
                const std::filesystem::path presetFolder = subBankFolder / ("I" + std::to_string(k));
                std::string presetName;
                if (!readNames((presetFolder / "NomInstrument").string(), presetName, nullptr)) break;
                auto bytes = std::make_shared<std::string>();
                if (!readBytes(presetFolder / "Parametres", *bytes)) {
                    error = "cannot read " + (presetFolder / "Parametres").string() + ": " +
                            (errno != 0 ? std::strerror(errno) : "a read failed");
                    return false;
                }
                subBank.presets.push_back({presetName, [bytes](trelmon::CCPFileIO& file) { return writeBytes(file, *bytes); }});
            }
            if (!subBank.presets.empty()) bank.subBanks.push_back(std::move(subBank));
        }
        if (!bank.subBanks.empty()) banks.push_back(std::move(bank));
    }
    if (banks.empty()) {
        error = "no factory bank in " + save.string();
        return false;
    }
    return true;
}

// One tree over the process-wide store settings serves every bank, and the report adds up across
// them. Banks merged before a failure stay in the store.
bool mergeIntoStore(const std::vector<BankSource>& banks, MergeReport& report, std::string& error) {
    trelmon::PresetTree tree(trelmon::PresetStoreConfig::processWide());
    Merger merger(tree, report);
    for (const BankSource& bank : banks) {
        if (!merger.mergeBank(bank)) {
            error = merger.error();
            return false;
        }
    }
    return true;
}

}  // namespace trelmon::factory
