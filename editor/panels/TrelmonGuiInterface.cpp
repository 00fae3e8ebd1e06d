/*
 * Passes parameter changes to the base dispatch and, for stored parameters other than pitch bend,
 * tells an optional preset listener that the preset is modified. Note on and off go to an optional
 * keyboard listener. Each listener may be unset, so every notification checks for null first. The
 * skin builders turn each entry of the layout tables into a slider, knob, switch, jack or button
 * skin, appended to the inherited skin lists, with a missing bitmap id giving a null pointer.
 */
#include "TrelmonGuiInterface.h"

#include "BitmapCache.h"
#include "EditorCommands.h"
#include "PanelLayout.h"

namespace trelmon {

namespace {
CBitmap* bitmapOrNone(int id) {
    // The layout tables use layout::noBitmap for an absent picture, so it never reaches the cache
    // and the skin gets nullptr instead.
    return id == layout::noBitmap ? nullptr : BitmapCache::getBitmap(id);
}
}  // namespace

void TrelmonGuiInterface::parameterChanged(int id, float value) {
    GuiInterface::parameterChanged(id, value);
    // Only ids up to kLastStoredParameterId belong to the preset; higher ids still reach the base
    // dispatch but never set the mark.
    if (id <= kLastStoredParameterId) notifyPresetModified(id);
}

void TrelmonGuiInterface::notifyPresetModified(int id) {
    if (id != kPitchBendParameterId && presetListener_) presetListener_->presetModified();
}

void TrelmonGuiInterface::notifyPresetUnmodified() {
    if (presetListener_) presetListener_->presetUnmodified();
}

void TrelmonGuiInterface::displayNoteOn(int note) {
    if (noteListener_) noteListener_->noteOn(note);
}

void TrelmonGuiInterface::displayNoteOff(int note) {
    if (noteListener_) noteListener_->noteOff(note);
}

void TrelmonGuiInterface::buildSliderSkins() {
    for (const layout::SliderSkinLayout& l : layout::sliderSkins) {
        // emplace_back returns the new element, so the flags the constructor does not take are set
        // on it in place.
        SliderSkin& skin = sliderSkins_.emplace_back(nullptr, bitmapOrNone(l.handleBitmap), l.width, l.height,
                                                     l.handleWidth, l.handleHeight, 0, 0, l.travel, l.steps,
                                                     bitmapOrNone(l.shadowBitmap));
        skin.horizontal = l.horizontal;
        skin.clickStep = l.clickStep;
    }
}

void TrelmonGuiInterface::buildKnobSkins() {
    for (const layout::KnobSkinLayout& l : layout::knobSkins) {
        KnobSkin& skin = knobSkins_.emplace_back(bitmapOrNone(l.filmstripBitmap), l.frameWidth, l.frameHeight, l.frames,
                                                 true, bitmapOrNone(l.shadowBitmap));
        // Every knob gets the same angle range from the layout, whatever its table entry says.
        skin.angleMinimum = layout::knobAngleMinimum;
        skin.angleMaximum = layout::knobAngleMaximum;
        skin.springBack = l.springBack;
        skin.circularAllowed = l.circularAllowed;
        skin.reverse = l.reverse;
        skin.clickStep = l.clickStep;
    }
}

void TrelmonGuiInterface::buildSwitchSkins() {
    for (const layout::SwitchSkinLayout& l : layout::switchSkins) {
        SwitchSkin& skin = switchSkins_.emplace_back(bitmapOrNone(l.filmstripBitmap), l.frameWidth, l.frameHeight,
                                                     l.frames, true, bitmapOrNone(l.shadowBitmap));
        skin.reverse = l.reverse;
    }
}

void TrelmonGuiInterface::buildJackSkins() {
    for (const layout::JackSkinLayout& l : layout::jackSkins) {
        // A positive levelFrames picks the constructor with level frames; zero or less builds a
        // jack without them.
        JackSkin& skin = l.levelFrames > 0
                             ? jackSkins_.emplace_back(bitmapOrNone(l.bitmap), l.width, l.height, true, l.levelFrames)
                             : jackSkins_.emplace_back(bitmapOrNone(l.bitmap), l.width, l.height, true);
        // The overlay comes from the keyed bitmap lookup rather than bitmapOrNone, and stays as
        // constructed when the entry has none.
        if (l.overlayBitmap != layout::noBitmap) skin.overlay = BitmapCache::getKeyedBitmap(l.overlayBitmap);
    }
}

void TrelmonGuiInterface::buildButtonSkins() {
    for (const layout::ButtonSkinLayout& l : layout::buttonSkins)
        buttonSkins_.emplace_back(bitmapOrNone(l.stateBitmap), l.width, l.frameHeight, nullptr,
                                  bitmapOrNone(l.disabledBitmap));
}

}  // namespace trelmon
