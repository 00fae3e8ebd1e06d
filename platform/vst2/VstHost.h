// The project's own small VST 2 host: loads a plug-in library with dlopen, creates an instance
// through its entry point, answers its requests and drives it (dispatcher, MIDI events, audio).
// Tests, benchmarks and the command-line tools use it to see the plug-ins as a host does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VstAbi.h"

namespace trelmon::vsthost {

using EntryPoint = AEffect* (*)(audioMasterCallback);

// A loaded plug-in library. The library stays loaded while this object lives.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool load(const std::string& path);
    EntryPoint entry() const { return entry_; }
    // Whether the library exports both the VSTPluginMain and the main entry.
    bool exportsBothEntries() const { return hasPluginMain_ && hasMain_; }
    const std::string& error() const { return error_; }
    // Keeps the loaded library in the process to its end, as most hosts do: the graphics
    // libraries that the editor brings in keep tables they set up when loaded, which unloading
    // them would leave to nobody.
    void keepUntilProcessEnds();

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
    bool hasPluginMain_ = false;
    bool hasMain_ = false;
    std::string error_;
};

struct HostOptions {
    VstIntPtr versionAnswer = 2400;
    std::string vendor = "Trelmon Test Host";
    std::string product = "vsthost";
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;
    // Answered to audioMasterGetCurrentProcessLevel: a live host by default; a renderer that
    // must give the same result every time says offline.
    VstInt32 processLevel = kVstProcessLevelRealtime;
};

struct AutomationRecord {
    VstInt32 index;
    float value;
};

struct MidiMessage {
    VstInt32 deltaFrames;
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

class HostedPlugin {
public:
    // Creates an instance through the library's entry; none when the plug-in refuses.
    static std::unique_ptr<HostedPlugin> create(const PluginLibrary& library, HostOptions options = {});
    // The same through an entry function of this process (tests that link the plug-in itself).
    static std::unique_ptr<HostedPlugin> create(EntryPoint entry, HostOptions options = {});
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // A text request (effect name, vendor, parameter name...), read from a generous buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0);
    VstIntPtr canDo(const char* capability);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);

    // Sends one effProcessEvents call with these messages.
    VstIntPtr sendMidi(const std::vector<MidiMessage>& messages);
    // One processing call on planar stereo buffers.
    void processReplacing(float* const* inputs, float* const* outputs, VstInt32 frames);
    void processAccumulating(float* const* inputs, float* const* outputs, VstInt32 frames);

    // Changes the process level answered from now on (any thread).
    void setProcessLevel(VstInt32 level) { processLevel_.store(level); }

    // Time info answered to audioMasterGetTime; none until a tempo is set.
    void setTempo(double bpm);
    void clearTimeInfo();

    // What the plug-in asked of the host.
    std::vector<AutomationRecord> automation() const;
    int beginEdits() const;
    int endEdits() const;
    int wantMidiRequests() const;
    int updateDisplayRequests() const;
    int sizeWindowRequests() const;

    // Closes the instance (effClose); the destructor does it when still open.
    void close();

private:
    explicit HostedPlugin(HostOptions options) : options_(std::move(options)), processLevel_(options_.processLevel) {}
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    HostOptions options_;
    std::atomic<VstInt32> processLevel_;
    AEffect* effect_ = nullptr;
    VstTimeInfo timeInfo_{};
    bool timeInfoValid_ = false;
    mutable std::mutex mutex_;
    std::vector<AutomationRecord> automation_;
    int beginEdits_ = 0;
    int endEdits_ = 0;
    int wantMidi_ = 0;
    int updateDisplay_ = 0;
    int sizeWindow_ = 0;
    std::vector<VstMidiEvent> midiEvents_;
    std::vector<unsigned char> eventList_;
};

}  // namespace trelmon::vsthost
