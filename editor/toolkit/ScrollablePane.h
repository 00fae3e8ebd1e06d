// A component that shows a model rectangle (y growing upwards) over its whole area and hands its
// subclass the pointer in model coordinates. It may carry a right-click menu. Every pane of the
// editor shows its whole model range, so the pane has no scrollbars.
#pragma once

#include "AComponent.h"
#include "CView.h"

namespace trelmon {

class COptionMenu;
class InstrumentInterface;

// "No background": the parent panel paints its own under the pane.
inline constexpr CColor kNoPaneBackground{255, 255, 255, 0};

class ScrollablePane : public AComponent, public CControlListener {
public:
    ScrollablePane(InstrumentInterface* instrument, int width, int height, float xMin, float xMax, float yMin,
                   float yMax, CColor background);
    ~ScrollablePane() override;

    // --- Pane ----------------------------------------------------------------------------------
    // A new model range; the size stays.
    virtual void setRange(float xMin, float xMax, float yMin, float yMax);
    // The content between the model x at the left and right edges and the model y at the top and
    // bottom edges, in a content area of w x h pixels.
    virtual void paintContent(CDrawContext* context, float xLeft, float yTop, float xRight, float yBottom, int w, int h) = 0;
    // Each answers whether the pane must be repainted.
    virtual bool contentMouseDown(float x, float y, long buttons) = 0;
    virtual bool contentMouseUp(float x, float y) = 0;
    virtual bool contentMouseMove(float x, float y) = 0;
    virtual bool contentMouseDrag(float x, float y) = 0;
    virtual void toolMenuSelected(int /*index*/) {}

    // --- AComponent ----------------------------------------------------------------------------
    void setBounds(int x, int y, int width, int height) override;
    void paint(CDrawContext* context, int x, int y) override;
    void paintClipped(CDrawContext* context, int x, int y, const CRect& clip) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseUp(int x, int y) override;
    bool onMouseMove(int x, int y) override;
    bool onHoverEnd() override;
    void onMouseExit() override;

    // --- CControlListener: the right-click menu's choice -----------------------------------------
    void valueChanged(CDrawContext* context, CControl* control) override;

    float xMin() const { return xMin_; }
    float xMax() const { return xMax_; }
    float yMin() const { return yMin_; }
    float yMax() const { return yMax_; }
    float rangeX() const { return xMax_ - xMin_; }
    float rangeY() const { return yMax_ - yMin_; }
    // Whether the pointer rests over the pane (its last move was inside, and it has not left).
    bool isPointerOver() const { return pointerOver_; }
    // The model point of a point local to the pane.
    float modelX(int vx) const;
    float modelY(int vy) const;
    // The pixel (in the pane) of a model point.
    int viewX(float mx) const;
    int viewY(float my) const;

protected:
    // Drawing in model coordinates, valid inside paintContent.
    void moveToModel(float mx, float my);
    void lineToModel(float mx, float my);
    void setLineColour(CColor colour);
    // The menu that a right click opens (owned by the subclass); none by default.
    void setMenu(COptionMenu* menu) { menu_ = menu; }
    COptionMenu* menu() const { return menu_; }
    CColor background() const { return background_; }
    InstrumentInterface* instrument() const { return instrument_; }

private:
    bool hasBackground() const { return background_.alpha != 0; }
    void paintArea(CDrawContext* context, int x, int y, const CRect& clip);
    void openMenu(int x, int y);

    InstrumentInterface* instrument_;
    float xMin_, xMax_, yMin_, yMax_;
    CColor background_;
    COptionMenu* menu_ = nullptr;
    bool pressed_ = false;
    bool contentDrag_ = false;
    bool menuJustOpened_ = false;
    bool pointerOver_ = false;
    // Where paintContent draws: the context and the pane's origin in it.
    CDrawContext* context_ = nullptr;
    int originX_ = 0;
    int originY_ = 0;
};

}  // namespace trelmon
