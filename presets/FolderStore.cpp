#include "FolderStore.h"

#include "CCPFileIO.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"

namespace {

// No store can hold more folders than this; it keeps the probing loops finite.
constexpr int kMaxFolderCount = 1 << 20;

int nameFileOpens(const PresetStoreConfig& config, const std::string& path) {
    auto io = createFileIO(config);
    const int result = io->openInInstallDir(path, "rb");
    if (result == 0) io->close();
    return result;
}

template <typename Probe>
int countFolders(Probe probe) {
    int n = 0;
    while (n < kMaxFolderCount && probe(n) == 0) ++n;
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
    presets::StoreGuard guard;
    return countFolders([&](int n) { return bankFolderExists(config, n); });
}

int countSubBankFolders(const PresetStoreConfig& config, const std::string& bankPath) {
    presets::StoreGuard guard;
    return countFolders([&](int m) { return subBankFolderExists(config, bankPath, m); });
}

int countPresetFolders(const PresetStoreConfig& config, const std::string& bankPath, int m) {
    presets::StoreGuard guard;
    return countFolders([&](int k) { return presetFolderExists(config, bankPath, m, k); });
}

int readNameFile(const PresetStoreConfig& config, const std::string& path, std::string& name,
                 std::string* secondWord) {
    name.clear();
    if (secondWord) secondWord->clear();
    auto io = createFileIO(config);
    if (const int result = io->openInInstallDir(path, "rb"); result != 0) return result;
    const int result = io->readWord(name, 255);
    if (result == 0 && secondWord && io->readWord(*secondWord, 255) != 0) secondWord->clear();
    io->close();
    return result;
}

int writeNameFile(const PresetStoreConfig& config, const std::string& path, const char* mode, std::string_view text,
                  bool zeroByte) {
    auto io = createFileIO(config);
    if (const int result = io->openInInstallDir(path, mode); result != 0) return result;
    int result = text.empty() ? 0 : io->write(text.data(), 1, text.size());
    if (result == 0 && zeroByte) {
        const char zero = '\0';
        result = io->write(&zero, 1, 1);
    }
    const int closed = io->close();
    return result != 0 ? result : closed;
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
        if (previous == position) continue;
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
