/*
 * Shows one parameter as a frame of a filmstrip and writes it on a click. parameterChanged keeps
 * the last reported value. position maps that value to a frame index, which paint flips for a
 * reversed skin and swaps for the extra frame when disabled. A click derives the new value from
 * the stored position, so the switch changes on screen only after the plug-in reports the new
 * value.
 */
#include "ASwitch.h"

#include "CDrawContext.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "WidgetSupport.h"

namespace trelmon {

namespace {
constexpr int kMidiWindowBelowLimit = 400;
}  // namespace

ASwitch::ASwitch(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId)
    : skin_(skin), instrument_(instrument), parameterId_(parameterId) {
    if (skin_) setBounds(0, 0, skin_->frameWidth, skin_->frameHeight);
    if (instrument_) {
        assignable_ = instrument_->isAssignableParameter(parameterId_);
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId_, this);
    }
    refreshFromHost();
}

ASwitch::~ASwitch() {
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(parameterId_, this);
}

void ASwitch::setSkin(SwitchSkin* skin) {
    skin_ = skin;
    // Keeps the switch's place and takes the new skin's frame size.
    if (skin_) setBounds(x_, y_, skin_->frameWidth, skin_->frameHeight);
    setPainted(false);
}

void ASwitch::refreshFromHost() {
    if (instrument_) parameterChanged(parameterId_, instrument_->getParameter(parameterId_));
}

void ASwitch::parameterChanged(int id, float value) {
    if (id != parameterId_) return;
    value_ = widgets::unitValue(value);
    setPainted(false);
}

int ASwitch::position() const {
    return skin_ ? widgets::positionOf(value_, skin_->frames) : 0;
}

bool ASwitch::onMouseDown(int /*x*/, int y, long buttons) {
    if (!isEnabled()) return false;
    // Zero frames would make the modulo below divide by zero, so the click is taken and ignored.
    if (!skin_ || !instrument_ || skin_->frames <= 0) return true;
    if ((buttons & kControl) && assignable_) {
        midiWindow_.open(*this, instrument_, parameterId_, kMidiWindowBelowLimit);
        return true;
    }
    const float frames = static_cast<float>(skin_->frames);
    float value;
    if (skin_->pickMode == 1)
        value = skin_->frameHeight > 0 ? widgets::unitValue(static_cast<float>(y) / static_cast<float>(skin_->frameHeight)) : 0.0f;
    else
        // The next position counts from the one shown before the skin's reversal, so a reversed
        // switch moves too.
        value = static_cast<float>((position() + 1) % skin_->frames) / frames + 0.5f / frames;
    instrument_->setParameter(parameterId_, value);
    return true;
}

void ASwitch::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    widgets::paintUnder(*this, context, r, {0, 0}, 255);
    if (!skin_) return;
    int frame = position();
    if (skin_->reverse) frame = skin_->frames - frame - 1;
    if (skin_->shadow) {
        widgets::drawFrame(skin_->shadow, context, r, frame, skin_->frameHeight);
        widgets::paintUnder(*this, context, r, {0, 0}, 128);
    }
    // This comes after the shadow, so a disabled switch keeps its position's shadow; index frames
    // is the one past the last position.
    if (!isEnabled() && skin_->extraFrame) frame = skin_->frames;
    widgets::drawFrame(skin_->filmstrip, context, r, frame, skin_->frameHeight, skin_->transparent);
}

}  // namespace trelmon
