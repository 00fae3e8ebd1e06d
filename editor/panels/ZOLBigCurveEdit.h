// The curve editor's drawing area: one tracking curve at a time over x and y from -1 to 1, with
// the other curves whose modules are in use drawn dimmed behind it. A committed stroke goes to the
// plug-in as the curve's 255 points.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "ACurvePane.h"
#include "AParameterReceptor.h"

namespace trelmon {

class GuiInterface;
class TrelmonInterface;

class ZOLBigCurveEdit : public ACurvePane, public AParameterReceptor {
public:
    static constexpr int kCurveCount = 4;

    ZOLBigCurveEdit(TrelmonInterface* instrument, GuiInterface* gui, int width, int height);
    ~ZOLBigCurveEdit() override;

    void sendCurve() override;
    // The four curves read again from the plug-in; the edited one replaces the curve shown.
    virtual void reloadCurves();
    // Edits curve k (0 to 3) from now on over this range, with a fresh undo history.
    virtual void selectCurve(float xMin, float xMax, float yMin, float yMax, int k);

    // --- Curve pane ----------------------------------------------------------------------------
    void drawCurve(float xFrom, float xTo) override;
    // The eraser leaves 0 where it passes: the curve keeps every point.
    void eraseTo(float x, float y) override;

    // --- Receptor of 259 to 262: only noted here, read again on the idle pass ---------------------
    void parameterChanged(int id, float value) override;
    void onIdle() override;
    // A reload that waits is done now (the window shows the editor).
    void reloadIfPending();

    int editedCurve() const { return edited_; }
    const Curve& storedCurve(int k) const { return stored_[static_cast<std::size_t>(k)]; }

    static constexpr std::array<CColor, kCurveCount> kBrightColours{
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    static constexpr std::array<CColor, kCurveCount> kDimmedColours{
        {{150, 0, 0, 255}, {0, 100, 0, 255}, {0, 0, 100, 255}, {60, 60, 60, 255}}};
    static constexpr int kFirstCurveParameter = 259;

private:
    TrelmonInterface* trelmon_;
    GuiInterface* gui_;
    int edited_ = -1;
    std::vector<float> buffer_;
    std::array<Curve, kCurveCount> stored_{};
    std::atomic<bool> reloadPending_{false};
};

}  // namespace trelmon
