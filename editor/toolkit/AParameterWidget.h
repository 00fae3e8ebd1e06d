// What the widgets that show one parameter share (knob, slider, switch, momentary button): they
// are the parameter's receptor while they live, take their size from their skin, and open the
// MIDI-learn window on Control-click where the parameter can be assigned. Knobs and sliders also
// show the value popup, while dragged or once the pointer has rested on them, and the highlight
// frame the editor asks for.
#pragma once

#include <cstdint>
#include <memory>

#include "AComponent.h"
#include "AMidiControlWindow.h"
#include "AParameterReceptor.h"
#include "APopups.h"
#include "InstrumentInterface.h"
#include "WidgetSupport.h"

namespace trelmon {

class AParameterWidget : public AComponent, public AParameterReceptor {
public:
    ~AParameterWidget() override;

    void onIdle() override { midiWindow_.collect(); }

    int parameterId() const { return parameterId_; }
    AMidiControlWindow* midiWindow() const { return midiWindow_.window(); }

protected:
    // Registers for the parameter; the widget shows its value once it is whole (refreshFromHost).
    AParameterWidget(InstrumentInterface* instrument, int parameterId);

    // The skin's size, at the place the widget has.
    void takeSize(int width, int height) { setBounds(x_, y_, width, height); }
    // Registers for another parameter in place of the one shown.
    void changeParameter(int id);
    // Control-click on an assignable parameter opens the MIDI-learn window beside the widget (below
    // it while its window y is at most `belowLimit`); true when it did.
    bool openMidiWindowOnControlClick(long buttons, int belowLimit);

    InstrumentInterface* instrument_;
    int parameterId_;
    bool assignable_ = false;
    MidiWindowSlot midiWindow_;
};

class AValueWidget : public AParameterWidget {
public:
    static constexpr std::int64_t kHoverMillis = 1000;

    ~AValueWidget() override;

    // Shows the value the plug-in holds now.
    virtual void refreshFromHost();
    virtual void showValuePopup();
    virtual void hideValuePopup();

    void onIdle() override;
    bool onMouseMove(int x, int y) override;
    bool onHoverEnd() override;
    void setHighlight(float value) override;

    AControlPopup* valuePopup() const { return popup_.get(); }

protected:
    using AParameterWidget::AParameterWidget;

    // A value popup that is open shows the new value.
    void repaintPopup() {
        if (popup_) popup_->setPainted(false);
    }
    // Opens the value popup beside the widget (the hover timer stops as a drag begins).
    void openValuePopup();
    // The drag has begun: a rest of the pointer no longer opens the popup.
    void stopHover() { hover_timer_.stop(); }
    // Drags in progress open no popup on a rest of the pointer.
    virtual bool isDragging() const = 0;

    std::unique_ptr<AControlPopup> popup_;
    int highlight_ = -1;
    widgets::HoverTimer hover_timer_;
};

}  // namespace trelmon
