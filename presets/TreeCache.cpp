/*
 * Builds, writes and reads the tree cache and handles its marker files, each through a fresh file
 * I/O object made from the configuration. scanFolders builds banks from the folder store's name
 * files. write serialises them as tagged records through chunk_, and read parses that same
 * sequence back while enforcing per-count and total-node limits. The scan sets scanLeftOut_, and
 * writeSessionMarker reads it, so a scan with gaps never leaves a session marker behind. The
 * markers are empty files: only whether they exist carries meaning.
 */
#include "TreeCache.h"

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "StoreName.h"

namespace trelmon {

TreeCache::TreeCache(const PresetStoreConfig& config) : config_(config) {}

// Answers true only when the open succeeds; the file is closed again at once.
bool TreeCache::opens(const std::string& path, const char* mode) const {
    auto io = createFileIO(config_);
    if (io->openInInstallDir(path, mode) != 0) return false;
    io->close();
    return true;
}

bool TreeCache::exists() const { return opens(config_.cacheFileName(), "rb"); }

void TreeCache::remove() { createFileIO(config_)->removeFile(config_.cacheFileName()); }

int TreeCache::scanFolders(std::vector<std::unique_ptr<Bank>>& banks) const {
    // A damaged entry (a link in a folder's place, a name file that does not read) is left out and
    // the scan goes on past it: one damaged preset never hides the presets numbered after it. The
    // entries keep their folder numbers, so the store has gaps then.
    scanLeftOut_ = false;
    std::string name;
    // Every call writes into the one shared name. For bank folders, second also receives the kind
    // that is compared with "FACTORY".
    auto readName = [&](const std::string& folder, const char* nameFile, std::string* second = nullptr) {
        if (readNameFile(config_, folder + "\\" + nameFile, name, second) == 0) return true;
        scanLeftOut_ = true;
        return false;
    };
    const int bankNumbers = countBankFolders(config_);
    for (int n = 0; n < bankNumbers; ++n) {
        const std::string bankPath = bankFolderPath(config_, n);
        std::string kind;
        // Any kind other than "FACTORY", including an empty one, makes a user bank.
        if (!readName(bankPath, kBankNameFile, &kind)) continue;
        auto bank = std::make_unique<Bank>(config_);
        bank->setName(name);
        bank->setUserBank(kind != "FACTORY");
        bank->setFolderIndex(n);
        const int subBankNumbers = countSubBankFolders(config_, bankPath);
        for (int m = 0; m < subBankNumbers; ++m) {
            const std::string subBankPath = subBankFolderPath(bankPath, m);
            if (!readName(subBankPath, kSubBankNameFile)) continue;
            auto subBank = std::make_unique<SubBank>(config_);
            subBank->setName(name);
            const int presetNumbers = countPresetFolders(config_, bankPath, m);
            for (int k = 0; k < presetNumbers; ++k) {
                if (!readName(presetFolderPath(bankPath, m, k), kPresetNameFile)) continue;
                auto preset = std::make_unique<Preset>(false);
                preset->setName(name);
                // The index is the folder number, not the position. For example, if presets 0 and
                // 2 read and 1 does not, the sub-bank holds indices 0 and 2.
                preset->setIndex(k);
                subBank->addScannedPreset(std::move(preset));
            }
            // A sub-bank without a preset that reads has nothing to play or show.
            if (subBank->getPresetCount() == 0) {
                scanLeftOut_ = true;
                continue;
            }
            // The index is set only once the sub-bank is known to be kept.
            subBank->setIndex(m);
            bank->addScannedSubBank(std::move(subBank));
        }
        if (bank->getSubBankCount() == 0) {
            scanLeftOut_ = true;
            continue;
        }
        banks.push_back(std::move(bank));
    }
    // Unreadable entries count as left out rather than as errors, so the scan always answers 0.
    return 0;
}

int TreeCache::write(const std::vector<std::unique_ptr<Bank>>& banks, const std::string& treeCode) {
    auto io = createFileIO(config_);
    if (const int result = io->openInInstallDir(config_.cacheFileName(), "wb"); result != 0) return result;
    // first holds the first error, starting with attach's result. Once it is non-zero, record
    // writes nothing more.
    int first = chunk_.attach(io.get());
    auto record = [&](const std::string& tag, std::string_view payload) {
        if (first != 0) return;
        chunk_.setTag(tag.c_str());
        first = chunk_.setPayload(payload);
        if (first == 0) first = chunk_.writeRecord();
    };
    // The counts always match the records that follow, so the reader never meets a header that
    // promises more than the file holds.
    record(config_.productTag().substr(0, 4), treeCode);
    record("NBBK", formatCount(static_cast<int>(banks.size())));
    for (const auto& bank : banks) {
        record("BANK", bank->getName());
        record("TYPE", bank->isUserBank() ? "USER" : "FACTORY");
        record("NBSB", formatCount(bank->getSubBankCount()));
        for (int m = 0; m < bank->getSubBankCount(); ++m) {
            const SubBank* subBank = bank->getSubBank(m);
            record("SBNK", subBank->getName());
            record("NBPR", formatCount(subBank->getPresetCount()));
            for (int k = 0; k < subBank->getPresetCount(); ++k) record("PRST", subBank->getPreset(k)->getName());
        }
    }
    // The flush runs only when every record succeeded. chunk_ is detached before close so it keeps
    // no pointer to io.
    if (first == 0) first = chunk_.flush();
    chunk_.attach(nullptr);
    const int closed = io->close();
    // A write or flush error is preferred over the close's result.
    return first != 0 ? first : closed;
}

int TreeCache::readFile(std::vector<std::unique_ptr<Bank>>& banks, std::string& treeCode) {
    auto io = createFileIO(config_);
    if (const int result = io->openInInstallDir(config_.cacheFileName(), "rb"); result != 0) return result;
    const int result = read(*io, banks, treeCode);
    io->close();
    return result;
}

int TreeCache::read(CCPFileIO& file, std::vector<std::unique_ptr<Bank>>& banks, std::string& treeCode) {
    long nodes = 0;
    if (const int result = chunk_.attach(&file); result != 0) return result;
    auto readName = [&](const char* tag, std::string& name) {
        if (const int result = chunk_.readRecord(tag); result != 0) return result;
        chunk_.getPayload(name);
        return isValidStoreWord(name) ? 0 : -5;
    };
    auto readCount = [&](const char* tag, int& count) {
        if (const int result = chunk_.readRecord(tag); result != 0) return result;
        // Counts must lie in 1..65536, so a zero count, such as a cache written with no banks,
        // reads as -5.
        if (chunk_.getPayloadInt(count) != 0 || count < 1 || count > kMaxCount) return -5;
        nodes += count;
        // nodes sums every count record. For example, 2 banks with 3 sub-banks each and 10 presets
        // in each sub-bank gives 2 + 6 + 60 = 68.
        return nodes > kMaxNodes ? -5 : 0;
    };
    // Run as an immediately invoked lambda so that every early return still reaches the detach
    // below.
    const int result = [&]() {
        if (const int r = chunk_.readRecord(config_.productTag().substr(0, 4).c_str()); r != 0) return r;
        std::string code;
        chunk_.getPayload(code);
        // The tree code is kept to its first four characters.
        treeCode = code.substr(0, 4);
        int bankCount = 0;
        if (const int r = readCount("NBBK", bankCount); r != 0) return r;
        for (int n = 0; n < bankCount; ++n) {
            auto bank = std::make_unique<Bank>(config_);
            std::string name;
            if (const int r = readName("BANK", name); r != 0) return r;
            bank->setName(name);
            std::string type;
            // When no TYPE record reads, type stays empty and the bank becomes a user bank.
            if (chunk_.readRecord("TYPE") == 0) chunk_.getPayload(type);
            bank->setUserBank(type != "FACTORY");
            // The position in the cache is taken as the folder number, which is why a scan with
            // gaps must not leave a session marker.
            bank->setFolderIndex(n);
            const std::string bankPath = bankFolderPath(config_, n);
            int subBankCount = 0;
            if (const int r = readCount("NBSB", subBankCount); r != 0) return r;
            for (int m = 0; m < subBankCount; ++m) {
                auto subBank = std::make_unique<SubBank>(config_);
                if (const int r = readName("SBNK", name); r != 0) return r;
                subBank->setName(name);
                int presetCount = 0;
                if (const int r = readCount("NBPR", presetCount); r != 0) return r;
                for (int k = 0; k < presetCount; ++k) {
                    if (const int r = readName("PRST", name); r != 0) return r;
                    auto preset = std::make_unique<Preset>(false);
                    preset->setName(name);
                    subBank->addPreset(std::move(preset), bankPath, m, false);
                }
                bank->addSubBank(std::move(subBank), bankPath, false);
            }
            // A bank is appended only when complete; on error the partial bank is dropped and the
            // banks before it stay.
            banks.push_back(std::move(bank));
        }
        return 0;
    }();
    chunk_.attach(nullptr);
    return result;
}

// --- Markers -------------------------------------------------------------------------------------

int TreeCache::countRunningInstances() const {
    auto io = createFileIO(config_);
    const std::string folder = config_.workFolder();
    const int files = io->getNbFiles(folder);
    // An empty folder or a failed count answers 0.
    if (files <= 0) return 0;
    std::vector<std::string> names;
    if (io->getFileList(folder, files, names) < 0) return 0;
    const std::string prefix = config_.runningPrefix();
    int count = 0;
    for (const auto& name : names)
        if (name.compare(0, prefix.size(), prefix) == 0) ++count;
    return count;
}

bool TreeCache::hasSessionMarker() const { return opens(config_.sessionFileName(), "rb"); }

void TreeCache::removeSessionMarker() { createFileIO(config_)->removeFile(config_.sessionFileName()); }

void TreeCache::writeSessionMarker() {
    // The cache holds names in folder order without numbers: after a scan that left entries out
    // its positions are not the folders' numbers, so it is never trusted over the folders then.
    if (scanLeftOut_ || countRunningInstances() != 1) return;
    auto io = createFileIO(config_);
    // Opening for writing creates the empty marker; a failed open is ignored.
    if (io->openInInstallDir(config_.sessionFileName(), "wb") == 0) io->close();
}

// For n = 3 the marker is the modified prefix followed by "3".
bool TreeCache::hasModifiedMarker(int n) const { return opens(config_.modifiedPrefix() + std::to_string(n), "r"); }

void TreeCache::createModifiedMarker(int n) {
    auto io = createFileIO(config_);
    if (io->openInInstallDir(config_.modifiedPrefix() + std::to_string(n), "w") == 0) io->close();
}

void TreeCache::deleteModifiedMarker(int n) {
    createFileIO(config_)->removeFile(config_.modifiedPrefix() + std::to_string(n));
}

}  // namespace trelmon
