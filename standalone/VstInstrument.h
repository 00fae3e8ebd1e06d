// The host side of the VST 2 interface for one instrument window: the loaded instance of an
// installed instrument, the answers to its requests, the window's MIDI filter feeding a ring of
// short messages, and the rendering of device blocks in slices of 44 frames with at most one MIDI
// message before each slice.
//
// Threads: the GUI thread loads, closes, sets the filter and calls the instance's dispatcher; the
// MIDI thread runs filterMidiMessage; the audio thread runs processSliced, during which the
// instance asks for the time. No lock is taken on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PassEpoch.h"
#include "PluginLibrary.h"
#include "VstAbi.h"

namespace trelmon::standalone {

// How an instrument asks its window for changes (size), with the slot it lives in.
using SlotCallback = VstIntPtr (*)(int slot, int opcode, int index, VstIntPtr value, void* user);

// Milliseconds of a monotonic clock; replaceable for the tests of the MIDI clock.
using MillisecondClock = std::int64_t (*)();
std::int64_t steadyMilliseconds();

class VstInstrument {
public:
    static constexpr int kSliceFrames = 44;
    static constexpr int kRingCapacity = 256;
    static constexpr int kProgramNameBytes = 25;
    // The identity and vendor this host gives to the instruments it runs.
    static constexpr VstInt32 kHostId = ('M' << 24) | ('Z' << 16) | ('S' << 8) | 'H';
    static constexpr char kHostVendor[] = "MervaneStandalone";
    static constexpr VstIntPtr kHostVersion = 7;

    explicit VstInstrument(int slot);
    virtual ~VstInstrument();
    VstInstrument(const VstInstrument&) = delete;
    VstInstrument& operator=(const VstInstrument&) = delete;

    // Loads the installed instrument's library and creates the instance through main: 0,
    // errPluginLoadFailed (a name that is not an installed instrument or could name another file,
    // no library, no main) or errPluginCreateFailed.
    int loadPlugin(const std::string& name);
    // Forgets the instance, waits until no rendering pass can still use it, then closes its editor
    // and the instance. 0.
    int closePlugin();
    bool hasPlugin() const { return effect_.load() != nullptr; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // effEditOpen with the parent window, then the editor's size to the window.
    int openEditor(void* parentWindow);
    // 0, or errNoPlugin without an instance or when the instance gives no rectangle.
    int getEditorRect(int& width, int& height);
    // effEditIdle. An editor that tracks the pointer in a loop of its own, inside this pass, asks
    // for idle time (audioMasterIdle) and gets one more pass from inside the loop, so that what
    // it moves is drawn before the button is let go.
    VstIntPtr editIdle();
    void setKnobMode(int mode);
    int setSampleRate(float rate);
    // The instance's chunk (it stays the instance's); 0 bytes when it gives none.
    int getChunk(void** data);
    VstIntPtr setChunk(void* data, int size);
    // At most 24 characters and the terminating zero, whatever the instance writes.
    void getProgramName(char (&buffer)[kProgramNameBytes]);
    void setProgramName(const char* name);
    int getNumParams();
    float getParameter(int index);
    void setParameter(int index, float value);
    bool usesChunks();

    // The window's MIDI filter and channel pairs; each sets the modified flag when a value changes.
    int setMidiInput(int device);
    int setMidiChannel(int channel);
    int setRangeEnabled(bool enabled);
    int setRange(int low, int high);
    int setOctave(int octave);
    int setOutputPair(int a, int b);
    int setInputPair(int a, int b);
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    void setSlotCallback(SlotCallback callback, void* user);
    int slot() const { return slot_; }

    // MIDI thread: the filter of this window, then the ring.
    void filterMidiMessage(int device, int message);
    // Appends to the ring; false (and the message dropped) when 256 messages are waiting already.
    bool pushMidiMessage(int message);
    // Audio thread: the oldest message, 0 when none.
    int popMidiMessage();
    // Audio thread: drops every waiting message.
    void clearMidiQueue();
    // GUI thread: all notes off, ahead of whatever waits in the ring.
    void queuePanic();
    // Audio thread: one message to the instance, if one waits.
    void sendNextMidiEvent();
    // Audio thread: renders one device block into the device's outputs (adding to them).
    void processSliced(float** inputs, int inputCount, float** outputs, int outputCount, int frames);

    // The requests that need this object: automation, time, window size and idle time.
    VstIntPtr onHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value);
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

    // The tempo measured from MIDI clock, not above 0 while none is known.
    double tempo() const { return tempo_.load(); }
    // Process-wide; the tests' clock in place of the monotonic one.
    static void setClock(MillisecondClock clock);

private:
    bool changeSetting(std::atomic<int>& field, int value);
    void sendMessage(AEffect* effect, int message);
    void sendNextMidiEvent(AEffect* effect);
    int takePanicMessage();
    void countClock();

    const int slot_;
    VstTimeInfo timeInfo_{};
    std::int64_t lastClockTime_ = -1;
    int clockCount_ = 0;
    std::atomic<double> tempo_{-1.0};
    std::atomic<AEffect*> effect_{nullptr};
    int numOutputs_ = 0;
    int numInputs_ = 0;
    std::vector<float*> outputBuffers_;
    std::vector<float*> inputBuffers_;
    std::unique_ptr<std::atomic<int>[]> outputMap_;
    std::unique_ptr<std::atomic<int>[]> inputMap_;
    // Where an instrument channel without a device channel renders, one slice long each.
    std::vector<float> scratch_;

    std::array<int, kRingCapacity> ring_{};
    std::atomic<std::uint32_t> ringRead_{0};
    std::atomic<std::uint32_t> ringWrite_{0};
    std::mutex ringWriters_;  // the MIDI thread and the GUI thread; never the audio thread
    std::atomic<int> panicChannelsLeft_{0};

    std::atomic<int> midiDevice_{-1};
    std::atomic<int> midiChannel_{0};
    std::atomic<int> rangeEnabled_{0};
    std::atomic<int> lowKey_{0};
    std::atomic<int> highKey_{127};
    std::atomic<int> octave_{0};

    std::atomic<SlotCallback> slotCallback_{nullptr};
    std::atomic<void*> slotCallbackUser_{nullptr};
    PluginLibrary library_;
    bool modified_ = false;
    int idlePasses_ = 0;  // effEditIdle calls under way, GUI thread only
    PassEpoch audioPasses_;
};

}  // namespace trelmon::standalone
