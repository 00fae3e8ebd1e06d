// The base of the editor's own widget toolkit: a rectangle in its parent's coordinates that paints
// itself when its painted flag is clear and answers mouse and key events in its own coordinates.
#pragma once

#include "GuiGeometry.h"
#include "VstAbi.h"

namespace trelmon {

class AContainer;
class AFrame;
class CDrawContext;

// A rectangle that stands for none: (-1, -1, -1, -1).
inline constexpr CRect kNoRect{-1, -1, -1, -1};
inline bool isNoRect(const CRect& r) {
    return r == kNoRect;
}
// The overlap of two rectangles; none when either is empty (the result itself may be empty).
CRect intersectRect(const CRect& a, const CRect& b);
// The rectangle of a point and a size, normalised so that left <= right and top <= bottom.
CRect rectOfSize(int x, int y, int width, int height);

class AComponent {
public:
    // The component kinds that the connection manager tells apart.
    enum Kind { kPlain = 0, kInputJack = 1, kOutputJack = 2 };

    AComponent() = default;
    virtual ~AComponent() = default;
    AComponent(const AComponent&) = delete;
    AComponent& operator=(const AComponent&) = delete;

    virtual void setBounds(int x, int y, int width, int height);
    virtual void moveTo(int x, int y);
    // The point is in the parent's coordinates.
    virtual bool containsPoint(int x, int y) const;
    virtual AFrame* hostFrame() const;
    // Position in the root panel; with the flag, in the editor window.
    virtual int absoluteX(bool withFrame) const;
    virtual int absoluteY(bool withFrame) const;
    virtual void paintClipped(CDrawContext* context, int x, int y, const CRect& clip);
    virtual void paint(CDrawContext* context, int x, int y) = 0;
    // Paints when unpainted; `out` becomes what was painted (kNoRect when nothing).
    virtual void paintIfDirty(CDrawContext* context, int x, int y, CRect& out);
    virtual bool isPainted() const { return painted_; }
    virtual void onIdle() {}
    virtual void onMouseEnter() { hover_ = true; }
    virtual void onMouseExit() { hover_ = false; }
    virtual bool onMouseMove(int /*x*/, int /*y*/) { return false; }
    virtual bool onMouseDrag(int /*x*/, int /*y*/) { return false; }
    virtual bool onMouseDown(int /*x*/, int /*y*/, long /*buttons*/) { return false; }
    virtual bool onMouseUp(int /*x*/, int /*y*/) { return false; }
    virtual bool onHoverEnd() { return false; }
    virtual bool onMouseWheel(int /*x*/, int /*y*/, float /*distance*/) { return false; }
    virtual bool onKeyDown(const VstKeyCode& /*key*/) { return false; }
    virtual bool onKeyUp(const VstKeyCode& /*key*/) { return false; }
    virtual AComponent* componentAt(int /*x*/, int /*y*/) { return this; }
    virtual void onWindowPosition(int /*x*/, int /*y*/) {}
    virtual void setEnabled(bool enabled);
    virtual int reserved(int, int, int) { return 0; }
    virtual void setActive(bool active);

    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    CRect bounds() const { return rectOfSize(x_, y_, width_, height_); }
    int getId() const { return id_; }
    void setId(int id) { id_ = id; }
    int getKind() const { return kind_; }
    void setKind(int kind) { kind_ = kind; }
    AContainer* parent() const { return parent_; }
    void setParent(AContainer* parent) { parent_ = parent; }
    // Clearing the flag asks the next idle pass to repaint the component.
    void setPainted(bool painted) { painted_ = painted; }
    bool isEnabled() const { return enabled_; }
    bool isActive() const { return active_; }
    bool isHovered() const { return hover_; }

protected:
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    int id_ = 0;
    int kind_ = kPlain;
    AContainer* parent_ = nullptr;
    bool painted_ = false;
    bool enabled_ = true;
    bool active_ = true;
    bool hover_ = false;
};

}  // namespace trelmon
