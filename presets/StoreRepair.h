// The self-repair of the folder store and the recovery at start. The repair brings "save" and
// every bank, sub-bank and preset folder back into the layout of the store (stray files and
// folders removed, numbering without gaps, missing name files written) without ever deleting a
// folder that holds a bank, sub-bank or preset; the recovery mends what an interrupted operation
// of any process left behind. Both only touch the folders: the preset tree, which holds the store
// lock around every call, builds itself again from them when rebuildNeeded() says so. A link in the
// store is never entered, renamed or removed by either: it keeps its number, and the folders are
// numbered around it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelmon {

class PresetStoreConfig;

// The number of a folder prefix<integer> (an optional '-' and digits, within the int range), or
// of a bare-number folder left by an interrupted renumbering. False for every other name.
bool parseStoreFolderName(std::string_view name, char prefix, int& number, bool& bare);

class StoreRepair {
public:
    // The configuration must outlive the repair.
    explicit StoreRepair(const PresetStoreConfig& config);

    // "save" and every bank folder below it.
    void repairRoot();
    void repairBankFolder(int n);
    void repairSubBankFolder(int n, int m);
    // -1 when the preset folder cannot be listed (it is left as it is), else 0.
    int cleanPresetFolder(int n, int m, int k);

    // What an interrupted operation of any process left in the store: temporary files, folders of
    // work in progress, bare-number folders of a renumbering, gaps in the numbering, missing or
    // empty name files. True when it changed anything.
    bool recoverInterruptedWork();

    // Whether a repair or a recovery changed the folders since this object was made: the tree and
    // the cache must then be built from them again.
    bool rebuildNeeded() const { return rebuildNeeded_; }

private:
    // Removes the files of path other than keptFile, writes keptFile when no file remains, makes
    // a first child folder when there is none, removes every folder that is not prefix<n> and
    // numbers the others 0, 1, 2 ...; childNumbers receives their numbers. -1 when path cannot be
    // listed (it is left as it is).
    int repairLevel(const std::string& path, const char* keptFile, const char* defaultName, char childPrefix,
                    std::vector<int>& childNumbers);
    // Removes abandoned temporary files and work folders in path and, with childNames, brings
    // its child folders prefix<n> back to 0, 1, 2 ... and lists them in that order.
    void recoverLevel(const std::string& path, char childPrefix, bool& changed, std::vector<std::string>* childNames);
    std::string recoveredName(const std::string& path, int level, const std::vector<std::string>& siblings);
    int makeDefaultPreset(const std::string& folder);
    int makeDefaultSubBank(const std::string& folder);

    const PresetStoreConfig& config_;
    bool rebuildNeeded_ = false;
};

}  // namespace trelmon
