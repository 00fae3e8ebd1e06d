// The preset session of a plug-in instance as the editor's toolbar sees it: where the instance is
// in the shared preset store, and the selection, save, delete, import and export operations.
// Header only, so that the editor reaches the plug-in without linking its code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelmon {

class CCPFileIO;
class PresetTreeListener;

class PresetSession {
public:
    struct PresetNames {
        std::string bank;
        std::string subBank;
        std::string preset;
    };

    virtual ~PresetSession() = default;

    virtual std::int32_t getCurrentBank() const = 0;
    virtual std::int32_t getCurrentSubBank() const = 0;
    virtual std::int32_t getCurrentPreset() const = 0;
    // Banks including the "All" bank.
    virtual std::int32_t getBankCount() = 0;
    virtual std::int32_t getSubBankCount(std::int32_t bank) = 0;
    virtual std::int32_t getPresetCount(std::int32_t bank, std::int32_t subBank) = 0;
    virtual std::int32_t getCurrentSubBankPresetCount() const = 0;
    virtual std::string getBankName(std::int32_t bank) = 0;
    virtual std::string getSubBankName(std::int32_t subBank, std::int32_t bank) = 0;
    virtual std::string getPresetName(std::int32_t preset, std::int32_t bank, std::int32_t subBank) = 0;
    virtual bool isUserBank(std::int32_t bank) = 0;
    virtual bool bankNameExists(std::string_view name) = 0;
    virtual bool subBankNameExists(std::string_view name, std::int32_t bank) = 0;
    virtual bool presetNameExists(std::string_view name, std::int32_t bank, std::int32_t subBank) = 0;
    virtual void setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset) = 0;
    virtual PresetNames getPresetNames() = 0;
    virtual void addPresetTreeListener(trelmon::PresetTreeListener* listener) = 0;
    virtual void removePresetTreeListener(trelmon::PresetTreeListener* listener) = 0;

    // Selection loads the preset: 0, or 1 when its file cannot be opened.
    virtual int selectPresetInSubBank(std::int32_t preset) = 0;
    virtual int selectPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) = 0;
    // The preset loaded last, chosen in the menu (ticked or not): nothing is loaded, so the sound
    // keeps its edits, and the instance takes the names that preset has in the store now, after
    // what other processes changed, so that its next save or rename finds it however another
    // instance or process renamed it. False, with nothing changed, when the place is not the
    // preset loaded last: the caller loads it, as any other preset.
    virtual bool takeStoreNames(std::int32_t bank, std::int32_t subBank, std::int32_t preset) = 0;
    // 0 when saved or deleted, 1 when nothing changed.
    virtual int saveAsNewPreset(std::int32_t bank, std::int32_t subBank) = 0;
    virtual int saveAsNewSubBank(std::int32_t bank) = 0;
    virtual int saveAsNewBank() = 0;
    virtual int deleteBank(std::int32_t bank) = 0;
    virtual int deleteSubBank(std::int32_t bank, std::int32_t subBank) = 0;
    virtual int deletePreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) = 0;
    virtual int writeParametresFile() = 0;
    // Writes the program over a stored preset of a user bank, which becomes the current preset
    // without being loaded, so the sound stays as it is: 0, or 1 when nothing was written (the
    // place and the names then stay as they were).
    virtual int saveOverPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) = 0;
    // The toolbar's Save and rename of the preset loaded last. Each checks and writes under one
    // hold of the store lock: a MIDI selection served between a check and a write would otherwise
    // have the write land on the preset it loaded, a factory one too. The check is that the preset
    // lies in a user bank and, for a rename, that no sibling has the name; a rename gives one level
    // (0 bank, 1 sub-bank, 2 preset) the name, the other two keep theirs. A rename is refused, with
    // nothing made or written, when the preset's bank, sub-bank or name changed elsewhere since the
    // instance took its names: EntryRenamed when the loaded preset is still in the store under
    // other names, EntryDeleted when it is no longer there.
    enum class UserPresetSave { Saved, FactoryPreset, NameTaken, NotSaved, EntryRenamed, EntryDeleted };
    virtual UserPresetSave saveUserPreset() = 0;
    virtual UserPresetSave renameUserPreset(int level, std::string_view name) = 0;
    // Bank files through a file the editor opened with its dialog.
    virtual bool canExportCurrent(int mode) = 0;
    virtual int exportCurrentBank(trelmon::CCPFileIO* file) = 0;
    virtual int exportCurrentSubBank(trelmon::CCPFileIO* file) = 0;
    virtual int exportCurrentPreset(trelmon::CCPFileIO* file) = 0;
    virtual int importBank(trelmon::CCPFileIO* file) = 0;
};

}  // namespace trelmon
