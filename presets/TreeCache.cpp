// The tree cache, the instance markers and the reload of the preset tree.
#include "TreeCache.h"

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "PresetTree.h"
#include "StoreLock.h"
#include "StoreName.h"

namespace {

bool fileOpens(const PresetStoreConfig& config, const std::string& path, const char* mode) {
    auto io = createFileIO(config);
    if (io->openInInstallDir(path, mode) != 0) return false;
    io->close();
    return true;
}

}  // namespace

int PresetTree::countRunningInstances() {
    presets::StoreGuard guard;
    auto io = createFileIO(config_);
    const std::string folder = config_.workFolder();
    const int files = io->getNbFiles(folder);
    if (files <= 0) return 0;
    std::vector<std::string> names;
    if (io->getFileList(folder, files, names) < 0) return 0;
    const std::string prefix = config_.runningPrefix();
    int count = 0;
    for (const auto& name : names)
        if (name.compare(0, prefix.size(), prefix) == 0) ++count;
    return count;
}

void PresetTree::checkSessionMarker() {
    presets::StoreGuard guard;
    auto io = createFileIO(config_);
    if (fileOpens(config_, config_.sessionFileName(), "rb")) {
        io->removeFile(config_.sessionFileName());
        return;
    }
    if (rebuildNeeded_ || fileOpens(config_, config_.cacheFileName(), "rb")) io->removeFile(config_.cacheFileName());
}

int PresetTree::loadCache() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (rebuildNeeded_ || !fileOpens(config_, config_.cacheFileName(), "rb")) return saveCache(true);
    auto io = createFileIO(config_);
    if (io->openInInstallDir(config_.cacheFileName(), "rb") != 0) return saveCache(true);
    std::vector<std::unique_ptr<Bank>> banks;
    const int result = readTreeInto(*io, banks);
    io->close();
    if (result != 0) return saveCache(true);  // a damaged cache is rebuilt from the folders
    replaceBanks(std::move(banks));
    return 0;
}

int PresetTree::saveCache(bool build) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    std::vector<std::unique_ptr<Bank>> banks;
    const int scanned = scanFolders(banks);
    const int written = writeCacheFile(banks);
    // The tree is built from the folders even when the cache cannot be written.
    if (build) replaceBanks(std::move(banks));
    return scanned != 0 ? scanned : written;
}

void PresetTree::replaceBanks(std::vector<std::unique_ptr<Bank>> banks) {
    for (auto& bank : banks) banks_.push_back(std::move(bank));
}

int PresetTree::scanFolders(std::vector<std::unique_ptr<Bank>>& banks) {
    presets::StoreGuard guard;
    const int bankCount = countBankFolders(config_);
    for (int n = 0; n < bankCount; ++n) {
        const std::string bankPath = bankFolderPath(config_, n);
        auto bank = std::make_unique<Bank>(config_);
        std::string name;
        std::string kind;
        if (const int result = readNameFile(config_, bankPath + "\\" + kBankNameFile, name, &kind); result != 0)
            return result;
        bank->setName(name);
        bank->setUserBank(kind != "FACTORY");
        bank->setFolderIndex(n);
        const int subBankCount = countSubBankFolders(config_, bankPath);
        for (int m = 0; m < subBankCount; ++m) {
            auto subBank = std::make_unique<SubBank>(config_);
            const std::string subBankPath = subBankFolderPath(bankPath, m);
            // A bank that cannot be read whole is left out, and the scan ends with it.
            if (const int result = readNameFile(config_, subBankPath + "\\" + kSubBankNameFile, name); result != 0)
                return result;
            subBank->setName(name);
            const int presetCount = countPresetFolders(config_, bankPath, m);
            for (int k = 0; k < presetCount; ++k) {
                const std::string presetPath = presetFolderPath(bankPath, m, k);
                if (const int result = readNameFile(config_, presetPath + "\\" + kPresetNameFile, name); result != 0)
                    return result;
                auto preset = std::make_unique<Preset>(false);
                preset->setName(name);
                subBank->addPreset(std::move(preset), bankPath, m, false);
            }
            bank->addSubBank(std::move(subBank), bankPath, false);
        }
        banks.push_back(std::move(bank));
    }
    return 0;
}

int PresetTree::writeCacheFile(const std::vector<std::unique_ptr<Bank>>& banks) {
    presets::StoreGuard guard;
    auto io = createFileIO(config_);
    if (const int result = io->openInInstallDir(config_.cacheFileName(), "wb"); result != 0) return result;
    int first = chunk_.attach(io.get());
    auto record = [&](const std::string& tag, std::string_view payload) {
        if (first != 0) return;
        chunk_.setTag(tag.c_str());
        first = chunk_.setPayload(payload);
        if (first == 0) first = chunk_.writeRecord();
    };
    // The counts always match the records that follow, so the reader never meets a header that
    // promises more than the file holds.
    record(config_.productTag().substr(0, 4), treeCode_);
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
    if (first == 0) first = chunk_.flush();
    chunk_.attach(nullptr);
    const int closed = io->close();
    return first != 0 ? first : closed;
}

int PresetTree::readTree(CCPFileIO& file) {
    presets::StoreGuard guard;
    std::vector<std::unique_ptr<Bank>> banks;
    const int result = readTreeInto(file, banks);
    if (result == 0) {
        replaceBanks(std::move(banks));
        rebuildAll();
    }
    return result;
}

int PresetTree::readTreeInto(CCPFileIO& file, std::vector<std::unique_ptr<Bank>>& banks) {
    long nodes = 0;
    if (const int result = chunk_.attach(&file); result != 0) return result;
    auto readName = [&](const char* tag, std::string& name) {
        if (const int result = chunk_.readRecord(tag); result != 0) return result;
        chunk_.getPayload(name);
        return isValidStoreWord(name) ? 0 : -5;
    };
    auto readCount = [&](const char* tag, int& count) {
        if (const int result = chunk_.readRecord(tag); result != 0) return result;
        if (chunk_.getPayloadInt(count) != 0 || count < 1 || count > kMaxCacheCount) return -5;
        nodes += count;
        return nodes > kMaxCacheNodes ? -5 : 0;
    };
    const int result = [&]() {
        if (const int r = chunk_.readRecord(config_.productTag().substr(0, 4).c_str()); r != 0) return r;
        std::string code;
        chunk_.getPayload(code);
        treeCode_ = code.substr(0, 4);
        int bankCount = 0;
        if (const int r = readCount("NBBK", bankCount); r != 0) return r;
        for (int n = 0; n < bankCount; ++n) {
            auto bank = std::make_unique<Bank>(config_);
            std::string name;
            if (const int r = readName("BANK", name); r != 0) return r;
            bank->setName(name);
            std::string type;
            if (chunk_.readRecord("TYPE") == 0) chunk_.getPayload(type);
            bank->setUserBank(type != "FACTORY");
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
            banks.push_back(std::move(bank));
        }
        return 0;
    }();
    chunk_.attach(nullptr);
    return result;
}

void PresetTree::rebuildFromFolders() {
    presets::StoreGuard guard;
    std::vector<std::unique_ptr<Bank>> banks;
    scanFolders(banks);
    std::vector<std::unique_ptr<Bank>> held = std::move(banks_);
    banks_.clear();
    replaceBanks(std::move(banks));
    refreshAll();  // the "All" bank lets go of the held presets before they are freed
    notifyBanksChanged();
    notifySubBanksChanged();
    notifyPresetsChanged();
}

// --- Markers -------------------------------------------------------------------------------------

void PresetTree::writeSessionMarker() {
    presets::StoreGuard guard;
    if (countRunningInstances() != 1) return;
    auto io = createFileIO(config_);
    if (io->openInInstallDir(config_.sessionFileName(), "wb") == 0) io->close();
}

void PresetTree::markOtherInstancesModified() {
    presets::StoreGuard guard;
    const int count = countRunningInstances();
    if (count == 1) return;
    for (int i = 1; i <= count; ++i)
        if (i != instanceNumber_) createModifiedMarker(i);
}

bool PresetTree::hasModifiedMarker(int n) {
    return fileOpens(config_, config_.modifiedPrefix() + std::to_string(n), "r");
}

void PresetTree::createModifiedMarker(int n) {
    auto io = createFileIO(config_);
    if (io->openInInstallDir(config_.modifiedPrefix() + std::to_string(n), "w") == 0) io->close();
}

void PresetTree::deleteModifiedMarker(int n) {
    auto io = createFileIO(config_);
    io->removeFile(config_.modifiedPrefix() + std::to_string(n));
}

int PresetTree::reloadIfModified() {
    presets::StoreGuard guard;
    if (reloadBusy_) return 0;
    // Another process's change shows in the store's change count; the modified markers still
    // count where instances keep "running" files. A store busy in another process is looked at
    // again on a later pass rather than waited for.
    presets::StoreFileLock lock(config_, presets::StoreFileLock::Wait::Try);
    const bool changedElsewhere = lock.held() && lock.generation() != seenGeneration_;
    const bool marked = countRunningInstances() > 1 && hasModifiedMarker(instanceNumber_);
    if (!changedElsewhere && !marked) return 0;
    if (!changedElsewhere && !fileOpens(config_, config_.cacheFileName(), "rb")) return 0;  // the marker stays
    reloadBusy_ = true;
    auto io = createFileIO(config_);
    io->removeFile(config_.cacheFileName());
    // The folders as the other processes left them become the cache and the tree.
    std::vector<std::unique_ptr<Bank>> banks;
    scanFolders(banks);
    writeCacheFile(banks);
    std::vector<std::unique_ptr<Bank>> held = std::move(banks_);
    banks_.clear();
    replaceBanks(std::move(banks));
    if (lock.held()) seenGeneration_ = lock.generation();
    if (marked) deleteModifiedMarker(instanceNumber_);
    refreshAll();
    notifyBanksChanged();
    notifySubBanksChanged();
    notifyPresetsChanged();
    held.clear();
    reloadBusy_ = false;
    return 0;
}
