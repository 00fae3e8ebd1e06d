#include "TrelmonGuiInterface.h"

#include "EditorCommands.h"

void TrelmonGuiInterface::parameterChanged(int id, float value) {
    GuiInterface::parameterChanged(id, value);
    if (id <= kLastStoredParameterId) notifyPresetModified(id);
}

void TrelmonGuiInterface::notifyPresetModified(int id) {
    if (id != kPitchBendParameterId && presetListener_) presetListener_->presetModified();
}

void TrelmonGuiInterface::notifyPresetUnmodified() {
    if (presetListener_) presetListener_->presetUnmodified();
}

void TrelmonGuiInterface::displayNoteOn(int note) {
    if (noteListener_) noteListener_->noteOn(note);
}

void TrelmonGuiInterface::displayNoteOff(int note) {
    if (noteListener_) noteListener_->noteOff(note);
}
