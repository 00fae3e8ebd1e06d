/*
 * Turns pointer gestures into parameter writes for one slider and draws its handle from the value
 * the plug-in reports. A press opens an edit with beginEdit. Each drag writes the start value
 * moved by pixels divided by the drag scale. The release closes the edit, first stepping a
 * click-step lever that was not dragged. The handle moves only when parameterChanged, registered
 * for this id, finds a new pixel offset, and a hover timer polled in onIdle opens the reused value
 * popup.
 */
#include "ASlider.h"

#include <cmath>

#include "APanel.h"
#include "APopups.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "Skins.h"

namespace trelmon {

namespace {
constexpr int kPopupRightLimit = 500;
constexpr int kPopupBelowLimit = 400;
}  // namespace

ASlider::ASlider(SliderSkin* skin, InstrumentInterface* instrument, int parameterId)
    : skin_(skin), instrument_(instrument), parameterId_(parameterId) {
    if (skin_) {
        setBounds(0, 0, skin_->width, skin_->height);
        // A stepped skin uses its own height for both drag scales, so dragging that many pixels
        // changes the value by 1; a height of 0 becomes 1 so the drag never divides by zero.
        if (skin_->isStepped()) normalScale_ = fineScale_ = skin_->height > 0 ? skin_->height : 1;
    }
    if (instrument_) {
        assignable_ = instrument_->isAssignableParameter(parameterId_);
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId_, this);
    }
    refreshFromHost();
}

ASlider::~ASlider() {
    // If the slider is destroyed mid-drag, the edit opened in onMouseDown is closed, and the
    // receptor leaves the registry so no later parameter call reaches a freed slider.
    if (dragging_ && instrument_) instrument_->endEdit(parameterId_);
    widgets::closeIfOpen(popup_.get());
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(parameterId_, this);
}

int ASlider::handleOffsetOf(const SliderSkin& skin, float value) {
    const float v = widgets::unitValue(value);
    // Example: travel 100 and value 0.25 put the handle 75 pixels from the maximum end.
    if (!skin.isStepped()) return static_cast<int>((1.0f - v) * static_cast<float>(skin.travel));
    // Fewer than two steps would divide by zero below, so the handle stays at the maximum end.
    if (skin.steps < 2) return 0;
    const int i = widgets::positionOf(v, skin.steps);
    // Example: 5 steps, position 2 and travel 100 give (1 - 2/4) * 100 = 50 pixels.
    return static_cast<int>((1.0f - static_cast<float>(i) / static_cast<float>(skin.steps - 1)) *
                            static_cast<float>(skin.travel));
}

void ASlider::refreshFromHost() {
    if (!instrument_) return;
    float value = 0.0f;
    bool alternate = false;
    instrument_->getParameterValue(parameterId_, value, alternate);
    parameterChanged(parameterId_, value);
}

void ASlider::parameterChanged(int id, float value) {
    // This comes before the id check, so the popup's value text is marked for repaint on every
    // call.
    if (popup_) popup_->setPainted(false);
    if (id != parameterId_ || !skin_) return;
    const int offset = handleOffsetOf(*skin_, value);
    if (offset != offset_) {
        offset_ = offset;
        setPainted(false);
    }
}

void ASlider::setHighlight(float value) {
    // The guard keeps the float-to-int cast in range: NaN, infinity or a magnitude of a million or
    // more give -1, the initial value, while 2.7 gives 2.
    const int index = std::isfinite(value) && std::fabs(value) < 1.0e6f ? static_cast<int>(value) : -1;
    if (index == highlight_) return;
    highlight_ = index;
    setPainted(false);
}

void ASlider::setValue(float value) {
    if (!instrument_) return;
    // The handle is not moved here; only parameterChanged moves it.
    instrument_->setParameter(parameterId_, value);
    if (popup_) popup_->setPainted(false);
}

float ASlider::currentValue() {
    return instrument_ ? instrument_->getParameter(parameterId_) : 0.0f;
}

void ASlider::showValuePopup() {
    if (!widgets::panelOf(*this) || !instrument_) return;
    const char* name = instrument_->getParameterLongName(parameterId_);
    if (!name || !*name) return;
    if (!popup_) popup_ = std::make_unique<AControlPopup>(instrument_, parameterId_);
    widgets::openBeside(*this, popup_.get(), kPopupRightLimit, kPopupBelowLimit);
}

void ASlider::hideValuePopup() {
    hover_timer_.stop();
    widgets::closeIfOpen(popup_.get());
}

bool ASlider::onMouseDown(int x, int y, long buttons) {
    if (!isEnabled()) return false;
    pressConsumed_ = false;
    hover_timer_.stop();
    if (!skin_ || !instrument_) return true;
    if ((buttons & kControl) && assignable_) {
        midiWindow_.open(*this, instrument_, parameterId_, kPopupBelowLimit);
        // No edit is opened and dragging_ stays false, so onMouseUp skips both endEdit and the
        // click step.
        pressConsumed_ = true;
        return true;
    }
    instrument_->beginEdit(parameterId_);
    dragScale_ = widgets::isFine(buttons) ? fineScale_ : normalScale_;
    dragging_ = true;
    dragStart_ = pressAt_ = skin_->horizontal ? x : y;
    dragStartValue_ = currentValue();
    if (instrument_->showsDragPopups()) showValuePopup();
    return true;
}

bool ASlider::onMouseDrag(int x, int y) {
    if (!isEnabled()) return false;
    if (!dragging_ || !skin_) return true;
    // Both deltas grow toward the minimum end. Example at scale 128: dragging a vertical slider 64
    // pixels up from 0.25 gives delta -64 and writes 0.75.
    const int delta = skin_->horizontal ? dragStart_ - x : y - dragStart_;
    setValue(widgets::unitValue(static_cast<float>(dragStartValue_ - delta / dragScale_)));
    pressConsumed_ = true;
    return true;
}

bool ASlider::onMouseUp(int /*x*/, int /*y*/) {
    if (!dragging_) return true;  // no edit was opened (a MIDI-learn click)
    if (!pressConsumed_ && skin_ && skin_->clickStep && skin_->steps >= 1) {
        // A lever steps up, or down when it has more than two steps and the click lies on the
        // minimum's side of the handle's top (left of the handle for a horizontal lever).
        int direction = 1;
        if (skin_->steps > 2) {
            const bool towardMinimum = skin_->horizontal ? pressAt_ < skin_->travel - offset_ : pressAt_ > offset_;
            if (towardMinimum) direction = -1;
        }
        // Example with 4 steps: from 0.75 the sum is 1.0, which is at least 1 - 0.5/16 = 0.96875
        // and wraps to 0; stepping down from 0 gives -0.25, which wraps to 1.
        float value = currentValue() + static_cast<float>(direction) / static_cast<float>(skin_->steps);
        // The last position's value plus a step lands on 1 give or take a rounding: that wraps.
        if (value >= 1.0f - 0.5f / static_cast<float>(skin_->steps * skin_->steps)) value = 0.0f;
        if (value < 0.0f) value = 1.0f;
        setValue(value);
    }
    // instrument_ is not null here, because dragging_ is set only after onMouseDown's null check;
    // the click step is written before the edit closes, so it belongs to the same edit.
    instrument_->endEdit(parameterId_);
    hideValuePopup();
    dragging_ = false;
    return true;
}

void ASlider::onIdle() {
    midiWindow_.collect();
    if (hover_timer_.passed(kHoverMillis)) {
        hover_timer_.stop();
        showValuePopup();
    }
}

bool ASlider::onMouseMove(int /*x*/, int /*y*/) {
    if (!isEnabled()) return false;
    // A running timer is left alone, so further moves do not push the popup back.
    if (!hover_timer_.running() && !dragging_ && instrument_ && instrument_->showsHoverPopups()) hover_timer_.start();
    return true;
}

bool ASlider::onHoverEnd() {
    hideValuePopup();
    return true;
}

CRect ASlider::handleRect(int x, int y) const {
    if (!skin_) return {};
    if (skin_->horizontal) return rectOfSize(x + skin_->travel - offset_, y, skin_->handleWidth, skin_->handleHeight);
    return rectOfSize(x, y + offset_, skin_->handleWidth, skin_->handleHeight);
}

void ASlider::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    if (skin_ && skin_->track)
        skin_->track->draw(context, r, CPoint{skin_->trackOffsetX, 0});
    else
        widgets::paintUnder(*this, context, r, {0, 0}, 255);
    if (skin_) {
        const CRect handle = handleRect(x, y);
        const CPoint local{handle.left - x, handle.top - y};
        if (skin_->shadow) {
            widgets::paintUnder(*this, context, handle, local, 255);
            skin_->shadow->drawTransparent(context, handle);
            widgets::paintUnder(*this, context, handle, local, 128);
        }
        if (skin_->handle) skin_->handle->drawTransparent(context, handle);
    }
    widgets::paintHighlight(context, r, highlight_);
}

}  // namespace trelmon
