// A small instrument library for the host's tests: it records what the host asks of it and adds a
// constant to its outputs. A test reaches the record of an instance through the dispatcher
// (effVendorSpecific with kRecordingQuery); records outlive their instances.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "VstAbi.h"

namespace recording {

inline constexpr VstInt32 kRecordingQuery = 0x52656321;  // "Rec!"
inline constexpr float kOutputLevel = 0.5f;
// Its state is not a chunk: a few parameters and a program name.
inline constexpr int kParameterCount = 4;

struct Call {
    char kind;        // 'E' one MIDI event, 'P' a process call
    int value;        // the packed message, or the frames
    bool allBuffers;  // process: every input and output pointer was set
};

// A key or wheel request that the host forwarded to the editor.
struct EditorCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

struct Recording {
    // What the host answered while main ran, before the instance existed.
    VstIntPtr versionDuringMain = -1;
    char vendorDuringMain[80] = {};
    VstIntPtr timeDuringMain = -1;
    VstIntPtr automateDuringMain = -1;
    VstIntPtr sizeWindowDuringMain = -1;

    std::vector<Call> calls;
    int eventsPerCall = 1;  // the largest numEvents seen
    float sampleRate = 0.0f;
    VstIntPtr knobMode = -1;
    std::array<float, kParameterCount> parameters{};
    int parameterSets = 0;       // setParameter calls, whatever their index
    int highestParameterSet = -1;
    std::string programName;     // as the host last set it
    std::vector<EditorCall> editorCalls;
    // Each idle pass asks the host for idle time, as an editor's pointer-tracking loop does.
    int editIdles = 0;
    int idleDepth = 0;
    int deepestIdle = 0;
    std::atomic<int> editCloses{0};
    std::atomic<int> closes{0};
    // Set by the test: each process call then takes about this many microseconds.
    std::atomic<int> processMicroseconds{0};
    std::atomic<int> processing{0};
    std::atomic<bool> closedWhileProcessing{false};
    std::atomic<bool> processedAfterClose{false};
    std::atomic<int> processCalls{0};
};

}  // namespace recording
