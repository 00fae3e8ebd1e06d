// A pane that edits a curve y = f(x) on a grid of x steps with seven drawing tools, shows the
// stroke being drawn in the selection colour, and keeps unlimited undo and redo of whole curves
// (Control+Z, Control+Y while the pointer is over it; a right click picks the tool).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "ScrollablePane.h"

namespace trelmon {

class COptionMenu;

class ACurveToolListener {
public:
    virtual ~ACurveToolListener() = default;
    virtual void toolChanged(int index) = 0;
    virtual void undoAvailable(bool available) = 0;
    virtual void redoAvailable(bool available) = 0;
};

// The tools, in the order of the tool menu and the tool buttons.
enum class CurveTool : int { FreeDrawing, Eraser, Line, Parable, Noise, Sine, Square };
inline constexpr int kCurveToolCount = 7;

class ACurvePane : public ScrollablePane {
public:
    // The curve: grid index (x = x min + index x step) to y. Keying by the index keeps every point
    // of the grid apart, so a curve of n points stays n points through any edit.
    using Curve = std::map<int, float>;

    // The range is 0..1 on both axes until setRange; the curve has `pointCount` grid steps.
    ACurvePane(InstrumentInterface* instrument, int width, int height, int pointCount, CColor background);
    ~ACurvePane() override;

    // --- ScrollablePane ------------------------------------------------------------------------
    // Resets the curve to the single point (x min, 0) and both stacks; that curve is the first
    // undo entry.
    void setRange(float xMin, float xMax, float yMin, float yMax) override;
    void paintContent(CDrawContext* context, float xLeft, float yTop, float xRight, float yBottom, int w, int h) override;
    bool contentMouseDown(float x, float y, long buttons) override;
    bool contentMouseUp(float x, float y) override;
    bool contentMouseMove(float x, float y) override;
    bool contentMouseDrag(float x, float y) override;
    void toolMenuSelected(int index) override { setTool(index); }
    bool onKeyDown(const VstKeyCode& key) override;

    // --- Curve pane ----------------------------------------------------------------------------
    virtual void setTool(int index);
    // Drops a parable waiting to be bent (it is not committed).
    virtual void endBend();
    virtual void drawCurve(float xFrom, float xTo);
    virtual void eraseTo(float x, float y);
    // The value at x: the point at x's grid step, else the nearest below, else the first; 0 for an
    // empty curve.
    float valueAt(const Curve& curve, float x) const;
    float curveValueAt(float x) const { return valueAt(curve_, x); }
    float snapshotValueAt(float x) const { return valueAt(snapshot_, x); }
    void insertPoint(Curve& curve, float x, float y) const;
    void setPoint(float x, float y) { insertPoint(curve_, x, y); }
    // A committed curve goes to its owner.
    virtual void sendCurve() = 0;

    void undo();
    void redo();

    void setToolListener(ACurveToolListener* listener) { listener_ = listener; }
    // The Noise tool's own generator (the host shares the process-wide one): a new seed.
    void seedNoise(std::uint32_t seed) { noiseState_ = seed; }

    // --- Read-outs -----------------------------------------------------------------------------
    const Curve& curve() const { return curve_; }
    int pointCount() const { return pointCount_; }
    float xStep() const { return xStep_; }
    int tool() const { return tool_; }
    int drawState() const { return state_; }
    bool isSelecting() const { return selecting_; }
    float bend() const { return bend_; }
    std::size_t undoDepth() const { return undo_.size(); }
    std::size_t redoDepth() const { return redo_.size(); }
    COptionMenu* toolMenu() const { return toolMenu_.get(); }

    // The draw states the tools lead to (the parable has a second one while it is bent).
    enum DrawState { kFree = 0, kLine = 1, kParable = 2, kBending = 3, kSine = 4, kNoise = 5, kSquare = 6, kEraser = 7 };

    static constexpr CColor kCurveColour{70, 70, 255, 255};
    static constexpr CColor kSelectionColour{255, 0, 255, 255};

protected:
    // Grid index of a model x (nearest step, within the grid), and the x of an index.
    int keyOf(float x) const;
    float xOf(int key) const { return xMin() + static_cast<float>(key) * xStep_; }
    // Removes the points whose index lies in [from, to).
    static void eraseKeys(Curve& curve, int from, int to);
    void setCurveColour(CColor colour) { curveColour_ = colour; }
    // Replaces the curve and the undo history with this one curve (a new curve was chosen).
    void restartHistory();
    // A curve from outside (its owner's copy) replaces the one shown; the history stays.
    void replaceCurve(const Curve& curve);
    float lastX() const { return lastX_; }
    void setLast(float x, float y) {
        lastX_ = x;
        lastY_ = y;
    }
    Curve& editableCurve() { return curve_; }
    void notifyStacks();
    // 0 to 32767.
    int nextNoise();

private:
    void drawLine(float x0, float y0, float x1, float y1);
    void drawParable(float x0, float y0, float x1, float y1, float bend);
    void bendTo(float x, float y);
    void commit();
    bool selected(float x) const;

    int pointCount_;
    float xStep_;
    Curve curve_;
    Curve snapshot_;
    CColor curveColour_ = kCurveColour;
    bool selecting_ = false;
    float selectionFrom_ = 0.0f;
    float selectionTo_ = 0.0f;
    float bend_ = 1.0f;
    float anchorX0_ = 0.0f, anchorY0_ = 0.0f, anchorX1_ = 0.0f, anchorY1_ = 0.0f;
    float lastX_ = 0.0f, lastY_ = 0.0f;
    int state_ = kFree;
    int tool_ = 0;
    std::deque<Curve> undo_;
    std::deque<Curve> redo_;
    ACurveToolListener* listener_ = nullptr;
    std::unique_ptr<COptionMenu> toolMenu_;
    std::uint32_t noiseState_;
};

}  // namespace trelmon
