/*
 * Implements the skinned push button, a radio group of buttons, and two buttons that draw
 * themselves. A button passes presses and releases to its listener. A group makes itself the
 * listener of each member, turns presses into a select or a Shift-toggle, and reports to its own
 * group listener. Mouse moves start a hover timer, and onIdle shows the tooltip once the delay
 * passes or the follow rule applies. The hide time lives in file-wide state shared by every
 * button, so a neighbouring button can show its tooltip at once.
 */
#include "AButton.h"

#include <algorithm>
#include <cstdlib>

#include "APanel.h"
#include "APopups.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorClock.h"
#include "InstrumentInterface.h"
#include "Skins.h"

namespace trelmon {

namespace {
// When the last tooltip of any button was hidden; none yet.
bool gTooltipHidden = false;
// Measured by currentTimeMillis; onIdle reads it only while gTooltipHidden is set.
std::int64_t gTooltipHiddenAt = 0;

// A tooltip opens right of a button up to this window x, below it up to this window y.
constexpr int kTooltipRightLimit = 700;
constexpr int kTooltipBelowLimit = 400;
}  // namespace

AButton::AButton(ButtonSkin* skin, InstrumentInterface* instrument) : skin_(skin), instrument_(instrument) {
    // Bounds are one frame tall, because the skin's frames are stacked vertically at frameHeight
    // each.
    if (skin_) setBounds(0, 0, skin_->width, skin_->frameHeight);
}

AButton::~AButton() {
    // The popup is closed before the unique_ptr frees it.
    widgets::closeIfOpen(tooltipWindow_.get());
}

void AButton::setState(int state) {
    // An unchanged state causes no repaint.
    if (state == state_) return;
    state_ = state;
    setPainted(false);
}

void AButton::showTooltip() {
    hover_timer_.stop();
    // Clearing the flag means a later follow check only counts a tooltip that was hidden after
    // this one showed.
    gTooltipHidden = false;
    // The timer is already stopped, so a button outside a panel, or one with no text, does not
    // keep retrying from onIdle.
    if (!widgets::panelOf(*this) || tooltip_.empty()) return;
    if (!tooltipWindow_) tooltipWindow_ = std::make_unique<ANamePopup>(tooltip_);
    // If the popup fails to open it is dropped, so tooltipWindow() stays null.
    if (!widgets::openBeside(*this, tooltipWindow_.get(), kTooltipRightLimit, kTooltipBelowLimit)) tooltipWindow_.reset();
}

void AButton::hideTooltip() {
    hover_timer_.stop();
    // Only a tooltip that was actually shown records a hide time, so leaving a button whose
    // tooltip never appeared does not let the next one skip the delay.
    if (!tooltipWindow_) return;
    gTooltipHidden = true;
    gTooltipHiddenAt = currentTimeMillis();
    widgets::closeIfOpen(tooltipWindow_.get());
    tooltipWindow_.reset();
}

bool AButton::onMouseMove(int /*x*/, int /*y*/) {
    if (!isEnabled()) return false;
    // The timer starts on the first move and is not restarted by later moves, so the delay counts
    // from entry. Without hover popups it never starts, yet the move is still claimed.
    if (!hover_timer_.running() && instrument_ && instrument_->showsHoverPopups()) hover_timer_.start();
    return true;
}

void AButton::onIdle() {
    // Moving from one button to the next keeps tooltips up. The panel tells the new button of the
    // pointer before the old one hides its tooltip, so the two times are compared here, once both
    // are known, whichever came first.
    const bool follows = hover_timer_.running() && gTooltipHidden &&
                         std::abs(hover_timer_.startedAt() - gTooltipHiddenAt) < kTooltipFollowMillis;
    // Example: button A hides at 1000 ms and B's timer started at 990 ms; |990 − 1000| = 10 < 50,
    // so B shows now. Otherwise B waits 1000 ms from its start.
    if (follows || hover_timer_.passed(kTooltipDelayMillis)) showTooltip();
}

bool AButton::onHoverEnd() {
    hideTooltip();
    return true;
}

bool AButton::onMouseDown(int /*x*/, int /*y*/, long buttons) {
    if (!isEnabled()) return false;
    // The button lights before the listener runs; a group listener then sets the states itself.
    if (pressLight_) setState(1);
    if (listener_) listener_->buttonPressed(this, buttons);
    return true;
}

bool AButton::onMouseUp(int /*x*/, int /*y*/) {
    if (listener_) listener_->buttonReleased(this);
    // Runs after the listener, so with the press light on the button ends at state 0 whatever the
    // listener set.
    if (pressLight_) setState(0);
    return true;
}

void AButton::paint(CDrawContext* context, int x, int y) {
    if (!skin_) return;
    const CRect r = rectOfSize(x, y, width_, height_);
    // A state above 1 draws the on frame, and one below 0 draws the off frame.
    const int frame = std::clamp(state_, 0, 1);
    // The background is painted fully, the shadow frame goes over it, then the background is
    // painted again at alpha 128, which leaves the shadow half visible.
    if (skin_->shadow && widgets::panelOf(*this)) {
        widgets::paintUnder(*this, context, r, {0, 0}, 255);
        widgets::drawFrame(skin_->shadow, context, r, frame, skin_->frameHeight);
        widgets::paintUnder(*this, context, r, {0, 0}, 128);
    }
    // Without a disabled bitmap, a disabled button still draws its state frame.
    if (!isEnabled() && skin_->disabled)
        skin_->disabled->drawTransparent(context, r);
    else
        widgets::drawFrame(skin_->states, context, r, frame, skin_->frameHeight);
}

// ---------------------------------------------------------------------------------------------

void AButtonGroup::add(AButton* button, int id) {
    if (!button) return;
    // An id of -1 keeps the button's own id.
    if (id != -1) button->setId(id);
    buttons_.push_back(button);
    // Replaces any listener set before.
    button->setListener(this);
}

void AButtonGroup::buttonPressed(AButton* button, long buttons) {
    // multiSelect_ defaults to true, so Shift toggles unless setMultiSelect(false) was called.
    if (multiSelect_ && (buttons & kShift))
        toggle(button);
    else
        select(button);
}

void AButtonGroup::select(AButton* button) {
    // A null button clears every member and is still reported to the listener.
    for (AButton* b : buttons_) b->setState(0);
    if (button) button->setState(1);
    if (listener_) listener_->buttonSelected(this, button);
}

void AButtonGroup::toggle(AButton* button) {
    if (!button) return;
    if (button->getState() != 0) {
        const auto lit = std::count_if(buttons_.begin(), buttons_.end(), [](AButton* b) { return b->getState() != 0; });
        // The count includes this button: with only it lit, lit is 1 and it stays on.
        if (lit < 2) return;  // the last lit button stays on
        button->setState(0);
    } else {
        button->setState(1);
    }
    if (listener_) listener_->buttonToggled(this, button);
}

void AButtonGroup::selectIndex(int index, bool notify) {
    for (AButton* b : buttons_) b->setState(0);
    // An out-of-range index leaves every button off and reports nothing, even with notify.
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    AButton* button = buttons_[static_cast<std::size_t>(index)];
    button->setState(1);
    if (notify && listener_) listener_->buttonSelected(this, button);
}

// ---------------------------------------------------------------------------------------------

ACloseButton::ACloseButton() : AButton(nullptr, nullptr) {
    // Fixed to the 12 x 12 square that paint draws.
    setBounds(0, 0, 12, 12);
}

void ACloseButton::paint(CDrawContext* context, int x, int y) {
    // While hidden, not even the background is drawn.
    if (!visible_) return;
    const CRect r = rectOfSize(x, y, 12, 12);
    context->setFillColor(kWhiteCColor);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    // The diagonals run from pixel 0 to pixel 11, the corners of the square.
    context->drawLine({x, y}, {x + 11, y + 11});
    context->drawLine({x + 11, y}, {x, y + 11});
}

ALearnButton::ALearnButton() : AButton(nullptr, nullptr) {
    setBounds(0, 0, 128, 16);
}

void ALearnButton::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    context->setFillColor(kWhiteCColor);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    context->setFontColor(kBlackCColor);
    context->setFontSize(12);
    context->setFontStyle(kNormalFace);
    // Any state other than 1, including values above 1, shows "Learn".
    context->drawString(getState() == 1 ? "Learning..." : "Learn", r, CHoriTxtAlign::kCenterText);
}

}  // namespace trelmon
