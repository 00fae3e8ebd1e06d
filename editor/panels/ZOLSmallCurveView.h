// The small live view of the tracking curves on the synthesizer panel: each curve whose module is
// in use is drawn along a trail that follows its input and fades over about twelve idle passes.
// A double click opens the curve editor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "AParameterReceptor.h"
#include "ScrollablePane.h"

namespace trelmon {

class GuiInterface;
class TrelmonInterface;

class ZOLSmallCurveView : public ScrollablePane, public AParameterReceptor {
public:
    static constexpr int kCurveCount = 4;
    static constexpr int kDoubleClickMs = 250;
    static constexpr int kMaximumAge = 100;

    ZOLSmallCurveView(TrelmonInterface* instrument, GuiInterface* gui, int width, int height);
    ~ZOLSmallCurveView() override;

    // --- ScrollablePane ------------------------------------------------------------------------
    void paint(CDrawContext* context, int x, int y) override;
    void paintClipped(CDrawContext* context, int x, int y, const CRect& clip) override;
    void paintContent(CDrawContext* context, float xLeft, float yTop, float xRight, float yBottom, int w, int h) override;
    bool contentMouseDown(float x, float y, long buttons) override;
    bool contentMouseUp(float, float) override { return false; }
    bool contentMouseMove(float, float) override { return false; }
    bool contentMouseDrag(float, float) override { return false; }

    // Ages the trails and follows each input; then repaints.
    void onIdle() override;
    // Receptor of 259 to 262: the copy is read again on the idle pass.
    void parameterChanged(int id, float value) override;

    int trailAge(int k, int cell) const { return curves_[static_cast<std::size_t>(k)].ages[static_cast<std::size_t>(cell)]; }
    float curveAt(int k, float x) const;
    int cellOf(float position) const;
    int pointCount() const { return n_; }

    static constexpr int kFirstCurveParameter = 259;

private:
    struct TrackedCurve {
        std::vector<float> values;
        std::vector<int> ages;
        float position;
        float previous;
    };
    void readCurve(int k);
    void followInput(TrackedCurve& curve, float reading);

    TrelmonInterface* trelmon_;
    GuiInterface* gui_;
    int n_;
    std::array<TrackedCurve, kCurveCount> curves_{};
    std::array<std::atomic<bool>, kCurveCount> rereadPending_{};
    std::int64_t lastPress_ = 0;
    bool pressedBefore_ = false;
};

}  // namespace trelmon
