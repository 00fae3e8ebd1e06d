// A drawn check box: a white square, crossed when ticked. A press flips it and tells the listener.
#pragma once

#include "AComponent.h"

namespace trelmon {

class ACheckBox;

class ACheckBoxListener {
public:
    virtual ~ACheckBoxListener() = default;
    virtual void checkBoxChanged(ACheckBox* box, bool checked) = 0;
};

class ACheckBox : public AComponent {
public:
    explicit ACheckBox(ACheckBoxListener* listener) : listener_(listener) {}

    // Repaints when it changes; tells no listener.
    void setChecked(bool checked);
    bool isChecked() const { return checked_; }

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;

private:
    ACheckBoxListener* listener_;
    bool checked_ = false;
};

}  // namespace trelmon
