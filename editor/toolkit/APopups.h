// The small popups that widgets open in their panel: the value popup of a knob, slider or
// modulation input (the parameter's long name and its value text), and a button's tooltip.
#pragma once

#include <string>

#include "AWindow.h"

namespace trelmon {

class InstrumentInterface;

class AControlPopup : public AWindow {
public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 30;
    // Longest text shown on one line, in bytes.
    static constexpr std::size_t kTextCapacity = 511;

    AControlPopup(InstrumentInterface* instrument, int parameterId);
    void paint(CDrawContext* context, int x, int y) override;
    int parameterId() const { return parameterId_; }
    void setParameterId(int id) {
        parameterId_ = id;
        setPainted(false);
    }

private:
    InstrumentInterface* popupInstrument_;
    int parameterId_;
};

class ANamePopup : public AWindow {
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 20;

    explicit ANamePopup(std::string text);
    void paint(CDrawContext* context, int x, int y) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The popups' paper colour.
inline constexpr CColor kPopupColour{224, 208, 160, 255};
// A text of the plug-in as shown on one line: at most `capacity` bytes, empty for none.
std::string boundedText(const char* text, std::size_t capacity);

}  // namespace trelmon
