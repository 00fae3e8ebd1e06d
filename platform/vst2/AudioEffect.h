// The VST 2 plug-in base class of our own: it fills the AEffect descriptor that the host sees,
// routes the host's static calls to virtual operations and wraps the plug-in's requests to the
// host. Operations that a plug-in does not override answer as hosts expect of a VST 2.4 plug-in.
#pragma once

#include <atomic>

#include "VstAbi.h"

namespace trelmon {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    // Every host request; the base turns opcodes into the virtual operations below.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // effOpen / effClose (close is followed by deletion).
    virtual void open() {}
    virtual void close() {}
    // effMainsChanged 0 / 1.
    virtual void suspend() {}
    virtual void resume() {}
    // effSetSampleRate / effSetBlockSize.
    virtual void setSampleRate(float newRate) { sampleRate = newRate; }
    virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }

    // Audio: process adds into the outputs, processReplacing overwrites them.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}

    // Host parameters 0 .. numParams-1.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // Applies the value, then reports it to the host as automation.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Programs.
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    // Parameter texts; the dispatcher bounds what reaches the host's buffer.
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = 0; }

    // Whole state as an opaque chunk (effGetChunk / effSetChunk).
    virtual VstInt32 getChunk(void** data, bool /*isPreset*/) {
        if (data) *data = nullptr;
        return 0;
    }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) { return 0; }

    virtual float getVu() { return 0.0f; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < numParams; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }

    // Set-up helpers for the descriptor.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    // Registers the editor (owned and deleted by this object) and raises the has-editor flag.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstInt32 getNumParams() const { return numParams; }

    // Requests to the host.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();

protected:
    void setFlag(VstInt32 flag, bool state);
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Hosts set the program on one thread while another restores a chunk that reads it.
    std::atomic<VstInt32> curProgram{0};
    AEffect cEffect{};

private:
    static VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                    void* ptr, float opt);
    static void processAccumulatingEntry(AEffect* e, float** inputs, float** outputs,
                                         VstInt32 frames);
    static void processReplacingEntry(AEffect* e, float** inputs, float** outputs,
                                      VstInt32 frames);
    static void setParameterEntry(AEffect* e, VstInt32 index, float value);
    static float getParameterEntry(AEffect* e, VstInt32 index);
};

// Copies text into a host buffer of `capacity` bytes, always terminated; empty when text is null.
void vstCopyText(char* dest, const char* text, int capacity);

}  // namespace trelmon
