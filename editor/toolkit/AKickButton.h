// A momentary switch: its parameter is 1 while pressed and 0 after release (the AR envelope's
// start button). Control-click opens the MIDI-learn window instead.
#pragma once

#include "AParameterWidget.h"

namespace trelmon {

class InstrumentInterface;
struct SwitchSkin;

class AKickButton : public trelmon::AParameterWidget {
public:
    AKickButton(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~AKickButton() override;

    virtual void setSkin(SwitchSkin* skin);

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int id, float value) override;

    bool isPressed() const { return pressed_; }

private:
    SwitchSkin* skin_;
    bool pressed_ = false;
};

}  // namespace trelmon
