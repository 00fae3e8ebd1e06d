#include "TrelmonInterface.h"

#include "EditorCommands.h"
#include "TrelmonGuiInterface.h"
#include "VstInstInterface.h"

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
    const int result = session().saveAsNewBank();
    if (result == 0) clearMark();
    return result;
}

int TrelmonInterface::saveAsNewSubBank(int bank) {
    const int result = session().saveAsNewSubBank(bank);
    if (result == 0) clearMark();
    return result;
}

int TrelmonInterface::saveAsNewPreset(int bank, int subBank) {
    const int result = session().saveAsNewPreset(bank, subBank);
    if (result == 0) clearMark();
    return result;
}

void TrelmonInterface::deleteBank(int bank) {
    if (!isUserBank(bank)) return;
    int userBanks = 0;
    for (int b = 0, count = getBankCount(); b < count; ++b) userBanks += isUserBank(b) ? 1 : 0;
    if (userBanks < 2) return;
    session().deleteBank(bank);
    clearMark();
}

void TrelmonInterface::deleteSubBank(int bank, int subBank) {
    if (!isUserBank(bank) || getSubBankCount(bank) < 2) return;
    session().deleteSubBank(bank, subBank);
    clearMark();
}

void TrelmonInterface::deletePreset(int bank, int subBank, int preset) {
    if (!isUserBank(bank) || getPresetCount(bank, subBank) < 2) return;
    session().deletePreset(bank, subBank, preset);
    clearMark();
}

int TrelmonInterface::savePresetChecked() {
    const int result = session().writeParametresFile();
    if (result == 0) clearMark();
    return result;
}

int TrelmonInterface::savePresetAt(int bank, int subBank, int preset) {
    int made = 0;
    if (bank >= getBankCount())
        made = session().saveAsNewBank();
    else if (subBank >= getSubBankCount(bank))
        made = session().saveAsNewSubBank(bank);
    else if (preset >= getPresetCount(bank, subBank))
        made = session().saveAsNewPreset(bank, subBank);
    else
        session().selectPreset(bank, subBank, preset);
    if (made != 0) return made;
    // The mark is cleared only when the preset was written: a failed save stays marked.
    return savePresetChecked();
}

int TrelmonInterface::skinSetting() const {
    std::uint32_t skin = 0;
    if (!host_.readEditorSetting(trelmon::EditorSetting::Skin, skin) || skin >= static_cast<std::uint32_t>(kSkinCount)) return 0;
    return static_cast<int>(skin);
}
