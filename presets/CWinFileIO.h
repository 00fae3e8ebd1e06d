// The file layer's only implementation: C streams, the registry's installation folder and the
// support library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "CCPFileIO.h"

namespace trelmon {

class CWinFileIO final : public CCPFileIO {
public:
    explicit CWinFileIO(const PresetStoreConfig& config);
    ~CWinFileIO() override;
    CWinFileIO(const CWinFileIO&) = delete;
    CWinFileIO& operator=(const CWinFileIO&) = delete;

    int openWithDialog(void* owner, const char* extension, const char* filter, std::string* fileName) override;
    int saveWithDialog(const char* suggestedName, const char* extension, const char* filter) override;
    int dialogOpenError() const override { return dialogOpenError_; }
    int openInInstallDir(const std::string& relativePath, const char* mode) override;
    int open(const std::string& path, const char* mode) override;
    int close() override;
    int write(const void* bytes, std::size_t itemSize, std::size_t itemCount) override;
    int read(void* buffer, std::size_t itemSize, std::size_t itemCount) override;
    bool isEof() override;
    int removeFile(const std::string& relativePath) override;
    int makeDir(const std::string& parent, const std::string& name) override;
    int removeDir(const std::string& relativePath) override;
    int renameEntry(const std::string& folder, const std::string& oldName, const std::string& newName) override;
    int spareOpA(int, int) override { return 0; }
    int spareOpB(int, int) override { return 0; }
    int skipLine(int maxLength, char* buffer) override;
    int readInt(int* target) override;
    int readFloat(float* target) override;
    int readIntAlt(int* target) override { return readInt(target); }
    int readWord(char* target, std::size_t capacity) override;
    using CCPFileIO::readWord;
    int tell(long* position) override;
    int seek(long position) override;
    int getState() override { return state_; }
    int flush() override;
    int getNbFiles(const std::string& folder) override;
    int getNbDir(const std::string& folder) override;
    int getFileList(const std::string& folder, int count, std::vector<std::string>& names) override;
    int getDirList(const std::string& folder, int count, std::vector<std::string>& names) override;
    int getAllList(const std::string& folder, int count, std::vector<std::string>& names) override;
    int makeDirChecked(const std::string& parent, const std::string& name) override;
    int renameEntryChecked(const std::string& folder, const std::string& oldName, const std::string& newName) override;
    int discardFile() override;
    int removeAbandonedFile(const std::string& relativePath) override;
    StoreEntryKind getEntryKind(const std::string& relativePath) override;
    std::uint64_t getFileStamp(const std::string& relativePath) override;
    std::vector<FolderIdentity> getFolderIdentities(const std::vector<std::string>& relativePaths) override;

    // The installation folder, checked; on failure the installation error box and -28.
    int getInstallDir(std::string& folder);

private:
    // inStore: the path lies below the store folder, where no link is followed or replaced.
    int openPath(const std::string& path, const char* mode, bool inStore);
    int openExisting(const std::string& path, const char* mode, bool inStore);
    int openTemporary(const std::string& path, const char* mode, bool inStore);
    // Forces the temporary file to the disk and renames it over the target: 0 or -29.
    int commitTemporary();
    // Closes the file without keeping anything it was given.
    void dropFile();
    int absolutePath(const std::string& relativePath, std::string& path);
    // The absolute path, and whether it lies below the store folder; -1 when it leads through a
    // link (or anything but a folder) there.
    int resolve(const std::string& relativePath, std::string& path, bool& inStore);
    // The same below an installation folder already read.
    int resolveIn(const std::string& installFolder, const std::string& relativePath, std::string& path, bool& inStore);
    // The most a reader takes from the file at path.
    std::uintmax_t readLimitFor(const std::string& path) const;
    // Loads the support library, takes the store lock, resolves the folder and the export, then
    // hands both to `use`; the library's own failures come back as -21.
    template <typename Function, typename Use>
    int callInFolder(const std::string& relativePath, const char* exportName, Use&& use);
    int countThroughLibrary(const std::string& folder, const char* exportName);
    int listThroughLibrary(const std::string& folder, int count, std::vector<std::string>& names,
                           const char* exportName);
    int runDialog(bool save, const char* extension, const char* filter, std::string* fileName);
    int makeDirectory(const std::string& parent, const std::string& name, bool checked);
    int rename(const std::string& folder, const std::string& oldName, const std::string& newName, bool checked);
    int getChar();
    void ungetChar(int c);

    const PresetStoreConfig& config_;
    std::FILE* file_ = nullptr;
    int state_ = 2;
    std::string openedPath_;
    // Set while a file opened for writing goes to its temporary file.
    std::string temporaryPath_;
    bool writeFailed_ = false;
    // The file being written lies in the store: it never replaces a link there.
    bool keepLinks_ = false;
    // What a reader may still take from the open file, and whether it ran out.
    std::uintmax_t readBudget_ = 0;
    bool readBudgetSpent_ = false;
    int dialogOpenError_ = 0;
};

// The "Impossible to find QovFfct.dll" box, for every user of the support library.
void showSupportLibraryMissing();

}  // namespace trelmon
