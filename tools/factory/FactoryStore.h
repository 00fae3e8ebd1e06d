// The factory store as the store's own code keeps it: banks, sub-banks and presets made through
// the PresetTree of the installation folder that the registry names, each "Parametres" written
// through the file layer.
//
// Both ways in go through one merge: writing a fresh factory store merges the described banks
// into an empty store; installing merges a generated factory store into the user's store. The
// merge only ever adds: a factory bank that is missing is created as a factory bank, a sub-bank
// or preset missing from an existing factory bank is added to it, and everything that exists is
// left exactly as it is (its folders, names and "Parametres"). A user bank that has the name of a
// factory bank is not touched and the factory bank is not added.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PatchDescription.h"

namespace trelmon {
class CCPFileIO;
}  // namespace trelmon

namespace trelmon::factory {

struct PresetSource {
    std::string name;
    // Writes the preset's "Parametres" to the open file: 0, or the error of the write.
    std::function<int(trelmon::CCPFileIO& file)> write;
};
struct SubBankSource {
    std::string name;
    std::vector<PresetSource> presets;
};
struct BankSource {
    std::string name;
    std::vector<SubBankSource> subBanks;
};

struct MergeReport {
    int banksAdded = 0;
    int subBanksAdded = 0;
    int presetsAdded = 0;
    int presetsKept = 0;
    std::vector<std::string> notes;  // what was left alone and why
};

// The described banks, each preset written as the plug-in writes a "Parametres" file: its key
// lines from the program record and its cords by the output the engine connects for them.
std::vector<BankSource> describedBanks(const FactoryDescription& description);

// The banks of a store folder written before (the installation folder that holds "save"), read
// by the store's rules: consecutive numbered folders and the first word of each name file. Only
// factory banks are taken. False with a message when the folder holds no readable factory bank.
bool readStoreFolder(const std::string& installFolder, std::vector<BankSource>& banks, std::string& error);

// Adds what is missing of the banks to the store of the installation folder the registry names
// (whose "save" folder must exist). False with a message at the first store operation that
// failed; what was added until then stays and is counted in the report.
bool mergeIntoStore(const std::vector<BankSource>& banks, MergeReport& report, std::string& error);

}  // namespace trelmon::factory
