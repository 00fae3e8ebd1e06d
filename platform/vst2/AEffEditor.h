// Base of a plug-in's editor as the VST 2 dispatcher sees it. The plug-in object owns its editor
// (AudioEffect deletes it) and forwards the host's editor requests to these operations.
#pragma once

#include "VstAbi.h"

namespace trelmon {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // effEditGetRect: stores the address of the editor's own rectangle.
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    // effEditOpen: the host's parent window (an X11 Window id on Linux).
    virtual bool open(void* parentWindow) {
        systemWindow_ = parentWindow;
        return false;
    }
    // effEditClose.
    virtual void close() { systemWindow_ = nullptr; }
    virtual bool isOpen() const { return systemWindow_ != nullptr; }
    // effEditIdle: the host's periodic idle call while the window is open.
    virtual void idle() {}
    // effEditKeyDown / effEditKeyUp: answer true when the key was used.
    virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*key*/) { return false; }
    // Mouse wheel, delivered by the host as a vendor-specific request; distance in notches.
    virtual bool onWheel(float /*distance*/) { return false; }
    // effSetEditKnobMode: 0 circular, 1 circular relative, 2 linear.
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

    AudioEffect* getEffect() const { return effect_; }

protected:
    AudioEffect* effect_;
    void* systemWindow_ = nullptr;
};

}  // namespace trelmon
