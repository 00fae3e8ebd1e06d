/*
 * Polls the lamp state on each idle pass. Any nonzero answer shows at once and moves earliestDark_
 * 100 ms ahead. A zero answer darkens the lamp only after that moment, and paint picks the frame
 * from the state.
 */
#include "ALamp.h"

#include "CDrawContext.h"
#include "EditorClock.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "WidgetSupport.h"

namespace trelmon {

ALamp::ALamp(SwitchSkin* skin, InstrumentInterface* instrument, int lampIndex)
    : skin_(skin), instrument_(instrument), lampIndex_(lampIndex) {
    if (skin_) setBounds(0, 0, skin_->frameWidth, skin_->frameHeight);
}

void ALamp::setSkin(SwitchSkin* skin) {
    skin_ = skin;
    if (skin_) setBounds(x_, y_, skin_->frameWidth, skin_->frameHeight);
    setPainted(false);
}

void ALamp::onIdle() {
    if (!instrument_) return;
    const int answer = instrument_->getLampState(lampIndex_);
    const std::int64_t now = currentTimeMillis();
    // Lit at 1000 ms, a zero at 1050 ms keeps it lit with pendingDark_ set; a zero at 1100 ms or
    // later darkens it.
    if (answer != 0) {
        pendingDark_ = false;
        earliestDark_ = now + kMinimumLitMillis;
        if (answer != state_) {
            state_ = answer;
            setPainted(false);
        }
    } else if (state_ != 0) {
        if (now < earliestDark_) {
            pendingDark_ = true;
        } else {
            pendingDark_ = false;
            state_ = 0;
            setPainted(false);
        }
    }
}

void ALamp::paint(CDrawContext* context, int x, int y) {
    // Without frames there is nothing to draw.
    if (!skin_ || skin_->frames <= 0) return;
    int frame = skin_->reverse ? skin_->frames - state_ - 1 : state_;
    // A state beyond the strip is clamped to its last frame instead of being read past it.
    frame = std::clamp(frame, 0, skin_->frames - 1);
    widgets::drawFrame(skin_->filmstrip, context, rectOfSize(x, y, width_, height_), frame, skin_->frameHeight,
                       skin_->transparent);
}

}  // namespace trelmon
