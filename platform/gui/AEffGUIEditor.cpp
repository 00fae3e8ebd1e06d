/*
 * Implements the editor base: while a frame is open it forwards the host's idle, key and wheel
 * calls to it, it routes parameter edit brackets to the effect, and it keeps the editor rectangle
 * within 16-bit coordinates.
 */
#include "AEffGUIEditor.h"

#include <algorithm>

#include "AudioEffectX.h"
#include "CFrame.h"

namespace trelmon {

namespace {
// Knob mode shared by all editors of the process, always 0 to 2.
std::atomic<int> gKnobMode{0};
}

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

AEffGUIEditor::~AEffGUIEditor() {
    if (frame) frame->forget();
    frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** out) {
    if (!out) return false;
    *out = &rect;
    return true;
}

void AEffGUIEditor::idle() {
    if (frame) frame->idle();
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
    if (!frame) return false;
    // Views are asked from last to first, and the first one whose answer is not -1 takes the key.
    for (auto it = frame->views().rbegin(); it != frame->views().rend(); ++it)
        if ((*it)->onKeyUp(key) != -1) return true;
    return false;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (!frame) return false;
    CPoint where;
    frame->getCurrentMouseLocation(where);
    CView* view = frame->getViewAt(where);
    return view && view->onWheel(frame->windowContext(), where, distance);
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
    // Out-of-range modes are clamped, so 5 becomes 2 and -1 becomes 0.
    gKnobMode.store(std::clamp<VstInt32>(mode, 0, 2), std::memory_order_relaxed);
    return true;
}

int AEffGUIEditor::getKnobMode() {
    return gKnobMode.load(std::memory_order_relaxed);
}

void AEffGUIEditor::beginEdit(VstInt32 index) {
    // Only an AudioEffectX gets the edit brackets; other effects get none.
    if (auto* effect = dynamic_cast<AudioEffectX*>(effect_)) effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
    if (auto* effect = dynamic_cast<AudioEffectX*>(effect_)) effect->endEdit(index);
}

void AEffGUIEditor::doIdleStuff() {
    if (!effect_) return;
    // The editor outlives its frames, so the count holds even when the host closes and reopens
    // the window from its answer.
    ++trackingIdle_;
    effect_->masterIdle();
    --trackingIdle_;
}

void AEffGUIEditor::setRectSize(int width, int height) {
    // Keeps right and bottom within int16: with left at 100, a width of 40000 gives right 32767,
    // and a negative size gives 0.
    rect.right = static_cast<std::int16_t>(rect.left + std::clamp(width, 0, 0x7fff - rect.left));
    rect.bottom = static_cast<std::int16_t>(rect.top + std::clamp(height, 0, 0x7fff - rect.top));
}

}  // namespace trelmon
