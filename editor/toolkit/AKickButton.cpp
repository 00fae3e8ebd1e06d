#include "AKickButton.h"

#include "CDrawContext.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "WidgetSupport.h"

namespace trelmon {

namespace {
constexpr int kMidiWindowBelowLimit = 400;
}  // namespace

AKickButton::AKickButton(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId)
    : AParameterWidget(instrument, parameterId), skin_(skin) {
    if (skin_) takeSize(skin_->frameWidth, skin_->frameHeight);
}

AKickButton::~AKickButton() {
    if (pressed_ && instrument_) instrument_->setParameter(parameterId_, 0.0f);
}

void AKickButton::setSkin(SwitchSkin* skin) {
    skin_ = skin;
    if (skin_) takeSize(skin_->frameWidth, skin_->frameHeight);
    setPainted(false);
}

void AKickButton::parameterChanged(int id, float /*value*/) {
    if (id == parameterId_) setPainted(false);
}

bool AKickButton::onMouseDown(int /*x*/, int /*y*/, long buttons) {
    if (openMidiWindowOnControlClick(buttons, kMidiWindowBelowLimit)) return true;
    pressed_ = true;
    if (instrument_) instrument_->setParameter(parameterId_, 1.0f);
    setPainted(false);
    return true;
}

bool AKickButton::onMouseUp(int /*x*/, int /*y*/) {
    // Only a press that set the parameter sets it back.
    if (!pressed_) return true;
    pressed_ = false;
    if (instrument_) instrument_->setParameter(parameterId_, 0.0f);
    setPainted(false);
    return true;
}

void AKickButton::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    widgets::paintUnder(*this, context, r, {0, 0}, 255);
    if (!skin_) return;
    int frame = pressed_ ? 0 : 1;
    if (skin_->reverse) frame = 1 - frame;
    if (skin_->shadow) {
        widgets::drawFrame(skin_->shadow, context, r, frame, skin_->frameHeight);
        widgets::paintUnder(*this, context, r, {0, 0}, 128);
    }
    widgets::drawFrame(skin_->filmstrip, context, r, frame, skin_->frameHeight, skin_->transparent);
}

}  // namespace trelmon
