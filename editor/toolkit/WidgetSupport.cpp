/*
 * Shared helpers for the bitmap widgets. Value helpers clamp a value into 0 to 1 and then into a
 * frame index. Painting helpers reach the widget's parent panel to paint its picture underneath,
 * then draw a filmstrip frame and an optional coloured frame. Popup helpers pick a side of the
 * widget from its window position, then open or close the popup through a panel. The hover timer
 * reads the editor clock.
 */
#include "WidgetSupport.h"

#include <cmath>

#include "APanel.h"
#include "AWindow.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorClock.h"

namespace trelmon::widgets {

float unitValue(float value) {
    // Zero, negatives and NaN all fail the test, so they become 0.
    if (!(value > 0.0f)) return 0.0f;  // NaN too
    return value < 1.0f ? value : 1.0f;
}

int positionOf(float value, int count) {
    if (count <= 0) return 0;
    // For example, 0.5 of 4 positions gives 2. A value of 1 gives 4, which the next line pulls
    // back to 3.
    const int i = static_cast<int>(unitValue(value) * static_cast<float>(count));
    return i < count ? i : count - 1;
}

APanel* panelOf(const AComponent& widget) {
    // Null when the widget has no parent or the parent is not an APanel.
    return dynamic_cast<APanel*>(widget.parent());
}

void paintUnder(const AComponent& widget, CDrawContext* context, const CRect& rect, CPoint local, int alpha) {
    if (APanel* panel = panelOf(widget))
        panel->paintBackground(context, rect, CPoint{widget.x() + local.x, widget.y() + local.y}, alpha);
}

void drawFrame(CBitmap* bitmap, CDrawContext* context, const CRect& rect, int frame, int frameHeight, bool transparent) {
    if (!bitmap) return;
    // The frame's top row in the strip: frame 2 of 30 px frames starts at y 60.
    const CPoint source{0, frame * frameHeight};
    if (transparent)
        bitmap->drawTransparent(context, rect, source);
    else
        bitmap->draw(context, rect, source);
}

void paintHighlight(CDrawContext* context, const CRect& rect, int highlight) {
    static constexpr CColor kColours[] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Out-of-range highlights draw nothing.
    if (highlight < 0 || highlight >= static_cast<int>(std::size(kColours))) return;
    context->setFrameColor(kColours[highlight]);
    context->drawRect(rect);
}

CPoint popupPlace(const AComponent& widget, int popupWidth, int popupHeight, int rightLimit, int belowLimit) {
    // The side is chosen from window coordinates, but the result uses panel coordinates. For a
    // widget at x 100 and 20 wide with a 50 px popup, right gives 120 and left gives 50.
    const int x = widget.absoluteX(true) <= rightLimit ? widget.x() + widget.width() : widget.x() - popupWidth;
    const int y = widget.absoluteY(true) <= belowLimit ? widget.y() + widget.height() : widget.y() - popupHeight;
    return {x, y};
}

bool openBeside(const AComponent& widget, AWindow* popup, int rightLimit, int belowLimit) {
    APanel* panel = panelOf(widget);
    if (!panel || !popup) return false;
    const CPoint at = popupPlace(widget, popup->width(), popup->height(), rightLimit, belowLimit);
    // The popup is moved before opening, so it appears at its final place.
    popup->moveTo(at.x, at.y);
    return panel->openPopup(popup);
}

void closeIfOpen(AWindow* popup) {
    if (!popup) return;
    // An open popup's parent is the root panel that shows it.
    if (auto* root = dynamic_cast<APanel*>(popup->parent())) root->closePopup(popup);
}

void HoverTimer::start() {
    running_ = true;
    start_ = currentTimeMillis();
}

bool HoverTimer::passed(std::int64_t millis) const {
    // The comparison is strict: exactly `millis` elapsed is not yet passed.
    return running_ && currentTimeMillis() - start_ > millis;
}

}  // namespace trelmon::widgets
