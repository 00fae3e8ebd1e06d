// The editor's adaptor to this plug-in: the instrument operations of InstrumentInterface plus the
// preset, curve and read-out operations of the toolbar and the curve editors. It reaches the
// plug-in only through the header-only EditorHost and PresetSession interfaces.
#pragma once

#include <string>
#include <string_view>

#include "EditorHost.h"
#include "InstrumentInterface.h"
#include "PresetSession.h"

namespace trelmon {

class TrelmonGuiInterface;

class TrelmonInterface : public InstrumentInterface {
public:
    explicit TrelmonInterface(trelmon::EditorHost& host);

    bool takeMidiActivity() { return host_.takeMidiActivity() != 0; }
    int getCurveLength() const { return host_.getCurveLength(); }
    void getCurve(int k, float* points) const { host_.getCurve(k, points); }
    void setCurve(int k, const float* points) { host_.setCurve(k, points); }
    float getTrackingInput(int k) { return host_.getTrackingInput(k); }
    bool isTrackingInUse(int k) { return host_.isTrackingInUse(k); }

    void setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset) {
        session().setPresetNames(bank, subBank, preset);
    }
    trelmon::PresetSession::PresetNames getPresetNames() { return session().getPresetNames(); }
    std::string getBankName(int bank) { return session().getBankName(bank); }
    std::string getSubBankName(int subBank, int bank) { return session().getSubBankName(subBank, bank); }
    std::string getPresetName(int preset, int bank, int subBank) { return session().getPresetName(preset, bank, subBank); }
    int getCurrentSubBankPresetCount() { return session().getCurrentSubBankPresetCount(); }
    int getBankCount() { return session().getBankCount(); }
    int getSubBankCount(int bank) { return session().getSubBankCount(bank); }
    int getPresetCount(int bank, int subBank) { return session().getPresetCount(bank, subBank); }
    int getCurrentBank() { return session().getCurrentBank(); }
    int getCurrentSubBank() { return session().getCurrentSubBank(); }
    int getCurrentPreset() { return session().getCurrentPreset(); }
    bool isUserBank(int bank) { return session().isUserBank(bank); }
    bool presetNameExists(std::string_view name, int bank, int subBank) { return session().presetNameExists(name, bank, subBank); }
    bool subBankNameExists(std::string_view name, int bank) { return session().subBankNameExists(name, bank); }
    bool bankNameExists(std::string_view name) { return session().bankNameExists(name); }
    void addPresetTreeListener(trelmon::PresetTreeListener* listener) { session().addPresetTreeListener(listener); }
    void removePresetTreeListener(trelmon::PresetTreeListener* listener) { session().removePresetTreeListener(listener); }

    // Each of these clears the preset-modified mark afterwards. The saves (saveAs*, savePreset*,
    // saveUserPreset, renameUserPreset) clear it only when the preset was written; a failed save
    // shows "Unable to save" itself and keeps the mark, and a failed rename leaves the names the
    // store holds.
    void selectPreset(int bank, int subBank, int preset);
    void selectPresetInSubBank(int preset) { session().selectPresetInSubBank(preset); }
    // The current preset chosen again: no load, the mark stays; false when it is no longer current.
    bool takeStoreNames(int bank, int subBank, int preset) { return session().takeStoreNames(bank, subBank, preset); }
    void nextPreset();
    void previousPreset();
    // The saves answer 0, or 1 when nothing was written.
    int saveAsNewBank();
    int saveAsNewSubBank(int bank);
    int saveAsNewPreset(int bank, int subBank);
    // Refused for a factory bank and for the last user bank, sub-bank or preset; the can* ask
    // the same before the user is asked.
    bool canDeleteBank(int bank);
    bool canDeleteSubBank(int bank);
    bool canDeletePreset(int bank, int subBank);
    void deleteBank(int bank);
    void deleteSubBank(int bank, int subBank);
    void deletePreset(int bank, int subBank, int preset);
    int savePreset() { return savePresetChecked(); }
    int savePresetChecked();
    // The toolbar's Save and rename: the preset loaded last, checked and written in one step, so
    // that a MIDI program change between a check and a write cannot redirect the write. A refusal
    // (a factory preset, a name taken, an entry renamed or removed elsewhere) writes nothing and
    // says nothing: the toolbar says it.
    using UserPresetSave = trelmon::PresetSession::UserPresetSave;
    UserPresetSave saveUserPreset();
    UserPresetSave renameUserPreset(int level, std::string_view name);
    // A position one past a list's end makes a new entry there, and only that entry is written;
    // an existing preset of a user bank takes the current sound and becomes the current preset
    // without being loaded.
    int savePresetAt(int bank, int subBank, int preset);

    // The skin setting; 0 when it cannot be read or names no skin.
    int skinSetting() const;

    // Bank files. Each opens its file dialog through the preset library (the desktop's dialog
    // program, no store lock held) and holds the calling thread until the user answers; with no
    // display or no dialog program the dialog answers as cancelled. A cancelled dialog changes
    // nothing; a file chosen for an import that does not open says so in a message, with the
    // system's reason. An import clears the preset-modified mark when it succeeded; the exports leave it.
    // An export the store refuses (a gathered sub-bank of the "All" bank, say) or that wrote
    // nothing says so in a message, and a file that was there keeps its content.
    enum class BankFileResult { Done, Cancelled, Failed };
    BankFileResult importBank();
    BankFileResult exportBank() { return exportSelection(ExportMode::Bank); }
    BankFileResult exportSubBank() { return exportSelection(ExportMode::SubBank); }
    BankFileResult exportPreset() { return exportSelection(ExportMode::Preset); }

private:
    enum class ExportMode { Bank = 0, SubBank = 1, Preset = 2 };
    BankFileResult exportSelection(ExportMode mode);
    trelmon::PresetSession& session() const { return host_.presetSession(); }
    void clearMark();
    // Clears the mark after a save that succeeded, says so after one that failed; answers result.
    int saved(int result);
    UserPresetSave userSaved(UserPresetSave result);

    trelmon::EditorHost& host_;
};

}  // namespace trelmon
