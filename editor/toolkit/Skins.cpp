/*
 * Builds the skin records: each constructor copies its arguments into the fields and marks bitmaps
 * with the transparent key colour before any widget draws them. Button skins also fill in a width
 * or frame height that was passed as negative, and switch skins work out whether an extra frame
 * exists.
 */
#include "Skins.h"

#include "CBitmap.h"

namespace trelmon {

namespace {
// A null bitmap is skipped, so skins without a shadow or with a missing bitmap can still be built.
void keyGreen(CBitmap* bitmap) {
    if (bitmap) bitmap->setTransparentColor(kTransparentKeyColor);
}
}  // namespace

SliderSkin::SliderSkin(CBitmap* track_, CBitmap* handle_, int width_, int height_, int handleWidth_, int handleHeight_,
                       int reservedA_, int reservedB_, int travel_, int steps_, CBitmap* shadow_)
    : track(track_), handle(handle_), shadow(shadow_), steps(steps_), width(width_), height(height_),
      handleWidth(handleWidth_), handleHeight(handleHeight_), reservedA(reservedA_), reservedB(reservedB_),
      travel(travel_) {
    // Only the handle and shadow are keyed, so the track keeps its key-coloured pixels. The fields
    // horizontal, trackOffsetX and clickStep keep their defaults.
    keyGreen(handle);
    keyGreen(shadow);
}

KnobSkin::KnobSkin(CBitmap* filmstrip_, int width, int height, int frames_, bool transparent_, CBitmap* shadow_)
    : filmstrip(filmstrip_), shadow(shadow_), frameWidth(width), frameHeight(height), frames(frames_),
      transparent(transparent_), centreX(width / 2), centreY(height / 2) {
    // The filmstrip is keyed only when it is transparent, but the shadow is keyed in either case.
    if (transparent) keyGreen(filmstrip);
    keyGreen(shadow);
}

SwitchSkin::SwitchSkin(CBitmap* filmstrip_, int width, int height, int frames_, bool transparent_, CBitmap* shadow_)
    : filmstrip(filmstrip_), shadow(shadow_), frameWidth(width), frameHeight(height), frames(frames_),
      transparent(transparent_) {
    // This filmstrip is keyed whatever the transparent flag says.
    keyGreen(filmstrip);
    keyGreen(shadow);
    // The extra frame exists only when the bitmap is taller than the positions need. For example,
    // 3 frames of 20 px in an 80 px bitmap gives true, and exactly 60 px gives false.
    extraFrame = filmstrip && filmstrip->getHeight() > frames * height;
}

JackSkin::JackSkin(CBitmap* bitmap_, int width_, int height_, bool transparent_)
    : bitmap(bitmap_), width(width_), height(height_), transparent(transparent_) {
    keyGreen(bitmap);
}

JackSkin::JackSkin(CBitmap* bitmap_, int width_, int height_, bool transparent_, int levelFrames_)
    : JackSkin(bitmap_, width_, height_, transparent_) {
    // Delegates first, so keying happens once. The other constructor leaves levelFrames at 0.
    levelFrames = levelFrames_;
}

ButtonSkin::ButtonSkin(CBitmap* states_, int width_, int frameHeight_, CBitmap* shadow_, CBitmap* disabled_)
    : states(states_), shadow(shadow_), disabled(disabled_), width(width_), frameHeight(frameHeight_) {
    keyGreen(states);
    keyGreen(shadow);
    // Any negative width takes the bitmap's width, or 0 when there is no bitmap.
    if (width < 0) width = states ? states->getWidth() : 0;
    // Half the height, rounded down: a 61 px bitmap gives 30 px frames.
    if (frameHeight < 0) frameHeight = states ? states->getHeight() / 2 : 0;
}

}  // namespace trelmon
