// Push buttons that report to a listener rather than show a parameter: the bitmap button with
// its hover tooltip, radio groups of them, and the drawn close and learn buttons of the popup
// windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AComponent.h"
#include "WidgetSupport.h"

namespace trelmon {

class AButton;
class AButtonGroup;
class ANamePopup;
class InstrumentInterface;
struct ButtonSkin;

class AButtonListener {
public:
    virtual ~AButtonListener() = default;
    virtual void buttonPressed(AButton* button, long buttons) = 0;
    virtual void buttonReleased(AButton* button) = 0;
};

class AButtonGroupListener {
public:
    virtual ~AButtonGroupListener() = default;
    virtual void buttonSelected(AButtonGroup* group, AButton* button) = 0;
    virtual void buttonToggled(AButtonGroup* group, AButton* button) = 0;
};

class AButton : public AComponent {
public:
    static constexpr std::int64_t kTooltipDelayMillis = 1000;
    // A tooltip hidden less than this long ago lets the next button show its own at once.
    static constexpr std::int64_t kTooltipFollowMillis = 50;

    // Without a skin the button draws nothing of its own (drawn buttons paint themselves).
    AButton(ButtonSkin* skin, InstrumentInterface* instrument);
    ~AButton() override;

    virtual void showTooltip();
    virtual void hideTooltip();

    // 0 off, 1 on; repaints when it changes.
    void setState(int state);
    int getState() const { return state_; }
    void setListener(AButtonListener* listener) { listener_ = listener; }
    AButtonListener* listener() const { return listener_; }
    // Lit while the pointer holds it down.
    void setPressLight(bool on) { pressLight_ = on; }
    void setTooltip(std::string text) { tooltip_ = std::move(text); }
    const std::string& tooltip() const { return tooltip_; }
    ANamePopup* tooltipWindow() const { return tooltipWindow_.get(); }

    void paint(CDrawContext* context, int x, int y) override;
    void onIdle() override;
    bool onMouseMove(int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    bool onHoverEnd() override;

protected:
    ButtonSkin* skin_;
    InstrumentInterface* instrument_;

private:
    int state_ = 0;
    AButtonListener* listener_ = nullptr;
    std::string tooltip_;
    std::unique_ptr<ANamePopup> tooltipWindow_;
    widgets::HoverTimer hover_timer_;
    bool pressLight_ = false;
};

// A radio group: a press selects one button and clears the others; with the multi-select flag a
// Shift-press toggles one, but the last lit button stays lit.
class AButtonGroup : public AButtonListener {
public:
    AButtonGroup() = default;
    ~AButtonGroup() override = default;

    void buttonPressed(AButton* button, long buttons) override;
    void buttonReleased(AButton*) override {}

    // The button joins the group (its listener becomes the group); an id other than -1 becomes its id.
    void add(AButton* button, int id = -1);
    void select(AButton* button);
    void toggle(AButton* button);
    // Lights button `index` alone; tells the listener only when asked to.
    void selectIndex(int index, bool notify);

    void setListener(AButtonGroupListener* listener) { listener_ = listener; }
    void setId(int id) { id_ = id; }
    int getId() const { return id_; }
    void setMultiSelect(bool on) { multiSelect_ = on; }
    const std::vector<AButton*>& buttons() const { return buttons_; }

private:
    std::vector<AButton*> buttons_;
    AButtonGroupListener* listener_ = nullptr;
    int id_ = 0;
    bool multiSelect_ = true;
};

// The 12 x 12 cross that closes a popup window.
class ACloseButton : public AButton {
public:
    ACloseButton();
    void setVisible(bool on) {
        visible_ = on;
        setPainted(false);
    }
    void paint(CDrawContext* context, int x, int y) override;

private:
    bool visible_ = true;
};

// "Learn" in state 0, "Learning..." in state 1.
class ALearnButton : public AButton {
public:
    ALearnButton();
    void paint(CDrawContext* context, int x, int y) override;
};

}  // namespace trelmon
