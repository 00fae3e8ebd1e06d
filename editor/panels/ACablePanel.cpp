/*
 * Paints the cord panel in two layers. APanel's widgets are painted into an offscreen image that
 * is made on first use. The needed part of that image is copied to the screen, and the
 * CableSetView cords are drawn over the copy, clipped to the same area. onIdle lets the connection
 * manager rebuild cords from the parameters and then steps the cord physics. Pointer moves feed
 * the push force, clicks select cords, and the two delete keys remove the selected one.
 * paintIfDirty paints everything after a change and otherwise only the dirty widgets and moving
 * cords, and it times frames with moving cords to switch shaded drawing on or off.
 */
#include "ACablePanel.h"

#include <algorithm>

#include "CDrawContext.h"
#include "CableConnectionManager.h"
#include "EditorClock.h"

namespace trelmon {

namespace {
constexpr unsigned char kVirtualKeyBack = 1;
constexpr unsigned char kVirtualKeyDelete = 22;
// Ten painted frames with moving cords that take longer than this turn the shading off.
constexpr int kProbeFrames = 10;
// Ten frames within this budget, about ten frames a second or better, keep the shaded strokes;
// slower turns them off.
constexpr std::int64_t kProbeBudgetMs = 1000;
}  // namespace

ACablePanel::ACablePanel(InstrumentInterface* instrument, GuiInterface* gui, CableConnectionManager* connections)
    : APanel(instrument, gui), connections_(connections) {}

ACablePanel::~ACablePanel() = default;

void ACablePanel::onIdle() {
    const std::int64_t now = currentTimeMillis();
    // The manager may add or drop cords in cords_ here, so the physics step below runs on the
    // current set.
    if (connections_) connections_->idle(now, cords_);
    cords_.step(now);
    APanel::onIdle();
}

bool ACablePanel::onMouseMove(int x, int y) {
    cords_.setPointer(x, y);
    return APanel::onMouseMove(x, y);
}

bool ACablePanel::onMouseDrag(int x, int y) {
    cords_.setPointer(x, y);
    return APanel::onMouseDrag(x, y);
}

bool ACablePanel::onMouseDown(int x, int y, long buttons) {
    // Cords are hit-tested in root coordinates, so the panel's offset x_, y_ is added to the
    // panel-local click; a hit consumes the click and the widgets under the cord get nothing.
    if (CableCord* cord = cords_.cordAt(x + x_, y + y_)) {
        cords_.select(cord);
        return true;
    }
    // select marks the whole set changed and forces a full cord redraw, so it is called only when
    // something was selected.
    if (cords_.selected()) cords_.select(nullptr);
    return APanel::onMouseDown(x, y, buttons);
}

bool ACablePanel::onKeyDown(const VstKeyCode& key) {
    // The key is consumed even when no cord is selected.
    if (key.virt == kVirtualKeyBack || key.virt == kVirtualKeyDelete) {
        cords_.removeSelected();
        return true;
    }
    return APanel::onKeyDown(key);
}

bool ACablePanel::isPainted() const {
    // While any cord moves or the set changed since its last draw, the panel reports itself
    // unpainted.
    return !cords_.anyMoving() && APanel::isPainted();
}

void ACablePanel::onWindowPosition(int x, int y) {
    const CPoint now{x, y};
    // The first call only records the position. Integer division truncates, so moves under 4
    // pixels give no swing; a move 40 pixels left gives 40 / 4 = 10, clamped to 4.
    if (windowPositionKnown_ && !(now == lastWindowPosition_)) {
        // Both ways limited: a jump of the scroll between view modes must not fling the cords.
        const int dx = std::clamp((lastWindowPosition_.x - x) / 4, -kMaxSwing, kMaxSwing);
        const int dy = std::clamp((lastWindowPosition_.y - y) / 4, -kMaxSwing, kMaxSwing);
        cords_.swing(dx, dy);
    }
    lastWindowPosition_ = now;
    windowPositionKnown_ = true;
    APanel::onWindowPosition(x, y);
}

void ACablePanel::ensureLayer() {
    if (!layer_) {
        // Made once at panel size. A new layer holds no widgets yet, so painted_ is cleared to
        // make the next paintIfDirty do a full paint.
        layer_ = std::make_unique<COffscreenContext>(width_, height_, kBlackCColor);
        painted_ = false;
    }
}

void ACablePanel::drawCords(CDrawContext* context, int x, int y, const CRect& clip) {
    // The caller's clip is restored afterwards so later painting in the same context is not
    // narrowed.
    const CRect saved = context->getClipRect();
    context->setClipRect(saved.intersect(clip));
    cords_.draw(context, CPoint{x, y}, kVanishingX, kVanishingY, kProjectionFactor, clip);
    context->setClipRect(saved);
}

void ACablePanel::paint(CDrawContext* context, int x, int y) {
    ensureLayer();
    // Widgets are painted at the layer's own origin, and the copy below places them at x, y on
    // screen.
    APanel::paint(layer_.get(), 0, 0);
    const CRect whole = rectOfSize(x, y, width_, height_);
    layer_->copyFrom(context, whole, CPoint{0, 0});
    drawCords(context, x, y, whole);
}

void ACablePanel::paintClipped(CDrawContext* context, int x, int y, const CRect& clip) {
    ensureLayer();
    CRect local = clip;
    // The clip is moved from screen to layer coordinates: a clip at (110, 210) with the panel at
    // (100, 200) becomes (10, 10).
    local.offset(-x, -y);
    APanel::paintClipped(layer_.get(), 0, 0, local);
    layer_->copyFrom(context, clip, CPoint{local.left, local.top});
    drawCords(context, x, y, clip);
}

void ACablePanel::probeFrameRate() {
    const std::int64_t now = currentTimeMillis();
    // -1 means no probe is running: the first painted frame only starts the clock.
    if (probeFrames_ < 0) {
        probeFrames_ = 0;
        probeStart_ = now;
    } else if (cords_.anyMoving()) {
        if (++probeFrames_ >= kProbeFrames) {
            // Ten moving frames in 800 ms keep quality on; in 1200 ms they turn it off; then
            // probing starts again.
            cords_.params().quality = now - probeStart_ <= kProbeBudgetMs;
            probeFrames_ = -1;
        }
    } else {
        // A frame without moving cords abandons the probe, so idle time between animations is
        // never counted.
        probeFrames_ = -1;
    }
}

void ACablePanel::paintIfDirty(CDrawContext* context, int x, int y, CRect& out) {
    probeFrameRate();
    out = kNoRect;
    ensureLayer();
    // The first frame, or a frame after a change, repaints the whole panel and reports it all as
    // updated.
    if (!painted_ || changed_) {
        painted_ = true;
        changed_ = false;
        paint(context, x, y);
        out = rectOfSize(x, y, width_, height_);
        return;
    }
    // The widgets that changed are painted into the layer; what they and the moving cords cover
    // is copied to the screen and the cords drawn over it.
    CRect area = kNoRect;
    if (!isNoRect(dirty_)) {
        area = dirty_;
        dirty_ = kNoRect;
        // A pending dirty area of the panel itself is repainted into the layer before the widgets'
        // own dirty check.
        APanel::paintClipped(layer_.get(), 0, 0, area);
    }
    CRect widgets = kNoRect;
    APanel::paintIfDirty(layer_.get(), 0, 0, widgets);
    if (!isNoRect(widgets)) area = isNoRect(area) ? widgets : area.unite(widgets);
    if (cords_.anyMoving()) {
        const CRect moving = cords_.dirtyRect();
        // Only moving cords add their area; cords at rest are already on screen.
        if (!isNoRect(moving)) area = isNoRect(area) ? moving : area.unite(moving);
    }
    if (isNoRect(area)) return;
    // The area is in layer coordinates and is clipped to the layer so copyFrom reads only inside
    // it; it is then shifted by x, y to the screen.
    area = area.intersect(rectOfSize(0, 0, width_, height_));
    if (area.isEmpty()) return;
    const CPoint source{area.left, area.top};
    area.offset(x, y);
    layer_->copyFrom(context, area, source);
    drawCords(context, x, y, area);
    out = area;
}

}  // namespace trelmon
