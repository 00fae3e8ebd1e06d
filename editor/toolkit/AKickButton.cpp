/*
 * Implements the momentary switch. A press writes 1 to the parameter and redraws, the matching
 * release writes 0, and a button destroyed while still pressed writes 0 as well. The constructor
 * registers the button with the GUI interface for its parameter and the destructor unregisters it,
 * so parameterChanged only marks the picture unpainted while the widget lives. A control-click on
 * an assignable parameter opens the MIDI-learn window through the slot instead of pressing, and
 * onIdle collects that window once it has closed.
 */
#include "AKickButton.h"

#include "CDrawContext.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "WidgetSupport.h"

namespace trelmon {

namespace {
// Handed to MidiWindowSlot::open as its below limit, which passes it to widgets::openBeside
// together with a right limit of 500.
constexpr int kMidiWindowBelowLimit = 400;
}  // namespace

AKickButton::AKickButton(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId)
    : skin_(skin), instrument_(instrument), parameterId_(parameterId) {
    if (skin_) setBounds(0, 0, skin_->frameWidth, skin_->frameHeight);
    if (instrument_) {
        assignable_ = instrument_->isAssignableParameter(parameterId_);
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId_, this);
    }
}

AKickButton::~AKickButton() {
    // No release will reach a destroyed button, so a press under way would otherwise leave the
    // parameter at 1.
    if (pressed_ && instrument_) instrument_->setParameter(parameterId_, 0.0f);
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(parameterId_, this);
}

void AKickButton::setSkin(SwitchSkin* skin) {
    skin_ = skin;
    if (skin_) setBounds(x_, y_, skin_->frameWidth, skin_->frameHeight);
    setPainted(false);
}

void AKickButton::parameterChanged(int id, float /*value*/) {
    if (id == parameterId_) setPainted(false);
}

bool AKickButton::onMouseDown(int /*x*/, int /*y*/, long buttons) {
    // This path leaves pressed_ false, so the release that follows writes nothing.
    if ((buttons & kControl) && assignable_) {
        midiWindow_.open(*this, instrument_, parameterId_, kMidiWindowBelowLimit);
        return true;
    }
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
    // Frame 0 is the pressed picture and frame 1 the released one; reverse swaps them, so a
    // pressed reversed button draws frame 1.
    int frame = pressed_ ? 0 : 1;
    if (skin_->reverse) frame = 1 - frame;
    // With a shadow strip, the shadow frame goes down first and paintUnder runs again at alpha 128
    // before the filmstrip is drawn.
    if (skin_->shadow) {
        widgets::drawFrame(skin_->shadow, context, r, frame, skin_->frameHeight);
        widgets::paintUnder(*this, context, r, {0, 0}, 128);
    }
    widgets::drawFrame(skin_->filmstrip, context, r, frame, skin_->frameHeight, skin_->transparent);
}

}  // namespace trelmon
