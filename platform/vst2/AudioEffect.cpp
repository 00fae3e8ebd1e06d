/*
 * Implements the VST 2 plug-in base. The constructor fills the AEffect descriptor with static
 * entry functions and a back-pointer to the object. Each entry recovers the object through that
 * pointer and calls the matching virtual operation. The dispatcher turns opcodes into those
 * operations, checking indices and bounding every text it hands back to the host through
 * vstCopyText. Requests to the host go through callHost, which passes the descriptor back as the
 * plug-in's identity. effClose ends with the object deleting itself, descriptor included.
 */
#include "AudioEffect.h"

#include <cmath>
#include <cstring>

#include "AEffEditor.h"

namespace trelmon {

namespace {

// The object field is set to this in the constructor; a null descriptor yields null, and each
// entry then does nothing or answers 0.
AudioEffect* objectOf(AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// Hosts size their parameter name, label and display buffers to the VST 2 length: nothing is
// written past its 8 characters and the terminator.
constexpr int kParamTextCapacity = kVstMaxParamStrLen + 1;

}  // namespace

void vstCopyText(char* dest, const char* text, int capacity) {
    if (!dest || capacity <= 0) return;
    if (!text) {
        dest[0] = 0;
        return;
    }
    // strnlen stops at capacity-1, so the terminator always fits and an unterminated source is
    // never read past that bound; capacity 9 with "Resonance" copies "Resonanc" and a zero.
    const std::size_t length = ::strnlen(text, static_cast<std::size_t>(capacity - 1));
    std::memcpy(dest, text, length);
    dest[length] = 0;
}

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffect::dispatchEffect;
    cEffect.process = &AudioEffect::processAccumulatingEntry;
    cEffect.processReplacing = &AudioEffect::processReplacingEntry;
    cEffect.setParameter = &AudioEffect::setParameterEntry;
    cEffect.getParameter = &AudioEffect::getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // Defaults of one input and two outputs until setNumInputs or setNumOutputs changes them.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
    // The editor is owned by this object, so it goes with it.
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The has-editor flag follows the pointer, so passing null clears it.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    // Without a host callback every request answers 0, which callers read as failure or "no".
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The plug-in takes the value before the host is told of it; the index is not range-checked on
    // this path.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    // A host that answers 0, or no host at all, is reported as version 1.
    return version ? static_cast<VstInt32>(version) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle() {
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // After this the object and its descriptor no longer exist; nothing may touch either once
        // the call returns.
        delete this;
        return 1;
    case effSetProgram:
        // Out-of-range programs are ignored: with 16 programs, value 16 leaves the current program
        // as it is.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr) {
            // The host's text is bounded to the VST program-name length before it goes in.
            char name[kVstMaxProgNameLen + 1];
            vstCopyText(name, static_cast<const char*>(ptr), sizeof name);
            setProgramName(name);
        }
        return 0;
    case effGetProgramName:
        if (ptr) {
            // A zeroed 256-byte buffer gives the plug-in room; the forced terminator and
            // vstCopyText then bound what reaches the host to the program-name length.
            char name[256] = {};
            getProgramName(name);
            name[sizeof name - 1] = 0;
            vstCopyText(static_cast<char*>(ptr), name, kVstMaxProgNameLen + 1);
        }
        return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
        if (!ptr) return 0;
        char text[256] = {};
        // For an index outside 0 .. numParams-1 the host receives an empty string.
        if (index >= 0 && index < numParams) {
            if (opcode == effGetParamLabel)
                getParameterLabel(index, text);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, text);
            else
                getParameterName(index, text);
        }
        text[sizeof text - 1] = 0;
        vstCopyText(static_cast<char*>(ptr), text, kParamTextCapacity);
        return 0;
    }
    case effGetVu: {
        // A meter value of 1.0 maps to 32767 and 0.5 to 16383; values at or beyond the 32-bit
        // maximum are clamped to it.
        const float vu = getVu() * 32767.0f;
        if (!(vu > 0.0f)) return 0;  // NaN and negatives
        return vu >= 2147483647.0f ? 2147483647 : static_cast<VstIntPtr>(vu);
    }
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        // Any nonzero value resumes; zero suspends.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        if (editor) return editor->open(ptr) ? 1 : 0;
        return 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effGetChunk:
        // A nonzero index asks for one program's chunk instead of the whole bank; the answer is
        // the chunk size getChunk reports.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // A null pointer or negative size reaches the plug-in as an empty chunk; sizes beyond 32
        // bits are clamped.
        if (!ptr || value < 0) return setChunk(nullptr, 0, index != 0);
        return setChunk(ptr, value > 0x7fffffff ? 0x7fffffff : static_cast<VstInt32>(value),
                        index != 0);
    case effCanBeAutomated:
        // The range check is left to canParameterBeAutomated, whose base version accepts only 0 ..
        // numParams-1.
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        if (index < 0 || index >= numParams) return 0;
        return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index,
                                      VstIntPtr value, void* ptr, float opt) {
    AudioEffect* effect = objectOf(e);
    // Answers 0 when the descriptor carries no object.
    return effect ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::processAccumulatingEntry(AEffect* e, float** inputs, float** outputs,
                                           VstInt32 frames) {
    if (AudioEffect* effect = objectOf(e)) effect->process(inputs, outputs, frames);
}

void AudioEffect::processReplacingEntry(AEffect* e, float** inputs, float** outputs,
                                        VstInt32 frames) {
    if (AudioEffect* effect = objectOf(e)) effect->processReplacing(inputs, outputs, frames);
}

// The host's parameter indices are checked here, so the plug-in sees only 0 .. numParams-1:
// a write outside that range is dropped and a read answers 0.
void AudioEffect::setParameterEntry(AEffect* e, VstInt32 index, float value) {
    AudioEffect* effect = objectOf(e);
    if (effect && index >= 0 && index < effect->numParams) effect->setParameter(index, value);
}

float AudioEffect::getParameterEntry(AEffect* e, VstInt32 index) {
    AudioEffect* effect = objectOf(e);
    if (effect && index >= 0 && index < effect->numParams) return effect->getParameter(index);
    return 0.0f;
}

}  // namespace trelmon
