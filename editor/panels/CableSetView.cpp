/*
 * Simulates and draws patch cords as chains of kCordNodes mass points. CableSetView owns the cords
 * and one CablePhysicsParams shared by all of them. Its step advances each cord's spring physics
 * and, every half second, fixes at most two neighbouring pairs in the draw order; its draw paints
 * the cords near the clip in list order, later ones on top. CableCord holds the nodes, and its
 * CableStroke keeps the rounded points last drawn for hit tests, for moved() and for the area a
 * moving cord dirties. Cords are created or found again by their endpoints in getOrCreateCord, and
 * markAllUnused and sweepUnused remove the ones not found again.
 */
#include "CableSetView.h"

#include <algorithm>
#include <cmath>

#include "ACable.h"
#include "CDrawContext.h"

namespace trelmon {

namespace {

constexpr int kLastNode = kCordNodes - 1;
// Greatest depth, reached by the middle node.
constexpr double kDeepest = 50.0;
constexpr int kStepMs = 10;
constexpr int kMaxSubSteps = 100;
constexpr std::int64_t kZOrderIntervalMs = 500;
// Strands are up to 5 pixels wide: what a cord covers reaches this far beyond its points.
constexpr int kStrokeMargin = 5;
constexpr int kHitTolerance = 4;
// The area reported dirty whenever the set's structure changed.
constexpr CRect kWholeArea{0, 0, 1010, 1360};
constexpr CColor kPaletteDark{40, 40, 40, 255};

// Colour kinds 1 to 5; kind 0 (a cord not coloured yet) draws white.
constexpr CColor kCordColours[] = {
    {255, 255, 255, 255}, {180, 32, 0, 255}, {235, 90, 0, 255}, {0, 150, 0, 255}, {0, 200, 0, 255}, {180, 180, 180, 255},
};

// A half ellipse over the cord: depth 0 at both ends, 50 at the midpoint i = h, and in between
// sqrt(1 − m²) of that.
double nodeDepth(int i) {
    const double h = (kCordNodes - 1) / 2.0;
    const double m = (h - i) / h;
    return kDeepest * std::sqrt(std::max(0.0, 1.0 - m * m));
}

CPoint rounded(const CableNode& node) {
    return {gui::clampCoordinate(node.x + 0.5), gui::clampCoordinate(node.y + 0.5)};
}

// The box of two points, both corners included.
CRect boxOf(CPoint a, CPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Edges are inclusive, so boxes that only touch count as overlapping.
bool boxesOverlap(const CRect& a, const CRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

CRect widened(CRect r, int by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Shade i blends from g at 0 to k at 255: for k = 255 and g = 40, i = 0 gives 40 and i = 255 gives
// 255.
std::uint8_t paletteChannel(int k, int g, int i) {
    return static_cast<std::uint8_t>(k - (k - g) * (255 - i) / 255);
}

// The axis with the larger extent is interpolated, so the division below never divides by zero.
// From (0,0) to (10,2), the point (5,3) finds y = 1 there, 2 pixels off, and hits.
bool segmentHit(CPoint a, CPoint b, int px, int py) {
    const int w = std::abs(b.x - a.x);
    const int h = std::abs(b.y - a.y);
    if (w == 0 && h == 0) return std::abs(px - a.x) <= kHitTolerance && std::abs(py - a.y) <= kHitTolerance;
    if (w > h) {
        if (px < std::min(a.x, b.x) - kHitTolerance || px > std::max(a.x, b.x) + kHitTolerance) return false;
        const double y = a.y + static_cast<double>(b.y - a.y) * (px - a.x) / (b.x - a.x);
        return std::abs(y - py) < kHitTolerance;
    }
    if (py < std::min(a.y, b.y) - kHitTolerance || py > std::max(a.y, b.y) + kHitTolerance) return false;
    const double x = a.x + static_cast<double>(b.x - a.x) * (py - a.y) / (b.y - a.y);
    return std::abs(x - px) < kHitTolerance;
}

}  // namespace

// --- CableStroke -------------------------------------------------------------------------------

void CableStroke::setColour(CColor k) {
    // 256 shades from the dark colour to the cord colour, all with the cord's alpha.
    for (int i = 0; i < 256; ++i) {
        palette_[static_cast<std::size_t>(i)] = {paletteChannel(k.red, kPaletteDark.red, i),
                                                 paletteChannel(k.green, kPaletteDark.green, i),
                                                 paletteChannel(k.blue, kPaletteDark.blue, i), k.alpha};
    }
    // The highlight lies about half way to white: red 180 gives 180 + 37 = 217.
    highlight_ = {static_cast<std::uint8_t>(k.red - (k.red - 255) * 128 / 255),
                  static_cast<std::uint8_t>(k.green - (k.green - 255) * 128 / 255),
                  static_cast<std::uint8_t>(k.blue - (k.blue - 255) * 128 / 255), k.alpha};
}

void CableStroke::draw(CDrawContext* context, const std::array<CableNode, kCordNodes>& nodes, CPoint origin,
                       bool selected, bool quality) {
    for (int i = 0; i < kCordNodes; ++i) points_[static_cast<std::size_t>(i)] = rounded(nodes[static_cast<std::size_t>(i)]);
    // The points and nodes kept here are what moved(), paintedArea and hitTest compare with.
    drawnNodes_ = nodes;
    const auto at = [&](int i) {
        const CPoint p = points_[static_cast<std::size_t>(i)];
        return CPoint{p.x + origin.x, p.y + origin.y};
    };
    // Strands go from widest to narrowest, strand s being kCordStrands − s pixels wide, so the
    // last one is 1 pixel wide on top. Shade index is 64 + s·128/3: 64, 106, 149 and so on.
    for (int s = 0; s < kCordStrands; ++s) {
        const bool last = s == kCordStrands - 1;
        context->setLineWidth(kCordStrands - s);
        // With quality on, the top strand is drawn segment by segment, its shade following a sine
        // along the cord, capped at 255.
        if (last && quality) {
            for (int j = 0; j < kLastNode; ++j) {
                const int index = std::min(255, static_cast<int>(192 + 64 * std::sin(j * 3.14159265 / 38)));
                context->setFrameColor(selected ? highlight_ : palette_[static_cast<std::size_t>(index)]);
                context->drawLine(at(j), at(j + 1));
            }
            break;
        }
        const int index = std::clamp(s * 128 / 3 + 64, 0, 255);
        context->setFrameColor(last && selected ? highlight_ : palette_[static_cast<std::size_t>(index)]);
        std::array<CPoint, kCordNodes> shifted;
        for (int i = 0; i < kCordNodes; ++i) shifted[static_cast<std::size_t>(i)] = at(i);
        context->drawPolyline(shifted.data(), kCordNodes);
    }
    // The line width is reset for whatever draws next.
    context->setLineWidth(1);
}

bool CableStroke::hitTest(int x, int y, int first, int last) const {
    // Segment i joins point i and i + 1, so last is the index of the final point tested.
    for (int i = first; i < last; ++i)
        if (segmentHit(points_[static_cast<std::size_t>(i)], points_[static_cast<std::size_t>(i + 1)], x, y)) return true;
    return false;
}

// --- CableCord ---------------------------------------------------------------------------------

CableCord::CableCord(double x1, double y1, double x2, double y2, const CablePhysicsParams* params) : params_(params) {
    // Nodes start evenly spaced on the straight line between the ends; only the inner nodes can
    // move.
    for (int i = 0; i < kCordNodes; ++i) {
        CableNode& node = nodes_[static_cast<std::size_t>(i)];
        node.x = x1 + i * (x2 - x1) / (kCordNodes - 1);
        node.y = y1 + i * (y2 - y1) / (kCordNodes - 1);
        node.depth = nodeDepth(i);
        node.mass = params_->nodeMass;
        node.movable = i != 0 && i != kLastNode;
        // Points are seeded before any draw so hit tests and painted areas work at once.
        stroke_.points()[static_cast<std::size_t>(i)] = rounded(node);
    }
    stroke_.setColour(kCordColours[0]);
    updateLength();
}

void CableCord::updateLength() {
    const CableNode& a = nodes_.front();
    const CableNode& b = nodes_.back();
    length_ = std::hypot(b.x - a.x, b.y - a.y);
}

void CableCord::setColourKind(int kind) {
    // Out-of-range kinds, 0 among them, become 5.
    if (kind < 1 || kind > 5) kind = 5;
    if (kind == colourKind_) return;
    colourKind_ = kind;
    stroke_.setColour(kCordColours[kind]);
    // Clearing drawn_ makes moved() true, so the recoloured cord is repainted.
    drawn_ = false;
}

void CableCord::applyForces(CableNode& node, int index) {
    node.lastFx = node.lastFy = 0.0;
    if (!node.movable) return;
    const CablePhysicsParams& p = *params_;
    double fx = node.fx;
    double fy = node.fy;
    // Each neighbour pulls with a spring; the fixed end nodes pull but are never moved.
    for (int n : {index - 1, index + 1}) {
        if (n < 0 || n > kLastNode) continue;
        const CableNode& neighbour = nodes_[static_cast<std::size_t>(n)];
        fx += p.spring * (neighbour.x - node.x);
        fy += p.spring * (neighbour.y - node.y);
    }
    fx -= p.damping * node.vx;
    fy -= p.damping * node.vy;
    fy += p.gravity * node.gravityScale * node.mass;
    if (p.pointerPush && !noPush_) {
        // The push uses the node's projected position, moved away from the vanishing point by
        // factor·depth: at depth 50, factor 0.001 and x 700 with vanishing x 500, px = 700 +
        // 0.05·200 = 710.
        const double px = node.x + p.factor * node.depth * (node.x - p.vanishingX);
        const double py = node.y + p.factor * node.depth * (node.y - p.vanishingY);
        const double ex = px - p.pointerX;
        const double ey = py - p.pointerY;
        const double d2 = ex * ex + ey * ey;
        // Beyond the radius d is set to the radius itself, which the test below then rejects
        // without a square root.
        const double d = d2 < p.pushRadius * p.pushRadius ? std::sqrt(d2) : p.pushRadius;
        if (d > 0.0 && d < p.pushRadius) {
            // The push falls off linearly: half strength at half the radius, none at the radius.
            const double s = p.pushStrength * (1.0 - d / p.pushRadius);
            fx += s * ex / d;
            fy += s * ey / d;
        }
    }
    // Only the velocity changes here; positions move in simulate.
    node.vx += p.timeStep * fx / node.mass;
    node.vy += p.timeStep * fy / node.mass;
    node.lastFx = fx;
    node.lastFy = fy;
}

void CableCord::simulate(std::int64_t now) {
    // One sub-step per 10 ms since the last call, at least 1 and at most 100: 35 ms gives 3
    // sub-steps, and a clock running backwards gives 1.
    const std::int64_t steps = std::clamp<std::int64_t>((now - lastStep_) / kStepMs, 1, kMaxSubSteps);
    lastStep_ = now;
    const double dt = params_->timeStep;
    for (std::int64_t k = 0; k < steps; ++k) {
        for (int i = 0; i < kCordNodes; ++i) applyForces(nodes_[static_cast<std::size_t>(i)], i);
        for (int i = 0; i < kCordNodes; ++i) applyForces(nodes_[static_cast<std::size_t>(i)], i);
        for (CableNode& node : nodes_) {
            node.x += dt * node.vx;
            node.y += dt * node.vy;
            // External forces last for one sub-step.
            node.fx = node.fy = 0.0;
        }
    }
}

void CableCord::moveEnd(double x, double y) {
    CableNode& end = nodes_.back();
    // The offset is converted to whole pixels before it is spread over the inner nodes.
    const int dx = gui::clampCoordinate(x - end.x);
    const int dy = gui::clampCoordinate(y - end.y);
    // Inner node i moves by i/(kCordNodes − 1) of the end's offset, so the middle node moves half
    // as far and the cord stretches evenly; the start node stays.
    for (int i = 1; i < kLastNode; ++i) {
        CableNode& node = nodes_[static_cast<std::size_t>(i)];
        node.x += static_cast<double>(i * dx) / (kCordNodes - 1);
        node.y += static_cast<double>(i * dy) / (kCordNodes - 1);
    }
    end.x = x;
    end.y = y;
    updateLength();
}

void CableCord::moveStart(double x, double y) {
    // Only the start node moves; the springs pull the inner nodes after it.
    nodes_.front().x = x;
    nodes_.front().y = y;
    updateLength();
}

void CableCord::displaceInner(int dx, int dy) {
    for (int i = 1; i < kLastNode; ++i) {
        // The weight 1 − c² is largest at the middle node (c = 0) and falls toward both ends.
        const double c = (i - kCordNodes / 2) / (kCordNodes - 0.5);
        CableNode& node = nodes_[static_cast<std::size_t>(i)];
        node.x += dx * (1.0 - c * c);
        node.y += dy * (1.0 - c * c);
    }
}

// A cord at rest keeps a residue of rounding noise in its nodes, and a node whose resting place is
// exactly half way between two pixels (the hang of a level cord puts some there) would flip
// between them for ever. Only a node that really moved since the last draw counts.
bool CableCord::moved() const {
    if (!drawn_) return true;
    constexpr double kStill = 1e-6;
    for (int i = 0; i < kCordNodes; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const CableNode& now = nodes_[n];
        const CableNode& then = stroke_.drawnNodes()[n];
        if (std::abs(now.x - then.x) <= kStill && std::abs(now.y - then.y) <= kStill) continue;
        // Only a change that lands on a different pixel than the one drawn counts.
        if (!(rounded(now) == stroke_.points()[n])) return true;
    }
    return false;
}

CRect CableCord::paintedArea() const {
    CPoint lo = rounded(nodes_.front());
    CPoint hi = lo;
    const auto take = [&](CPoint p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    };
    // Both the current and the last drawn points are taken, so the pixels of the old stroke are
    // repainted too.
    for (const CableNode& node : nodes_) take(rounded(node));
    if (drawn_)
        for (CPoint p : stroke_.points()) take(p);
    // One pixel is added to right and bottom for exclusive edges, then the stroke margin on every
    // side.
    return widened(CRect(lo.x, lo.y, hi.x + 1, hi.y + 1), kStrokeMargin);
}

bool CableCord::near(const CRect& clip) const {
    // The clip's exclusive right and bottom edges are made inclusive to match boxOf.
    const CRect inclusiveClip(clip.left, clip.top, clip.right - 1, clip.bottom - 1);
    for (int i = 0; i < kLastNode; ++i) {
        const CRect box = widened(boxOf(rounded(nodes_[static_cast<std::size_t>(i)]), rounded(nodes_[static_cast<std::size_t>(i + 1)])), kStrokeMargin);
        if (boxesOverlap(box, inclusiveClip)) return true;
    }
    return false;
}

void CableCord::draw(CDrawContext* context, CPoint origin, bool quality) {
    stroke_.draw(context, nodes_, origin, selected_, quality);
    drawn_ = true;
}

bool CableCord::hitTest(int x, int y) const {
    // The first and last segments, those touching the end nodes, are not hit-tested.
    return stroke_.hitTest(x, y, 1, kCordNodes - 2);
}

bool CableCord::drawsAbove(const CableCord& a, const CableCord& b) {
    const auto& pa = a.stroke_.points();
    const auto& pb = b.stroke_.points();
    for (int i = 0; i <= 24; i += 8) {
        const CRect boxB = boxOf(pb[static_cast<std::size_t>(i)], pb[static_cast<std::size_t>(i + 8)]);
        for (int j = 0; j <= 24; j += 8) {
            const CRect boxA = boxOf(pa[static_cast<std::size_t>(j)], pa[static_cast<std::size_t>(j + 8)]);
            // The first overlapping pair of quarter-sections decides: a is above when its
            // section's summed depth is at least b's.
            if (boxesOverlap(boxA, boxB)) return nodeDepth(i) + nodeDepth(i + 8) <= nodeDepth(j) + nodeDepth(j + 8);
        }
    }
    // With no overlap the longer cord is above; both sides are divided by the same count.
    return a.length() / (kCordNodes - 1) > b.length() / (kCordNodes - 1);
}

// --- CableSetView ------------------------------------------------------------------------------

CableSetView::CableSetView() = default;
CableSetView::~CableSetView() = default;

CableCord* CableSetView::getOrCreateCord(int x1, int y1, int x2, int y2, ACableInput* owner) {
    for (const auto& cord : cords_) {
        // A cord matches its endpoints in either direction.
        if ((cord->startsAt(x1, y1) && cord->endsAt(x2, y2)) || (cord->startsAt(x2, y2) && cord->endsAt(x1, y1))) {
            cord->setUsed(true);
            cord->setOwner(owner);
            return cord.get();
        }
    }
    // At capacity no cord is made and null is returned, which callers must handle.
    if (count() >= kCapacity) return nullptr;
    cords_.push_back(std::make_unique<CableCord>(x1, y1, x2, y2, &params_));
    cords_.back()->setOwner(owner);
    structureChanged_ = true;
    return cords_.back().get();
}

void CableSetView::moveCordStart(int index, int x, int y) {
    if (index >= 0 && index < count()) cord(index)->moveStart(x, y);
}

void CableSetView::moveCordEnd(int index, int x, int y) {
    if (index >= 0 && index < count()) cord(index)->moveEnd(x, y);
}

int CableSetView::indexOf(const CableCord* wanted) const {
    for (int i = 0; i < count(); ++i)
        if (cord(i) == wanted) return i;
    return -1;
}

void CableSetView::markAllUnused() {
    for (auto& cord : cords_) cord->setUsed(false);
}

void CableSetView::sweepUnused() {
    const auto unused = [](const std::unique_ptr<CableCord>& cord) { return !cord->isUsed(); };
    // The selection is cleared before erasing so it never points to a removed cord.
    if (selected_ && !selected_->isUsed()) selected_ = nullptr;
    const auto removed = std::remove_if(cords_.begin(), cords_.end(), unused);
    if (removed != cords_.end()) structureChanged_ = true;
    cords_.erase(removed, cords_.end());
    // The z-order cursor is kept within the shrunk list.
    if (zOrderPosition_ >= count()) zOrderPosition_ = 0;
}

void CableSetView::select(CableCord* chosen) {
    for (auto& cord : cords_) cord->setSelected(false);
    if (chosen) chosen->setSelected(true);
    selected_ = chosen;
    structureChanged_ = true;
}

void CableSetView::removeSelected() {
    for (auto& cord : cords_)
        if (cord->isSelected() && cord->owner()) cord->owner()->restorePreWiredSource();
}

void CableSetView::setPointer(int x, int y) {
    params_.pointerX = x;
    params_.pointerY = y;
}

void CableSetView::swing(int dx, int dy) {
    for (auto& cord : cords_) cord->displaceInner(dx, dy);
}

void CableSetView::step(std::int64_t now) {
    if (now > lastZOrderStep_ + kZOrderIntervalMs) {
        stepZOrder();
        lastZOrderStep_ = now;
    }
    for (auto& cord : cords_) cord->simulate(now);
}

void CableSetView::stepZOrder() {
    if (cords_.empty()) return;
    // The cursor walks the list; each step compares its cord with both neighbours, so at most two
    // pairs are swapped per step.
    if (++zOrderPosition_ >= count()) zOrderPosition_ = 0;
    const auto i = static_cast<std::size_t>(zOrderPosition_);
    // Later entries are drawn on top. Two cords swap only when the lower one must lie above and
    // not the other way round too: cords crossing at equal depth would otherwise trade places on
    // every step and the whole set be drawn again each time.
    const auto mustRise = [](const CableCord& lower, const CableCord& upper) {
        return CableCord::drawsAbove(lower, upper) && !CableCord::drawsAbove(upper, lower);
    };
    if (i > 0 && mustRise(*cords_[i - 1], *cords_[i])) {
        std::swap(cords_[i - 1], cords_[i]);
        structureChanged_ = true;
    }
    if (i + 1 < cords_.size() && mustRise(*cords_[i], *cords_[i + 1])) {
        std::swap(cords_[i], cords_[i + 1]);
        structureChanged_ = true;
    }
}

void CableSetView::draw(CDrawContext* context, CPoint origin, double vanishingX, double vanishingY, double factor,
                        const CRect& clip) {
    // A structural change is reported by anyMoving and dirtyRect until the next draw clears it.
    structureChanged_ = false;
    params_.vanishingX = vanishingX;
    params_.vanishingY = vanishingY;
    // applyForces reads these projection values for the pointer push.
    params_.factor = factor;
    CRect rootClip = clip;
    // The screen clip is moved to root coordinates, the cords' own space, for the nearness test.
    rootClip.offset(-origin.x, -origin.y);
    for (auto& cord : cords_)
        if (cord->near(rootClip)) cord->draw(context, origin, params_.quality);
}

bool CableSetView::anyMoving() const {
    if (structureChanged_) return true;
    return std::any_of(cords_.begin(), cords_.end(), [](const auto& cord) { return cord->moved(); });
}

CRect CableSetView::dirtyRect() const {
    if (structureChanged_) return kWholeArea;
    CRect area;
    bool any = false;
    for (const auto& cord : cords_) {
        if (!cord->moved()) continue;
        area = any ? area.unite(cord->paintedArea()) : cord->paintedArea();
        any = true;
    }
    // A rect with every corner at -1 means no cord moved.
    return any ? area : CRect(-1, -1, -1, -1);
}

CableCord* CableSetView::cordAt(int x, int y) const {
    // The list is searched from its end, so the cord drawn on top is found first.
    for (auto it = cords_.rbegin(); it != cords_.rend(); ++it)
        if ((*it)->hitTest(x, y)) return it->get();
    return nullptr;
}

}  // namespace trelmon
