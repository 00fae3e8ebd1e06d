/*
 * Maps bank, sub-bank and preset numbers to relative folder paths, tests and counts those folders,
 * and reads and writes their name files. The store is changed only through work folders whose
 * names begin with '~'. Creation fills a work folder and renames it into place; removal renames
 * the folder out first and deletes it afterwards; renumbering passes through a bare-number name.
 * Counting, creating, removing and renumbering each hold a presets::StoreGuard for their whole
 * run, and each file access uses a fresh CCPFileIO from createFileIO.
 */
#include "FolderStore.h"

#include <atomic>
#include <unistd.h>

#include "CCPFileIO.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"

namespace trelmon {

namespace {

// No store can hold more folders than this; it keeps the probing loops finite.
constexpr int kMaxFolderCount = 1 << 20;

// Only the open result matters: the file is closed again at once and nothing is read.
int nameFileOpens(const PresetStoreConfig& config, const std::string& path) {
    auto io = createFileIO(config);
    const int result = io->openInInstallDir(path, "rb");
    if (result == 0) io->close();
    return result;
}

// Whether the file holds exactly these bytes.
bool fileHolds(const PresetStoreConfig& config, const std::string& path, const std::string& content) {
    auto io = createFileIO(config);
    if (io->openInInstallDir(path, "rb") != 0) return false;
    // One byte more than the expected content is read, so a longer file is told apart. For "abc"
    // the buffer holds 4 bytes, and a file "abcd" gives got 4, not 3.
    std::string bytes(content.size() + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size() && io->read(bytes.data() + got, 1, 1) == 1) ++got;
    io->close();
    return got == content.size() && bytes.compare(0, got, content) == 0;
}

int countFolderNumbers(const PresetStoreConfig& config, const std::string& parentPath, char prefix) {
    presets::StoreGuard guard;
    auto io = createFileIO(config);
    int n = 0;
    // Probes prefix0, prefix1, ... and stops at the first number that no entry of any kind bears,
    // so a gap ends the count even when higher numbers exist.
    while (n < kMaxFolderCount &&
           io->getEntryKind(parentPath + "\\" + folderName(prefix, n)) != StoreEntryKind::Missing)
        ++n;
    return n;
}

}  // namespace

std::string folderName(char prefix, int number) { return std::string(1, prefix) + std::to_string(number); }

std::string bankFolderPath(const PresetStoreConfig& config, int n) {
    return config.storeRoot() + config.separator() + folderName('P', n);
}

std::string subBankFolderPath(const std::string& bankPath, int m) { return bankPath + "\\" + folderName('B', m); }

std::string presetFolderPath(const std::string& bankPath, int m, int k) {
    return subBankFolderPath(bankPath, m) + "\\" + folderName('I', k);
}

int bankFolderExists(const PresetStoreConfig& config, int n) {
    return nameFileOpens(config, bankFolderPath(config, n) + "\\" + kBankNameFile);
}

int subBankFolderExists(const PresetStoreConfig& config, const std::string& bankPath, int m) {
    return nameFileOpens(config, subBankFolderPath(bankPath, m) + "\\" + kSubBankNameFile);
}

int presetFolderExists(const PresetStoreConfig& config, const std::string& bankPath, int m, int k) {
    return nameFileOpens(config, presetFolderPath(bankPath, m, k) + "\\" + kPresetNameFile);
}

int countBankFolders(const PresetStoreConfig& config) {
    return countFolderNumbers(config, config.storeRoot(), 'P');
}

int countSubBankFolders(const PresetStoreConfig& config, const std::string& bankPath) {
    return countFolderNumbers(config, bankPath, 'B');
}

int countPresetFolders(const PresetStoreConfig& config, const std::string& bankPath, int m) {
    return countFolderNumbers(config, subBankFolderPath(bankPath, m), 'I');
}

int readNameFile(const PresetStoreConfig& config, const std::string& path, std::string& name,
                 std::string* secondWord) {
    // Both outputs are cleared first, so on any error the caller sees empty strings.
    name.clear();
    if (secondWord) secondWord->clear();
    auto io = createFileIO(config);
    if (const int result = io->openInInstallDir(path, "rb"); result != 0) return result;
    const int result = io->readWord(name, 255);
    // A missing second word only empties it; the result still reports the read of the first word.
    if (result == 0 && secondWord && io->readWord(*secondWord, 255) != 0) secondWord->clear();
    io->close();
    return result;
}

bool nameFileReads(const PresetStoreConfig& config, const std::string& folderPath, const char* nameFile) {
    std::string name;
    return readNameFile(config, folderPath + "\\" + nameFile, name) == 0;
}

int writeNameFile(const PresetStoreConfig& config, const std::string& path, const char* mode, std::string_view text,
                  bool zeroByte) {
    std::string content(text);
    if (zeroByte) content += '\0';
    // A file that already holds these bytes is left as it is: nothing to lose, nothing to wait for.
    if (fileHolds(config, path, content)) return 0;
    auto io = createFileIO(config);
    if (const int result = io->openInInstallDir(path, mode); result != 0) return result;
    int result = text.empty() ? 0 : io->write(text.data(), 1, text.size());
    if (result == 0 && zeroByte) {
        const char zero = '\0';
        result = io->write(&zero, 1, 1);
    }
    const int closed = io->close();
    // A write error is reported in preference to a close error.
    return result != 0 ? result : closed;
}

std::string workFolderName(const char* what) {
    static std::atomic<unsigned> counter{0};
    // The pid keeps names from separate processes apart, and the atomic counter keeps apart names
    // from threads of one process, e.g. "~new-4242-0", then "~new-4242-1".
    return std::string("~") + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

bool isWorkFolderName(std::string_view name) { return !name.empty() && name.front() == '~'; }

int createFolderAtomically(const PresetStoreConfig& config, const std::string& parentPath, const std::string& name,
                           const std::function<int(const std::string& path)>& fill) {
    presets::StoreGuard guard;
    auto io = createFileIO(config);
    const std::string work = workFolderName("new");
    // If the work folder cannot be made, nothing was created, so nothing needs removing.
    if (const int result = io->makeDirChecked(parentPath, work); result != 0) return result;
    const std::string workPath = parentPath + "\\" + work;
    int result = fill(workPath);
    // A folder that is already there belongs to something else: it is never taken over.
    if (result == 0) result = io->renameEntryChecked(parentPath, work, name);
    // This covers both a failing fill and a refused rename, so no work folder stays behind after
    // an error.
    if (result != 0) io->removeDir(workPath);
    return result;
}

int removeFolderAtomically(const PresetStoreConfig& config, const std::string& parentPath, const std::string& name) {
    presets::StoreGuard guard;
    auto io = createFileIO(config);
    const std::string work = workFolderName("del");
    // Any rename error is reported as -21, and nothing else is touched.
    if (const int result = io->renameEntryChecked(parentPath, name, work); result != 0) return -21;
    // Out of the store now; what a failed removal leaves goes at the next start.
    io->removeDir(parentPath + "\\" + work);
    // 0 even when removeDir fails, because the folder has already left its name.
    return 0;
}

void renumberFolders(const PresetStoreConfig& config, const std::string& parentPath, char prefix,
                     const std::vector<int*>& indices) {
    presets::StoreGuard guard;
    auto io = createFileIO(config);
    struct Staged {
        int position;
        int previous;
    };
    std::vector<Staged> staged;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int position = static_cast<int>(i);
        const int previous = *indices[i];
        // Items already at their position are not renamed.
        if (previous == position) continue;
        // Phase one moves prefix<previous> to the bare position number, because a direct move to
        // prefix<position> could find that name still held by a folder about to leave it. With
        // prefix 'I' and indices [1, 0], I1 becomes "0" and I0 becomes "1"; phase two then makes
        // them I0 and I1. A folder whose rename fails here is not staged and keeps its number.
        if (io->renameEntryChecked(parentPath, folderName(prefix, previous), std::to_string(position)) == 0)
            staged.push_back({position, previous});
    }
    for (const Staged& step : staged) {
        const std::string bare = std::to_string(step.position);
        if (io->renameEntryChecked(parentPath, bare, folderName(prefix, step.position)) == 0) {
            *indices[static_cast<std::size_t>(step.position)] = step.position;
        } else {
            // The target is taken (for example by a folder a failed delete left behind): the
            // folder goes back to its old name and keeps its number.
            io->renameEntryChecked(parentPath, bare, folderName(prefix, step.previous));
        }
    }
}

}  // namespace trelmon
