#include "TrelmonInterface.h"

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

void TrelmonInterface::saveAsNewBank() {
    session().saveAsNewBank();
    clearMark();
}

void TrelmonInterface::saveAsNewSubBank(int bank) {
    session().saveAsNewSubBank(bank);
    clearMark();
}

void TrelmonInterface::saveAsNewPreset(int bank, int subBank) {
    session().saveAsNewPreset(bank, subBank);
    clearMark();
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

void TrelmonInterface::savePreset() {
    session().writeParametresFile();
    clearMark();
}

int TrelmonInterface::savePresetChecked() {
    const int result = session().writeParametresFile();
    if (result == 0) clearMark();
    return result;
}

void TrelmonInterface::savePresetAt(int bank, int subBank, int preset) {
    if (bank >= getBankCount())
        session().saveAsNewBank();
    else if (subBank >= getSubBankCount(bank))
        session().saveAsNewSubBank(bank);
    else if (preset >= getPresetCount(bank, subBank))
        session().saveAsNewPreset(bank, subBank);
    else
        session().selectPreset(bank, subBank, preset);
    // The mark is cleared only when the preset was written: a failed save stays marked.
    savePresetChecked();
}
