// The folder store under the installation folder: "save", bank folders P<n> with "NomPreset",
// sub-bank folders B<m> with "NomBanque", preset folders I<k> with "NomInstrument" and
// "Parametres". Paths below are relative to the installation folder and use '\'.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon {

class PresetStoreConfig;

inline constexpr const char* kBankNameFile = "NomPreset";
inline constexpr const char* kSubBankNameFile = "NomBanque";
inline constexpr const char* kPresetNameFile = "NomInstrument";
inline constexpr const char* kParametresFile = "Parametres";

std::string bankFolderPath(const PresetStoreConfig& config, int n);
std::string subBankFolderPath(const std::string& bankPath, int m);
std::string presetFolderPath(const std::string& bankPath, int m, int k);
std::string folderName(char prefix, int number);

// 0 when the folder's name file opens for reading, else its error (-1, -28).
int bankFolderExists(const PresetStoreConfig& config, int n);
int subBankFolderExists(const PresetStoreConfig& config, const std::string& bankPath, int m);
int presetFolderExists(const PresetStoreConfig& config, const std::string& bankPath, int m, int k);

// The numbering of the folders: the first number from 0 up that no entry bears (a folder, a link
// or a file of that name). Within it, a link in a folder's place, or a folder whose name file does
// not read, is damaged: readers leave it out and go on past it, and it keeps its number.
int countBankFolders(const PresetStoreConfig& config);
int countSubBankFolders(const PresetStoreConfig& config, const std::string& bankPath);
int countPresetFolders(const PresetStoreConfig& config, const std::string& bankPath, int m);

// The first word of a name file (at most 255 bytes are kept) and, when asked, its second word
// (empty when there is none). An empty name file is unreadable: -27.
int readNameFile(const PresetStoreConfig& config, const std::string& path, std::string& name,
                 std::string* secondWord = nullptr);
// Whether the name file of the folder reads; a damaged entry's does not.
bool nameFileReads(const PresetStoreConfig& config, const std::string& folderPath, const char* nameFile);
// Replaces a name file with the text, followed by one zero byte when asked.
int writeNameFile(const PresetStoreConfig& config, const std::string& path, const char* mode, std::string_view text,
                  bool zeroByte);

// Folders of work in progress carry a name that begins with "~" ("~new-..." while being made,
// "~del-..." while being removed, "~import-..." while a bank file is stored): no count ever sees
// them, and what a crash leaves of them is removed at the next start.
std::string workFolderName(const char* what);
bool isWorkFolderName(std::string_view name);
// Makes parent\name whole or not at all: the content is written by `fill` into a work folder
// (given its path), which then takes the name in one rename that never replaces anything.
// 0, or the first error (the work folder is removed then).
int createFolderAtomically(const PresetStoreConfig& config, const std::string& parentPath, const std::string& name,
                           const std::function<int(const std::string& path)>& fill);
// Takes parent\name out of the store in one rename, then removes it with its content. 0 once the
// rename is done; its error otherwise (the folder is left as it was).
int removeFolderAtomically(const PresetStoreConfig& config, const std::string& parentPath, const std::string& name);

// Brings the folders prefix<f> in parentPath in line with the list order: indices[i] points at
// the folder number of the item at position i. Each folder first takes the bare number of its
// position, then prefix<position>, so two folders can exchange numbers. Renames never replace an
// existing entry; a folder whose rename fails keeps (or gets back) its old name and its item keeps
// its old number, so memory never points at another item's folder.
void renumberFolders(const PresetStoreConfig& config, const std::string& parentPath, char prefix,
                     const std::vector<int*>& indices);

}  // namespace trelmon
