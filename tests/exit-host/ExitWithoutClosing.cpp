// A host that exits with its plug-in instances still open, as some hosts' plug-in scanners do:
// it loads each plug-in library named on its command line, opens an instance of each, resumes it
// and calls exit() without closing any. What the instances leave behind stays reachable from
// here, so that only what the plug-ins themselves do at the process's end is seen.
//
// With "--playing MS" first, each instance gets an audio thread that renders at the pace of
// real time with a program change every few blocks, and the main thread calls exit() MS
// milliseconds after the last instance opened, while those threads are still inside their calls:
// a host that quits without stopping its audio first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VstHost.h"

namespace {

// Never freed: the process ends with these open, their audio threads running.
std::vector<trelmon::vsthost::PluginLibrary*>* gLibraries = nullptr;
std::vector<trelmon::vsthost::HostedPlugin*>* gInstances = nullptr;

constexpr int kBlock = 128;
constexpr int kBlocksPerProgramChange = 4;

// The audio threads' buffers: plain static storage, which no exit handler takes down.
constexpr int kMaxPlayingInstances = 8;
float gBuffers[kMaxPlayingInstances][4][kBlock];

[[noreturn]] void renderForever(trelmon::vsthost::HostedPlugin* instance, int slot) {
    float* inputs[2] = {gBuffers[slot][0], gBuffers[slot][1]};
    float* outputs[2] = {gBuffers[slot][2], gBuffers[slot][3]};
    const auto period = std::chrono::microseconds(kBlock * 1000000 / 44100);
    auto next = std::chrono::steady_clock::now();
    for (unsigned block = 0;; ++block) {
        if (block % kBlocksPerProgramChange == 0)
            instance->sendMidi({{0, 0xC0, static_cast<unsigned char>(block / kBlocksPerProgramChange % 3), 0}});
        instance->processReplacing(inputs, outputs, kBlock);
        next += period;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    long playingMilliseconds = -1;
    if (argc > 2 && std::strcmp(argv[1], "--playing") == 0) {
        playingMilliseconds = std::strtol(argv[2], nullptr, 10);
        first = 3;
    }
    gLibraries = new std::vector<trelmon::vsthost::PluginLibrary*>();
    gInstances = new std::vector<trelmon::vsthost::HostedPlugin*>();
    for (int i = first; i < argc; ++i) {
        auto* library = new trelmon::vsthost::PluginLibrary();
        gLibraries->push_back(library);
        if (!library->load(argv[i])) {
            std::fprintf(stderr, "exit host: cannot load %s: %s\n", argv[i], library->error().c_str());
            return 2;
        }
        library->keepUntilProcessEnds();
        trelmon::vsthost::HostedPlugin* instance = trelmon::vsthost::HostedPlugin::create(*library).release();
        if (!instance) {
            std::fprintf(stderr, "exit host: %s made no instance\n", argv[i]);
            return 3;
        }
        gInstances->push_back(instance);
        instance->dispatch(effMainsChanged, 0, 1);
    }
    if (playingMilliseconds >= 0) {
        for (std::size_t i = 0; i < gInstances->size() && i < kMaxPlayingInstances; ++i)
            std::thread(renderForever, (*gInstances)[i], static_cast<int>(i)).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(playingMilliseconds));
    }
    std::exit(0);
}
