/*
 * Keeps a copy of the four tracking curves as maps from point index to value, shows one of them in
 * the inherited curve pane for editing, and draws the others dimmed behind it. Parameter notices
 * from the GUI only raise an atomic flag. reloadCurves runs on the idle pass or when the window
 * opens: it reads every curve from the instrument into stored_ and hands the edited one to the
 * pane. sendCurve samples the pane at each grid step and writes the edited curve back.
 */
#include "ZOLBigCurveEdit.h"

#include <algorithm>

#include "GuiInterface.h"
#include "TrelmonInterface.h"

namespace trelmon {

namespace {
// Without an instrument the length is 255, and it is never less than 1, so buffer_ is never empty.
int curveLengthOf(TrelmonInterface* trelmon) {
    return trelmon ? std::max(trelmon->getCurveLength(), 1) : 255;
}
}  // namespace

ZOLBigCurveEdit::ZOLBigCurveEdit(TrelmonInterface* instrument, GuiInterface* gui, int width, int height)
    : ACurvePane(instrument, width, height, curveLengthOf(instrument), kBlackCColor),
      trelmon_(instrument),
      gui_(gui),
      buffer_(static_cast<std::size_t>(curveLengthOf(instrument)), 0.0f) {
    if (gui_)
        for (int k = 0; k < kCurveCount; ++k) gui_->registerReceptor(kFirstCurveParameter + k, this);
}

ZOLBigCurveEdit::~ZOLBigCurveEdit() {
    if (gui_)
        for (int k = 0; k < kCurveCount; ++k) gui_->unregisterReceptor(kFirstCurveParameter + k, this);
}

void ZOLBigCurveEdit::reloadCurves() {
    // The flag is cleared before the curves are read, so a notice that arrives during the reload
    // sets it again and is not lost.
    reloadPending_.store(false, std::memory_order_relaxed);
    if (!trelmon_) return;
    for (int k = 0; k < kCurveCount; ++k) {
        trelmon_->getCurve(k, buffer_.data());
        Curve& curve = stored_[static_cast<std::size_t>(k)];
        curve.clear();
        // Point indices arrive in ascending order, so each insert is hinted at the end of the map.
        for (std::size_t i = 0; i < buffer_.size(); ++i) curve.emplace_hint(curve.end(), static_cast<int>(i), buffer_[i]);
    }
    // Only once a curve is selected; until the first selectCurve, edited_ is -1 and the pane keeps
    // its own curve.
    if (edited_ >= 0) replaceCurve(stored_[static_cast<std::size_t>(edited_)]);
    setPainted(false);
}

void ZOLBigCurveEdit::selectCurve(float xMin, float xMax, float yMin, float yMax, int k) {
    edited_ = std::clamp(k, 0, kCurveCount - 1);
    endBend();
    setRange(xMin, xMax, yMin, yMax);
    // The reload follows the new range, and the history is restarted only after the reloaded curve
    // is in the pane.
    reloadCurves();
    restartHistory();
}

void ZOLBigCurveEdit::sendCurve() {
    if (edited_ < 0 || !trelmon_) return;
    // Point i of the plug-in's curve is grid step i of the pane, so every point goes back as it is.
    for (std::size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = curveValueAt(xOf(static_cast<int>(i)));
    trelmon_->setCurve(edited_, buffer_.data());
}

void ZOLBigCurveEdit::eraseTo(float x, float y) {
    // Ordering the two ends lets a stroke run either way. Keys from the lower end up to, but not
    // including, the higher end are set to 0: moving from key 40 back to key 30 zeroes keys 30 to
    // 39.
    const int from = keyOf(std::min(lastX(), x));
    const int to = keyOf(std::max(lastX(), x));
    Curve& curve = editableCurve();
    for (auto it = curve.lower_bound(from); it != curve.end() && it->first < to; ++it) it->second = 0.0f;
    setLast(x, y);
}

void ZOLBigCurveEdit::drawCurve(float xFrom, float xTo) {
    for (int k = 0; k < kCurveCount; ++k) {
        const Curve& curve = stored_[static_cast<std::size_t>(k)];
        // Skipped here are the edited curve, which the base class draws, curves not read yet, and
        // curves whose tracking module is not in use.
        if (k == edited_ || curve.empty() || !trelmon_ || !trelmon_->isTrackingInUse(k)) continue;
        setLineColour(kDimmedColours[static_cast<std::size_t>(k)]);
        moveToModel(xOf(curve.begin()->first), curve.begin()->second);
        for (const auto& [key, y] : curve) lineToModel(xOf(key), y);
    }
    if (edited_ >= 0) setCurveColour(kBrightColours[static_cast<std::size_t>(edited_)]);
    // Called last, so the edited curve lies over the dimmed ones.
    ACurvePane::drawCurve(xFrom, xTo);
}

void ZOLBigCurveEdit::parameterChanged(int id, float /*value*/) {
    // The maps are not touched here: the notice may come while a stroke is being drawn.
    if (id >= kFirstCurveParameter && id < kFirstCurveParameter + kCurveCount)
        reloadPending_.store(true, std::memory_order_relaxed);
}

void ZOLBigCurveEdit::reloadIfPending() {
    if (reloadPending_.load(std::memory_order_relaxed)) reloadCurves();
}

void ZOLBigCurveEdit::onIdle() {
    reloadIfPending();
}

}  // namespace trelmon
