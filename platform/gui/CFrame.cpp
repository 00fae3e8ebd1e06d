/*
 * Serves as the root of the view tree, holding the platform window, an offscreen context sized to
 * it and the editor, and turning window events into view and editor calls. idle polls queued
 * events and dispatches them through handle, then draws dirty views into the offscreen image and
 * presents the changed area; drawView and redrawAll draw at once. A handler or tracking pass can
 * close the window, so methods check for it again after such calls. setSize replaces the offscreen
 * image and tells the window and the editor.
 */
#include "CFrame.h"

#include <cairo.h>

#include "AEffGUIEditor.h"

namespace trelmon {

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(size), editor_(editor), systemWindow_(systemWindow) {
    frame_ = this;
    // The window spans from 0 to the frame's right and bottom edges, so any left or top offset
    // lies inside it.
    const int width = std::max(size.right, 0);
    const int height = std::max(size.bottom, 0);
    window_ = gui::openPlatformWindow(systemWindow, width, height);
    if (!window_) return;
    context_ = std::make_unique<COffscreenContext>(width, height);
    // Without an offscreen image the window is released, so the frame never shows a window it
    // cannot draw.
    if (!context_->isValid()) window_.reset();
}

CFrame::~CFrame() {
    removeAll(true);
}

void CFrame::handle(const gui::GuiEvent& event) {
    using Type = gui::GuiEvent::Type;
    // where and key are copied because the callees take them by non-const reference.
    CPoint where = event.where;
    switch (event.type) {
    case Type::ButtonPress:
        // Presses and wheel turns go to the view under the pointer; keys go to the editor.
        if (CView* view = getViewAt(where)) view->mouse(context_.get(), where, event.buttons);
        break;
    case Type::Wheel:
        if (CView* view = getViewAt(where)) view->onWheel(context_.get(), where, event.distance);
        break;
    case Type::KeyDown: {
        VstKeyCode key = event.key;
        if (editor_) editor_->onKeyDown(key);
        break;
    }
    case Type::KeyUp: {
        VstKeyCode key = event.key;
        if (editor_) editor_->onKeyUp(key);
        break;
    }
    case Type::Expose:
        // An expose marks the frame and every view dirty, so the next idle pass redraws
        // everything.
        setDirty();
        for (CView* view : views_) view->setDirty();
        break;
    default:
        break;
    }
}

void CFrame::idle() {
    if (!isOpen()) return;
    // A pass that a tracking loop asked the host for hands the views no input: a press would
    // start a drag inside the drag. What arrived waits for the first pass after it.
    if (!editor_ || !editor_->isTrackingIdle()) {
        gui::GuiEvent event;
        // Only what has arrived by now: events that handling produces wait for the next idle
        // call. A handler may let the host close the window, which ends the loop.
        for (int budget = 256; budget > 0 && window_ && window_->pollEvent(event); --budget) handle(event);
    }
    if (!isOpen()) return;
    if (isDirty()) {
        // A dirty frame redraws all views at once and presents the whole surface, so the per-view
        // pass is skipped.
        redrawAll();
        return;
    }
    CRect changed;
    for (CView* view : views_) {
        if (!view->isDirty()) continue;
        // Each dirty view draws clipped to its own box, and the boxes are united so one present
        // covers all of them.
        context_->setClipRect(view->getViewSize());
        view->draw(context_.get());
        view->setDirty(false);
        changed = changed.unite(view->getViewSize());
    }
    context_->resetClipRect();
    present(changed);
}

void CFrame::closeWindow() {
    window_.reset();
}

void CFrame::drawView(CView* view) {
    if (!isOpen() || !view) return;
    context_->setClipRect(view->getViewSize());
    view->draw(context_.get());
    view->setDirty(false);
    context_->resetClipRect();
    present(view->getViewSize());
}

void CFrame::redrawAll() {
    if (!isOpen()) return;
    CViewContainer::draw(context_.get());
    present(CRect(0, 0, context_->getWidth(), context_->getHeight()));
}

void CFrame::present(const CRect& area) {
    if (window_ && !area.isEmpty()) window_->present(context_->surface(), area);
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    if (!window_) return false;
    where = window_->pointer();
    return true;
}

long CFrame::getCurrentButtons() {
    if (!isOpen()) return 0;
    // The tracking pass can close the window, so the frame is checked again before the buttons are
    // read.
    window_->trackingPass(10);
    return isOpen() ? window_->buttons() : 0;
}

bool CFrame::getPosition(int& x, int& y) const {
    if (!window_) return false;
    const CPoint p = window_->positionInParent();
    x = p.x;
    y = p.y;
    return true;
}

bool CFrame::getScreenPosition(int& x, int& y) const {
    if (!window_) return false;
    const CPoint p = window_->positionOnScreen();
    x = p.x;
    y = p.y;
    return true;
}

bool CFrame::setSize(int width, int height) {
    if (!isOpen() || width <= 0 || height <= 0 || width > gui::kCoordinateLimit || height > gui::kCoordinateLimit)
        return false;
    // The window adds the frame's left and top offset: a frame at left 5 with width 100 needs a
    // 105-pixel window.
    const int windowWidth = size_.left + width;
    const int windowHeight = size_.top + height;
    size_.setWidth(width).setHeight(height);
    auto context = std::make_unique<COffscreenContext>(windowWidth, windowHeight);
    if (!context->isValid()) return false;
    // The old picture is copied to the new image's top left, so the window keeps showing it until
    // the next idle pass redraws.
    context->drawSurface(context_->surface(), CRect(0, 0, windowWidth, windowHeight), {});
    context_ = std::move(context);
    window_->resize(windowWidth, windowHeight);
    if (editor_) editor_->setRectSize(windowWidth, windowHeight);
    // Makes the next idle pass redraw everything into the new image.
    setDirty();
    return true;
}

void CFrame::doIdleStuff() {
    if (editor_) editor_->doIdleStuff();
}

std::vector<int> CFrame::popupMenu(const gui::MenuTree& menu, CPoint where) {
    // With no window the answer is an empty path, which the option menu treats as dismissed.
    return window_ ? window_->popupMenu(menu, where) : std::vector<int>{};
}

bool CFrame::editText(std::string& text, const CRect& where) {
    return window_ && window_->editText(text, where);
}

bool CFrame::removeView(CView* view, bool withForget) {
    if (!isChild(view)) return false;
    // The area is taken before removal so it can then be filled with the frame background.
    const CRect area = view->getViewSize();
    const bool removed = CViewContainer::removeView(view, withForget);
    // What the view covered shows the frame's background until something else draws there.
    if (removed && context_) {
        context_->setFillColor(background_);
        context_->fillRect(area);
    }
    return removed;
}

}  // namespace trelmon
