// The view classes of the editor graphics layer: reference-counted views with a rectangle in
// window coordinates, controls that report value changes to a listener, and containers that own
// their views. Everything here runs on the GUI thread.
#pragma once

#include <atomic>
#include <vector>

#include "GuiGeometry.h"
#include "VstAbi.h"

namespace trelmon {

class CDrawContext;
class CFrame;
class CBitmap;
class AEffGUIEditor;

class CReferenceCounter {
public:
    CReferenceCounter() = default;
    virtual ~CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;
    void remember() { references_.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one deletes the object.
    void forget() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int getNbReference() const { return references_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> references_{1};
};

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size) : size_(size) {}

    // Paints the view into the context at its own rectangle.
    virtual void draw(CDrawContext* /*context*/) {}
    // A press at `where` (window coordinates) with the button mask; a view that wants the drag
    // tracks it itself until the buttons change (CFrame::getCurrentMouseLocation / getCurrentButtons).
    virtual void mouse(CDrawContext* /*context*/, CPoint& /*where*/, long /*buttons*/) {}
    // The wheel over the view; true when used.
    virtual bool onWheel(CDrawContext* /*context*/, const CPoint& /*where*/, float /*distance*/) { return false; }
    // Keys; -1 when not used.
    virtual long onKeyDown(VstKeyCode& /*key*/) { return -1; }
    virtual long onKeyUp(VstKeyCode& /*key*/) { return -1; }

    virtual void setDirty(bool state = true) { dirty_ = state; }
    bool isDirty() const { return dirty_; }
    // Draws the view on its frame's window at once.
    virtual void redraw();

    virtual void setViewSize(const CRect& rect) {
        size_ = rect;
        setDirty();
    }
    const CRect& getViewSize() const { return size_; }
    virtual bool hitTest(CPoint where) const { return mouseEnabled_ && size_.pointInside(where); }
    void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }

    // The frame the view lives in (set when it is added).
    virtual void attached(CFrame* frame) { frame_ = frame; }
    virtual void removed() { frame_ = nullptr; }
    CFrame* getFrame() const { return frame_; }
    AEffGUIEditor* getEditor() const;

protected:
    CRect size_;
    CFrame* frame_ = nullptr;
    bool dirty_ = true;
    bool mouseEnabled_ = true;
};

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float value);
    float getValue() const { return value_; }
    void setMin(float value) { min_ = value; }
    void setMax(float value) { max_ = value; }
    float getMin() const { return min_; }
    float getMax() const { return max_; }
    long getTag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    CControlListener* getListener() const { return listener_; }
    // The background bitmap, one reference held.
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background_; }
    // Brackets a user's edit for the host (through the editor).
    void beginEdit();
    void endEdit();

protected:
    void notifyListener(CDrawContext* context);
    CControlListener* listener_;
    long tag_;
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    CBitmap* background_ = nullptr;
};

// Owns its views: addView takes over the caller's reference, removeView drops it on request.
class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size) : CView(size) {}
    ~CViewContainer() override;

    void setBackgroundColor(CColor color) { background_ = color; }
    virtual bool addView(CView* view);
    virtual bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(views_.size()); }
    // The topmost view that takes the point, or none.
    CView* getViewAt(CPoint where) const;
    const std::vector<CView*>& views() const { return views_; }

    void draw(CDrawContext* context) override;
    void attached(CFrame* frame) override;
    void removed() override;

protected:
    // Each child clipped to its own rectangle, then the container marked clean: what every
    // container draws after its own background.
    void drawChildren(CDrawContext* context);

    std::vector<CView*> views_;
    CColor background_ = kBlackCColor;
};

}  // namespace trelmon
