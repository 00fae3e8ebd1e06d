// The MIDI setup window that a Control-click on a control opens: it shows which controller moves
// the parameter, lets the user pick another (0 to 127), switch the assignment off and on, or learn
// it from the next control change, which the plug-in completes on its audio thread and the window
// picks up on the next idle pass.
#pragma once

#include <memory>
#include <string>

#include "AButton.h"
#include "ACheckBox.h"
#include "AChoice.h"
#include "AWindow.h"

namespace trelmon {

class InstrumentInterface;

class AMidiControlPanel : public APanel, public AChoiceListener, public ACheckBoxListener, public AButtonListener {
public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 94;
    static constexpr int kControllers = 128;
    static constexpr std::size_t kNameCapacity = 63;

    AMidiControlPanel(InstrumentInterface* instrument, int parameterId);
    ~AMidiControlPanel() override;

    void paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) override;
    void onIdle() override;
    void choiceChanged(AChoice* choice, int index) override;
    void checkBoxChanged(ACheckBox* box, bool checked) override;
    void buttonPressed(AButton* button, long buttons) override;
    void buttonReleased(AButton*) override {}

    // Learning is given up when the window closes, so no later control change is taken silently.
    void stopLearning();

    AChoice* choice() const { return choice_; }
    ACheckBox* activeBox() const { return active_box_; }
    ALearnButton* learnButton() const { return learn_; }
    int storedController() const { return stored_; }
    int parameterId() const { return parameterId_; }

private:
    int parameterId_;
    std::string name_;
    ChoiceList list_;
    int stored_ = 0;
    AChoice* choice_;
    ACheckBox* active_box_;
    ALearnButton* learn_;
};

class AMidiControlWindow : public AWindow, public AButtonListener {
public:
    AMidiControlWindow(InstrumentInterface* instrument, int parameterId);
    ~AMidiControlWindow() override;

    // A click outside closes it.
    bool staysOpenOnOutsideClick() const override { return false; }
    void onClose() override;
    void paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) override;
    void buttonPressed(AButton* button, long buttons) override;
    void buttonReleased(AButton*) override {}

    AMidiControlPanel* panel() const { return panel_; }
    ACloseButton* closeButton() const { return close_; }

private:
    AMidiControlPanel* panel_;
    ACloseButton* close_;
};

// The MIDI window of one widget: each Control-click makes a new one (closing the one before), and
// a window that has closed is freed on the widget's next idle pass, after the event that closed
// it is over.
class MidiWindowSlot {
public:
    MidiWindowSlot() = default;
    ~MidiWindowSlot();
    MidiWindowSlot(const MidiWindowSlot&) = delete;
    MidiWindowSlot& operator=(const MidiWindowSlot&) = delete;

    // Beside the widget: right of it while its window x is at most 500, below it while its window
    // y is at most `belowLimit`.
    void open(const AComponent& widget, InstrumentInterface* instrument, int parameterId, int belowLimit);
    void collect();
    AMidiControlWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<AMidiControlWindow> window_;
};

}  // namespace trelmon
