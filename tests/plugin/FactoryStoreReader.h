// The factory store as the build writes it, read as the store's counting rules read it, for the
// tests that play it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace factorytest {

// The first word of a name file.
inline std::string firstWord(const std::filesystem::path& path) {
    const std::string text = testsupport::readFile(path);
    const std::size_t end = text.find_first_of(std::string(" \t\r\n\0", 5));
    return text.substr(0, end);
}

// The generated store read as the store's counting rules read it: consecutive numbered folders.
inline std::vector<testsupport::StoreBank> readFactoryStore() {
    std::vector<testsupport::StoreBank> banks;
    const std::filesystem::path save = std::filesystem::path(TRELMON_FACTORY_STORE) / "save";
    for (int n = 0; std::filesystem::exists(save / ("P" + std::to_string(n)) / "NomPreset"); ++n) {
        const std::filesystem::path bankFolder = save / ("P" + std::to_string(n));
        const std::string nameFile = testsupport::readFile(bankFolder / "NomPreset");
        testsupport::StoreBank bank{firstWord(bankFolder / "NomPreset"), nameFile.find(" FACTORY") != std::string::npos, {}};
        for (int m = 0; std::filesystem::exists(bankFolder / ("B" + std::to_string(m)) / "NomBanque"); ++m) {
            const std::filesystem::path subBankFolder = bankFolder / ("B" + std::to_string(m));
            testsupport::StoreSubBank subBank{firstWord(subBankFolder / "NomBanque"), {}};
            for (int k = 0; std::filesystem::exists(subBankFolder / ("I" + std::to_string(k)) / "NomInstrument"); ++k) {
                const std::filesystem::path presetFolder = subBankFolder / ("I" + std::to_string(k));
                subBank.presets.push_back({firstWord(presetFolder / "NomInstrument"),
                                           testsupport::readFile(presetFolder / "Parametres")});
            }
            bank.subBanks.push_back(std::move(subBank));
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

// Where a preset of the factory bank is as MIDI selects it: its sub-bank and program number, both
// -1 when the bank holds no such preset.
struct FactoryPlace {
    int subBank = -1;
    int program = -1;
};

inline FactoryPlace factoryPlace(const std::vector<testsupport::StoreBank>& store, const std::string& subBank,
                                 const std::string& preset) {
    if (store.empty()) return {};
    const testsupport::StoreBank& bank = store.front();
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
            if (bank.subBanks[m].name == subBank && bank.subBanks[m].presets[k].name == preset)
                return {static_cast<int>(m), static_cast<int>(k)};
    return {};
}

}  // namespace factorytest
