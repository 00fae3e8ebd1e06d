/*
 * Implements the knob's input and display. A press opens a host edit with beginEdit, and
 * finishEdit closes it either on release or, for a spring-back, once onIdle has finished the
 * animation. Values are written to the instrument, and the shown frame changes only when
 * parameterChanged comes back through the GUI interface registration and maps the value to a
 * filmstrip frame. onIdle also collects a closed MIDI window and opens the value popup once the
 * hover timer started by onMouseMove has run kHoverMillis.
 */
#include "AKnob.h"

#include <cmath>
#include <numbers>

#include "APanel.h"
#include "APopups.h"
#include "CDrawContext.h"
#include "EditorClock.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "Skins.h"

namespace trelmon {

namespace {
// Folds the acos result, which only covers half a turn, into a full turn in valueFromPoint.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The value popup opens right of a knob up to this window x, below it up to this window y.
constexpr int kPopupRightLimit = 500;
constexpr int kPopupBelowLimit = 400;
// Below limit handed to the MIDI window slot for this knob.
constexpr int kMidiWindowBelowLimit = 160;
}  // namespace

AKnob::AKnob(KnobSkin* skin, InstrumentInterface* instrument, int parameterId)
    : skin_(skin), instrument_(instrument), parameterId_(parameterId) {
    if (skin_) setBounds(0, 0, skin_->frameWidth, skin_->frameHeight);
    if (instrument_) {
        assignable_ = instrument_->isAssignableParameter(parameterId_);
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId_, this);
    }
    // Runs the current value through parameterChanged so frame_ matches the parameter before the
    // first paint.
    refreshFromHost();
}

AKnob::~AKnob() {
    // Ends an edit still open from a drag or from a spring-back in progress.
    finishEdit();
    widgets::closeIfOpen(popup_.get());
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(parameterId_, this);
}

void AKnob::setSkin(KnobSkin* skin) {
    skin_ = skin;
    if (skin_) setBounds(x_, y_, skin_->frameWidth, skin_->frameHeight);
    refreshFromHost();
    setPainted(false);
}

void AKnob::setValue(float value) {
    if (instrument_) instrument_->setParameter(parameterId_, value);
}

float AKnob::getValue() {
    return instrument_ ? instrument_->getParameter(parameterId_) : 0.0f;
}

void AKnob::setParameterId(int id) {
    GuiInterface* gui = instrument_ ? instrument_->getGuiInterface() : nullptr;
    // Registration is keyed by id, so the old id is unregistered before parameterId_ changes.
    if (gui) gui->unregisterReceptor(parameterId_, this);
    parameterId_ = id;
    if (gui) gui->registerReceptor(parameterId_, this);
    if (popup_) popup_->setParameterId(id);
}

void AKnob::refreshFromHost() {
    if (!instrument_) return;
    float value = 0.0f;
    bool alternate = false;
    // Only the value is passed on; the alternate flag is not used.
    instrument_->getParameterValue(parameterId_, value, alternate);
    parameterChanged(parameterId_, value);
}

void AKnob::parameterChanged(int id, float value) {
    // The popup is marked unpainted for every id reported, before the id check.
    if (popup_) popup_->setPainted(false);
    if (id != parameterId_ || !skin_) return;
    // A repaint happens only when the value lands in another frame, so small moves within one
    // frame cost no redraw.
    const int frame = widgets::positionOf(value, skin_->frames);
    if (frame != frame_) {
        frame_ = frame;
        setPainted(false);
    }
}

void AKnob::setHighlight(float value) {
    // Values that are not finite or not below 1e6 in size become -1; others truncate toward zero,
    // so 2.7 gives 2 and -0.5 gives 0.
    const int index = std::isfinite(value) && std::fabs(value) < 1.0e6f ? static_cast<int>(value) : -1;
    if (index == highlight_) return;
    highlight_ = index;
    setPainted(false);
}

void AKnob::showValuePopup() {
    if (!widgets::panelOf(*this)) return;
    if (!popup_) popup_ = std::make_unique<AControlPopup>(instrument_, parameterId_);
    widgets::openBeside(*this, popup_.get(), kPopupRightLimit, kPopupBelowLimit);
}

void AKnob::hideValuePopup() {
    hover_timer_.stop();
    widgets::closeIfOpen(popup_.get());
}

float AKnob::valueFromPoint(int x, int y, float old) const {
    if (!skin_) return old;
    // Worked example with angleMinimum π/4 and angleMaximum 7π/4: straight below gives angle 0,
    // left π/2, up π, right 3π/2; a pointer straight up gives (π − π/4) / (3π/2) = 0.5.
    const double dx = x - skin_->centreX;
    const double dy = y - skin_->centreY;
    // A pointer exactly on the centre has no direction.
    if (dx == 0.0 && dy == 0.0) return old;
    const double r = std::sqrt(dx * dx + dy * dy);
    // The clamp keeps rounding from pushing dy / r just past ±1, where acos would give NaN.
    double a = std::acos(std::clamp(dy / r, -1.0, 1.0));
    if (!(dx / r > 0.0)) a = kTwoPi - a;
    while (a < 0.0) a += kTwoPi;
    // 0 straight below the centre, growing clockwise on screen.
    const double angle = kTwoPi - a;
    const double low = skin_->angleMinimum;
    const double high = skin_->angleMaximum;
    // An empty, reversed or NaN range keeps the old value.
    if (!(high > low)) return old;
    // Angles in the gap outside [low, high] pin to 0 or 1.
    const float value = static_cast<float>((std::clamp(angle, low, high) - low) / (high - low));
    // Without wrap, a jump from above 0.9 to below 0.3, or from below 0.1 to above 0.7, is taken
    // as crossing the gap: old 0.95 with a pointer giving 0.1 stays 0.95.
    if (!skin_->wrap && ((old > 0.9f && value < 0.3f) || (old < 0.1f && value > 0.7f))) return old;
    return value;
}

bool AKnob::onMouseDown(int x, int y, long buttons) {
    if (!isEnabled()) return false;
    pressConsumed_ = false;
    hover_timer_.stop();
    // Without a skin or instrument the press is taken, but nothing changes.
    if (!skin_ || !instrument_) return true;
    const std::int64_t now = currentTimeMillis();
    if (skin_->doubleClickMillis > 0) {
        // With doubleClickMillis 300, presses at 1000 and 1250 ms reset the value; a third press
        // at 1400 ms counts as a first press, because hasPressed_ is false by then.
        if (hasPressed_ && now - lastPress_ < skin_->doubleClickMillis) {
            instrument_->beginEdit(parameterId_);
            setValue(skin_->defaultValue);
            instrument_->endEdit(parameterId_);
            lastPress_ = now;
            hasPressed_ = false;  // a third click starts a new pair
            pressConsumed_ = true;
            // The reset is the whole gesture: no drag starts, so the pointer cannot move the value on.
            return true;
        }
        lastPress_ = now;
        hasPressed_ = true;
        // Marking every press consumed here means a knob with doubleClickMillis above 0 never
        // takes the click step on release.
        pressConsumed_ = true;
    }
    dragMode_ = instrument_->getKnobMode() == kVertical ? kVertical : kByAngle;
    if (buttons & kAlt) dragMode_ = dragMode_ == kVertical ? kByAngle : kVertical;
    // Skins without circularAllowed always drag vertically, whatever the host mode or Alt.
    if (!skin_->circularAllowed) dragMode_ = kVertical;

    // This returns before any edit opens, so a control-click sends no beginEdit.
    if ((buttons & kControl) && assignable_) {
        midiWindow_.open(*this, instrument_, parameterId_, kMidiWindowBelowLimit);
        pressConsumed_ = true;
        return true;
    }

    // A fine drag needs 2000 pixels for the full range instead of 128.
    dragScale_ = widgets::isFine(buttons) ? kFineScale : kNormalScale;
    dragStartValue_ = getValue();
    // A press during spring-back reuses the edit already open instead of opening a second one, and
    // clearing springActive_ stops the animation.
    if (!editOpen_) instrument_->beginEdit(parameterId_);
    editOpen_ = true;
    springActive_ = false;
    dragging_ = true;
    dragStartY_ = y;
    // In angle mode the value jumps to where the press points; vertical mode waits for movement.
    if (dragMode_ == kByAngle) setValue(valueFromPoint(x, y, dragStartValue_));
    if (instrument_->showsDragPopups()) showValuePopup();
    return true;
}

bool AKnob::onMouseDrag(int x, int y) {
    if (!isEnabled()) return false;
    if (!dragging_) return true;
    float value;
    // Vertical: a pointer 64 pixels above the press at normal scale with a start of 0.2 gives 0.2
    // + 64/128 = 0.7 before unitValue. Angle mode passes the current value as old, so the gap
    // check compares against the latest value.
    if (dragMode_ == kVertical)
        value = widgets::unitValue(static_cast<float>(dragStartValue_ - (y - dragStartY_) / dragScale_));
    else
        value = valueFromPoint(x, y, getValue());
    setValue(value);
    // Any drag marks the press consumed, so its release takes no click step.
    pressConsumed_ = true;
    return true;
}

bool AKnob::onMouseUp(int /*x*/, int /*y*/) {
    // A press with no drag steps one frame: with 10 frames, 0.95 becomes 1.05, which wraps to 0.
    if (!pressConsumed_ && skin_ && skin_->clickStep && dragging_ && skin_->frames > 0) {
        float value = getValue() + 1.0f / static_cast<float>(skin_->frames);
        if (value >= 1.0f) value = 0.0f;
        setValue(value);
    }
    hideValuePopup();
    const bool dragged = dragging_;
    dragging_ = false;
    // Only a press that started a drag springs back; a control-click or double-click leaves
    // dragging_ false and goes to finishEdit.
    if (dragged && skin_ && skin_->springBack) {
        // The edit stays open while the knob springs back, so the host records the return too.
        springActive_ = true;
        springStart_ = currentTimeMillis();
        springStartValue_ = getValue();
    } else {
        finishEdit();
    }
    return true;
}

void AKnob::finishEdit() {
    if (editOpen_ && instrument_) instrument_->endEdit(parameterId_);
    editOpen_ = false;
    springActive_ = false;
}

void AKnob::onIdle() {
    midiWindow_.collect();
    if (springActive_) {
        // Clamped at 0 in case the clock reads earlier than springStart_.
        const std::int64_t elapsed = std::max<std::int64_t>(0, currentTimeMillis() - springStart_);
        if (elapsed <= kSpringMillis) {
            // Linear: from 0.9, after 100 of 200 ms the value is 0.9 + (0.5 − 0.9) × 0.5 = 0.7.
            setValue(springStartValue_ + (kSpringTarget - springStartValue_) * static_cast<float>(elapsed) /
                                             static_cast<float>(kSpringMillis));
        } else {
            // After 200 ms the exact target is written, then the edit closes.
            setValue(kSpringTarget);
            finishEdit();
        }
    }
    if (hover_timer_.passed(kHoverMillis)) {
        hover_timer_.stop();
        showValuePopup();
    }
}

bool AKnob::onMouseMove(int /*x*/, int /*y*/) {
    if (!isEnabled()) return false;
    // The timer starts once per rest and not during a drag; hideValuePopup stops it again.
    if (!hover_timer_.running() && !dragging_ && instrument_ && instrument_->showsHoverPopups()) hover_timer_.start();
    return true;
}

bool AKnob::onHoverEnd() {
    hideValuePopup();
    return true;
}

void AKnob::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    widgets::paintUnder(*this, context, r, {0, 0}, 255);
    if (skin_) {
        // Reversed strips count from the end: with 64 frames, frame_ 0 draws frame 63.
        const int frame = skin_->reverse ? skin_->frames - frame_ - 1 : frame_;
        if (skin_->shadow) {
            widgets::drawFrame(skin_->shadow, context, r, frame, skin_->frameHeight);
            widgets::paintUnder(*this, context, r, {0, 0}, 128);
        }
        widgets::drawFrame(skin_->filmstrip, context, r, frame, skin_->frameHeight, skin_->transparent);
    }
    widgets::paintHighlight(context, r, highlight_);
}

}  // namespace trelmon
