/*
 * A test instrument library: its entry point asks the host several questions while main runs, then
 * builds an AEffect whose callbacks write what the host does into a Recording. Every callback
 * finds the same Recording through the Instance that effect->object points to. Each Recording is
 * moved into a process-wide list, and effClose deletes only the Instance. A Recording therefore
 * stays readable after its instance closes, through the address that effVendorSpecific with
 * kRecordingQuery returns.
 */
#include "RecordingInstrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Guards only the append in main; nothing here removes entries, so a record's address stays valid
// while the library is loaded.
std::mutex gRecordsMutex;
std::vector<std::unique_ptr<recording::Recording>> gRecords;

// effect is the structure handed to the host; its object field points back to this Instance.
struct Instance {
    AEffect effect{};
    recording::Recording* record = nullptr;
    audioMasterCallback host = nullptr;
};

Instance* instanceOf(AEffect* effect) {
    return static_cast<Instance*>(effect->object);
}

VstIntPtr dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    Instance* self = instanceOf(effect);
    recording::Recording& record = *self->record;
    switch (opcode) {
        case effVendorSpecific:
            // Only the query index returns the record's address; any other vendor-specific index
            // is logged with the editor calls.
            if (index == recording::kRecordingQuery) return reinterpret_cast<VstIntPtr>(&record);
            record.editorCalls.push_back({opcode, index, value, opt});
            return 0;
        case effEditKeyDown:
        case effEditKeyUp:
            record.editorCalls.push_back({opcode, index, value, opt});
            return 0;
        case effSetSampleRate:
            record.sampleRate = opt;
            return 0;
        case effSetEditKnobMode:
            record.knobMode = value;
            return 0;
        case effProcessEvents: {
            const auto* events = static_cast<const VstEvents*>(ptr);
            // eventsPerCall starts at 1 and only grows, so it holds the largest batch the host
            // sent.
            record.eventsPerCall = std::max(record.eventsPerCall, static_cast<int>(events->numEvents));
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->events[0]);
            // The first event's three bytes are packed low byte first: status 0x90, note 0x45 and
            // velocity 0x64 give 0x644590.
            const int message = (midi->midiData[0] & 0xFF) | (midi->midiData[1] & 0xFF) << 8 | (midi->midiData[2] & 0xFF) << 16;
            record.calls.push_back({'E', message, true});
            return 1;
        }
        case effGetProgramName:
            // Hosts pass room for 24 characters and the terminating zero.
            std::strncpy(static_cast<char*>(ptr), record.programName.c_str(), 24);
            static_cast<char*>(ptr)[24] = 0;
            return 0;
        case effSetProgramName:
            record.programName = static_cast<const char*>(ptr);
            return 0;
        case effEditIdle:
            ++record.editIdles;
            // A host that answers audioMasterIdle by calling effEditIdle again raises idleDepth to
            // 2, and deepestIdle keeps that peak.
            record.deepestIdle = std::max(record.deepestIdle, ++record.idleDepth);
            self->host(effect, audioMasterIdle, 0, 0, nullptr, 0.0f);
            --record.idleDepth;
            return 0;
        case effEditClose:
            ++record.editCloses;
            return 0;
        case effClose:
            // Catches an effClose that overlaps a process call on another thread; the Recording
            // outlives the delete below.
            if (record.processing.load()) record.closedWhileProcessing.store(true);
            ++record.closes;
            delete self;
            return 1;
        default:
            return 0;
    }
}

float getParameter(AEffect* effect, VstInt32 index) {
    const recording::Recording& record = *instanceOf(effect)->record;
    // An index outside 0..kParameterCount-1 reads as 0.
    return index >= 0 && index < recording::kParameterCount ? record.parameters[static_cast<std::size_t>(index)] : 0.0f;
}

void setParameter(AEffect* effect, VstInt32 index, float value) {
    recording::Recording& record = *instanceOf(effect)->record;
    ++record.parameterSets;
    // Out-of-range indexes are counted and kept in highestParameterSet but never stored, so a test
    // can see a request past the last parameter.
    record.highestParameterSet = std::max(record.highestParameterSet, static_cast<int>(index));
    if (index >= 0 && index < recording::kParameterCount) record.parameters[static_cast<std::size_t>(index)] = value;
}

void process(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    Instance* self = instanceOf(effect);
    recording::Recording& record = *self->record;
    // Any process call after a close raises the flag, whichever thread makes it.
    if (record.closes.load() > 0) record.processedAfterClose.store(true);
    record.processing.store(1);
    record.processCalls.fetch_add(1);
    // allBuffers needs all four pointers; the loop below still writes to any output that is set.
    const bool allBuffers = inputs[0] && inputs[1] && outputs[0] && outputs[1];
    record.calls.push_back({'P', frames, allBuffers});
    for (int i = 0; i < frames; ++i) {
        // Adds rather than assigns, so several instances sharing one output sum their levels.
        if (outputs[0]) outputs[0][i] += recording::kOutputLevel + (inputs[0] ? inputs[0][i] : 0.0f);
        if (outputs[1]) outputs[1][i] += recording::kOutputLevel + (inputs[1] ? inputs[1][i] : 0.0f);
    }
    if (const int wait = record.processMicroseconds.load())
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
    record.processing.store(0);
}

}  // namespace

// C linkage, default visibility and the assembly name main make this function the symbol a host
// looks up by that name.
extern "C" __attribute__((visibility("default"))) AEffect* recordingInstrumentMain(audioMasterCallback host) asm("main");

AEffect* recordingInstrumentMain(audioMasterCallback host) {
    auto record = std::make_unique<recording::Recording>();
    auto* self = new Instance;
    self->host = host;
    self->record = record.get();
    // Hosts are asked before the instance exists, as real instruments do.
    record->versionDuringMain = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    // The first byte starts at 1, not 0, so an untouched buffer differs from one the host cleared.
    record->vendorDuringMain[0] = 1;
    host(nullptr, audioMasterGetVendorString, 0, 0, record->vendorDuringMain, 0.0f);
    record->timeDuringMain = host(nullptr, audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
    record->automateDuringMain = host(nullptr, audioMasterAutomate, 3, 0, nullptr, 0.5f);
    self->effect.magic = kEffectMagic;
    self->effect.dispatcher = &dispatcher;
    self->effect.process = &process;
    self->effect.getParameter = &getParameter;
    self->effect.setParameter = &setParameter;
    self->effect.numParams = recording::kParameterCount;
    self->effect.numInputs = 2;
    self->effect.numOutputs = 2;
    self->effect.flags = effFlagsIsSynth;
    // object is set before the size-window call, so a host that calls back into the effect already
    // finds its Instance.
    self->effect.object = self;
    // With an effect whose user field is still empty.
    record->sizeWindowDuringMain = host(&self->effect, audioMasterSizeWindow, 100, 100, nullptr, 0.0f);
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    gRecords.push_back(std::move(record));
    return &self->effect;
}
