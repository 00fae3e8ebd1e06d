// The preset session's store operations: the saves (over the preset loaded, over a preset the user
// names, and as a new preset, sub-bank or bank), the deletes and the bank files.
//
// Where a save writes. The instance's place is no guide while a save runs: the audio thread moves
// it without the store lock whenever it serves a MIDI bank select or program change from memory (a
// song that selects the "All" bank while the user saves). So a save takes a place of its own once,
// under the store lock, from what the user asked for: the bank and sub-bank of a Save To, the
// preset of a Save To over a preset, or, for a Save, the preset loaded last. It finds and creates
// its entries from there by their names, and writes a preset of the "All" bank into the bank that
// owns it, where the creations go too. A Save writes only into the folder of the preset loaded: a
// namesake that another window made is missing to it. Only when the file is written does the place
// written become the instance's place (publishSavedPlace), under the program's writer flag, and
// only when the audio thread loaded no other preset meanwhile.
#include "PluginPresetSession.h"

#include <array>
#include <string>

#include "CCPFileIO.h"
#include "PresetNodes.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "StoreLock.h"
#include "StoreName.h"

namespace trelmon {

namespace {

// Whether a name may reach a store operation: empty (the store makes a default name for it), a
// single word of the store, or the name the entry already has.
bool usableName(std::string_view name, const std::string& existing) {
    return name.empty() || trelmon::isValidStoreName(name) || name == existing;
}

constexpr int kBankLevel = 0;
constexpr int kSubBankLevel = 1;
constexpr int kPresetLevel = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The place a save works on

bool PluginPresetSession::findInStore(StorePlace& place, int level, std::string_view name) const {
    const trelmon::PresetTree& tree = *tree_;
    std::int32_t found = -1;
    if (level == kBankLevel) {
        found = indexOfName(name, place.bank, tree.getBankCountWithAll(), [&tree](std::int32_t i) { return tree.getBankName(i); });
        if (found >= 0) place.bank = found;
    } else if (level == kSubBankLevel) {
        found = indexOfName(name, place.subBank, tree.getSubBankCount(place.bank),
                            [&tree, &place](std::int32_t j) { return tree.getSubBankName(place.bank, j); });
        if (found >= 0) place.subBank = found;
    } else {
        found = indexOfName(name, place.preset, tree.getPresetCount(place.bank, place.subBank),
                            [&tree, &place](std::int32_t k) { return tree.getPresetName(place.bank, place.subBank, k); });
        if (found >= 0) place.preset = found;
    }
    return found >= 0;
}

bool PluginPresetSession::ownerInStore(const StorePlace& place, StorePlace& owner) const {
    if (place.bank != tree_->getBankCount()) return false;
    const trelmon::Preset* entry = tree_->getPresetNode(place.bank, place.subBank, place.preset);
    if (!entry) return false;
    owner = {entry->getSourceBank(), entry->getSourceSubBank(), entry->getSourcePreset()};
    return true;
}

PluginPresetSession::StorePlace PluginPresetSession::allBankPlaceOf(const StorePlace& owned) const {
    StorePlace place{tree_->getBankCount(), 0, 0};
    if (!findInStore(place, kSubBankLevel, tree_->getSubBankName(owned.bank, owned.subBank))) return owned;
    const trelmon::Preset* wanted = tree_->getPresetNode(owned.bank, owned.subBank, owned.preset);
    for (place.preset = 0; place.preset < tree_->getPresetCount(place.bank, place.subBank); ++place.preset)
        if (tree_->getPresetNode(place.bank, place.subBank, place.preset) == wanted) return place;
    return owned;
}

// A name from a chunk, a file or the toolbar reaches the store only when it keeps the store's
// single-word rule, or is empty (the store then makes a default name), or is the name the entry
// at the save's place already has. The levels up to `lastLevel` (0 bank, 1 sub-bank, 2 preset)
// are the ones a save finds, creates and renames by name; a save as makes its own names below.
bool PluginPresetSession::namesUsableForStore(int lastLevel, const StorePlace& place) {
    const PresetLocation& at = location_;
    const struct {
        const PresetLocation::Name& current;
        const PresetLocation::Name& loaded;
        std::string existing;
    } levels[] = {
        {at.bankName, at.loadedBankName, tree_->getBankName(place.bank)},
        {at.subBankName, at.loadedSubBankName, tree_->getSubBankName(place.bank, place.subBank)},
        {at.presetName, at.loadedPresetName, tree_->getPresetName(place.bank, place.subBank, place.preset)},
    };
    for (int level = 0; level <= lastLevel && level < 3; ++level) {
        const auto& names = levels[level];
        if (!usableName(nameText(names.current), names.existing) || !usableName(nameText(names.loaded), names.existing))
            return false;
    }
    return true;
}

void PluginPresetSession::publishSavedPlace(const StorePlace& place) {
    lockProgramWriter();
    // A preset the audio thread loaded from memory while the save ran is newer than the one
    // written: its place and its names stand.
    if (!readAhead_.appliedWaiting()) {
        setLocation(place.bank, place.subBank, place.preset);
        writeSelectionValues();
        storeLocationText();
        loaded_.take(*tree_, place);
    }
    unlockProgramWriter();
}

int PluginPresetSession::saveAt(StorePlace place, SaveScope scope, const FolderIdentity& loadedFolder) {
    const int result = saveProgramToStore(place, scope, loadedFolder);
    // The program is now the preset written; a save that stopped on the way leaves it the preset
    // it was, wherever the changes made on the way put it.
    if (result == 0)
        publishSavedPlace(place);
    else
        locateLoadedPreset();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Writing a preset file

int PluginPresetSession::writeParametresFile() {
    LocationLock storeLock(*this);
    return saveAt(plainSavePlace(), SaveScope::AnyBank, loaded_.folder());
}

PresetSession::UserPresetSave PluginPresetSession::saveUserPreset() {
    LocationLock storeLock(*this);
    const StorePlace place = plainSavePlace();
    if (!isUserBank(place.bank)) return UserPresetSave::FactoryPreset;
    const int result = saveAt(place, SaveScope::UserBanksOnly, loaded_.folder());
    return result == 0 ? UserPresetSave::Saved : result == kNotUserBank ? UserPresetSave::FactoryPreset : UserPresetSave::NotSaved;
}

// A rename renames the preset the user sees and nothing else: when another instance or process
// renamed or removed an entry of it meanwhile, the loaded names no longer find it and the rename
// is refused before anything is made or written. Whether the preset was renamed or deleted is
// told by its folder (LoadedPlace), which the refusal has just looked for again. A Save, by
// contrast, makes what it does not find.
PresetSession::UserPresetSave PluginPresetSession::renameUserPreset(int level, std::string_view name) {
    LocationLock storeLock(*this);
    const StorePlace place = plainSavePlace();
    if (level < kBankLevel || level > kPresetLevel || !isUserBank(place.bank)) return UserPresetSave::FactoryPreset;
    const bool taken = level == kBankLevel      ? bankNameExists(name)
                       : level == kSubBankLevel ? subBankNameExists(name, place.bank)
                                                : presetNameExists(name, place.bank, place.subBank);
    if (taken) return UserPresetSave::NameTaken;
    PresetLocation& at = location_;
    const std::array<PresetLocation::Name, 3> before{at.bankName, at.subBankName, at.presetName};
    setNameText(level == kBankLevel ? at.bankName : level == kSubBankLevel ? at.subBankName : at.presetName, name);
    const int result = saveAt(place, SaveScope::ExistingUserPreset, loaded_.folder());
    if (result == 0) return UserPresetSave::Saved;
    // Nothing was written: the names go back to those the toolbar showed.
    at.bankName = before[0];
    at.subBankName = before[1];
    at.presetName = before[2];
    if (result == kEntryGone) return loaded_.place() ? UserPresetSave::EntryRenamed : UserPresetSave::EntryDeleted;
    return result == kNotUserBank ? UserPresetSave::FactoryPreset : UserPresetSave::NotSaved;
}

int PluginPresetSession::saveProgramToStore(StorePlace& place, SaveScope scope, const FolderIdentity& loadedFolder) {
    PresetLocation& at = location_;
    const bool newBank = at.saveAsNewBank != 0;
    const bool newSubBank = at.saveAsNewSubBank != 0;
    const bool newPreset = at.saveAsNewPreset != 0;
    at.saveAsNewBank = at.saveAsNewSubBank = at.saveAsNewPreset = 0;
    entryCreated_.store(0, std::memory_order_relaxed);
    if (!tree_) return 1;
    // The whole save, from finding the entries to the renamed text file, is one change for the
    // other processes on the store; what they changed before is read first, and the place is
    // found again by the names it had.
    const std::array<std::string, 3> placeNames{tree_->getBankName(place.bank), tree_->getSubBankName(place.bank, place.subBank),
                                                tree_->getPresetName(place.bank, place.subBank, place.preset)};
    trelmon::presets::StoreFileLock fileLock(tree_->config());
    if (tree_->syncWithStore(fileLock))
        for (int level = kBankLevel; level <= kPresetLevel; ++level) findInStore(place, level, placeNames[level]);
    const int namedLevels = newBank ? -1 : newSubBank ? kBankLevel : newPreset ? kSubBankLevel : kPresetLevel;
    if (!namesUsableForStore(namedLevels, place)) return 1;

    const bool userBanksOnly = scope != SaveScope::AnyBank;
    const bool makesMissing = scope != SaveScope::ExistingUserPreset;
    // A preset that the save makes holds its sound from the moment it appears in the store: a
    // save cut short leaves it whole or leaves nothing.
    const trelmon::PresetTree::NewPresetText sound = [this](trelmon::CCPFileIO& file,
                                                            const trelmon::PresetTree::NewEntryNames& names) {
        return trelmon::writePresetText(file, {names.bank, names.subBank, names.preset}, nullptr, program_,
                                        player_.defaultCables(),
                                        [this](std::int32_t input) { return player_.cableSourceOf(input); });
    };

    // A preset of the "All" bank is written in the bank that owns it: from here on the place is
    // that bank's, where the entries are found, created and renamed by their names (the "All"
    // bank itself has no folder and keeps its name).
    StorePlace owner;
    const bool allCase = !newBank && nameText(at.loadedBankName) == tree_->getBankName(tree_->getBankCount()) &&
                         ownerInStore(place, owner);
    if (allCase) place = owner;

    // Finding the entries by the loaded names, creating what is missing.
    if (!newBank) {
        if (!allCase && !findInStore(place, kBankLevel, nameText(at.loadedBankName))) {
            if (!makesMissing) return kEntryGone;
            entryCreated_.store(1, std::memory_order_relaxed);
            std::string bank = nameString(at.loadedBankName);
            std::string subBank = nameString(at.loadedSubBankName);
            std::string preset = nameString(at.loadedPresetName);
            if (tree_->createBank(bank, subBank, preset, sound) != 0) return 1;
            setNameText(at.loadedBankName, bank);
            setNameText(at.loadedSubBankName, subBank);
            setNameText(at.loadedPresetName, preset);
            if (!findInStore(place, kBankLevel, bank)) return 1;
            at.copyLoadedToCurrent();
        }
        if (userBanksOnly && !tree_->isUserBank(place.bank)) return kNotUserBank;
        if (!newSubBank) {
            if (!findInStore(place, kSubBankLevel, nameText(at.loadedSubBankName))) {
                if (!makesMissing) return kEntryGone;
                entryCreated_.store(1, std::memory_order_relaxed);
                std::string subBank = nameString(at.loadedSubBankName);
                std::string preset = nameString(at.loadedPresetName);
                if (tree_->createSubBank(subBank, preset, place.bank, sound) != 0) return 1;
                setNameText(at.loadedSubBankName, subBank);
                setNameText(at.loadedPresetName, preset);
                if (!findInStore(place, kSubBankLevel, subBank)) return 1;
                at.copyLoadedToCurrent();
            }
            if (!newPreset) {
                // Another window may have renamed or deleted the preset loaded and given its name
                // to another entry: that one keeps its names and its sound. A preset this save made
                // with its bank or sub-bank is its own.
                const bool found = findInStore(place, kPresetLevel, nameText(at.loadedPresetName)) &&
                                   (!loadedFolder.known() || entryCreated_.load(std::memory_order_relaxed) != 0 ||
                                    tree_->presetFolderIdentity(place.bank, place.subBank, place.preset) == loadedFolder);
                if (!found) {
                    if (!makesMissing) return kEntryGone;
                    entryCreated_.store(1, std::memory_order_relaxed);
                    std::string preset = nameString(at.loadedPresetName);
                    if (tree_->createPreset(preset, place.bank, place.subBank, sound) != 0) return 1;
                    setNameText(at.loadedPresetName, preset);
                    if (!findInStore(place, kPresetLevel, preset)) return 1;
                    at.copyLoadedToCurrent();
                }
                // Names changed with setPresetNames now rename the entries the old names found.
                at.copyCurrentToLoaded();
            }
        }
    }

    // Save as: a new entry with a default name at the level asked for.
    if (newBank) {
        std::string bank, subBank, preset;
        if (tree_->createBank(bank, subBank, preset, sound) != 0) return 1;
        entryCreated_.store(1, std::memory_order_relaxed);
        setNameText(at.bankName, bank);
        setNameText(at.subBankName, subBank);
        setNameText(at.presetName, preset);
        at.copyCurrentToLoaded();
        if (!findInStore(place, kBankLevel, bank) || !findInStore(place, kSubBankLevel, subBank) ||
            !findInStore(place, kPresetLevel, preset))
            return 1;
    } else if (newSubBank) {
        std::string subBank, preset;
        if (tree_->createSubBank(subBank, preset, place.bank, sound) != 0) return 1;
        entryCreated_.store(1, std::memory_order_relaxed);
        setNameText(at.subBankName, subBank);
        setNameText(at.presetName, preset);
        setNameText(at.loadedSubBankName, subBank);
        setNameText(at.loadedPresetName, preset);
        if (!findInStore(place, kSubBankLevel, subBank) || !findInStore(place, kPresetLevel, preset)) return 1;
    } else if (newPreset) {
        std::string preset;
        if (tree_->createPreset(preset, place.bank, place.subBank, sound) != 0) return 1;
        entryCreated_.store(1, std::memory_order_relaxed);
        setNameText(at.presetName, preset);
        setNameText(at.loadedPresetName, preset);
        if (!findInStore(place, kPresetLevel, preset)) return 1;
    }

    // Renaming to the loaded names. Each rename may re-sort the store, so the entry is found again
    // by its new name after every one. A rename the store refused ends the save: the location takes
    // back the names the store holds, so no name is shown that the disk does not have.
    auto renameRefused = [&] {
        const StorePlace shown = allCase ? allBankPlaceOf(place) : place;
        setNameText(at.bankName, tree_->getBankName(shown.bank));
        setNameText(at.subBankName, tree_->getSubBankName(shown.bank, shown.subBank));
        setNameText(at.presetName, tree_->getPresetName(shown.bank, shown.subBank, shown.preset));
        at.copyCurrentToLoaded();
        return 1;
    };
    // Only a change of name can fail: an entry keeps a name it already has, whatever its form.
    auto renamed = [](int result, const std::string& name, const std::string& before) {
        return result == 0 || name.empty() || name == before;
    };
    if (!allCase) {
        const std::string name = nameString(at.loadedBankName);
        const std::string before = tree_->getBankName(place.bank);
        if (!renamed(tree_->renameBank(name, place.bank), name, before)) return renameRefused();
        at.bankName = at.loadedBankName;
        findInStore(place, kBankLevel, nameText(at.loadedBankName));
    }
    {
        const std::string name = nameString(at.loadedSubBankName);
        const std::string before = tree_->getSubBankName(place.bank, place.subBank);
        if (!renamed(tree_->renameSubBank(name, place.bank, place.subBank), name, before)) return renameRefused();
    }
    at.subBankName = at.loadedSubBankName;
    findInStore(place, kSubBankLevel, nameText(at.loadedSubBankName));
    {
        const std::string name = nameString(at.loadedPresetName);
        const std::string before = tree_->getPresetName(place.bank, place.subBank, place.preset);
        if (!renamed(tree_->renamePreset(name, place.bank, place.subBank, place.preset), name, before))
            return renameRefused();
    }
    at.presetName = at.loadedPresetName;
    findInStore(place, kPresetLevel, nameText(at.loadedPresetName));

    std::unique_ptr<trelmon::CCPFileIO> file = tree_->openParametresForWrite(place.bank, place.subBank, place.preset);
    if (!file) return 1;
    // In the "All" case the first name line is the owning bank's name.
    const std::string ownerName = allCase ? tree_->getBankName(place.bank) : std::string();
    const trelmon::PresetFileNames header{allCase ? std::string_view(ownerName) : nameText(at.bankName),
                                          nameText(at.subBankName), nameText(at.presetName)};
    const trelmon::Preset* entry = tree_->getPresetNode(place.bank, place.subBank, place.preset);
    const int written = trelmon::writePresetText(*file, header, entry, program_,
                                                 player_.defaultCables(),
                                                 [this](std::int32_t input) { return player_.cableSourceOf(input); });
    // A short write or a failed close means the preset is not on disk.
    const int closed = file->close();
    if (written != 0 || closed != 0) return 1;

    tree_->refreshAll();
    // The instance stays in the "All" bank, on the entry of the preset written.
    if (allCase) place = allBankPlaceOf(place);
    storeChanged();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Save as

int PluginPresetSession::saveAsNewPreset(std::int32_t bank, std::int32_t subBank) {
    LocationLock storeLock(*this);
    if (bank < 0 || bank >= getBankCount() || subBank < 0 || subBank >= getSubBankCount(bank)) return 1;
    // In the "All" bank the new preset joins the sub-bank of the preset at the current index (the
    // first one when that index is beyond the target).
    const StorePlace place{bank, subBank, wrapPresetIndex(getCurrentPreset(), getPresetCount(bank, subBank))};
    setNameText(location_.bankName, getBankName(bank));
    setNameText(location_.subBankName, getSubBankName(subBank, bank));
    location_.loadedBankName = location_.bankName;
    location_.loadedSubBankName = location_.subBankName;
    location_.saveAsNewPreset = 1;
    return saveAt(place);
}

int PluginPresetSession::saveAsNewSubBank(std::int32_t bank) {
    LocationLock storeLock(*this);
    if (bank < 0 || bank >= getBankCount()) return 1;
    const std::int32_t subBank = wrapPresetIndex(getCurrentSubBank(), getSubBankCount(bank));
    const StorePlace place{bank, subBank, wrapPresetIndex(getCurrentPreset(), getPresetCount(bank, subBank))};
    setNameText(location_.bankName, getBankName(bank));
    location_.loadedBankName = location_.bankName;
    location_.saveAsNewSubBank = 1;
    return saveAt(place);
}

int PluginPresetSession::saveAsNewBank() {
    LocationLock storeLock(*this);
    location_.saveAsNewBank = 1;
    return saveAt(currentPlace());
}

// The program goes where the user chose, by the road of a plain save: the target's names become
// the current and loaded ones, so the writer finds it by them and renames nothing.
int PluginPresetSession::saveOverPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    LocationLock storeLock(*this);
    if (!tree_ || !isUserBank(bank) || subBank < 0 || subBank >= getSubBankCount(bank) || preset < 0 ||
        preset >= getPresetCount(bank, subBank))
        return 1;
    PresetLocation& at = location_;
    const std::array<PresetLocation::Name, 6> names{at.bankName,       at.subBankName,       at.presetName,
                                                   at.loadedBankName, at.loadedSubBankName, at.loadedPresetName};
    setNameText(at.bankName, getBankName(bank));
    setNameText(at.subBankName, getSubBankName(subBank, bank));
    setNameText(at.presetName, getPresetName(preset, bank, subBank));
    at.copyCurrentToLoaded();
    const int result = saveAt({bank, subBank, preset});
    if (result != 0) {
        // Nothing was written: the preset the program came from stays the current one.
        at.bankName = names[0];
        at.subBankName = names[1];
        at.presetName = names[2];
        at.loadedBankName = names[3];
        at.loadedSubBankName = names[4];
        at.loadedPresetName = names[5];
        refindLoadedPreset();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Deleting

int PluginPresetSession::deleteBank(std::int32_t bank) {
    LocationLock storeLock(*this);
    if (!tree_) return 1;
    const std::int32_t banks = tree_->getBankCount();
    if (bank < 0 || bank >= banks || banks < 2) return 1;
    // Taken before the tree call: its listeners move the current index while it runs.
    const bool wasCurrent = bank == getCurrentBank();
    tree_->deleteBank(bank);
    if (wasCurrent) {
        setLocation(0, 0, 0);
        selectBank(0);
        selectSubBank(0);
        selectPresetInSubBank(0);
    } else {
        findBank(nameText(location_.loadedBankName));
    }
    return 0;
}

int PluginPresetSession::deleteSubBank(std::int32_t bank, std::int32_t subBank) {
    LocationLock storeLock(*this);
    if (!tree_ || bank < 0 || bank >= tree_->getBankCount()) return 1;
    const std::int32_t subBanks = tree_->getSubBankCount(bank);
    if (subBank < 0 || subBank >= subBanks || subBanks < 2) return 1;
    const bool wasCurrent = bank == getCurrentBank() && subBank == getCurrentSubBank();
    tree_->deleteSubBank(bank, subBank);
    if (wasCurrent) {
        setLocation(getCurrentBank(), 0, 0);
        selectSubBank(0);
        selectPresetInSubBank(0);
    } else {
        findSubBank(nameText(location_.loadedSubBankName));
    }
    return 0;
}

int PluginPresetSession::deletePreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    LocationLock storeLock(*this);
    if (!tree_ || bank < 0 || bank >= tree_->getBankCount()) return 1;
    const std::int32_t presets = tree_->getPresetCount(bank, subBank);
    if (preset < 0 || preset >= presets || presets < 2) return 1;
    const bool wasCurrent =
        bank == getCurrentBank() && subBank == getCurrentSubBank() && preset == getCurrentPreset();
    tree_->deletePreset(bank, subBank, preset);
    if (wasCurrent) {
        setLocation(getCurrentBank(), getCurrentSubBank(), 0);
        selectPresetInSubBank(0);
    } else {
        findPreset(nameText(location_.loadedPresetName));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Bank files

bool PluginPresetSession::canExportCurrent(int mode) {
    return tree_ && tree_->canExport(mode, getCurrentBank(), getCurrentSubBank(), getCurrentPreset());
}

int PluginPresetSession::exportCurrent(trelmon::CCPFileIO* file, int mode) {
    if (!file) return 1;
    LocationLock storeLock(*this);
    if (!tree_) return 1;
    const std::int32_t subBank = mode >= 1 ? getCurrentSubBank() : -1;
    const std::int32_t preset = mode == 2 ? getCurrentPreset() : -1;
    int result = tree_->exportBank(*file, mode, getCurrentBank(), subBank, preset);
    // Bytes still buffered count too: a file the disk could not take is no export.
    if (result == 0 && file->flush() != 0) {
        file->discardFile();
        result = -29;
    }
    return result == 0 ? 0 : 1;
}

int PluginPresetSession::exportCurrentBank(trelmon::CCPFileIO* file) {
    return exportCurrent(file, 0);
}

int PluginPresetSession::exportCurrentSubBank(trelmon::CCPFileIO* file) {
    return exportCurrent(file, 1);
}

int PluginPresetSession::exportCurrentPreset(trelmon::CCPFileIO* file) {
    return exportCurrent(file, 2);
}

int PluginPresetSession::importBank(trelmon::CCPFileIO* file) {
    if (!file) return 1;
    LocationLock storeLock(*this);
    if (!tree_ || tree_->importBank(*file) != 0) return 1;
    refindLoadedPreset();
    return 0;
}

}  // namespace trelmon
