// The base of an editor that draws with this layer: it holds the editor rectangle that hosts ask
// for, the frame while the window is open, and the process-wide knob mode, and it passes the
// host's idle, wheel and key calls to the frame.
#pragma once

#include <atomic>

#include "AEffEditor.h"
#include "GuiGeometry.h"

namespace trelmon {

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // effEditGetRect: the editor's own rectangle, kept current with the window's size.
    bool getRect(ERect** rect) override;
    bool isOpen() const override { return frame != nullptr; }
    // effEditIdle: the frame handles what arrived and redraws what changed.
    void idle() override;
    // Key releases go to the frame's views.
    bool onKeyUp(VstKeyCode& key) override;
    // The wheel goes to the view under the pointer; true when it used it.
    bool onWheel(float distance) override;
    // One knob mode for every editor of the process: 0 circular, 1 circular relative, 2 linear.
    bool setKnobMode(VstInt32 mode) override;
    static int getKnobMode();

    // Host edit brackets around a user's drag of a parameter.
    void beginEdit(VstInt32 index);
    void endEdit(VstInt32 index);
    // Gives the host idle time (for tracking loops that keep the GUI thread). An idle pass that
    // the host runs from its answer belongs to the drag: it draws and runs timers, but the input
    // that arrives meanwhile waits for the drag to end, as it does in a host that runs none.
    virtual void doIdleStuff();
    // Whether a tracking loop is giving the host its idle time now.
    bool isTrackingIdle() const { return trackingIdle_ > 0; }

    CFrame* getFrame() const { return frame; }
    // The window's size, as a resize made it.
    void setRectSize(int width, int height);

protected:
    ERect rect{};
    CFrame* frame = nullptr;

private:
    int trackingIdle_ = 0;  // GUI thread only
};

}  // namespace trelmon
