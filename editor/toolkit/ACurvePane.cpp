/*
 * Edits a curve kept as grid index to y. A press starts a stroke, drags redraw it according to the
 * draw state, and a release commits it to the owner and the undo stack. Line, parable, sine and
 * square previews restart from snapshot_, the curve at the press, so each drag replaces the last
 * one. The parable takes two gestures: its first release starts bending, pointer moves reshape it,
 * and the next release commits. Undo never pops the first undo entry.
 */
#include "ACurvePane.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "CControls.h"

namespace trelmon {

namespace {

// This order must match CurveTool and kToolStates, because setTool uses one menu index for all
// three.
constexpr const char* kToolNames[kCurveToolCount] = {"Free Drawing", "Eraser", "Line", "Parable", "Noise", "Sine", "Square"};
// The draw state each tool leads to.
constexpr int kToolStates[kCurveToolCount] = {ACurvePane::kFree,  ACurvePane::kEraser, ACurvePane::kLine,  ACurvePane::kParable,
                                              ACurvePane::kNoise, ACurvePane::kSine,   ACurvePane::kSquare};
constexpr int kControlModifier = 8;
// A bend beyond this changes no pixel and only risks overflowing the exponential.
constexpr double kBendLimit = 500.0;

// Keeps NaN and infinities out of the curve by putting the fallback in their place.
float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

ACurvePane::ACurvePane(InstrumentInterface* instrument, int width, int height, int pointCount, CColor background)
    : ScrollablePane(instrument, width, height, 0.0f, 1.0f, 0.0f, 1.0f, background),
      pointCount_(std::max(pointCount, 1)),
      xStep_(1.0f / static_cast<float>(pointCount_)),
      toolMenu_(std::make_unique<COptionMenu>(CRect(), this, 0)),
      noiseState_(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    for (const char* name : kToolNames) toolMenu_->addEntry(name);
    toolMenu_->setCurrent(0);
    setMenu(toolMenu_.get());
}

ACurvePane::~ACurvePane() = default;

int ACurvePane::keyOf(float x) const {
    if (!std::isfinite(x) || xStep_ <= 0.0f) return 0;
    // Rounds to the nearest step and clamps into the grid. With x min 0, step 0.1 and 10 points, x
    // 0.34 gives 3 and x 5 gives 9.
    const double steps = std::round((static_cast<double>(x) - xMin()) / xStep_);
    return static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(pointCount_ - 1)));
}

float ACurvePane::valueAt(const Curve& curve, float x) const {
    if (curve.empty()) return 0.0f;
    auto it = curve.upper_bound(keyOf(x));
    if (it == curve.begin()) return it->second;
    return std::prev(it)->second;
}

void ACurvePane::insertPoint(Curve& curve, float x, float y) const {
    curve[keyOf(x)] = finiteOr(y, 0.0f);
}

void ACurvePane::eraseKeys(Curve& curve, int from, int to) {
    // Both bounds are keys, so the point at `to` survives; drawing callers then write every key
    // from lo to hi themselves.
    curve.erase(curve.lower_bound(from), curve.lower_bound(to));
}

void ACurvePane::setRange(float xMin, float xMax, float yMin, float yMax) {
    xStep_ = (xMax - xMin) / static_cast<float>(pointCount_);
    ScrollablePane::setRange(xMin, xMax, yMin, yMax);
    curve_.clear();
    curve_[0] = 0.0f;
    snapshot_.clear();
    undo_.clear();
    redo_.clear();
    if (listener_) {
        listener_->undoAvailable(false);
        listener_->redoAvailable(false);
    }
    // The reset curve becomes the base undo entry, the one undo always leaves in place.
    undo_.push_back(curve_);
}

void ACurvePane::restartHistory() {
    undo_.clear();
    redo_.clear();
    snapshot_ = curve_;
    undo_.push_back(curve_);
    notifyStacks();
    setPainted(false);
}

void ACurvePane::replaceCurve(const Curve& curve) {
    curve_ = curve;
    // Neither stack changes, so a later undo goes back to a curve from before this replacement.
    snapshot_ = curve;
    setPainted(false);
}

void ACurvePane::notifyStacks() {
    if (!listener_) return;
    listener_->undoAvailable(undo_.size() > 1);
    listener_->redoAvailable(!redo_.empty());
}

int ACurvePane::nextNoise() {
    // Multiplies and adds on the 32-bit state, wrapping modulo 2^32, then keeps bits 16 to 30,
    // which gives 0 to 32767.
    noiseState_ = noiseState_ * 1103515245u + 12345u;
    return static_cast<int>((noiseState_ >> 16) & 0x7fffu);
}

void ACurvePane::setTool(int index) {
    if (index < 0 || index >= kCurveToolCount) return;
    tool_ = index;
    toolMenu_->setCurrent(index);
    if (listener_) listener_->toolChanged(index);
    // A pending bend is dropped just by overwriting state_; nothing is committed.
    state_ = kToolStates[index];
}

void ACurvePane::endBend() {
    if (state_ == kBending) state_ = kParable;
    selecting_ = false;
    setPainted(false);
}

bool ACurvePane::contentMouseDown(float x, float y, long /*buttons*/) {
    selectionFrom_ = x;
    switch (state_) {
    case kFree:
        lastX_ = x;
        lastY_ = y;
        setPoint(x, y);
        break;
    case kLine:
    case kParable:
    case kNoise:
        lastX_ = x;
        lastY_ = y;
        snapshot_ = curve_;
        break;
    case kSine:
    case kSquare:
        lastX_ = x;
        // Sine and square take their amplitude from the drag's y, so the press's y is not kept.
        lastY_ = 0.0f;
        snapshot_ = curve_;
        break;
    case kEraser:
        lastX_ = x;
        lastY_ = y;
        break;
    default:  // bending: the next release commits
        break;
    }
    return true;
}

void ACurvePane::drawLine(float x0, float y0, float x1, float y1) {
    const bool forward = x0 <= x1;
    const float loX = forward ? x0 : x1, loY = forward ? y0 : y1;
    const float hiX = forward ? x1 : x0, hiY = forward ? y1 : y0;
    const int lo = keyOf(loX), hi = keyOf(hiX);
    eraseKeys(curve_, lo, hi);
    for (int k = lo; k <= hi; ++k) {
        // A span within one step has hiX equal to loX, and t = 1 gives the end value.
        const float t = hiX > loX ? std::clamp((xOf(k) - loX) / (hiX - loX), 0.0f, 1.0f) : 1.0f;
        curve_[k] = finiteOr(loY + (hiY - loY) * t, 0.0f);
    }
    // The right end gets hiY exactly, whatever t its rounded step produced.
    curve_[hi] = finiteOr(hiY, 0.0f);
}

void ACurvePane::drawParable(float x0, float y0, float x1, float y1, float bend) {
    curve_ = snapshot_;
    const bool forward = x0 <= x1;
    const float loX = forward ? x0 : x1, yL = forward ? y0 : y1;
    const float hiX = forward ? x1 : x0, yR = forward ? y1 : y0;
    const double s = yL <= yR ? -static_cast<double>(bend) : static_cast<double>(bend);
    const int lo = keyOf(loX), hi = keyOf(hiX);
    eraseKeys(curve_, lo, hi);
    const double denominator = 1.0 - std::exp(s);
    for (int k = lo; k <= hi; ++k) {
        const double t = hiX > loX ? std::clamp((static_cast<double>(xOf(k)) - loX) / (hiX - loX), 0.0, 1.0) : 1.0;
        // shape runs from 0 at t 0 to 1 at t 1. With s = -1, t 0.5 gives (1 - 0.607) / (1 - 0.368)
        // ≈ 0.62. When s is 0 the curve is the straight line t.
        const double shape = denominator != 0.0 ? (1.0 - std::exp(s * t)) / denominator : t;
        // If the exponential overflows, the point takes the right end's value.
        curve_[k] = finiteOr(static_cast<float>(yL + (yR - yL) * shape), yR);
    }
    curve_[hi] = finiteOr(yR, 0.0f);
}

void ACurvePane::bendTo(float x, float y) {
    const float dx = anchorX0_ - anchorX1_;
    const float dy = anchorY0_ - anchorY1_;
    const float length = std::sqrt(dx * dx + dy * dy);
    // a is the signed distance from the pointer to the line through both anchors: a cross product
    // divided by the line's length.
    double a = length > 0.0f ? ((x - anchorX1_) * dy - (y - anchorY1_) * dx) / length : 0.0;
    if (anchorX1_ < anchorX0_) a = -a;
    // The distance is scaled to a share of the y range: distance 0.5 over range 2 gives bend 25.
    double bend = rangeY() != 0.0f ? a * 100.0 / rangeY() : 0.0;
    // Never exactly 0, so drawParable keeps its exponential form.
    if (!std::isfinite(bend) || bend == 0.0) bend = 0.001;
    bend = std::clamp(bend, -kBendLimit, kBendLimit);
    drawParable(anchorX0_, anchorY0_, anchorX1_, anchorY1_, static_cast<float>(bend));
    bend_ = 1.0f;
}

bool ACurvePane::contentMouseDrag(float x, float y) {
    selectionTo_ = x;
    const bool forward = lastX_ <= x;
    const float loX = forward ? lastX_ : x;
    const float hiX = forward ? x : lastX_;
    // Line, sine and square leave lastX_ at the press, so their span runs from the press to the
    // pointer. Free, noise and eraser move lastX_ on each drag and fill only the new segment.
    const int lo = keyOf(loX), hi = keyOf(hiX);
    switch (state_) {
    case kFree:
        // Within one grid step only that point is set; across steps a line fills the gap, so a
        // fast drag leaves no holes.
        if (keyOf(x) == keyOf(lastX_))
            setPoint(x, y);
        else
            drawLine(lastX_, lastY_, x, y);
        lastX_ = x;
        lastY_ = y;
        break;
    case kLine:
        selecting_ = true;
        curve_ = snapshot_;
        drawLine(lastX_, lastY_, x, y);
        break;
    case kParable:
        selecting_ = true;
        anchorX0_ = lastX_;
        anchorY0_ = lastY_;
        anchorX1_ = x;
        anchorY1_ = y;
        // bend_ is 1 here, so the preview has a fixed bend until the release hands over to bendTo.
        drawParable(lastX_, lastY_, x, y, bend_);
        bend_ = 1.0f;
        break;
    case kBending:
        bendTo(x, y);
        break;
    case kSine: {
        selecting_ = true;
        curve_ = snapshot_;
        eraseKeys(curve_, lo, hi);
        const float period = x - lastX_;
        for (int k = lo; k <= hi; ++k) {
            // The drag's x distance is one period and its y the amplitude. A press at 0 dragged to
            // 0.5 draws one full wave over 0 to 0.5.
            const double phase = period != 0.0f ? 2.0 * std::numbers::pi * (xOf(k) - lastX_) / period : 0.0;
            curve_[k] = finiteOr(static_cast<float>(std::sin(phase) * y), 0.0f);
        }
        curve_[hi] = 0.0f;
        break;
    }
    case kNoise:
        eraseKeys(curve_, lo, hi);
        for (int k = lo; k <= hi; ++k) {
            // r runs from -1 to 1, so each point moves from the snapshot's value by at most a
            // quarter of the drag's y.
            const float r = static_cast<float>(nextNoise()) / 32767.0f * 2.0f - 1.0f;
            curve_[k] = finiteOr(snapshotValueAt(xOf(k)) - r * y * 0.25f, 0.0f);
        }
        lastX_ = x;
        lastY_ = y;
        break;
    case kSquare: {
        selecting_ = true;
        curve_ = snapshot_;
        eraseKeys(curve_, lo, hi);
        const float middle = (loX + hiX) / 2.0f;
        // The first half of the span takes y and the second -y.
        for (int k = lo; k <= hi; ++k) curve_[k] = finiteOr(xOf(k) <= middle ? y : -y, 0.0f);
        curve_[hi] = 0.0f;
        break;
    }
    case kEraser:
        eraseTo(x, y);
        break;
    default:
        break;
    }
    return true;
}

void ACurvePane::eraseTo(float x, float y) {
    const int a = keyOf(std::min(lastX_, x));
    const int b = keyOf(std::max(lastX_, x));
    eraseKeys(curve_, a, b);
    // Erasing every point puts back one 0 point, so the eraser cannot leave the curve empty.
    if (curve_.empty()) setPoint(0.0f, 0.0f);
    lastX_ = x;
    lastY_ = y;
}

bool ACurvePane::contentMouseUp(float /*x*/, float /*y*/) {
    selecting_ = false;
    if (snapshot_ != curve_) snapshot_ = curve_;
    // A release after a parable drag starts bending, and a release while bending ends the bend and
    // commits it.
    if (state_ == kParable)
        state_ = kBending;
    else if (state_ == kBending)
        state_ = kParable;
    // A curve equal to the last undo entry is not committed, so a stroke that changes nothing adds
    // no history.
    if (state_ != kBending && (undo_.empty() || curve_ != undo_.back())) commit();
    return true;
}

void ACurvePane::commit() {
    // The owner receives the curve before it is pushed, and any new edit discards every redo
    // entry.
    sendCurve();
    undo_.push_back(curve_);
    redo_.clear();
    if (listener_) {
        listener_->undoAvailable(true);
        listener_->redoAvailable(false);
    }
}

bool ACurvePane::contentMouseMove(float x, float y) {
    if (state_ != kBending) return false;
    bendTo(x, y);
    return true;
}

void ACurvePane::undo() {
    if (undo_.size() <= 1) return;
    // Ending the bend first stops the next pointer move from reshaping the restored curve.
    if (state_ == kBending) endBend();
    redo_.push_back(undo_.back());
    undo_.pop_back();
    curve_ = undo_.back();
    snapshot_ = curve_;
    setPainted(false);
    notifyStacks();
    sendCurve();
}

void ACurvePane::redo() {
    // Nothing to redo sends nothing: an unchanged curve would only mark the preset as modified.
    if (redo_.empty()) return;
    if (state_ == kBending) endBend();
    undo_.push_back(redo_.back());
    redo_.pop_back();
    curve_ = undo_.back();
    snapshot_ = curve_;
    setPainted(false);
    notifyStacks();
    sendCurve();
}

bool ACurvePane::onKeyDown(const VstKeyCode& key) {
    // The shortcuts need the pointer over the pane and this bit in the modifier; otherwise the key
    // goes unhandled.
    if (!isPointerOver() || !(key.modifier & kControlModifier)) return false;
    if (key.character == 'z' || key.character == 'Z') {
        undo();
        return true;
    }
    if (key.character == 'y' || key.character == 'Y') {
        redo();
        return true;
    }
    return false;
}

bool ACurvePane::selected(float x) const {
    // While bending, the span between the anchors stays highlighted even with no drag.
    if (state_ == kBending) return x >= std::min(anchorX0_, anchorX1_) && x <= std::max(anchorX0_, anchorX1_);
    return selecting_ && x >= std::min(selectionFrom_, selectionTo_) && x <= std::max(selectionFrom_, selectionTo_);
}

void ACurvePane::drawCurve(float /*xFrom*/, float xTo) {
    if (curve_.empty()) return;
    moveToModel(xOf(curve_.begin()->first), curve_.begin()->second);
    for (const auto& [key, y] : curve_) {
        const float x = xOf(key);
        setLineColour(selected(x) ? kSelectionColour : curveColour_);
        lineToModel(x, y);
    }
    // The last value runs flat to xTo, the right edge of the shown range.
    lineToModel(xTo, curve_.rbegin()->second);
}

void ACurvePane::paintContent(CDrawContext* /*context*/, float xLeft, float /*yTop*/, float xRight, float /*yBottom*/,
                              int /*w*/, int /*h*/) {
    drawCurve(xLeft, xRight);
}

}  // namespace trelmon
