/*
 * Holds the geometry and paint bookkeeping shared by toolkit components. Changes of bounds,
 * position, enabled or active state clear the painted flag, and paintIfDirty paints and sets it
 * again, reporting the area drawn. Host frame and absolute position are found by asking the parent
 * when it is an APanel.
 */
#include "AComponent.h"

#include <algorithm>

#include "APanel.h"

namespace trelmon {

CRect intersectRect(const CRect& a, const CRect& b) {
    if (a.isEmpty() || b.isEmpty()) return kNoRect;
    // Disjoint inputs give an inverted rectangle: lefts 0 and 20 with rights 10 and 30 give left
    // 20, right 10.
    return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
}

CRect rectOfSize(int x, int y, int width, int height) {
    CRect r(x, y, x + width, y + height);
    // A negative size swaps the edges: x 10 with width -4 gives left 6, right 10.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void AComponent::setBounds(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    painted_ = false;
}

void AComponent::moveTo(int x, int y) {
    x_ = x;
    y_ = y;
    painted_ = false;
}

bool AComponent::containsPoint(int x, int y) const {
    // The right and bottom edges are exclusive, so a component 10 wide at x 0 holds x 0 to 9.
    return x >= x_ && y >= y_ && x < x_ + width_ && y < y_ + height_;
}

AFrame* AComponent::hostFrame() const {
    const auto* panel = dynamic_cast<const APanel*>(parent_);
    return panel ? panel->hostFrame() : nullptr;
}

int AComponent::absoluteX(bool withFrame) const {
    const auto* panel = dynamic_cast<const APanel*>(parent_);
    // With no panel parent the result is 0, not x_.
    return panel ? panel->absoluteX(withFrame) + x_ : 0;
}

int AComponent::absoluteY(bool withFrame) const {
    const auto* panel = dynamic_cast<const APanel*>(parent_);
    return panel ? panel->absoluteY(withFrame) + y_ : 0;
}

void AComponent::paintClipped(CDrawContext* context, int x, int y, const CRect& /*clip*/) {
    paint(context, x, y);
}

void AComponent::paintIfDirty(CDrawContext* context, int x, int y, CRect& out) {
    if (painted_) {
        out = kNoRect;
        return;
    }
    painted_ = true;
    paint(context, x, y);
    out = rectOfSize(x, y, width_, height_);
}

void AComponent::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    painted_ = false;
}

void AComponent::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    painted_ = false;
}

}  // namespace trelmon
