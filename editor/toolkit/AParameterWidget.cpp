/*
 * Shared behaviour of the widgets that show one parameter. The widget is registered with the GUI
 * interface as receptor for its parameter id while it lives, and is registered again when the id
 * changes. A Control-click opens the MIDI window on assignable parameters. Value widgets add a
 * hover timer, checked on idle, that opens the value popup after kHoverMillis, and a highlight
 * index.
 */
#include "AParameterWidget.h"

#include <cmath>

#include "GuiInterface.h"

namespace trelmon {

namespace {
// The value popup opens right of a widget up to this window x, below it up to this window y.
constexpr int kPopupRightLimit = 500;
constexpr int kPopupBelowLimit = 400;
}  // namespace

// Without an instrument, assignable_ stays false, so a Control-click opens nothing.
AParameterWidget::AParameterWidget(InstrumentInterface* instrument, int parameterId)
    : instrument_(instrument), parameterId_(parameterId) {
    if (instrument_) {
        assignable_ = instrument_->isAssignableParameter(parameterId_);
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId_, this);
    }
}

AParameterWidget::~AParameterWidget() {
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(parameterId_, this);
}

// The old id is unregistered first so that its changes stop reaching this widget.
void AParameterWidget::changeParameter(int id) {
    GuiInterface* gui = instrument_ ? instrument_->getGuiInterface() : nullptr;
    if (gui) gui->unregisterReceptor(parameterId_, this);
    parameterId_ = id;
    if (gui) gui->registerReceptor(parameterId_, this);
}

bool AParameterWidget::openMidiWindowOnControlClick(long buttons, int belowLimit) {
    if (!(buttons & kControl) || !assignable_) return false;
    midiWindow_.open(*this, instrument_, parameterId_, belowLimit);
    return true;
}

// The destructor body runs before the members, so the popup is closed before its unique_ptr frees
// it.
AValueWidget::~AValueWidget() {
    widgets::closeIfOpen(popup_.get());
}

void AValueWidget::refreshFromHost() {
    if (!instrument_) return;
    float value = 0.0f;
    bool alternate = false;
    instrument_->getParameterValue(parameterId_, value, alternate);
    // The value takes the same path as a change sent by the plug-in.
    parameterChanged(parameterId_, value);
}

void AValueWidget::showValuePopup() {
    openValuePopup();
}

void AValueWidget::openValuePopup() {
    if (!widgets::panelOf(*this)) return;
    // Made on first use and reused afterwards.
    if (!popup_) popup_ = std::make_unique<AControlPopup>(instrument_, parameterId_);
    widgets::openBeside(*this, popup_.get(), kPopupRightLimit, kPopupBelowLimit);
}

void AValueWidget::hideValuePopup() {
    hover_timer_.stop();
    widgets::closeIfOpen(popup_.get());
}

void AValueWidget::onIdle() {
    AParameterWidget::onIdle();
    if (hover_timer_.passed(kHoverMillis)) {
        // Stopped before opening, so one rest opens the popup once.
        hover_timer_.stop();
        showValuePopup();
    }
}

bool AValueWidget::onMouseMove(int /*x*/, int /*y*/) {
    if (!isEnabled()) return false;
    // A running timer is left alone, so further moves do not restart the wait.
    if (!hover_timer_.running() && !isDragging() && instrument_ && instrument_->showsHoverPopups()) hover_timer_.start();
    return true;
}

bool AValueWidget::onHoverEnd() {
    hideValuePopup();
    return true;
}

void AValueWidget::setHighlight(float value) {
    // Non-finite or huge values become -1 before the int conversion: 2.7 gives 2, -0.5 gives 0. A
    // repaint happens only when the index changes.
    const int index = std::isfinite(value) && std::fabs(value) < 1.0e6f ? static_cast<int>(value) : -1;
    if (index == highlight_) return;
    highlight_ = index;
    setPainted(false);
}

}  // namespace trelmon
