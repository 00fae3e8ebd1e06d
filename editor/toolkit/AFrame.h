// The bridge between the window's views and the toolkit: one control below the toolbar that holds
// the root panel, keeps it in an offscreen image, shows a vertical slice of it, scrolls (wheel,
// background drag, auto-scroll at the edges while a cord is dragged) and turns view events into
// toolkit events in root coordinates.
#pragma once

#include <memory>

#include "CDrawContext.h"
#include "CView.h"

namespace trelmon {

class APanel;
class CFrame;
class COptionMenu;

class AFrame : public CControl, public CControlListener {
public:
    // `size` is the frame's rectangle in the window; the root panel attaches itself later.
    AFrame(const CRect& size, CControlListener* listener, long tag, CFrame* frame);
    // Deletes the root panel and with it the component tree.
    ~AFrame() override;

    // --- View events ---------------------------------------------------------------------------
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    void valueChanged(CDrawContext*, CControl*) override {}

    // Runs the press handling with the buttons held now (nothing in the editor calls it).
    virtual void trackMouse(CDrawContext* context, CPoint& where);
    // The pointer at rest (window coordinates), from the editor's idle pass: hover, the tree's
    // periodic work, and a redraw when something became unpainted.
    virtual void hover(int x, int y);
    virtual bool keyDown(const VstKeyCode& key);
    virtual bool keyUp(const VstKeyCode& key);

    void attachRootPanel(APanel* panel);
    APanel* rootPanel() const { return root_; }
    void setScrollable(bool on) { scrollable_ = on; }
    void setAutoScroll(bool on) { autoScroll_ = on; }
    bool isAutoScroll() const { return autoScroll_; }
    // Scrolls within the root panel and redraws.
    void scrollTo(int y);
    int scroll() const { return scroll_; }
    // Resizes the window and this view (its left and top stay).
    bool resizeView(int width, int height);
    // The frame's shown height (the window less the toolbar).
    void setVisibleHeight(int height);
    CFrame* getCFrame() const { return cframe_; }
    // The shown part of the root panel, in root coordinates.
    CRect visibleRect() const;
    int windowX() const { return size_.left; }
    int windowY() const { return size_.top; }
    void onWindowPosition(int x, int y);
    // Shows an option menu whose rectangle is given in root coordinates, and pops it up.
    void openOptionMenu(COptionMenu* menu);
    void closeOptionMenu(bool release);
    // Takes the frame out of use before the window closes; a drag under way ends there, as a
    // release where the pointer last was.
    void detach();
    bool isDragging() const { return dragging_; }

private:
    CPoint rootPoint(CPoint window) const { return {window.x - size_.left, window.y - size_.top + scroll_}; }
    int scrollLimit() const;
    // The release that ends a tracked press, at the last place the pointer was seen.
    void endDrag();

    int scroll_ = 0;
    bool autoScroll_ = false;
    bool scrollable_ = false;
    CFrame* cframe_;
    CDrawContext* lastContext_ = nullptr;
    COptionMenu* optionMenu_ = nullptr;
    APanel* root_ = nullptr;
    std::unique_ptr<COffscreenContext> offscreen_;
    CPoint lastHover_;
    bool dragging_ = false;
    CPoint dragPoint_;  // window coordinates
    int viewWidth_;
    int viewHeight_;
};

}  // namespace trelmon
