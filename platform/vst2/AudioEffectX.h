// The VST 2.x extension of the plug-in base: MIDI events, identity strings, capabilities, editor
// keys and knob mode, and the host requests of a 2.x plug-in (time info, edit brackets, window
// size, vendor strings).
#pragma once

#include "AudioEffect.h"

namespace trelmon {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // effProcessEvents: the events of the next processing call.
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    // effCanDo: 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    // Identity texts; the dispatcher bounds them to the host's buffer sizes.
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/,
                                     float /*opt*/) {
        return 0;
    }
    // 2 (synth) when the is-synth flag is set, 0 otherwise.
    virtual VstInt32 getPlugCategory();
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual VstInt32 getVstVersion() { return 2400; }

    // Requests to the host.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    // One of VstProcessLevels; 0 from a host that does not say.
    virtual VstInt32 getCurrentProcessLevel();
    virtual void wantEvents(VstInt32 filter = 1);
    virtual bool updateDisplay();
    virtual bool ioChanged();

    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
};

}  // namespace trelmon
