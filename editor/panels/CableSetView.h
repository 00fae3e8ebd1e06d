// The patch cords on screen: each cord a chain of point masses between the centres of its two
// jacks, pulled by springs towards its neighbours, damped, pulled down by gravity and pushed aside
// by the pointer, and drawn as five shaded strands. The set keeps the drawing order, steps the
// simulation, hit-tests and says what must be drawn again. Which cords exist is decided by the
// connection manager; everything here runs on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "GuiGeometry.h"

namespace trelmon {

class ACableInput;
class CDrawContext;

struct CablePhysicsParams {
    double gravity = 100.0;
    double damping = 0.04;
    double spring = 10.0;
    double timeStep = 0.01;
    double nodeMass = 0.01;
    // Off while the toolbar's cord magnet is on: the pointer then leaves the cords alone.
    bool pointerPush = true;
    double pointerX = -40.0;
    double pointerY = -40.0;
    double pushStrength = 30.0;
    double pushRadius = 50.0;
    // The projection of the last draw: nodes deeper in the cord lean away from the vanishing point.
    double factor = 0.001;
    double vanishingX = 500.0;
    double vanishingY = 300.0;
    // Plain polylines when drawing is too slow to keep up with moving cords.
    bool quality = true;
};

struct CableNode {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double fx = 0.0;
    double fy = 0.0;
    double lastFx = 0.0;
    double lastFy = 0.0;
    double gravityScale = 1.0;
    double mass = 0.0;
    bool movable = true;
};

inline constexpr int kCordNodes = 40;
inline constexpr int kCordStrands = 5;

// The drawing of one cord: the points of its last draw and its palette.
class CableStroke {
public:
    void setColour(CColor colour);
    // Draws the polyline strands through the nodes; the nodes' rounded positions become the drawn points.
    void draw(CDrawContext* context, const std::array<CableNode, kCordNodes>& nodes, CPoint origin, bool selected,
              bool quality);
    // Whether (x, y) lies on a segment between drawn points `first` and `last`.
    bool hitTest(int x, int y, int first, int last) const;
    const std::array<CPoint, kCordNodes>& points() const { return points_; }
    std::array<CPoint, kCordNodes>& points() { return points_; }
    // The exact node positions of the last draw.
    const std::array<CableNode, kCordNodes>& drawnNodes() const { return drawnNodes_; }
    CColor paletteAt(int index) const { return palette_[static_cast<std::size_t>(index)]; }
    CColor highlight() const { return highlight_; }

private:
    std::array<CPoint, kCordNodes> points_{};
    std::array<CableNode, kCordNodes> drawnNodes_{};
    std::array<CColor, 256> palette_{};
    CColor highlight_{};
};

class CableCord {
public:
    // A straight cord between the two points, deepest in its middle.
    CableCord(double x1, double y1, double x2, double y2, const CablePhysicsParams* params);

    // `now` in milliseconds: one sub-step per 10 ms since the last step, at least 1 and at most 100.
    void simulate(std::int64_t now);
    // Moves the far end; the inner nodes follow evenly, so a dragged cord stretches and keeps its sag.
    void moveEnd(double x, double y);
    void moveStart(double x, double y);
    void displaceInner(int dx, int dy);
    // Colour kind 1 to 5 (other values show kind 5).
    void setColourKind(int kind);
    int colourKind() const { return colourKind_; }
    void setNoPush(bool on) { noPush_ = on; }
    bool noPush() const { return noPush_; }
    void setOwner(ACableInput* owner) { owner_ = owner; }
    ACableInput* owner() const { return owner_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    bool isUsed() const { return used_; }
    void setUsed(bool on) { used_ = on; }
    double length() const { return length_; }
    bool startsAt(double x, double y) const { return nodes_.front().x == x && nodes_.front().y == y; }
    bool endsAt(double x, double y) const { return nodes_.back().x == x && nodes_.back().y == y; }

    // Whether the cord would look different from its last draw.
    bool moved() const;
    // The area of the last draw and of the nodes now, widened by the strands' width.
    CRect paintedArea() const;
    // Whether any segment of the cord as it would be drawn now comes near the rectangle.
    bool near(const CRect& clip) const;
    void draw(CDrawContext* context, CPoint origin, bool quality);
    // Not on the two end segments at the jacks: a press there belongs to the jack.
    bool hitTest(int x, int y) const;
    // One cord's decision on which of two crossing cords lies on top.
    static bool drawsAbove(const CableCord& a, const CableCord& b);

    const std::array<CableNode, kCordNodes>& nodes() const { return nodes_; }
    std::int64_t lastStepTime() const { return lastStep_; }

private:
    void applyForces(CableNode& node, int index);
    void updateLength();

    std::array<CableNode, kCordNodes> nodes_{};
    CableStroke stroke_;
    const CablePhysicsParams* params_;
    ACableInput* owner_ = nullptr;
    // 0 at creation: the first pass runs as many sub-steps as the limit allows, which settles a new
    // cord into its hang at once.
    std::int64_t lastStep_ = 0;
    double length_ = 0.0;
    int colourKind_ = 0;
    bool noPush_ = false;
    bool selected_ = false;
    bool used_ = true;
    bool drawn_ = false;
};

class CableSetView {
public:
    static constexpr int kCapacity = 500;

    CableSetView();
    virtual ~CableSetView();
    CableSetView(const CableSetView&) = delete;
    CableSetView& operator=(const CableSetView&) = delete;

    // The cord between the two points (either way round), marked used and given the owner; a new
    // cord on top of the others when there is none. None when the table is full.
    virtual CableCord* getOrCreateCord(int x1, int y1, int x2, int y2, ACableInput* owner);
    virtual void moveCordStart(int index, int x, int y);
    virtual void moveCordEnd(int index, int x, int y);

    void markAllUnused();
    // Deletes every cord not marked used since markAllUnused; the selection goes with its cord.
    void sweepUnused();
    void select(CableCord* cord);
    CableCord* selected() const { return selected_; }
    // Every selected cord's input falls back to its pre-wired source (through its parameter).
    void removeSelected();
    void setPointer(int x, int y);
    void setPointerPush(bool on) { params_.pointerPush = on; }
    // Window or scroll movement: the inner nodes of every cord are displaced, most in the middle.
    void swing(int dx, int dy);
    void step(std::int64_t now);
    void stepZOrder();
    // Draws every cord near the clip rectangle, bottom first; `origin` is where root (0, 0) lies.
    void draw(CDrawContext* context, CPoint origin, double vanishingX, double vanishingY, double factor, const CRect& clip);
    bool anyMoving() const;
    // What must be drawn again for the moving cords (root coordinates); kNoRect-like (-1s) when none.
    CRect dirtyRect() const;
    // The topmost cord at the point, or none.
    CableCord* cordAt(int x, int y) const;

    int count() const { return static_cast<int>(cords_.size()); }
    CableCord* cord(int index) const { return cords_[static_cast<std::size_t>(index)].get(); }
    int indexOf(const CableCord* cord) const;
    CablePhysicsParams& params() { return params_; }
    const CablePhysicsParams& params() const { return params_; }
    bool structureChanged() const { return structureChanged_; }

private:
    std::vector<std::unique_ptr<CableCord>> cords_;
    CablePhysicsParams params_;
    CableCord* selected_ = nullptr;
    std::int64_t lastZOrderStep_ = 0;
    int zOrderPosition_ = 0;
    bool structureChanged_ = false;
};

}  // namespace trelmon
