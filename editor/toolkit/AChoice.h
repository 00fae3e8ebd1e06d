// A text field that shows one entry of a list and lets the user pick another from a popup menu
// (the MIDI-learn window's controller choice).
#pragma once

#include <string>
#include <vector>

#include "AComponent.h"
#include "AParameterReceptor.h"
#include "CView.h"

namespace trelmon {

class AChoice;
class CBitmap;
class COptionMenu;

class AChoiceListener {
public:
    virtual ~AChoiceListener() = default;
    virtual void choiceChanged(AChoice* choice, int index) = 0;
};

// The texts of a choice and how they are drawn.
class ChoiceList {
public:
    ChoiceList(std::vector<std::string> texts, int fontId, int fontSize, int fontStyle, CColor enabledColour,
               CColor disabledColour, CBitmap* background = nullptr);

    int count() const { return static_cast<int>(texts_.size()); }
    // Entry i, empty outside the list.
    const std::string& text(int i) const;
    int fontId() const { return fontId_; }
    int fontSize() const { return fontSize_; }
    int fontStyle() const { return fontStyle_; }
    CColor enabledColour() const { return enabledColour_; }
    CColor disabledColour() const { return disabledColour_; }
    CBitmap* background() const { return background_; }

private:
    std::vector<std::string> texts_;
    int fontId_;
    int fontSize_;
    int fontStyle_;
    CColor enabledColour_;
    CColor disabledColour_;
    CBitmap* background_;
};

class AChoice : public AComponent, public CControlListener, public AParameterReceptor {
public:
    // A menu column holds at most this many entries.
    static constexpr int kEntriesPerColumn = 24;

    AChoice(ChoiceList* list, AChoiceListener* listener);
    ~AChoice() override;

    // Within 0 to count - 1; repaints when it changes and tells no listener.
    void setIndex(int index);
    int getIndex() const { return index_; }
    COptionMenu* menu() const { return menu_; }

    void paint(CDrawContext* context, int x, int y) override;
    void paintClipped(CDrawContext* context, int x, int y, const CRect& clip) override;
    bool onMouseDown(int x, int y, long buttons) override;
    // The menu's answer.
    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int, float) override {}

private:
    ChoiceList* list_;
    AChoiceListener* listener_;
    int index_ = 0;
    COptionMenu* menu_;  // one reference held
};

}  // namespace trelmon
