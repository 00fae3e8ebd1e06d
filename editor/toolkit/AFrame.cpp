#include "AFrame.h"

#include <cmath>

#include "APanel.h"
#include "CControls.h"
#include "CFrame.h"

namespace trelmon {

namespace {
// Auto-scroll while a cord is dragged: within this many pixels of the window's top or of the
// frame's bottom, each pass of the tracking loop scrolls by the step.
constexpr int kAutoScrollZone = 20;
constexpr int kAutoScrollStep = 10;
constexpr int kWheelStep = 30;
}  // namespace

AFrame::AFrame(const CRect& size, CControlListener* listener, long tag, CFrame* frame)
    : CControl(size, listener, tag), cframe_(frame), viewWidth_(size.width()), viewHeight_(size.height()) {}

AFrame::~AFrame() {
    delete root_;
}

void AFrame::attachRootPanel(APanel* panel) {
    root_ = panel;
    if (root_) root_->attachFrame(this);
}

int AFrame::scrollLimit() const {
    return root_ ? std::max(0, root_->height() - viewHeight_) : 0;
}

void AFrame::scrollTo(int y) {
    if (!root_) return;
    scroll_ = std::clamp(y, 0, scrollLimit());
    redraw();
}

bool AFrame::resizeView(int width, int height) {
    if (cframe_) cframe_->setSize(width, height);
    size_.setWidth(width).setHeight(height);
    viewWidth_ = width;
    viewHeight_ = height;
    if (scrollable_) scrollTo(scroll_);
    return true;
}

void AFrame::setVisibleHeight(int height) {
    // The scroll limit follows what is shown, so the slice never reaches past the panel.
    size_.setHeight(height);
    viewHeight_ = height;
    if (scrollable_) scrollTo(scroll_);
}

CRect AFrame::visibleRect() const {
    return CRect(0, scroll_, size_.width(), scroll_ + size_.height());
}

void AFrame::onWindowPosition(int x, int y) {
    if (root_) root_->onWindowPosition(x, y - scroll_);
}

void AFrame::hover(int x, int y) {
    if (!root_) return;
    const CPoint where{x, y};
    if (!(where == lastHover_) && !dragging_) {
        const CPoint p = rootPoint(where);
        root_->onMouseMove(p.x, p.y);
    }
    lastHover_ = where;
    root_->onIdle();
    if (root_ && !root_->isPainted()) redraw();
}

bool AFrame::keyDown(const VstKeyCode& key) {
    return root_ && root_->onKeyDown(key);
}

bool AFrame::keyUp(const VstKeyCode& key) {
    return root_ && root_->onKeyUp(key);
}

void AFrame::draw(CDrawContext* context) {
    if (!root_ || !context) return;
    if (!offscreen_) {
        offscreen_ = std::make_unique<COffscreenContext>(root_->width(), root_->height(), kBlackCColor);
        root_->setPainted(false);
    }
    lastContext_ = context;
    CRect out;
    root_->paintIfDirty(offscreen_.get(), 0, 0, out);
    root_->paintPopup(offscreen_.get(), 0, 0, out);
    offscreen_->copyFrom(context, size_, CPoint{0, scroll_});
    offscreen_->resetClipRect();
}

void AFrame::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (!root_) return;
    lastContext_ = context;
    // The tree's handlers and the idle time reach the host, which may close the editor there:
    // the window then holds no buttons, and the drag ends as a release where the pointer last was.
    const CPoint press = rootPoint(where);
    const bool handled = root_->onMouseDown(press.x, press.y, buttons);
    dragging_ = true;
    dragPoint_ = where;
    if (cframe_ && (buttons & (kLButton | kRButton))) {
        const CPoint pressPoint = where;
        const int pressScroll = scroll_;
        while (dragging_ && cframe_->getCurrentButtons() == buttons) {
            CPoint now = dragPoint_;
            cframe_->getCurrentMouseLocation(now);
            if (!(now == dragPoint_)) {
                dragPoint_ = now;
                const CPoint p = rootPoint(now);
                const bool dragged = root_->onMouseDrag(p.x, p.y);
                if (!dragged && !handled && scrollable_)
                    scrollTo(pressScroll + pressPoint.y - now.y);  // the background follows the pointer
            }
            if (autoScroll_ && scrollable_) {
                if (now.y < kAutoScrollZone)
                    scrollTo(scroll_ - kAutoScrollStep);
                else if (now.y > size_.bottom - kAutoScrollZone)
                    scrollTo(scroll_ + kAutoScrollStep);
            }
            if (!root_->isPainted()) redraw();
            cframe_->doIdleStuff();
        }
    }
    endDrag();
}

void AFrame::endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    const CPoint release = rootPoint(dragPoint_);
    if (root_) root_->onMouseUp(release.x, release.y);
}

void AFrame::trackMouse(CDrawContext* context, CPoint& where) {
    mouse(context, where, cframe_ ? cframe_->getCurrentButtons() : 0);
}

bool AFrame::onWheel(CDrawContext* context, const CPoint& /*where*/, float distance) {
    if (!root_) return false;
    lastContext_ = context;
    // A distance that is not a number of notches changes nothing.
    if (!std::isfinite(distance)) return true;
    if (scrollable_) scrollTo(scroll_ - gui::clampCoordinate(static_cast<double>(distance) * kWheelStep));
    return true;
}

void AFrame::openOptionMenu(COptionMenu* menu) {
    if (!menu || !cframe_) return;
    if (optionMenu_) cframe_->removeView(optionMenu_, false);
    optionMenu_ = menu;
    // Root coordinates into window coordinates: a menu opens where its owner is, whatever the scroll.
    CRect r = menu->getViewSize();
    r.offset(size_.left, size_.top - scroll_);
    menu->setViewSize(r);
    cframe_->addView(menu);
    CPoint at{r.left, r.top};
    menu->mouse(lastContext_, at, kLButton);
}

void AFrame::closeOptionMenu(bool release) {
    if (!optionMenu_ || !cframe_) return;
    cframe_->removeView(optionMenu_, release);
    optionMenu_ = nullptr;
}

void AFrame::detach() {
    endDrag();
    closeOptionMenu(false);
    if (root_) root_->setActive(false);
    offscreen_.reset();
}

}  // namespace trelmon
