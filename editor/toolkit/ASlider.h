// A fader or a stepped lever showing one parameter: a handle that moves along the slider's travel
// (the top or right end is the maximum). Continuous sliders drag 128 pixels for the full range,
// 2000 when fine; stepped ones move a step per skin height, and click-step levers step on a click.
// Control-click opens the MIDI-learn window.
#pragma once

#include <cstdint>
#include <memory>

#include "AParameterWidget.h"
#include "WidgetSupport.h"

namespace trelmon {

class InstrumentInterface;
struct SliderSkin;

class ASlider : public trelmon::AValueWidget {
public:
    static constexpr double kNormalScale = 128.0;
    static constexpr double kFineScale = 2000.0;

    ASlider(SliderSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~ASlider() override;

    // Opens only for a parameter with a long name.
    void showValuePopup() override;

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int id, float value) override;

    // The handle's distance in pixels from the maximum end for a value.
    static int handleOffsetOf(const SliderSkin& skin, float value);

    int handleOffset() const { return offset_; }
    bool isDragging() const override { return dragging_; }
    const SliderSkin* skin() const { return skin_; }

private:
    void setValue(float value);
    float currentValue();
    CRect handleRect(int x, int y) const;

    SliderSkin* skin_;
    int offset_ = 0;
    float dragStartValue_ = 0.0f;
    int dragStart_ = 0;
    int pressAt_ = 0;
    bool dragging_ = false;
    double dragScale_ = kNormalScale;
    double normalScale_ = kNormalScale;
    double fineScale_ = kFineScale;
    bool pressConsumed_ = false;
};

}  // namespace trelmon
