// The file and folder interface of the preset library: stream operations on one open file, work
// on paths relative to the installation folder, folder listings and removal, and the open and save
// file dialogs. Make one with createFileIO, use it for one task (one file at most) and delete it.
//
// Every file opened for writing ("w", "wb", "w+b", "wb+") is written atomically: the bytes go to a
// temporary file in the same folder, and only close() forces it to the disk and renames it over
// the old file. A failed write, flush, close or rename answers failure, removes the temporary file
// and leaves the old file whole; so does a file object deleted without close().
//
// Only plain files are opened: a device, a pipe or a folder in a file's place is refused as a file
// that did not open (-1), and so is a file larger than a reader of its kind could need. A reader
// takes at most that many bytes from a file, then meets its end. Below the store folder ("save")
// no link is ever followed, replaced, renamed or removed: a path through one does not open, and a
// link stands for something that is not there.
//
// Paths relative to the installation folder use '\' between their parts, as the store keeps them;
// only this layer turns them into '/'. Results are 0 or a negative code:
//   -1 a file did not open, -14 no file or a required argument absent (read, skipLine),
//   -20 close without an open file, -21 not open / support library or export missing / dialog
//   cancelled / library call failed, -27 fewer items read than asked or end of file,
//   -28 the installation folder cannot be read, -29 fewer items written than asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon {

class PresetStoreConfig;

// What stands at a path, a link not followed.
enum class StoreEntryKind { Missing, File, Folder, Link, Other };

// What tells a folder apart from every other folder of its file system, whatever it is named or
// numbered: a rename or a renumbering keeps it, a folder made anew has another. The inode alone
// would not do: the file system soon gives a removed folder's inode to a new one, and the birth
// time tells the two apart where the file system keeps one. Unknown (all zero) for what is no
// folder, a link included, or cannot be read.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;

    bool known() const { return inode != 0; }
    bool operator==(const FolderIdentity&) const = default;
};

class CCPFileIO {
public:
    virtual ~CCPFileIO() = default;

    // Open-file dialog, then opens the chosen file for reading ("rb"); the chosen file name is
    // copied into fileName when given. No store lock is held while the dialog waits.
    virtual int openWithDialog(void* owner, const char* extension, const char* filter, std::string* fileName) = 0;
    // Save-file dialog, then creates the chosen file ("wb").
    virtual int saveWithDialog(const char* suggestedName, const char* extension, const char* filter) = 0;
    // Why the file chosen in the last dialog did not open (its -1): the system's error number;
    // 0 after a dialog whose file opened or that was cancelled.
    virtual int dialogOpenError() const = 0;
    // Opens a file inside the installation folder; mode "rb", "wb", "w", "r" or "rt".
    virtual int openInInstallDir(const std::string& relativePath, const char* mode) = 0;
    // Opens a file by its own path.
    virtual int open(const std::string& path, const char* mode) = 0;
    virtual int close() = 0;
    virtual int write(const void* bytes, std::size_t itemSize, std::size_t itemCount) = 0;
    // The number of items read; -27 when fewer than asked.
    virtual int read(void* buffer, std::size_t itemSize, std::size_t itemCount) = 0;
    virtual bool isEof() = 0;
    // Deletes a file of the installation folder; 0 also when there was none.
    virtual int removeFile(const std::string& relativePath) = 0;
    // Creates parent\name; 0 also when it was not made.
    virtual int makeDir(const std::string& parent, const std::string& name) = 0;
    // Removes a folder with its content through the support library.
    virtual int removeDir(const std::string& relativePath) = 0;
    // Renames folder\oldName to folder\newName, never over an existing entry; 0 also on failure.
    virtual int renameEntry(const std::string& folder, const std::string& oldName, const std::string& newName) = 0;
    virtual int spareOpA(int, int) = 0;
    virtual int spareOpB(int, int) = 0;
    // Reads and drops the rest of the current line, at most maxLength - 1 characters; buffer must
    // be given but receives nothing.
    virtual int skipLine(int maxLength, char* buffer) = 0;
    virtual int readInt(int* target) = 0;
    // One token of the bytes 33 to 122, read as a decimal number with the decimal point.
    virtual int readFloat(float* target) = 0;
    virtual int readIntAlt(int* target) = 0;
    // One word delimited by white space or a zero byte, a word ended by the end of the file
    // included. At most capacity - 1 bytes are kept; the rest of a longer word is read and dropped.
    virtual int readWord(char* target, std::size_t capacity) = 0;
    virtual int tell(long* position) = 0;
    virtual int seek(long position) = 0;
    // 0 while a file is open, 2 otherwise.
    virtual int getState() = 0;
    // Flushes the open file: 0, -29 when the buffered bytes could not be written.
    virtual int flush() = 0;
    virtual int getNbFiles(const std::string& folder) = 0;
    virtual int getNbDir(const std::string& folder) = 0;
    // Up to count bare names, in byte order; answers the number filled (the table holds exactly
    // those), -14, -21 or -28.
    virtual int getFileList(const std::string& folder, int count, std::vector<std::string>& names) = 0;
    virtual int getDirList(const std::string& folder, int count, std::vector<std::string>& names) = 0;
    virtual int getAllList(const std::string& folder, int count, std::vector<std::string>& names) = 0;

    // The same operations reporting what the file system did: -1 when the folder was not created
    // (an existing one included) or the rename failed (an existing target included).
    virtual int makeDirChecked(const std::string& parent, const std::string& name) = 0;
    virtual int renameEntryChecked(const std::string& folder, const std::string& oldName,
                                   const std::string& newName) = 0;
    // Closes the file and deletes it, for a file that a failed export left half written.
    virtual int discardFile() = 0;
    // Deletes a temporary file of the atomic writer (below) that no running writer holds any
    // more; 0 when it went, -1 when it is in use or is no such file, -28.
    virtual int removeAbandonedFile(const std::string& relativePath) = 0;
    // What stands at a path of the installation folder; Missing also when the installation
    // folder cannot be read or the path leads through a link of the store.
    virtual StoreEntryKind getEntryKind(const std::string& relativePath) = 0;
    // A number that changes whenever the plain file at the path is replaced or written (its
    // identity, size and times); 0 when no plain file stands there.
    virtual std::uint64_t getFileStamp(const std::string& relativePath) = 0;
    // The identity of each folder of the installation folder at these paths, one for each path,
    // in their order; the installation folder is read once for all of them.
    virtual std::vector<FolderIdentity> getFolderIdentities(const std::vector<std::string>& relativePaths) = 0;

    // readWord into a text of at most maxLength bytes.
    int readWord(std::string& word, std::size_t maxLength = 255);
};

// The temporary files of the atomic writer: "~", the file's name, the writer's process and a
// counter, ".tmp".
bool isTemporaryFileName(std::string_view name);

// A new file object bound to the configuration, which must outlive it; no file open.
std::unique_ptr<CCPFileIO> createFileIO(const PresetStoreConfig& config);

}  // namespace trelmon
