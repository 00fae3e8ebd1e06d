// A fader or a stepped lever showing one parameter: a handle that moves along the slider's travel
// (the top or right end is the maximum). Continuous sliders drag 128 pixels for the full range,
// 2000 when fine; stepped ones move a step per skin height, and click-step levers step on a click.
// Control-click opens the MIDI-learn window.
#pragma once

#include <cstdint>
#include <memory>

#include "AComponent.h"
#include "AMidiControlWindow.h"
#include "AParameterReceptor.h"
#include "WidgetSupport.h"

namespace trelmon {

class AControlPopup;
class InstrumentInterface;
struct SliderSkin;

class ASlider : public AComponent, public AParameterReceptor {
public:
    static constexpr double kNormalScale = 128.0;
    static constexpr double kFineScale = 2000.0;
    static constexpr std::int64_t kHoverMillis = 1000;

    ASlider(SliderSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~ASlider() override;

    virtual void refreshFromHost();
    virtual void showValuePopup();
    virtual void hideValuePopup();

    void paint(CDrawContext* context, int x, int y) override;
    void onIdle() override;
    bool onMouseMove(int x, int y) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    bool onHoverEnd() override;
    void parameterChanged(int id, float value) override;
    void setHighlight(float value) override;

    // The handle's distance in pixels from the maximum end for a value.
    static int handleOffsetOf(const SliderSkin& skin, float value);

    int parameterId() const { return parameterId_; }
    int handleOffset() const { return offset_; }
    bool isDragging() const { return dragging_; }
    AControlPopup* valuePopup() const { return popup_.get(); }
    AMidiControlWindow* midiWindow() const { return midiWindow_.window(); }
    const SliderSkin* skin() const { return skin_; }

private:
    void setValue(float value);
    float currentValue();
    CRect handleRect(int x, int y) const;

    SliderSkin* skin_;
    InstrumentInterface* instrument_;
    int parameterId_;
    int offset_ = 0;
    float dragStartValue_ = 0.0f;
    int dragStart_ = 0;
    int pressAt_ = 0;
    bool dragging_ = false;
    double dragScale_ = kNormalScale;
    double normalScale_ = kNormalScale;
    double fineScale_ = kFineScale;
    std::unique_ptr<AControlPopup> popup_;
    int highlight_ = -1;
    bool pressConsumed_ = false;
    bool assignable_ = false;
    widgets::HoverTimer hover_timer_;
    MidiWindowSlot midiWindow_;
};

}  // namespace trelmon
