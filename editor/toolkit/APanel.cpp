/*
 * A component that holds components and routes mouse, wheel and key events to its children in
 * their own coordinates, tracking the child that has the pointer (active_) and the one it rests on
 * (hover_child_). Pointer events try children from the back of children_ to the front. Painting
 * has three paths: a full paint, a paint clipped to one rectangle, and paintIfDirty, which redraws
 * only what is unpainted. Popups live only at the root: a nested panel passes open, close and
 * lookup up through parentPanel. Closing a popup or removing a child stores its bounds in dirty_,
 * so the next paintIfDirty redraws that area.
 */
#include "APanel.h"

#include "AButton.h"
#include "AKickButton.h"
#include "AKnob.h"
#include "ALamp.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "GuiInterface.h"

#include "AFrame.h"
#include "AWindow.h"
#include "CDrawContext.h"

namespace trelmon {

APanel::APanel(InstrumentInterface* instrument, GuiInterface* gui) : gui_(gui), instrument_(instrument) {}

APanel::~APanel() {
    deleteAll();
}

// The cast gives null when the parent is not a panel or there is none; that is what makes a panel
// the root for popups and auto-scroll.
APanel* APanel::parentPanel() const {
    return dynamic_cast<APanel*>(parent_);
}

// A panel with an attached frame answers with it; any other asks through AComponent.
AFrame* APanel::hostFrame() const {
    if (frame_) return frame_;
    return AComponent::hostFrame();
}

// A panel without a parent uses its own x_. With withFrame and a frame, the frame's window x is
// added: x_ 10 and window x 100 give 110.
int APanel::absoluteX(bool withFrame) const {
    int x = AComponent::absoluteX(withFrame);
    if (!parent_) x = x_;
    if (withFrame && frame_) x += frame_->windowX();
    return x;
}

// Like absoluteX, but the frame's scroll is taken off: y_ 20, window y 50 and scroll 30 give 40.
int APanel::absoluteY(bool withFrame) const {
    int y = AComponent::absoluteY(withFrame);
    if (!parent_) y = y_;
    if (withFrame && frame_) y += frame_->windowY() - frame_->scroll();
    return y;
}

// The background is drawn under everything, and each child is drawn clipped to its own rectangle.
// The clip is restored after each child so the next one is not cut by the one before. The
// foreground comes last, over the children.
void APanel::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    paintBackground(context, r, CPoint{0, 0}, 255);
    const CRect saved = context->getClipRect();
    for (AComponent* child : children_) {
        context->setClipRect(saved.intersect(rectOfSize(x + child->x(), y + child->y(), child->width(), child->height())));
        child->paint(context, x + child->x(), y + child->y());
        child->setPainted(true);  // just drawn whole: the next pass need not draw it again
        context->setClipRect(saved);
    }
    paintForeground(context, r, CPoint{0, 0}, 255);
}

// offset is where the clip lies in this panel: a panel drawn at x 100 with clip.left 130 gets
// offset.x 30. Children that miss the clip are skipped, and the others get only their overlap.
void APanel::paintClipped(CDrawContext* context, int x, int y, const CRect& clip) {
    const CRect saved = context->getClipRect();
    context->setClipRect(saved.intersect(clip));
    const CPoint offset{clip.left - x, clip.top - y};
    paintBackground(context, clip, offset, 255);
    for (AComponent* child : children_) {
        const CRect i = intersectRect(clip, rectOfSize(x + child->x(), y + child->y(), child->width(), child->height()));
        if (isNoRect(i) || i.isEmpty()) continue;
        context->setClipRect(saved.intersect(i));
        child->paintClipped(context, x + child->x(), y + child->y(), i);
    }
    context->setClipRect(saved.intersect(clip));
    paintForeground(context, clip, offset, 255);
    context->setClipRect(saved);
}

// out receives the area drawn in this pass, or kNoRect. An unpainted panel is drawn whole.
// Otherwise a pending dirty_ rectangle is drawn. Otherwise only the children are drawn.
void APanel::paintIfDirty(CDrawContext* context, int x, int y, CRect& out) {
    out = kNoRect;
    if (!painted_) {
        painted_ = true;
        paint(context, x, y);
        out = rectOfSize(x, y, width_, height_);
        return;
    }
    // dirty_ is in panel coordinates, so it is moved to the drawing position. It is cleared before
    // painting, so it is drawn only once.
    if (!isNoRect(dirty_)) {
        CRect area = dirty_;
        area.offset(x, y);
        dirty_ = kNoRect;
        paintClipped(context, x, y, area);
        return;
    }
    const CRect saved = context->getClipRect();
    for (AComponent* child : children_) {
        const CRect childRect = rectOfSize(x + child->x(), y + child->y(), child->width(), child->height());
        context->setClipRect(saved.intersect(childRect));
        CRect childOut = kNoRect;
        // A child that overlaps nothing drawn earlier in this pass paints only what it finds dirty
        // in itself.
        if (isNoRect(out) || isNoRect(intersectRect(out, childRect)) || intersectRect(out, childRect).isEmpty()) {
            child->paintIfDirty(context, childRect.left, childRect.top, childOut);
        } else {
            // Something under the child was repainted in this pass: the child is drawn whole again.
            child->paint(context, childRect.left, childRect.top);
            child->setPainted(true);
            childOut = childRect;
        }
        context->setClipRect(saved);
        // out grows to the union of everything drawn, so a later child over it is drawn whole.
        if (!isNoRect(childOut)) out = isNoRect(out) ? childOut : out.unite(childOut);
    }
    // The foreground is redrawn only over what changed, with an offset relative to the panel.
    if (!isNoRect(out)) paintForeground(context, out, CPoint{out.left - x, out.top - y}, 255);
}

// True only when the panel, every child and any open popup are painted.
bool APanel::isPainted() const {
    if (!painted_) return false;
    for (const AComponent* child : children_)
        if (!child->isPainted()) return false;
    return popup_ ? popup_->isPainted() : true;
}

// The loop stops once changed_ becomes true during a child's onIdle. The children after it wait
// for the next pass. The size is checked on every step.
void APanel::onIdle() {
    if (popup_) popup_->onIdle();
    changed_ = false;
    for (std::size_t i = 0; i < children_.size() && !changed_; ++i) children_[i]->onIdle();
}

// The new child hears enter before the old one hears exit. Making the same child active again does
// nothing.
void APanel::makeActive(AComponent* child) {
    if (child == active_) return;
    child->onMouseEnter();
    if (active_) active_->onMouseExit();
    active_ = child;
}

void APanel::onMouseExit() {
    AComponent::onMouseExit();
    if (active_) active_->onMouseExit();
    active_ = nullptr;
}

// Inside the popup, the move goes only to it, in popup coordinates. A child that holds the point
// but returns false is passed over, so the one beneath is tried. A new hover child ends the hover
// of the previous one.
bool APanel::onMouseMove(int x, int y) {
    if (popup_ && popup_->containsPoint(x, y)) {
        makeActive(popup_);
        return popup_->onMouseMove(x - popup_->x(), y - popup_->y());
    }
    // The pointer left the popup: what it rested on there learns so (its keys stop, for one).
    if (popup_) popup_->onHoverEnd();
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        AComponent* child = *it;
        if (!child->containsPoint(x, y) || !child->onMouseMove(x - child->x(), y - child->y())) continue;
        if (hover_child_ && hover_child_ != child) hover_child_->onHoverEnd();
        hover_child_ = child;
        return true;
    }
    if (hover_child_) hover_child_->onHoverEnd();
    hover_child_ = nullptr;
    return false;
}

// A click inside the popup is always taken, whatever the popup returns. Outside it, a popup that
// does not stay open closes before the children see the click. Each child under the point becomes
// active even if it declines. If none takes the click, active_ is cleared with an exit.
bool APanel::onMouseDown(int x, int y, long buttons) {
    if (popup_ && popup_->containsPoint(x, y)) {
        makeActive(popup_);
        popup_->onMouseDown(x - popup_->x(), y - popup_->y(), buttons);
        return true;
    }
    if (popup_ && !popup_->staysOpenOnOutsideClick()) closePopup(popup_);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        AComponent* child = *it;
        if (!child->containsPoint(x, y)) continue;
        makeActive(child);
        if (child->onMouseDown(x - child->x(), y - child->y(), buttons)) return true;
    }
    if (active_) active_->onMouseExit();
    active_ = nullptr;
    return false;
}

// Drags and releases go to the active child even when the pointer has left it. Its coordinates can
// then be negative: a child at x 40 and a drag at 25 give -15.
bool APanel::onMouseDrag(int x, int y) {
    return active_ ? active_->onMouseDrag(x - active_->x(), y - active_->y()) : false;
}

// True whenever there is an active child, whatever it returns.
bool APanel::onMouseUp(int x, int y) {
    if (!active_) return false;
    active_->onMouseUp(x - active_->x(), y - active_->y());
    return true;
}

bool APanel::onHoverEnd() {
    if (hover_child_) hover_child_->onHoverEnd();
    hover_child_ = nullptr;
    return true;
}

// Any popup closes on a wheel outside it, even one that stays open on clicks. The first child
// under the point gets the wheel and its answer is returned, with no fallback to children beneath.
// Over no child, active_ is cleared without an exit and true is returned.
bool APanel::onMouseWheel(int x, int y, float distance) {
    if (popup_ && popup_->containsPoint(x, y)) {
        makeActive(popup_);
        return popup_->onMouseWheel(x - popup_->x(), y - popup_->y(), distance);
    }
    if (popup_) closePopup(popup_);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        AComponent* child = *it;
        if (!child->containsPoint(x, y)) continue;
        makeActive(child);
        return child->onMouseWheel(x - child->x(), y - child->y(), distance);
    }
    active_ = nullptr;
    return true;
}

bool APanel::onKeyDown(const VstKeyCode& key) {
    // An open window (the curve editor's undo and redo keys) hears the key first.
    if (popup_ && popup_->onKeyDown(key)) return true;
    // Children are asked in list order, and the first that takes the key ends the search.
    for (AComponent* child : children_)
        if (child->onKeyDown(key)) return true;
    return false;
}

// Key releases go only to the children, not to the popup.
bool APanel::onKeyUp(const VstKeyCode& key) {
    for (AComponent* child : children_)
        if (child->onKeyUp(key)) return true;
    return false;
}

// Children are searched in list order, and the search goes down into the first that holds the
// point. Over none, the panel itself is the answer.
AComponent* APanel::componentAt(int x, int y) {
    for (AComponent* child : children_)
        if (child->containsPoint(x, y)) return child->componentAt(x - child->x(), y - child->y());
    return this;
}

void APanel::onWindowPosition(int x, int y) {
    for (AComponent* child : children_) child->onWindowPosition(x, y);
}

void APanel::setActive(bool active) {
    for (AComponent* child : children_) child->setActive(active);
}

// A panel has no background of its own. It asks its parent to draw the area, with the offset
// shifted by this panel's place in the parent. A root panel that does not override this draws
// nothing.
void APanel::paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) {
    if (APanel* parent = parentPanel()) parent->paintBackground(context, rect, CPoint{offset.x + x_, offset.y + y_}, alpha);
}

// out gets the popup's bounds, or kNoRect when none is open.
void APanel::paintPopup(CDrawContext* context, int x, int y, CRect& out) {
    out = kNoRect;
    if (!popup_) return;
    popup_->paint(context, x + popup_->x(), y + popup_->y());
    popup_->setPainted(true);
    out = popup_->bounds();
}

bool APanel::openPopup(AWindow* window) {
    if (!window) return false;
    // The nested panel's position is added so that the window's coordinates become the parent's.
    if (APanel* parent = parentPanel()) {
        window->moveTo(window->x() + x_, window->y() + y_);
        return parent->openPopup(window);
    }
    if (window == popup_) return true;
    // A tooltip never replaces a window that stays open.
    if (popup_ && !popup_->staysOpenOnOutsideClick() && window->staysOpenOnOutsideClick()) return false;
    if (popup_) closePopup(popup_);
    // Into the visible part of the panel, 30 pixels clear of its bottom.
    const CRect v = frame_ ? frame_->visibleRect() : rectOfSize(0, 0, width_, height_);
    // Later steps win, so a window larger than v is pinned to the left and top. In v 0..600 wide
    // and tall, a 200 by 100 window at (500, 480) moves to (400, 470).
    int x = window->x();
    int y = window->y();
    if (x + window->width() > v.right) x = v.right - window->width();
    if (x < v.left) x = v.left;
    if (y + window->height() > v.bottom - 30) y = v.bottom - window->height() - 30;
    if (y < v.top) y = v.top;
    window->moveTo(x, y);
    window->onOpen();
    window->setParent(this);
    popup_ = window;
    return true;
}

// A null window means whatever is open. Any window other than the open one is ignored. dirty_
// takes its bounds so the area under it is redrawn, and the frame is marked dirty.
void APanel::closePopup(AWindow* window) {
    if (APanel* parent = parentPanel()) {
        parent->closePopup(window);
        return;
    }
    if (!popup_ || (window && window != popup_)) return;
    AWindow* closing = popup_;
    closing->onClose();
    if (active_ == closing) active_ = nullptr;
    if (frame_) frame_->setDirty(true);
    dirty_ = closing->bounds();
    closing->setParent(nullptr);
    popup_ = nullptr;
}

// Climbs the parents until a panel holds a popup.
AWindow* APanel::currentPopup() const {
    if (popup_) return popup_;
    if (APanel* parent = parentPanel()) return parent->currentPopup();
    return nullptr;
}

void APanel::setAutoScroll(bool on) {
    if (APanel* parent = parentPanel()) {
        parent->setAutoScroll(on);
        return;
    }
    if (frame_) frame_->setAutoScroll(on);
}

// The active and hover pointers are cleared so they do not outlive the child. dirty_ holds one
// rectangle, so a second removal or close before the next paint replaces the first.
void APanel::remove(AComponent* child) {
    if (!contains(child)) return;
    if (active_ == child) active_ = nullptr;
    if (hover_child_ == child) hover_child_ = nullptr;
    dirty_ = child->bounds();
    AContainer::remove(child);
}

// The child is only marked unpainted, and the next paintIfDirty draws it.
void APanel::invalidateChild(AComponent* child) {
    if (child) child->setPainted(false);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Moves the widget to (x, y) and adds it, so the panel owns and later frees it; returns it for the
// caller.
template <typename Widget>
Widget* placed(APanel& panel, Widget* widget, int x, int y) {
    widget->moveTo(x, y);
    panel.add(widget);
    return widget;
}
}  // namespace

// Without a GUI interface the widget is made with a null skin.
AKnob* APanel::addKnob(int skin, int parameterId, int x, int y) {
    return placed(*this, new AKnob(gui_ ? gui_->getKnobSkin(skin) : nullptr, instrument_, parameterId), x, y);
}

ASlider* APanel::addSlider(int skin, int parameterId, int x, int y) {
    return placed(*this, new ASlider(gui_ ? gui_->getSliderSkin(skin) : nullptr, instrument_, parameterId), x, y);
}

ASwitch* APanel::addSwitch(int skin, int parameterId, int x, int y) {
    return placed(*this, new ASwitch(gui_ ? gui_->getSwitchSkin(skin) : nullptr, instrument_, parameterId), x, y);
}

AButton* APanel::addButton(int skin, int x, int y) {
    return placed(*this, new AButton(gui_ ? gui_->getButtonSkin(skin) : nullptr, instrument_), x, y);
}

AKickButton* APanel::addKickButton(int skin, int parameterId, int x, int y) {
    // Kick buttons and lamps take their records from the switch skin table.
    return placed(*this, new AKickButton(gui_ ? gui_->getSwitchSkin(skin) : nullptr, instrument_, parameterId), x, y);
}

ALamp* APanel::addLamp(int skin, int lampIndex, int x, int y) {
    return placed(*this, new ALamp(gui_ ? gui_->getSwitchSkin(skin) : nullptr, instrument_, lampIndex), x, y);
}

}  // namespace trelmon
