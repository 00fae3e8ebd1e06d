/*
 * Extends the VST 2 base dispatcher with the 2.x opcodes. Each recognised request goes to a
 * virtual operation whose default answers "no" or 0, and every other opcode falls through to
 * AudioEffect::dispatcher. The host requests are thin wrappers over callHost that read a nonzero
 * answer as true. Identity strings are gathered in a zeroed 256-byte buffer and bounded to the
 * host's buffer before copying. Key requests reach the editor only when one is registered.
 */
#include "AudioEffectX.h"

#include <cstring>

#include "AEffEditor.h"

namespace trelmon {

namespace {

// Hosts put the key modifiers into the float argument; NaN or out-of-range values become 0.
unsigned char modifierByte(float opt) {
    // The negated comparison also catches NaN; 3.7 gives 3 and 300 gives 255.
    if (!(opt >= 0.0f)) return 0;
    return opt >= 255.0f ? 255 : static_cast<unsigned char>(opt);
}

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstInt32 AudioEffectX::getPlugCategory() {
    // Only the is-synth flag decides the category; everything else is reported as unknown.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    // The host takes the width as index and the height as value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::getHostVendorString(char* text) {
    // The host writes into text, so the caller's buffer must hold what the host returns.
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The host answers a pointer in the integer result; 0, from a host without time info or
    // without a callback, becomes null.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

void AudioEffectX::wantEvents(VstInt32 filter) {
    // The event filter travels as the value argument.
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged) != 0;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanDo:
        return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: {
        if (!ptr) return 0;
        char text[256] = {};
        bool answered = false;
        // Vendor and product strings are bounded to kVstMaxVendorStrLen bytes including the
        // terminator; the effect name gets its full length plus the terminator.
        int capacity = kVstMaxVendorStrLen;
        if (opcode == effGetEffectName) {
            answered = getEffectName(text);
            capacity = kVstMaxEffectNameLen + 1;
        } else if (opcode == effGetVendorString) {
            answered = getVendorString(text);
        } else {
            answered = getProductString(text);
        }
        text[sizeof text - 1] = 0;
        // An unanswered request leaves the host's buffer untouched and answers 0.
        if (answered) vstCopyText(static_cast<char*>(ptr), text, capacity);
        return answered ? 1 : 0;
    }
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetInputProperties:
        return ptr ? (getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetOutputProperties:
        return ptr ? (getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0)
                   : 0;
    case effGetProgramNameIndexed:
        // The host sends the category as value and the program as index; the two are passed on in
        // the order the operation declares.
        return ptr ? (getProgramNameIndexed(static_cast<VstInt32>(value), index,
                                            static_cast<char*>(ptr))
                          ? 1
                          : 0)
                   : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor) return 0;
        // The character arrives as index, the virtual key code as value and the modifiers in the
        // float argument.
        VstKeyCode key{index, static_cast<unsigned char>(value),
                       modifierByte(opt)};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor ? (editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0) : 0;
    default:
        // Opcodes not handled here, including all 1.x requests, go to the base dispatcher.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace trelmon
