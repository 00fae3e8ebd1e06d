// A filmstrip knob showing one parameter. It drags by angle round its centre or vertically (the
// host's knob mode, Alt swaps them), finely with the right button or Shift; it may step on a click,
// spring back to the middle after release, reset on a double-click, and shows the value popup
// while dragged and when the pointer rests on it. Control-click opens the MIDI-learn window.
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
struct KnobSkin;

class AKnob : public AComponent, public AParameterReceptor {
public:
    static constexpr double kNormalScale = 128.0;  // pixels for the full range
    static constexpr double kFineScale = 2000.0;
    static constexpr float kSpringTarget = 0.5f;
    static constexpr std::int64_t kSpringMillis = 200;
    static constexpr std::int64_t kHoverMillis = 1000;
    // Drag modes.
    static constexpr int kByAngle = 0;
    static constexpr int kVertical = 2;

    // Registers for the parameter and shows its current value.
    AKnob(KnobSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~AKnob() override;

    virtual void setSkin(KnobSkin* skin);
    // Writes the parameter; the picture follows when the value comes back.
    virtual void setValue(float value);
    virtual float getValue();
    virtual void setParameterId(int id);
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

    // The value a pointer at (x, y), local to the knob, points to; `old` where it points nowhere
    // or would jump across the gap at the bottom.
    float valueFromPoint(int x, int y, float old) const;

    int parameterId() const { return parameterId_; }
    int frame() const { return frame_; }
    bool isDragging() const { return dragging_; }
    bool isSpringing() const { return springActive_; }
    int dragMode() const { return dragMode_; }
    AControlPopup* valuePopup() const { return popup_.get(); }
    AMidiControlWindow* midiWindow() const { return midiWindow_.window(); }
    const KnobSkin* skin() const { return skin_; }

private:
    void finishEdit();

    KnobSkin* skin_;
    InstrumentInterface* instrument_;
    int parameterId_;
    int frame_ = 0;
    float dragStartValue_ = 0.0f;
    int dragStartY_ = 0;
    bool dragging_ = false;
    bool editOpen_ = false;  // a beginEdit awaits its endEdit
    double dragScale_ = kNormalScale;
    bool springActive_ = false;
    std::int64_t springStart_ = 0;
    float springStartValue_ = 0.0f;
    std::unique_ptr<AControlPopup> popup_;
    int highlight_ = -1;
    int dragMode_ = kByAngle;
    std::int64_t lastPress_ = 0;
    bool hasPressed_ = false;
    widgets::HoverTimer hover_timer_;
    bool pressConsumed_ = false;
    bool assignable_ = false;
    MidiWindowSlot midiWindow_;
};

}  // namespace trelmon
