/*
 * Draws and edits a model rectangle inside a pixel area, with x rising from xMin at the left and y
 * falling from yMax at the top. paintArea clips to the pane, fills its own background or borrows
 * the parent panel's, and calls paintContent; moveToModel and lineToModel work only during that
 * call. Pointer events reach the content hooks in model coordinates. A right click on a pane with
 * a menu opens that menu through the host frame, and valueChanged passes the chosen index to
 * toolMenuSelected.
 */
#include "ScrollablePane.h"

#include <algorithm>
#include <cmath>

#include "AFrame.h"
#include "APanel.h"
#include "CControls.h"
#include "CDrawContext.h"

namespace trelmon {

ScrollablePane::ScrollablePane(InstrumentInterface* instrument, int width, int height, float xMin, float xMax,
                               float yMin, float yMax, CColor background)
    : instrument_(instrument), xMin_(xMin), xMax_(xMax), yMin_(yMin), yMax_(yMax), background_(background) {
    setBounds(0, 0, width, height);
}

ScrollablePane::~ScrollablePane() {
    // The frame must not keep showing a menu that goes with this pane.
    if (menu_)
        if (AFrame* frame = hostFrame()) frame->closeOptionMenu(false);
}

void ScrollablePane::setRange(float xMin, float xMax, float yMin, float yMax) {
    xMin_ = xMin;
    xMax_ = xMax;
    yMin_ = yMin;
    yMax_ = yMax;
    setPainted(false);
}

void ScrollablePane::setBounds(int x, int y, int width, int height) {
    // The pane is at least 1 by 1, so modelX and modelY never divide by zero.
    AComponent::setBounds(x, y, std::max(width, 1), std::max(height, 1));
}

float ScrollablePane::modelX(int vx) const {
    return xMin_ + rangeX() * static_cast<float>(vx) / static_cast<float>(width_);
}

float ScrollablePane::modelY(int vy) const {
    // Pixel row 0 maps to yMax, so model y rises toward the top.
    return yMax_ - rangeY() * static_cast<float>(vy) / static_cast<float>(height_);
}

int ScrollablePane::viewX(float mx) const {
    const double range = rangeX() != 0.0f ? rangeX() : 1.0;
    // A zero range counts as 1. Example: width 101, xMin 0, xMax 10 and mx 5 give 5 / 10 * 100 +
    // 0.5 = 50.5 before clampCoordinate.
    return gui::clampCoordinate((mx - xMin_) / range * (width_ - 1) + 0.5);
}

int ScrollablePane::viewY(float my) const {
    const double range = rangeY() != 0.0f ? rangeY() : 1.0;
    return gui::clampCoordinate((yMax_ - my) / range * (height_ - 1) + 0.5);
}

void ScrollablePane::moveToModel(float mx, float my) {
    if (context_) context_->moveTo(CPoint{originX_ + viewX(mx), originY_ + viewY(my)});
}

void ScrollablePane::lineToModel(float mx, float my) {
    if (context_) context_->lineTo(CPoint{originX_ + viewX(mx), originY_ + viewY(my)});
}

void ScrollablePane::setLineColour(CColor colour) {
    if (context_) context_->setFrameColor(colour);
}

void ScrollablePane::paint(CDrawContext* context, int x, int y) {
    paintArea(context, x, y, rectOfSize(x, y, width_, height_));
}

void ScrollablePane::paintClipped(CDrawContext* context, int x, int y, const CRect& clip) {
    paintArea(context, x, y, clip);
}

void ScrollablePane::paintArea(CDrawContext* context, int x, int y, const CRect& clip) {
    if (!context) return;
    const CRect saved = context->getClipRect();
    const CRect content = rectOfSize(x, y, width_, height_);
    // Drawing stays inside the pane, the requested clip and any clip already set; the old clip is
    // restored at the end.
    context->setClipRect(saved.intersect(clip).intersect(content));
    if (hasBackground()) {
        context->setFillColor(background_);
        context->setFrameColor(background_);
        context->fillRect(content);
        context->drawRect(content);
    } else if (auto* panel = dynamic_cast<APanel*>(parent_)) {
        panel->paintBackground(context, content, CPoint{x_, y_}, 255);
    }
    // context_ and the origin are set only for the paintContent call, so moveToModel, lineToModel
    // and setLineColour do nothing outside it.
    context_ = context;
    originX_ = x;
    originY_ = y;
    // Passes the model coordinates of the top-left corner, then of the bottom-right corner, then
    // the size in pixels.
    paintContent(context, modelX(0), modelY(0), modelX(width_), modelY(height_), width_, height_);
    context_ = nullptr;
    context->setClipRect(saved);
}

void ScrollablePane::openMenu(int x, int y) {
    AFrame* frame = hostFrame();
    if (!frame || !menu_) return;
    // Root coordinates: the frame places the menu in the window wherever the panel is scrolled.
    const int ax = absoluteX(false) + x;
    const int ay = absoluteY(false) + y;
    menu_->setViewSize(CRect(ax, ay, ax, ay));
    // onMouseUp swallows the release of the right press that opened the menu, and pressed_ is
    // cleared so no drag follows.
    menuJustOpened_ = true;
    pressed_ = false;
    frame->openOptionMenu(menu_);
    // The pane owns its menu: once answered, the window no longer shows it.
    frame->closeOptionMenu(false);
}

bool ScrollablePane::onMouseDown(int x, int y, long buttons) {
    pressed_ = true;
    // A press outside the pane still sets pressed_, so later drags are taken, but no content drag
    // starts.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
    // Only a buttons value equal to kRButton opens the menu; with other bits set, the press goes
    // to the content.
    if (menu_ && buttons == kRButton) {
        openMenu(x, y);
        return true;
    }
    contentDrag_ = true;
    if (contentMouseDown(modelX(x), modelY(y), buttons)) setPainted(false);
    return true;
}

bool ScrollablePane::onMouseDrag(int x, int y) {
    if (!pressed_) return false;
    // Clamped so the content sees only points inside the pane.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    if (contentDrag_ && contentMouseDrag(modelX(x), modelY(y))) setPainted(false);
    return true;
}

bool ScrollablePane::onMouseUp(int x, int y) {
    if (menuJustOpened_) {
        menuJustOpened_ = false;
        return true;
    }
    pressed_ = false;
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const bool wasDragging = contentDrag_;
    // Cleared before the hook runs, so a release ends the content drag whatever the hook returns.
    contentDrag_ = false;
    if (wasDragging && contentMouseUp(modelX(x), modelY(y))) setPainted(false);
    return true;
}

bool ScrollablePane::onMouseMove(int x, int y) {
    pointerOver_ = x >= 0 && y >= 0 && x < width_ && y < height_;
    // Forwarded even when the pointer is outside the pane.
    if (contentMouseMove(modelX(x), modelY(y))) setPainted(false);
    return true;
}

bool ScrollablePane::onHoverEnd() {
    pointerOver_ = false;
    return true;
}

void ScrollablePane::onMouseExit() {
    AComponent::onMouseExit();
    pointerOver_ = false;
}

void ScrollablePane::valueChanged(CDrawContext* /*context*/, CControl* control) {
    if (!control || control != menu_) return;
    const int index = menu_->getLastResult();
    // A negative result is not passed on.
    if (index >= 0) toolMenuSelected(index);
}

}  // namespace trelmon
