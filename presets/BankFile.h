// Limits of a bank file (".zolbank"). A file beyond them is refused as corrupted: it could only
// make the import allocate without end.
#pragma once

namespace trelmon {

inline constexpr int kMaxBankFileSubBanks = 1024;
inline constexpr int kMaxBankFilePresets = 4096;   // per sub-bank
inline constexpr int kMaxBankFilePairs = 16384;    // per preset
inline constexpr long kMaxBankFileTotalPairs = 1L << 20;

}  // namespace trelmon
