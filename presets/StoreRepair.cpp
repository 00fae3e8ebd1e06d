// The self-repair of the folder store: brings "save" and every bank, sub-bank and preset folder
// back into the layout, without ever deleting a folder that holds a bank, sub-bank or preset.
#include "StoreRepair.h"

#include <algorithm>
#include <charconv>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "PresetTree.h"
#include "StoreLock.h"

bool parseStoreFolderName(std::string_view name, char prefix, int& number, bool& bare) {
    bare = !name.empty() && name.front() >= '0' && name.front() <= '9';
    std::string_view digits = name;
    if (!bare) {
        if (name.size() < 2 || name.front() != prefix) return false;
        digits.remove_prefix(1);
    }
    const char* begin = digits.data();
    const char* end = digits.data() + digits.size();
    if (!bare && *begin == '-') {
        if (digits.size() < 2 || begin[1] < '0' || begin[1] > '9') return false;
    }
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return false;
    number = value;
    return true;
}

namespace {

struct FolderEntry {
    int number;
    bool bare;
    std::string name;
};

}  // namespace

int PresetTree::repairLevel(const std::string& path, const char* keptFile, const char* defaultName, char childPrefix,
                            std::vector<int>& childNumbers) {
    childNumbers.clear();
    auto io = createFileIO(config_);
    const int files = io->getNbFiles(path);
    const int folders = io->getNbDir(path);
    // A folder that cannot be listed is left exactly as it is.
    if (files < 0 || folders < 0) return -1;
    if (files > 0) {
        std::vector<std::string> names;
        if (io->getFileList(path, files, names) >= 0)
            for (const auto& name : names)
                if (name != keptFile) io->removeFile(path + "\\" + name);
    }
    if (io->getNbFiles(path) == 0) {
        writeNameFile(config_, path + "\\" + keptFile, "wb", defaultName, false);
        rebuildNeeded_ = true;
    }
    if (folders == 0) {
        io->makeDir(path, folderName(childPrefix, 0));
        rebuildNeeded_ = true;
    }
    const int now = io->getNbDir(path);
    if (now < 0) return -1;
    std::vector<std::string> names;
    if (io->getDirList(path, now, names) < 0) return -1;
    std::vector<FolderEntry> entries;
    for (const auto& name : names) {
        FolderEntry entry{0, false, name};
        if (parseStoreFolderName(name, childPrefix, entry.number, entry.bare)) {
            entries.push_back(entry);
        } else {
            io->removeDir(path + "\\" + name);
            rebuildNeeded_ = true;
        }
    }
    // By number; a bare-number folder (a node caught in the middle of a renumbering) after the
    // folder that already carries its number.
    std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.number != b.number) return a.number < b.number;
        return !a.bare && b.bare;
    });
    std::vector<int> staged;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int position = static_cast<int>(i);
        if (entries[i].name == folderName(childPrefix, position)) continue;
        rebuildNeeded_ = true;
        const std::string bare = std::to_string(position);
        if (entries[i].name == bare || io->renameEntryChecked(path, entries[i].name, bare) == 0)
            staged.push_back(position);
    }
    for (int position : staged) io->renameEntryChecked(path, std::to_string(position), folderName(childPrefix, position));
    for (std::size_t i = 0; i < entries.size(); ++i) childNumbers.push_back(static_cast<int>(i));
    return 0;
}

int PresetTree::repairRoot() {
    presets::StoreGuard guard;
    std::vector<int> banks;
    const std::string root = config_.storeRoot();
    const std::string controlMidi = config_.controlMidiPath().substr(root.size() + config_.separator().size());
    if (repairLevel(root, controlMidi.c_str(), "", 'P', banks) == 0)
        for (int n : banks) repairBankFolder(n);
    // The tree in memory must not point at folders the repair moved.
    if (rebuildNeeded_) rebuildFromFolders();
    return 0;
}

int PresetTree::repairBankFolder(int n) {
    presets::StoreGuard guard;
    std::vector<int> subBanks;
    if (repairLevel(bankFolderPath(config_, n), kBankNameFile, "Default_Bank", 'B', subBanks) == 0)
        for (int m : subBanks) repairSubBankFolder(n, m);
    return 0;
}

int PresetTree::repairSubBankFolder(int n, int m) {
    presets::StoreGuard guard;
    std::vector<int> presets;
    if (repairLevel(subBankFolderPath(bankFolderPath(config_, n), m), kSubBankNameFile, "Default_SubBank", 'I',
                    presets) == 0)
        for (int k : presets) cleanPresetFolder(n, m, k);
    return 0;
}

int PresetTree::cleanPresetFolder(int n, int m, int k) {
    presets::StoreGuard guard;
    auto io = createFileIO(config_);
    const std::string path = presetFolderPath(bankFolderPath(config_, n), m, k);
    std::vector<std::string> names;
    const int folders = io->getNbDir(path);
    if (folders < 0) return -1;
    if (folders > 0 && io->getDirList(path, folders, names) >= 0)
        for (const auto& name : names) io->removeDir(path + "\\" + name);
    const int files = io->getNbFiles(path);
    if (files < 0 || io->getFileList(path, files, names) < 0) return -1;
    bool hasName = false;
    bool hasParametres = false;
    for (const auto& name : names) {
        std::string head = name.substr(0, 5);
        for (char& c : head)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (name == kPresetNameFile) {
            hasName = true;
        } else if (name == kParametresFile) {
            hasParametres = true;
        } else if (head != "PATCH") {
            io->removeFile(path + "\\" + name);
        }
    }
    // Each missing file is made; an existing "Parametres" keeps the user's parameters.
    if (!hasName) {
        writeNameFile(config_, path + "\\" + kPresetNameFile, "wb", "Default_Preset", false);
        rebuildNeeded_ = true;
    }
    if (!hasParametres) {
        writeNameFile(config_, path + "\\" + kParametresFile, "wb", "", false);
        rebuildNeeded_ = true;
    }
    return 0;
}
