// The program's two file types made known to the desktop, for the user only: a MIME package for
// ".qovzol" documents and ".zolbank" bank files, a desktop entry that opens them with the program,
// and the program as their default application. Written at every start; whatever cannot be written
// is left as it is, without a word.
#pragma once

#include <string>

namespace trelmon::standalone {

inline constexpr char kDocumentMimeType[] = "application/x-trelmonv-document";
inline constexpr char kBankMimeType[] = "application/x-trelmonv-bank";
inline constexpr char kDesktopEntryName[] = "TrelmonV.desktop";

// The user's data folder: $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is set.
std::string userDataHome();
// Registers both types under dataHome for the program at programPath. True when the MIME package
// changed, so the desktop's MIME database needs updating.
bool registerFileTypes(const std::string& dataHome, const std::string& programPath);

}  // namespace trelmon::standalone
