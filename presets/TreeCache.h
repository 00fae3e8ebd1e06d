// The tree cache "ambt.dat" and the marker files beside it in the installation folder. Reading
// every name file of the folder store at each start is slow, so the names of all banks, sub-banks
// and presets are kept in one file of tagged records; the markers let the processes that share
// the store count each other, tell whether the last one closed its tree normally, and ask each
// other to reload. The preset tree owns one cache and holds the store lock around every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChunkIO.h"
#include "PresetNodes.h"

namespace trelmon {

class CCPFileIO;
class PresetStoreConfig;

class TreeCache {
public:
    // A cache beyond these limits is taken as damaged and rebuilt from the folders.
    static constexpr int kMaxCount = 65536;      // banks, sub-banks per bank, presets per sub-bank
    static constexpr long kMaxNodes = 1L << 20;  // all nodes of one cache

    // The configuration must outlive the cache.
    explicit TreeCache(const PresetStoreConfig& config);

    // The banks as the folders hold them, made without creating any folder; each node keeps its
    // folder's number. A damaged entry (see FolderStore.h), and a bank or sub-bank left without
    // any entry that reads, is left out. 0.
    int scanFolders(std::vector<std::unique_ptr<Bank>>& banks) const;
    // Writes the banks to "ambt.dat". 0, or the first error.
    int write(const std::vector<std::unique_ptr<Bank>>& banks, const std::string& treeCode);
    // Reads a cache from the open file into banks, and its tree code. 0, or the first error; the
    // banks read before it stay in banks.
    int read(CCPFileIO& file, std::vector<std::unique_ptr<Bank>>& banks, std::string& treeCode);
    // Opens "ambt.dat" and reads it as above; the error of the open when it cannot be opened.
    int readFile(std::vector<std::unique_ptr<Bank>>& banks, std::string& treeCode);
    bool exists() const;
    void remove();

    // The number of files of the installation folder whose names begin with the running prefix.
    int countRunningInstances() const;
    bool hasSessionMarker() const;
    void removeSessionMarker();
    // Only the last running instance leaves the session marker: the cache then matches the folders.
    void writeSessionMarker();
    bool hasModifiedMarker(int n) const;
    void createModifiedMarker(int n);
    void deleteModifiedMarker(int n);

private:
    bool opens(const std::string& path, const char* mode) const;

    const PresetStoreConfig& config_;
    ChunkIO chunk_;
    // Whether the last scan left a damaged entry out.
    mutable bool scanLeftOut_ = false;
};

}  // namespace trelmon
