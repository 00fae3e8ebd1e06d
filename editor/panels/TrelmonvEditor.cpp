#include "TrelmonvEditor.h"

#include "AudioEffectX.h"

TrelmonvEditor::TrelmonvEditor(AudioEffectX* effect) : AEffEditor(effect) {
    if (effect) effect->setEditor(this);
}

void TrelmonvEditor::setParameter(int id, float value) {
    lastParameterValue_.store(value, std::memory_order_relaxed);
    lastParameterId_.store(id, std::memory_order_relaxed);
    parameterChanges_.fetch_add(1, std::memory_order_relaxed);
}

void TrelmonvEditor::displayNoteOn(int note) {
    if (note >= 0 && note < 128) litNotes_[static_cast<std::size_t>(note)].store(1, std::memory_order_relaxed);
}

void TrelmonvEditor::displayNoteOff(int note) {
    if (note >= 0 && note < 128) {
        litNotes_[static_cast<std::size_t>(note)].store(0, std::memory_order_relaxed);
    } else if (note < 0) {
        for (auto& lit : litNotes_) lit.store(0, std::memory_order_relaxed);
    }
}

bool TrelmonvEditor::isNoteLit(int note) const {
    return note >= 0 && note < 128 && litNotes_[static_cast<std::size_t>(note)].load(std::memory_order_relaxed) != 0;
}

void TrelmonvEditor::refreshPresetDisplay() {
    presetRefreshes_.fetch_add(1, std::memory_order_relaxed);
}

void TrelmonvEditor::setMidiChannel(int channel) {
    midiChannel_.store(channel, std::memory_order_relaxed);
}

// The editor window comes with the editor's own work: until then no window opens.
bool TrelmonvEditor::open(void* parentWindow) {
    AEffEditor::open(parentWindow);
    systemWindow_ = nullptr;
    return false;
}
