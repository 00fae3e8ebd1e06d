/*
 * Implements view drawing, control values and backgrounds, and containers that hold their children
 * by reference count. A view reaches its editor and the screen only through the frame it is
 * attached to. Containers pass that frame down to their children when attached and clear it when
 * removed. Until a view is attached, redraw, beginEdit and endEdit do nothing.
 */
#include "CView.h"

#include <algorithm>

#include "AEffGUIEditor.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"

namespace trelmon {

void CView::redraw() {
    if (frame_) frame_->drawView(this);
}

AEffGUIEditor* CView::getEditor() const {
    return frame_ ? frame_->getEditor() : nullptr;
}

// ---------------------------------------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
    // background_ starts null, so a non-null bitmap gets one reference here, which the destructor
    // drops.
    setBackground(background);
}

CControl::~CControl() {
    if (background_) background_->forget();
}

void CControl::setValue(float value) {
    // Only NaN compares unequal to itself.
    if (value != value) value = min_;  // NaN keeps the control at its minimum
    // The bounds are ordered first because std::clamp needs its low bound not above its high one;
    // with min 1 and max 0, a value of 2 becomes 1.
    value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    if (value != value_) {
        value_ = value;
        setDirty();
    }
}

void CControl::setBackground(CBitmap* bitmap) {
    if (bitmap == background_) return;
    if (bitmap) bitmap->remember();
    if (background_) background_->forget();
    background_ = bitmap;
    setDirty();
}

void CControl::beginEdit() {
    if (AEffGUIEditor* editor = getEditor()) editor->beginEdit(tag_);
}

void CControl::endEdit() {
    if (AEffGUIEditor* editor = getEditor()) editor->endEdit(tag_);
}

void CControl::notifyListener(CDrawContext* context) {
    if (listener_) listener_->valueChanged(context, this);
}

// ---------------------------------------------------------------------------------------------

CViewContainer::~CViewContainer() {
    removeAll(true);
}

bool CViewContainer::addView(CView* view) {
    if (!view || isChild(view)) return false;
    views_.push_back(view);
    // A container not yet in a frame passes null here; its own attached() later reaches this view.
    view->attached(frame_);
    view->setDirty();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return false;
    views_.erase(it);
    view->removed();
    setDirty();
    // This comes last because forget may delete the view.
    if (withForget) view->forget();
    return true;
}

void CViewContainer::removeAll(bool withForget) {
    std::vector<CView*> views;
    // views_ is swapped out first, so it is already empty while children are told of their
    // removal; the view added last goes first.
    views.swap(views_);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        (*it)->removed();
        if (withForget) (*it)->forget();
    }
}

bool CViewContainer::isChild(const CView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

CView* CViewContainer::getViewAt(CPoint where) const {
    // Views added later are drawn later and so lie on top: of two overlapping views, the one added
    // last takes the point.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->hitTest(where)) return *it;
    return nullptr;
}

void CViewContainer::draw(CDrawContext* context) {
    context->setFillColor(background_);
    context->fillRect(size_);
    drawChildren(context);
}

void CViewContainer::drawChildren(CDrawContext* context) {
    for (CView* view : views_) {
        context->setClipRect(view->getViewSize());
        view->draw(context);
        view->setDirty(false);
    }
    context->resetClipRect();
    setDirty(false);
}

void CViewContainer::attached(CFrame* frame) {
    CView::attached(frame);
    for (CView* view : views_) view->attached(frame);
}

void CViewContainer::removed() {
    for (CView* view : views_) view->removed();
    CView::removed();
}

}  // namespace trelmon
