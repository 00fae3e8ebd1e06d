/*
 * Draws each tracking curve that is in use as a fading trail: every curve keeps a copy of its
 * values and an age for each point cell. On each idle pass every age grows by one, up to
 * kMaximumAge. followInput then sets the cells that the module's input swept since the last pass
 * back to 0. paintContent draws only the stretches whose age still gives a visible brightness.
 * Parameter notices mark a curve to be read again on the next idle pass, and a second press within
 * kDoubleClickMs asks the instrument to open the curve window.
 */
#include "ZOLSmallCurveView.h"

#include <algorithm>
#include <cmath>

#include "APanel.h"
#include "CDrawContext.h"
#include "EditorClock.h"
#include "EditorCommands.h"
#include "GuiInterface.h"
#include "TrelmonInterface.h"
#include "ZOLBigCurveEdit.h"

namespace trelmon {

namespace {

// At least 2 points, because cellOf and curveAt divide the x range into n_ - 1 steps; 255 without
// an instrument.
int curveLengthOf(TrelmonInterface* trelmon) {
    return trelmon ? std::max(trelmon->getCurveLength(), 2) : 255;
}

// How bright a trail cell of this age is: 1 when just passed, fading fast.
float brightness(int age) {
    // Normalised so that age 0 gives 1 and age 100 gives 0. Age 11 gives about 0.11 and age 12
    // about 0.09, which is under the 0.1 that paintContent needs, so a lit cell shows for twelve
    // passes.
    static const double kScale = 1.0 - std::exp(-20.0);
    return static_cast<float>(1.0 - (1.0 - std::exp(-20.0 * age / 100.0)) / kScale);
}

}  // namespace

ZOLSmallCurveView::ZOLSmallCurveView(TrelmonInterface* instrument, GuiInterface* gui, int width, int height)
    : ScrollablePane(instrument, width, height, -1.0f, 1.0f, -1.0f, 1.0f, kBlackCColor),
      trelmon_(instrument),
      gui_(gui),
      n_(curveLengthOf(instrument)) {
    for (int k = 0; k < kCurveCount; ++k) {
        TrackedCurve& curve = curves_[static_cast<std::size_t>(k)];
        curve.values.assign(static_cast<std::size_t>(n_), 0.0f);
        // Every cell starts far older than kMaximumAge, so no trail shows before the input first
        // moves; the first aging pass brings each age down to the cap.
        curve.ages.assign(static_cast<std::size_t>(n_), 255);
        curve.position = curve.previous = xMin();
        readCurve(k);
        if (gui_) gui_->registerReceptor(kFirstCurveParameter + k, this);
    }
}

ZOLSmallCurveView::~ZOLSmallCurveView() {
    if (gui_)
        for (int k = 0; k < kCurveCount; ++k) gui_->unregisterReceptor(kFirstCurveParameter + k, this);
}

void ZOLSmallCurveView::readCurve(int k) {
    // Cleared before reading, so a notice that arrives meanwhile sets it again.
    rereadPending_[static_cast<std::size_t>(k)].store(false, std::memory_order_relaxed);
    if (trelmon_) trelmon_->getCurve(k, curves_[static_cast<std::size_t>(k)].values.data());
}

void ZOLSmallCurveView::parameterChanged(int id, float /*value*/) {
    if (id >= kFirstCurveParameter && id < kFirstCurveParameter + kCurveCount)
        rereadPending_[static_cast<std::size_t>(id - kFirstCurveParameter)].store(true, std::memory_order_relaxed);
}

int ZOLSmallCurveView::cellOf(float position) const {
    // Maps x from the pane's range onto cells 0 to n_ - 1. With x from -1 to 1 and 255 points, -1
    // gives cell 0, 0 gives 127 and 1 gives 254. A zero range makes the value non-finite, which
    // maps to cell 0.
    const double cell = (static_cast<double>(position) - xMin()) / rangeX() * (n_ - 1);
    if (!std::isfinite(cell)) return 0;
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(n_ - 1)));
}

float ZOLSmallCurveView::curveAt(int k, float x) const {
    const std::vector<float>& values = curves_[static_cast<std::size_t>(k)].values;
    // Interpolates linearly between neighbouring points. With x 0.5 on a range of -1 to 1 and 255
    // points, the index is 190.5, halfway between points 190 and 191; the last point is returned
    // on its own.
    double index = (static_cast<double>(x) - xMin()) / rangeX() * (n_ - 1);
    if (!std::isfinite(index)) index = 0.0;
    index = std::clamp(index, 0.0, static_cast<double>(n_ - 1));
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 >= values.size()) return values[i];
    const float t = static_cast<float>(index - static_cast<double>(i));
    return values[i] + (values[i + 1] - values[i]) * t;
}

void ZOLSmallCurveView::followInput(TrackedCurve& curve, float reading) {
    // The engine adds 100 while the module sweeps forward on its own clock and subtracts 100
    // while it sweeps backward.
    if (!std::isfinite(reading)) reading = 0.0f;
    // Readings beyond ±50 carry the sweep direction: 130 is position 30 moving forward and -130 is
    // position -30 moving backward. A reading within ±50 has no direction.
    float position = reading;
    int direction = 0;
    if (reading > 50.0f) {
        position = reading - 100.0f;
        direction = 1;
    } else if (reading < -50.0f) {
        position = reading + 100.0f;
        direction = -1;
    }
    curve.position = std::clamp(position, xMin(), xMax());
    const int h = cellOf(curve.position);
    const int l = cellOf(curve.previous);
    auto light = [&curve](int from, int to) {
        for (int c = std::max(from, 0); c <= to && c < static_cast<int>(curve.ages.size()); ++c)
            curve.ages[static_cast<std::size_t>(c)] = 0;
    };
    const int last = n_ - 1;
    // Without a direction, the whole curve lights at once.
    if (direction == 0) {
        light(0, last);
    } else if (h == l) {
        light(l, l);
    } else if (h > l) {
        // Moving forward to a higher cell lights the cells between. Moving backward yet landing
        // higher means the sweep passed xMin and came round from the top, so the cells below the
        // old one and the cells from the new one to the end are lit.
        if (direction > 0) {
            light(l, h);
        } else {  // backward across the wrap
            light(0, l - 1);
            light(h, last);
        }
    } else {
        if (direction < 0) {
            light(h, l);
        } else {  // forward across the wrap
            // Moving forward yet landing lower wraps past the top: with 255 points, going from
            // cell 250 to cell 3 lights 250 to 254 and 0 to 2.
            light(l, last);
            light(0, h - 1);
        }
    }
    curve.previous = curve.position;
}

void ZOLSmallCurveView::onIdle() {
    // Rereads happen even while the view is disabled, so the copy is current when it is enabled
    // again.
    for (int k = 0; k < kCurveCount; ++k)
        if (rereadPending_[static_cast<std::size_t>(k)].load(std::memory_order_relaxed)) readCurve(k);
    if (!isEnabled()) return;
    for (int k = 0; k < kCurveCount; ++k) {
        if (!trelmon_ || !trelmon_->isTrackingInUse(k)) continue;
        TrackedCurve& curve = curves_[static_cast<std::size_t>(k)];
        // Aging comes before following, so the cells just swept read 0 when they are painted.
        for (int& age : curve.ages) age = std::min(age + 1, kMaximumAge);
        followInput(curve, trelmon_->getTrackingInput(k));
    }
    setPainted(false);
}

void ZOLSmallCurveView::paint(CDrawContext* context, int x, int y) {
    ScrollablePane::paint(context, x, y);
    // The panel shows through a little, so the view sits in the panel's picture.
    if (auto* panel = dynamic_cast<APanel*>(parent_)) {
        // The panel's picture goes over the view at alpha 60, clipped to the view so it cannot
        // reach the panel around it. The clip is put back afterwards for whatever paints next.
        const CRect saved = context->getClipRect();
        const CRect area = rectOfSize(x, y, width_, height_);
        context->setClipRect(saved.intersect(area));
        panel->paintBackground(context, area, CPoint{x_, y_}, 60);
        context->setClipRect(saved);
    }
}

void ZOLSmallCurveView::paintClipped(CDrawContext* context, int x, int y, const CRect& clip) {
    // Drawn whole within the clip, so the panel's veil lies over every part of it.
    const CRect saved = context->getClipRect();
    // The caller's clip limits the whole paint, the panel's veil included, and the previous clip
    // is restored afterwards.
    context->setClipRect(saved.intersect(clip));
    paint(context, x, y);
    context->setClipRect(saved);
}

void ZOLSmallCurveView::paintContent(CDrawContext* /*context*/, float xLeft, float /*yTop*/, float /*xRight*/,
                                     float /*yBottom*/, int w, int /*h*/) {
    const CColor back = background();
    for (int k = 0; k < kCurveCount; ++k) {
        if (!trelmon_ || !trelmon_->isTrackingInUse(k)) continue;
        const TrackedCurve& curve = curves_[static_cast<std::size_t>(k)];
        const CColor bright = ZOLBigCurveEdit::kBrightColours[static_cast<std::size_t>(k)];
        moveToModel(xLeft, curveAt(k, xLeft));
        for (int j = 0; j < w; ++j) {
            const float x = xLeft + static_cast<float>(j) * rangeX() / static_cast<float>(w);
            // Each column j maps to an x across the range and to a trail cell: with w 200 and 255
            // points, column 100 uses cell 127.
            const int cell = std::min(j * n_ / w, n_ - 1);
            const float b = brightness(curve.ages[static_cast<std::size_t>(cell)]);
            if (b > 0.1f) {
                // Blends the curve colour toward the background by 1 - b: a red channel of 255
                // over a background of 0 at b 0.5 gives 127.
                auto channel = [b](std::uint8_t c, std::uint8_t bg) {
                    return static_cast<std::uint8_t>(c - (static_cast<float>(c) - bg) * (1.0f - b));
                };
                setLineColour(CColor{channel(bright.red, back.red), channel(bright.green, back.green),
                                     channel(bright.blue, back.blue), 255});
                lineToModel(x, curveAt(k, x));
            } else {
                // Faded stretches are crossed by a move without a line, so the curve breaks where
                // the trail has gone dark.
                moveToModel(x, curveAt(k, x));
            }
        }
    }
}

bool ZOLSmallCurveView::contentMouseDown(float /*x*/, float /*y*/, long /*buttons*/) {
    if (!isEnabled()) return false;
    const std::int64_t now = currentTimeMillis();
    // A press counts as a double click when it comes less than kDoubleClickMs after the previous
    // one; a clock that runs backward never counts. Each press becomes the new reference, so a
    // third quick press opens the window again.
    if (pressedBefore_ && now - lastPress_ >= 0 && now - lastPress_ < kDoubleClickMs && instrument())
        instrument()->setParameter(kCommandCurveWindow, 1.0f);
    lastPress_ = now;
    pressedBefore_ = true;
    return true;
}

}  // namespace trelmon
