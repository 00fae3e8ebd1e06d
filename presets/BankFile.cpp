// Bank files: one bank, sub-bank or preset of the folder store as tagged records, and back into
// the store as a new bank folder.
#include "BankFile.h"


#include "CCPFileIO.h"
#include "FolderStore.h"
#include "MessageDialog.h"
#include "PresetNodes.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"
#include "StoreName.h"

namespace trelmon {

namespace {

// Not a word of a file's content: the read failed or the content broke a rule.
constexpr int kCorrupted = -1;

}  // namespace

// --- Export --------------------------------------------------------------------------------------

int Bank::exportBankFile(CCPFileIO& file, int mode, const std::string& storeRoot, int n, int m, int k) {
    // Mode 0 exports the whole bank n, 1 its sub-bank m, and 2 only preset k of that sub-bank; any
    // other mode writes nothing and answers 0.
    if (mode < 0 || mode > 2) return 0;
    // The store lock is held from the first folder read until the last record is flushed, so the
    // file reflects one state of the store.
    presets::StoreGuard guard;
    const std::string bankPath = storeRoot + config_.separator() + folderName('P', n);
    if (const int result = chunk_.attach(&file); result != 0) return result;
    if (const int result = loadBankFromStore(bankPath, mode, m, k); result != 0) return result;
    // Every export carries the code "0000" in its first record, whatever code this bank object
    // held before.
    code_ = "0000";
    return writeBankFile();
}

// Fills this bank object from its folder: first its name, then every readable sub-bank (mode 0) or
// sub-bank m alone, either whole (mode 1) or with preset k only (mode 2).
int Bank::loadBankFromStore(const std::string& bankPath, int mode, int m, int k) {
    folderPath_ = bankPath;
    std::string name;
    // The first word only: a factory bank's " FACTORY" stays behind.
    if (const int result = readNameFile(config_, bankPath + "\\" + kBankNameFile, name); result != 0) return result;
    setName(name);
    if (mode == 0) {
        // Damaged entries are left out, as the preset tree leaves them out.
        const int count = countSubBankFolders(config_, bankPath);
        // A sub-bank whose name file does not read is skipped, but a failure inside a readable one
        // ends the whole export with its code.
        for (int j = 0; j < count; ++j)
            if (nameFileReads(config_, subBankFolderPath(bankPath, j), kSubBankNameFile))
                if (const int result = readSubBankFolder(bankPath, j, -1); result != 0) return result;
        return 0;
    }
    // Example: mode 2 with m = 3 and k = 7 reads sub-bank folder 3 with preset 7 only; mode 1
    // passes -1 so that every readable preset of folder 3 is read.
    return readSubBankFolder(bankPath, m, mode == 2 ? k : -1);
}

// Builds one sub-bank from folder m and adds it to this bank. An onlyPreset of 0 or more reads
// that preset without first checking its name file; -1 reads every preset whose name file reads.
int Bank::readSubBankFolder(const std::string& bankPath, int m, int onlyPreset) {
    auto subBank = std::make_unique<SubBank>(config_);
    std::string name;
    if (const int result = readNameFile(config_, subBankFolderPath(bankPath, m) + "\\" + kSubBankNameFile, name);
        result != 0)
        return result;
    subBank->setName(name);
    if (onlyPreset >= 0) {
        if (const int result = readPresetFolder(bankPath, m, onlyPreset, *subBank); result != 0) return result;
    } else {
        const int count = countPresetFolders(config_, bankPath, m);
        for (int k = 0; k < count; ++k)
            if (nameFileReads(config_, presetFolderPath(bankPath, m, k), kPresetNameFile))
                if (const int result = readPresetFolder(bankPath, m, k, *subBank); result != 0) return result;
    }
    return addSubBank(std::move(subBank), bankPath, false);
}

// Reads one preset folder: its name file, then the parameter text as name and value word pairs,
// each becoming a PresetParam in file order.
int Bank::readPresetFolder(const std::string& bankPath, int m, int k, SubBank& subBank) {
    auto preset = std::make_unique<Preset>(true);
    const std::string folder = presetFolderPath(bankPath, m, k);
    std::string name;
    if (const int result = readNameFile(config_, folder + "\\" + kPresetNameFile, name); result != 0) return result;
    preset->setName(name);
    auto io = createFileIO(config_);
    if (const int result = io->openInInstallDir(folder + "\\" + kParametresFile, "rb"); result != 0) return result;
    // The words of the text two at a time, the name lines and comments left out. Words keep at
    // most 255 bytes, the limit of a record's name or value.
    std::string word;
    std::string value;
    // This buffer only satisfies skipLine, which needs one but stores nothing in it and drops at
    // most 255 characters.
    char skipped[260];
    while (io->readWord(word, kMaxNameLength) == 0) {
        if (word == "Nom" || word.front() == '#') {
            io->skipLine(256, skipped);
            continue;
        }
        if (io->readWord(value, kMaxNameLength) != 0) break;  // a last name without a value
        auto pair = std::make_unique<PresetParam>();
        pair->setName(word);
        pair->setValue(value);
        preset->addParam(std::move(pair));
    }
    io->close();
    subBank.addPreset(std::move(preset), std::string(), m, false);
    return 0;
}

// The shared chunk_ holds one record at a time. Its tag is set, then its payload, then it is
// written; a refused payload writes nothing.
int Bank::writeRecord(const char* tag, std::string_view payload) {
    chunk_.setTag(tag);
    if (const int result = chunk_.setPayload(payload); result != 0) return result;
    return chunk_.writeRecord();
}

// The records are written in the order readBankRecords expects: the product tag with the code,
// BANK, NBSB, then for each sub-bank SBNK and NBPR, and for each preset PRST, NBPA and PARA/PARV
// pairs.
int Bank::writeBankFile() {
    // The first four characters of the product tag, the same tag the import expects first.
    const std::string firstTag = config_.productTag().substr(0, 4);
    if (const int result = writeRecord(firstTag.c_str(), code_); result != 0) return result;
    if (const int result = writeRecord("BANK", name_); result != 0) return result;
    if (const int result = writeRecord("NBSB", formatCount(getSubBankCount())); result != 0) return result;
    for (int j = 0; j < getSubBankCount(); ++j)
        if (const int result = writeSubBankRecords(getSubBank(j)); result != 0) return result;
    return chunk_.flush();
}

int Bank::writeSubBankRecords(const SubBank* subBank) {
    // A missing sub-bank ends the export with -1.
    if (!subBank) return -1;
    if (const int result = writeRecord("SBNK", subBank->getName()); result != 0) return result;
    if (const int result = writeRecord("NBPR", formatCount(subBank->getPresetCount())); result != 0) return result;
    for (int k = 0; k < subBank->getPresetCount(); ++k)
        if (const int result = writePresetRecords(subBank->getPreset(k)); result != 0) return result;
    return 0;
}

int Bank::writePresetRecords(const Preset* preset) {
    if (!preset) return -1;
    if (const int result = writeRecord("PRST", preset->getName()); result != 0) return result;
    if (const int result = writeRecord("NBPA", formatCount(preset->getParamCount())); result != 0) return result;
    for (int i = 0; i < preset->getParamCount(); ++i)
        if (const int result = writeParamRecords(preset->getParam(i)); result != 0) return result;
    return 0;
}

// Each pair is two records, its name and then its value, and the chunk is flushed after every
// pair.
int Bank::writeParamRecords(const PresetParam* param) {
    if (const int result = writeRecord("PARA", param->getName()); result != 0) return result;
    if (const int result = writeRecord("PARV", param->getValue()); result != 0) return result;
    return chunk_.flush();
}

// --- Import --------------------------------------------------------------------------------------

void Bank::showImportFailed() {
    MessageDialog::show(1, "Import failed", "Your file seems to be corrupted !", "OK", nullptr);
}

void Bank::showImportNotStored(const std::string& bankName) {
    MessageDialog::show(1, "Import failed",
                        "The bank \"" + bankName + "\" could not be written into the preset store. Nothing was imported.",
                        "OK", nullptr);
}

// The whole file is read into this bank object before anything is written, so a file that fails
// part way adds nothing to the store.
int Bank::importBankFile(const std::string& /*storeRoot*/, CCPFileIO& file) {
    presets::StoreGuard guard;
    if (const int result = chunk_.attach(&file); result != 0) return result;
    if (const int result = readBankRecords(file); result != 0) {
        showImportFailed();
        return result;
    }
    // The bank goes under a new folder number; a failure here gets its own message, which names
    // the bank.
    const int result = saveBankToStore();
    if (result != 0) showImportNotStored(name_);
    return result;
}

// storeName chooses the rule: bank, sub-bank and preset names must pass isValidStoreName, and
// parameter names and values must pass isValidStoreWord. A payload that breaks the rule gives
// kCorrupted.
int Bank::readName(const char* tag, std::string& name, bool storeName) {
    if (const int result = chunk_.readRecord(tag); result != 0) return result;
    chunk_.getPayload(name);
    return (storeName ? isValidStoreName(name) : isValidStoreWord(name)) ? 0 : kCorrupted;
}

int Bank::readCount(const char* tag, int& count) {
    if (const int result = chunk_.readRecord(tag); result != 0) return result;
    // Gives -5 when the payload does not read as a number, the same code the callers give for
    // counts beyond the limits.
    return chunk_.getPayloadInt(count) == 0 ? 0 : -5;
}

int Bank::readBankRecords(CCPFileIO& file) {
    totalPairs_ = 0;
    if (const int result = chunk_.attach(&file); result != 0) return result;
    // The first record must carry the product tag's first four characters, and the first four
    // characters of its payload become code_.
    if (const int result = chunk_.readRecord(config_.productTag().substr(0, 4).c_str()); result != 0) return result;
    std::string code;
    chunk_.getPayload(code);
    code_ = code.substr(0, 4);
    if (const int result = chunk_.readRecord("BANK"); result != 0) return result;
    // A BANK record whose tag did not match ends with -1 even when readRecord answered 0.
    if (!chunk_.tagMatched()) return -1;
    std::string name;
    chunk_.getPayload(name);
    if (!isValidStoreName(name)) return kCorrupted;
    setName(name);
    int count = 0;
    if (const int result = readCount("NBSB", count); result != 0) return result;
    // A file holds 1 to kMaxBankFileSubBanks sub-banks. A count of 0, a negative count or a larger
    // one is refused with -5 before anything is allocated.
    if (count <= 0 || count > kMaxBankFileSubBanks) return -5;
    return readSubBankRecords(count);
}

int Bank::readSubBankRecords(int count) {
    for (int j = 0; j < count; ++j) {
        auto subBank = std::make_unique<SubBank>(config_);
        std::string name;
        if (const int result = readName("SBNK", name, true); result != 0) return result;
        subBank->setName(name);
        int presets = 0;
        if (const int result = readCount("NBPR", presets); result != 0) return result;
        // Each sub-bank needs from 1 to kMaxBankFilePresets presets, so an empty sub-bank is
        // refused.
        if (presets < 1 || presets > kMaxBankFilePresets) return -5;
        if (const int result = readPresetRecords(*subBank, presets); result != 0) return result;
        addSubBank(std::move(subBank), std::string(), false);
    }
    return 0;
}

int Bank::readPresetRecords(SubBank& subBank, int count) {
    for (int k = 0; k < count; ++k) {
        auto preset = std::make_unique<Preset>(true);
        std::string name;
        if (const int result = readName("PRST", name, true); result != 0) return result;
        preset->setName(name);
        int pairs = 0;
        if (const int result = readCount("NBPA", pairs); result != 0) return result;
        // A preset may hold no pairs at all, but no more than kMaxBankFilePairs.
        if (pairs < 0 || pairs > kMaxBankFilePairs) return -5;
        // totalPairs_, cleared in readBankRecords, counts pairs across the whole file. Example: 64
        // presets of 16384 pairs reach exactly 1048576, which is allowed; a 65th preset with any
        // pair is refused.
        totalPairs_ += pairs;
        if (totalPairs_ > kMaxBankFileTotalPairs) return -5;
        if (const int result = readParamRecords(*preset, pairs); result != 0) return result;
        subBank.addPreset(std::move(preset), std::string(), subBank.getIndex(), false);
    }
    return 0;
}

int Bank::readParamRecords(Preset& preset, int count) {
    for (int i = 0; i < count; ++i) {
        std::string name;
        std::string value;
        // Each pair becomes one line "name value" of the preset's text: both must be single words.
        if (const int result = readName("PARA", name, false); result != 0) return result;
        if (const int result = readName("PARV", value, false); result != 0) return result;
        auto pair = std::make_unique<PresetParam>();
        pair->setName(name);
        pair->setValue(value);
        preset.addParam(std::move(pair));
    }
    return 0;
}

// Makes the preset's folder, which must not exist yet, and writes its name file. It then writes
// one "name value" line per pair, the form readPresetFolder reads back.
int Bank::writePresetFolder(CCPFileIO& io, const std::string& subBankPath, const Preset& preset, int k) {
    if (const int result = io.makeDirChecked(subBankPath, folderName('I', k)); result != 0) return result;
    const std::string folder = subBankPath + "\\" + folderName('I', k);
    if (const int result = writeNameFile(config_, folder + "\\" + kPresetNameFile, "w", preset.getName(), false);
        result != 0)
        return result;
    auto text = createFileIO(config_);
    if (const int result = text->openInInstallDir(folder + "\\" + kParametresFile, "w"); result != 0) return result;
    int result = 0;
    // The loop stops at the first failed write, but the file is still closed. A write failure
    // takes precedence over the close result, and the atomic writer never lets unfinished text
    // replace a file.
    for (int i = 0; i < preset.getParamCount() && result == 0; ++i) {
        const PresetParam* pair = preset.getParam(i);
        const std::string line = pair->getName() + " " + pair->getValue() + "\n";
        result = text->write(line.data(), 1, line.size());
    }
    const int closed = text->close();
    return result != 0 ? result : closed;
}

// Writes sub-bank j under bankPath: its folder, its name file, then one preset folder for each
// preset, numbered from 0 in this bank's order.
int Bank::writeSubBankFolder(CCPFileIO& io, const std::string& bankPath, int j) {
    const SubBank* subBank = getSubBank(j);
    if (const int result = io.makeDirChecked(bankPath, folderName('B', j)); result != 0) return result;
    const std::string path = subBankFolderPath(bankPath, j);
    if (const int result = writeNameFile(config_, path + "\\" + kSubBankNameFile, "w", subBank->getName(), false);
        result != 0)
        return result;
    for (int k = 0; k < subBank->getPresetCount(); ++k)
        if (const int result = writePresetFolder(io, path, *subBank->getPreset(k), k); result != 0) return result;
    return 0;
}

int Bank::saveBankToStore() {
    presets::StoreGuard guard;
    // The bank is written whole into a staging folder first and then takes the first free bank
    // number in one rename that never replaces a folder: a failed import leaves nothing behind, and
    // a folder left over under that number is never mixed into the new bank.
    const int n = countBankFolders(config_);
    const std::string root = config_.storeRoot();
    const std::string staging = workFolderName("import");
    auto io = createFileIO(config_);
    if (const int result = io->makeDirChecked(root, staging); result != 0) return result;
    const std::string stagingPath = root + config_.separator() + staging;
    // Each later step runs only while result is still 0, so the first failure skips everything
    // after it.
    int result = writeNameFile(config_, stagingPath + "\\" + kBankNameFile, "w", name_, false);
    for (int j = 0; j < getSubBankCount() && result == 0; ++j) result = writeSubBankFolder(*io, stagingPath, j);
    if (result == 0) result = io->renameEntryChecked(root, staging, folderName('P', n));
    if (result != 0) {
        // Removes the staging folder with all that was written into it, whether a write or the
        // final rename failed.
        io->removeDir(stagingPath);
        return result;
    }
    // Only a successful store gives this object its new folder number and marks it as a user bank.
    folderIndex_ = n;
    user_ = true;
    return 0;
}

}  // namespace trelmon
