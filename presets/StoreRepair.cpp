#include "StoreRepair.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"
#include "StoreName.h"

namespace trelmon {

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

// Gives the folders the names prefix0, prefix1 ... in the order of the list, skipping every number
// that an entry other than a folder bears (a link in a folder's place keeps its number: it is never
// moved, and no folder takes its name). Every folder that moves first takes a bare number above all
// numbers in use, so no rename meets a name that is still taken (a bare folder of an earlier
// cut-short renumbering included), and a renumbering that is cut short itself leaves only bare
// numbers that the next one puts in order. Answers each folder's number afterwards (-1 for one left
// under a bare number) and sets moved when a folder moved.
std::vector<int> renumberInOrder(CCPFileIO& io, const std::string& path, char prefix,
                                 const std::vector<FolderEntry>& entries, const std::vector<std::string>& otherNames,
                                 bool& moved) {
    std::vector<int> pinned;
    long long above = static_cast<long long>(entries.size());
    for (const FolderEntry& entry : entries) above = std::max(above, static_cast<long long>(entry.number) + 1);
    for (const std::string& name : otherNames) {
        int number = 0;
        bool bare = false;
        if (!parseStoreFolderName(name, prefix, number, bare)) continue;
        above = std::max(above, static_cast<long long>(number) + 1);
        if (!bare && number >= 0) pinned.push_back(number);
    }
    std::sort(pinned.begin(), pinned.end());
    std::vector<int> numbers(entries.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        while (std::binary_search(pinned.begin(), pinned.end(), next)) ++next;
        numbers[i] = next++;
    }
    if (above + static_cast<long long>(entries.size()) > INT_MAX) {
        for (std::size_t i = 0; i < entries.size(); ++i) numbers[i] = entries[i].bare ? -1 : entries[i].number;
        return numbers;
    }
    std::vector<std::pair<std::size_t, std::string>> staged;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == folderName(prefix, numbers[i])) continue;
        const std::string bare = std::to_string(above + static_cast<long long>(i));
        if (io.renameEntryChecked(path, entries[i].name, bare) == 0)
            staged.emplace_back(i, bare);
        else
            numbers[i] = entries[i].bare ? -1 : entries[i].number;
    }
    for (const auto& [i, bare] : staged)
        if (io.renameEntryChecked(path, bare, folderName(prefix, numbers[i])) != 0) numbers[i] = -1;
    moved = moved || !staged.empty();
    return numbers;
}

// The names of the folders of path, or of its other entries (files and links).
std::vector<std::string> listNames(CCPFileIO& io, const std::string& path, bool folders) {
    std::vector<std::string> names;
    const int count = folders ? io.getNbDir(path) : io.getNbFiles(path);
    if (count > 0) (folders ? io.getDirList(path, count, names) : io.getFileList(path, count, names));
    return names;
}

}  // namespace

StoreRepair::StoreRepair(const PresetStoreConfig& config) : config_(config) {}

int StoreRepair::repairLevel(const std::string& path, const char* keptFile, const char* defaultName, char childPrefix,
                            std::vector<int>& childNumbers) {
    childNumbers.clear();
    auto io = createFileIO(config_);
    const int files = io->getNbFiles(path);
    const int folders = io->getNbDir(path);
    // A folder that cannot be listed is left exactly as it is.
    if (files < 0 || folders < 0) return -1;
    // The lock between processes is no stray file: removing it while another process holds it
    // would let a third one in beside it. A link is never removed (the file layer refuses to).
    if (files > 0) {
        std::vector<std::string> names;
        if (io->getFileList(path, files, names) >= 0)
            for (const auto& name : names)
                if (name != presets::kStoreLockFileName && name != keptFile) io->removeFile(path + "\\" + name);
    }
    if (io->getEntryKind(path + "\\" + keptFile) == StoreEntryKind::Missing) {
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
    bool moved = false;
    for (int number : renumberInOrder(*io, path, childPrefix, entries, listNames(*io, path, false), moved))
        if (number >= 0) childNumbers.push_back(number);
    if (moved) rebuildNeeded_ = true;
    return 0;
}

void StoreRepair::repairRoot() {
    std::vector<int> banks;
    const std::string root = config_.storeRoot();
    const std::string controlMidi = config_.controlMidiPath().substr(root.size() + config_.separator().size());
    if (repairLevel(root, controlMidi.c_str(), "", 'P', banks) == 0)
        for (int n : banks) repairBankFolder(n);
}

void StoreRepair::repairBankFolder(int n) {
    std::vector<int> subBanks;
    if (repairLevel(bankFolderPath(config_, n), kBankNameFile, "Default_Bank", 'B', subBanks) == 0)
        for (int m : subBanks) repairSubBankFolder(n, m);
}

void StoreRepair::repairSubBankFolder(int n, int m) {
    std::vector<int> presets;
    if (repairLevel(subBankFolderPath(bankFolderPath(config_, n), m), kSubBankNameFile, "Default_SubBank", 'I',
                    presets) == 0)
        for (int k : presets) cleanPresetFolder(n, m, k);
}

int StoreRepair::cleanPresetFolder(int n, int m, int k) {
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

// --- Recovery at start ------------------------------------------------------------------------------

namespace {

constexpr const char* kDefaultNames[] = {"Default_Bank", "Default_SubBank", "Default_Preset"};
constexpr const char* kNameFiles[] = {kBankNameFile, kSubBankNameFile, kPresetNameFile};
constexpr char kChildPrefixes[] = {'B', 'I'};

}  // namespace

void StoreRepair::recoverLevel(const std::string& path, char childPrefix, bool& changed,
                              std::vector<std::string>* childNames) {
    auto io = createFileIO(config_);
    for (const auto& name : listNames(*io, path, false))
        if (isTemporaryFileName(name) && io->removeAbandonedFile(path + "\\" + name) == 0) changed = true;
    if (!childNames) return;
    childNames->clear();
    std::vector<FolderEntry> entries;
    for (const auto& name : listNames(*io, path, true)) {
        FolderEntry entry{0, false, name};
        if (isWorkFolderName(name)) {
            // A folder being made or removed when its process stopped: never part of the store.
            io->removeDir(path + "\\" + name);
            changed = true;
        } else if (parseStoreFolderName(name, childPrefix, entry.number, entry.bare)) {
            entries.push_back(entry);
        }
    }
    // Bare numbers of an interrupted renumbering and gaps of an interrupted delete: the folders
    // take the numbers 0, 1, 2 ... in the order of their numbers again, through bare numbers,
    // around the numbers that links keep.
    std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.number != b.number) return a.number < b.number;
        return !a.bare && b.bare;
    });
    renumberInOrder(*io, path, childPrefix, entries, listNames(*io, path, false), changed);
    for (const auto& name : listNames(*io, path, true)) {
        int number = 0;
        bool bare = false;
        if (parseStoreFolderName(name, childPrefix, number, bare) && !bare && number >= 0 &&
            name == folderName(childPrefix, number))
            childNames->push_back(name);
    }
    std::sort(childNames->begin(), childNames->end(), [&](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
    });
}

// A name for a node whose name file is missing or empty: the name that the node's first preset
// text recorded when it was last saved (its three header lines name bank, sub-bank and preset),
// else the default name; unique among the node's siblings.
std::string StoreRepair::recoveredName(const std::string& path, int level, const std::vector<std::string>& siblings) {
    std::string textPath = path;
    for (int below = level; below < 2; ++below) {
        textPath += '\\';  // not joined to a temporary: GCC 12 raises a false -Wrestrict there
        textPath += folderName(kChildPrefixes[below], 0);
    }
    textPath += "\\";
    textPath += kParametresFile;
    std::string recorded;
    auto io = createFileIO(config_);
    if (io->openInInstallDir(textPath, "rb") == 0) {
        std::string line;
        int lineNumber = 0;
        char c = 0;
        while (lineNumber <= level && io->read(&c, 1, 1) == 1 && line.size() < 1024) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (lineNumber == level && line.compare(0, 4, "Nom ") == 0) {
                const std::size_t colon = line.find(" : ");
                if (colon != std::string::npos) recorded = line.substr(colon + 3);
            }
            line.clear();
            ++lineNumber;
        }
        io->close();
    }
    return uniqueStoreName(isValidStoreName(recorded) ? recorded : std::string(kDefaultNames[level]), siblings);
}

int StoreRepair::makeDefaultPreset(const std::string& folder) {
    if (const int result = writeNameFile(config_, folder + "\\" + kPresetNameFile, "wb", kDefaultNames[2], false);
        result != 0)
        return result;
    return writeNameFile(config_, folder + "\\" + kParametresFile, "wb", "", false);
}

int StoreRepair::makeDefaultSubBank(const std::string& folder) {
    if (const int result = writeNameFile(config_, folder + "\\" + kSubBankNameFile, "wb", kDefaultNames[1], false);
        result != 0)
        return result;
    return createFolderAtomically(config_, folder, folderName('I', 0),
                                  [&](const std::string& preset) { return makeDefaultPreset(preset); });
}

bool StoreRepair::recoverInterruptedWork() {
    bool changed = false;
    // Temporary files of the cache and the markers.
    recoverLevel(config_.workFolder(), 'P', changed, nullptr);
    const std::string root = config_.storeRoot();
    std::vector<std::string> bankFolders;
    recoverLevel(root, 'P', changed, &bankFolders);

    // Every folder of one level: its name file is read, or a name is found for it; a folder
    // without any child gets the default child the self-repair gives it.
    auto recoverNames = [&](const std::string& parent, const std::vector<std::string>& folders, int level) {
        std::vector<std::string> names(folders.size());
        std::vector<std::string> taken;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (readNameFile(config_, parent + "\\" + folders[i] + "\\" + kNameFiles[level], names[i]) != 0)
                names[i].clear();
            if (!names[i].empty()) taken.push_back(names[i]);
        }
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!names[i].empty()) continue;
            const std::string path = parent + "\\" + folders[i];
            const std::string name = recoveredName(path, level, taken);
            if (writeNameFile(config_, path + "\\" + kNameFiles[level], "wb", name, false) == 0) {
                taken.push_back(name);
                changed = true;
            }
        }
    };
    auto ensureChild = [&](const std::string& path, std::vector<std::string>& children, int level) {
        if (!children.empty()) return;
        const std::string child = folderName(kChildPrefixes[level], 0);
        if (createFolderAtomically(config_, path, child, [&](const std::string& folder) {
                return level == 0 ? makeDefaultSubBank(folder) : makeDefaultPreset(folder);
            }) == 0) {
            children.push_back(child);
            changed = true;
        }
    };

    recoverNames(root, bankFolders, 0);
    for (const auto& bankFolder : bankFolders) {
        const std::string bankPath = root + "\\" + bankFolder;
        std::vector<std::string> subBankFolders;
        recoverLevel(bankPath, 'B', changed, &subBankFolders);
        ensureChild(bankPath, subBankFolders, 0);
        recoverNames(bankPath, subBankFolders, 1);
        for (const auto& subBankFolder : subBankFolders) {
            const std::string subBankPath = bankPath + "\\" + subBankFolder;
            std::vector<std::string> presetFolders;
            recoverLevel(subBankPath, 'I', changed, &presetFolders);
            ensureChild(subBankPath, presetFolders, 1);
            recoverNames(subBankPath, presetFolders, 2);
            for (const auto& presetFolder : presetFolders)
                recoverLevel(subBankPath + "\\" + presetFolder, 'I', changed, nullptr);
        }
    }
    if (changed) rebuildNeeded_ = true;
    return changed;
}

}  // namespace trelmon
