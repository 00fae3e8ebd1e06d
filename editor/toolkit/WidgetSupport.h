// What the bitmap widgets share: the value to frame and pixel conversions (every value is made
// safe before it becomes an index or a coordinate), painting the panel's picture under a widget,
// the highlight frame, popup placement and the hover timer.
#pragma once

#include <cstdint>

#include "GuiGeometry.h"

namespace trelmon {

class AComponent;
class APanel;
class AWindow;
class CBitmap;
class CDrawContext;

namespace widgets {

// A value within 0 to 1; what is not a number counts as 0.
float unitValue(float value);
// Position trunc(value x count) of `count` positions, within 0 to count - 1 (0 without positions).
int positionOf(float value, int count);
// Right button or Shift: a fine drag.
constexpr bool isFine(long buttons) {
    return (buttons & (kRButton | kShift)) != 0;
}

// The panel a widget belongs to, none without one.
APanel* panelOf(const AComponent& widget);
// Paints the panel's picture into `rect` (context coordinates), which lies at `local` in the widget.
void paintUnder(const AComponent& widget, CDrawContext* context, const CRect& rect, CPoint local, int alpha);
// One frame of a vertical filmstrip into the rectangle, transparent or opaque.
void drawFrame(CBitmap* bitmap, CDrawContext* context, const CRect& rect, int frame, int frameHeight,
               bool transparent = true);
// Highlight 0 red, 1 yellow, 2 green, 3 blue: a one-pixel frame round the widget; others none.
void paintHighlight(CDrawContext* context, const CRect& rect, int highlight);

// The place of a popup beside a widget, in the widget's panel coordinates: right of it while the
// widget's window x is at most `rightLimit`, else left; below while its window y is at most
// `belowLimit`, else above.
CPoint popupPlace(const AComponent& widget, int popupWidth, int popupHeight, int rightLimit, int belowLimit);
// Opens the popup in the widget's panel at that place; false when there is no panel or it refused.
bool openBeside(const AComponent& widget, AWindow* popup, int rightLimit, int belowLimit);
// Closes the popup wherever it is open (a widget going away must not leave it open at the root).
void closeIfOpen(AWindow* popup);

// A timer of the editor clock that runs from start() until stop().
class HoverTimer {
public:
    void start();
    void stop() { running_ = false; }
    bool running() const { return running_; }
    std::int64_t startedAt() const { return start_; }
    // Whether it runs and more than `millis` have passed since it started.
    bool passed(std::int64_t millis) const;

private:
    bool running_ = false;
    std::int64_t start_ = 0;
};

}  // namespace widgets

}  // namespace trelmon
