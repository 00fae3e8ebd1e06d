#include "TrelmonKeyboardComponent.h"

#include "BitmapCache.h"
#include "CBitmap.h"
#include "InstrumentInterface.h"
#include "PanelLayout.h"

namespace trelmon {

namespace {
// The frame of a slice for the held states of its notes a, b and c.
constexpr std::array<int, layout::keyboardSliceFrames> kFrames{0, 1, 2, 3, 4, 5, 6, 7};
}  // namespace

TrelmonKeyboardComponent::TrelmonKeyboardComponent(InstrumentInterface* instrument, TrelmonGuiInterface* gui)
    : instrument_(instrument), gui_(gui) {
    setBounds(layout::keyboardComponent.x, layout::keyboardComponent.y, layout::keyboardWidth, layout::keyboardHeight);
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const layout::KeyboardSlice& s = layout::keyboardSlices[i];
        slices_[i] = {BitmapCache::getBitmap(s.bitmap), s.noteA, s.noteB, s.noteC, s.x, s.width};
    }
    if (gui_) gui_->setKeyboardNoteListener(this);
}

TrelmonKeyboardComponent::~TrelmonKeyboardComponent() {
    if (gui_) gui_->setKeyboardNoteListener(nullptr);
}

void TrelmonKeyboardComponent::noteOn(int note) {
    if (note < 0 || note > 127) return;
    if (held_[static_cast<std::size_t>(note)].exchange(1, std::memory_order_relaxed) == 0)
        keysChanged_.store(true, std::memory_order_release);
}

void TrelmonKeyboardComponent::noteOff(int note) {
    if (note > 127) return;
    bool changed = false;
    if (note < 0) {
        for (auto& key : held_) changed |= key.exchange(0, std::memory_order_relaxed) != 0;
    } else {
        changed = held_[static_cast<std::size_t>(note)].exchange(0, std::memory_order_relaxed) != 0;
    }
    if (changed) keysChanged_.store(true, std::memory_order_release);
}

bool TrelmonKeyboardComponent::isHeld(int note) const {
    return note >= 0 && note < 128 && held_[static_cast<std::size_t>(note)].load(std::memory_order_relaxed) != 0;
}

int TrelmonKeyboardComponent::frameOfSlice(int slice) const {
    const Slice& s = slices_[static_cast<std::size_t>(slice)];
    const int index = 4 * (isHeld(s.noteA) ? 1 : 0) + 2 * (isHeld(s.noteB) ? 1 : 0) + (isHeld(s.noteC) ? 1 : 0);
    return kFrames[static_cast<std::size_t>(index)];
}

void TrelmonKeyboardComponent::onIdle() {
    if (keysChanged_.exchange(false, std::memory_order_acq_rel)) setPainted(false);
}

void TrelmonKeyboardComponent::paint(CDrawContext* context, int x, int y) {
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const Slice& s = slices_[i];
        if (!s.bitmap) continue;
        const CRect dest(x + s.x, y, x + s.x + s.width, y + layout::keyboardHeight);
        s.bitmap->draw(context, dest, CPoint{0, frameOfSlice(static_cast<int>(i)) * layout::keyboardHeight});
    }
}

std::optional<int> TrelmonKeyboardComponent::noteAtPoint(int x, int y) {
    const std::optional<int> note = layout::keyboardNoteAtPoint(x, y);
    // Beyond the top C the rule still names notes (up to 87 in the back right corner), but no key
    // is drawn there: such a press plays nothing, as one in a gap between black keys does.
    if (!note || *note < layout::keyboardLowestNote || *note > layout::keyboardHighestNote) return std::nullopt;
    return note;
}

bool TrelmonKeyboardComponent::onMouseDown(int x, int y, long /*buttons*/) {
    playing_ = noteAtPoint(x, y);
    if (playing_ && instrument_) instrument_->playNote(*playing_, kVelocity, 0);
    return true;
}

bool TrelmonKeyboardComponent::onMouseUp(int /*x*/, int /*y*/) {
    // Only the note this press played is stopped: a note held by MIDI stays held.
    if (playing_ && instrument_) instrument_->stopNote(*playing_, 0);
    playing_.reset();
    return true;
}

}  // namespace trelmon
