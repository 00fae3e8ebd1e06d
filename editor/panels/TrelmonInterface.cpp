#include "TrelmonInterface.h"

#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "CCPFileIO.h"
#include "EditorCommands.h"
#include "MessageDialog.h"
#include "PresetStoreConfig.h"
#include "TrelmonGuiInterface.h"
#include "VstInstInterface.h"

namespace trelmon {
namespace {

void showExportFailed(const char* message) {
    MessageDialog::show(1, "Export failed", message, "OK", nullptr);
}

// A file chosen for an import that would not open, named with the system's reason.
void showImportUnopened(const std::string& fileName, int error) {
    std::string message = fileName.empty() ? "The chosen file" : "The file \"" + fileName + "\"";
    message += " could not be opened";
    if (error != 0) message += ": " + std::generic_category().message(error);
    MessageDialog::show(1, "Import failed", message + ".", "OK", nullptr);
}

void showSaveFailed() {
    MessageDialog::show(1, "Unable to save", "The preset could not be saved.", "OK", nullptr);
}

}  // namespace

TrelmonInterface::TrelmonInterface(trelmon::EditorHost& host) : InstrumentInterface(&host.instrument()), host_(host) {}

void TrelmonInterface::clearMark() {
    if (auto* gui = dynamic_cast<TrelmonGuiInterface*>(gui_)) gui->notifyPresetUnmodified();
}

void TrelmonInterface::selectPreset(int bank, int subBank, int preset) {
    session().selectPreset(bank, subBank, preset);
    clearMark();
}

void TrelmonInterface::nextPreset() {
    const int next = getCurrentPreset() + 1;
    if (next >= getCurrentSubBankPresetCount()) return;
    selectPresetInSubBank(next);
    clearMark();
}

void TrelmonInterface::previousPreset() {
    const int current = getCurrentPreset();
    if (current <= 0) return;
    selectPresetInSubBank(current - 1);
    clearMark();
}

int TrelmonInterface::saveAsNewBank() {
    return saved(session().saveAsNewBank());
}

int TrelmonInterface::saveAsNewSubBank(int bank) {
    return saved(session().saveAsNewSubBank(bank));
}

int TrelmonInterface::saveAsNewPreset(int bank, int subBank) {
    return saved(session().saveAsNewPreset(bank, subBank));
}

bool TrelmonInterface::canDeleteBank(int bank) {
    if (!isUserBank(bank)) return false;
    int userBanks = 0;
    for (int b = 0, count = getBankCount(); b < count; ++b) userBanks += isUserBank(b) ? 1 : 0;
    return userBanks >= 2;
}

bool TrelmonInterface::canDeleteSubBank(int bank) {
    return isUserBank(bank) && getSubBankCount(bank) >= 2;
}

bool TrelmonInterface::canDeletePreset(int bank, int subBank) {
    return isUserBank(bank) && getPresetCount(bank, subBank) >= 2;
}

void TrelmonInterface::deleteBank(int bank) {
    if (!canDeleteBank(bank)) return;
    session().deleteBank(bank);
    clearMark();
}

void TrelmonInterface::deleteSubBank(int bank, int subBank) {
    if (!canDeleteSubBank(bank)) return;
    session().deleteSubBank(bank, subBank);
    clearMark();
}

void TrelmonInterface::deletePreset(int bank, int subBank, int preset) {
    if (!canDeletePreset(bank, subBank)) return;
    session().deletePreset(bank, subBank, preset);
    clearMark();
}

int TrelmonInterface::savePresetChecked() {
    return saved(session().writeParametresFile());
}

int TrelmonInterface::saved(int result) {
    // A failed save is said, and the sound stays marked as differing from the stored preset.
    if (result == 0)
        clearMark();
    else
        trelmon::showSaveFailed();
    return result;
}

TrelmonInterface::UserPresetSave TrelmonInterface::userSaved(UserPresetSave result) {
    if (result == UserPresetSave::Saved || result == UserPresetSave::NotSaved)
        saved(result == UserPresetSave::Saved ? 0 : 1);
    return result;
}

TrelmonInterface::UserPresetSave TrelmonInterface::saveUserPreset() {
    return userSaved(session().saveUserPreset());
}

TrelmonInterface::UserPresetSave TrelmonInterface::renameUserPreset(int level, std::string_view name) {
    return userSaved(session().renameUserPreset(level, name));
}

int TrelmonInterface::savePresetAt(int bank, int subBank, int preset) {
    // The sound as it is goes over a stored preset: loading that preset first would lose it.
    if (bank < getBankCount() && subBank < getSubBankCount(bank) && preset < getPresetCount(bank, subBank))
        return saved(session().saveOverPreset(bank, subBank, preset));
    // A save as writes the program into the entry it makes and makes that entry the loaded
    // preset. No plain Save follows it: that one writes the preset loaded last, which a MIDI
    // program change served meanwhile makes another preset, a factory one even.
    if (bank >= getBankCount()) return saveAsNewBank();
    if (subBank >= getSubBankCount(bank)) return saveAsNewSubBank(bank);
    return saveAsNewPreset(bank, subBank);
}

int TrelmonInterface::skinSetting() const {
    std::uint32_t skin = 0;
    if (!host_.readEditorSetting(trelmon::EditorSetting::Skin, skin) || skin >= static_cast<std::uint32_t>(kSkinCount)) return 0;
    return static_cast<int>(skin);
}

TrelmonInterface::BankFileResult TrelmonInterface::importBank() {
    trelmon::PresetStoreConfig* config = host_.instrument().getStoreConfig();
    if (!config) return BankFileResult::Failed;
    const std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(*config);
    if (!file) return BankFileResult::Failed;
    std::string fileName;
    const int opened = file->openWithDialog(nullptr, nullptr, nullptr, &fileName);
    // A file that was chosen but would not open is no cancel: the user is told.
    if (opened == -1) {
        showImportUnopened(fileName, file->dialogOpenError());
        return BankFileResult::Failed;
    }
    if (opened != 0) return BankFileResult::Cancelled;
    // The store reads the file and leaves it open; a refused file was already reported by it.
    const int result = session().importBank(file.get());
    file->close();
    if (result != 0) return BankFileResult::Failed;
    clearMark();
    return BankFileResult::Done;
}

TrelmonInterface::BankFileResult TrelmonInterface::exportSelection(ExportMode mode) {
    trelmon::PresetStoreConfig* config = host_.instrument().getStoreConfig();
    if (!config) return BankFileResult::Failed;
    // Asked before the dialog, so the user never picks a file for an export that cannot be made.
    if (!session().canExportCurrent(static_cast<int>(mode))) {
        trelmon::showExportFailed("This selection cannot be exported.");
        return BankFileResult::Failed;
    }
    const std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(*config);
    // No suggested name: the dialog takes none, and a store name is no safe file name.
    const std::string extension = config->bankFileExtension();
    if (!file) return BankFileResult::Failed;
    const int opened = file->saveWithDialog(nullptr, extension.c_str(), nullptr);
    // A file that was chosen but could not be made is no cancel: the user is told.
    if (opened == -1) {
        const std::string text = "The chosen file could not be created: " +
                                 std::string(std::strerror(file->dialogOpenError())) + ". Nothing was exported.";
        trelmon::showExportFailed(text.c_str());
        return BankFileResult::Failed;
    }
    if (opened != 0) return BankFileResult::Cancelled;
    int result = 1;
    switch (mode) {
        case ExportMode::Bank: result = session().exportCurrentBank(file.get()); break;
        case ExportMode::SubBank: result = session().exportCurrentSubBank(file.get()); break;
        case ExportMode::Preset: result = session().exportCurrentPreset(file.get()); break;
    }
    // The file replaces the chosen one only when it is closed whole; a failed export already
    // dropped it, so whatever was there before stays.
    const int closed = result == 0 ? file->close() : file->discardFile();
    if (result != 0 || closed != 0) {
        trelmon::showExportFailed("The bank file could not be written. Nothing was exported.");
        return BankFileResult::Failed;
    }
    return BankFileResult::Done;
}

}  // namespace trelmon
