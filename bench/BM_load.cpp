// Cost of a processing call that carries a program change, against a call without events, as a
// host plays the instrument live: 48 kHz, calls of 64 frames at real-time pace (live, a preset
// comes from the store read ahead), and every 0.05 s for ten seconds a program change that
// alternates between Factory/Leads/Sync_Lead, whose delay sounds, and Factory/Pads/Warm_Pad,
// whose chorus sounds. A chord is struck again in the call after each change (the load lets the
// notes go) and plays on with the effects until the next one. The call with the change (its
// events and its audio) is timed against the calls without events; the medians and their ratio
// are printed, and the ratio should stay at 10 or below: at 128 frames a call has 2.67 ms, and a
// change that costs many plain calls is a dropout waiting for a busier machine.
//
//   bench_load <installed "Trelmon V.so"> [benchmark options]
// The instrument must find its installation (the registry's "installdir") with the factory store,
// as `cmake --install` leaves it (bench/compare-with-peer.sh shows one made aside).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BlockClock.h"
#include "VstHost.h"

namespace trelmon {

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;
// Calls from one change to the next: 0.05 s. Two hundred changes: on a shared machine a run
// of a few seconds measures the neighbours as much as the instrument.
constexpr int kCallsPerChange = 38;
constexpr int kChanges = 200;
constexpr unsigned char kChord[] = {48, 55, 60, 64};

// Where the two presets are in the factory bank: sub-bank and program, as MIDI selects them.
struct FactoryPreset {
    int subBank;
    int program;
    const char* location;
};
constexpr FactoryPreset kSyncLead{4, 2, "Factory/Leads/Sync_Lead"};
constexpr FactoryPreset kWarmPad{5, 2, "Factory/Pads/Warm_Pad"};

std::string gLibrary;

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::vector<vsthost::MidiMessage> changeTo(const FactoryPreset& preset) {
    return {{0, 0xB0, 0, 1},
            {0, 0xB0, 32, static_cast<unsigned char>(preset.subBank + 1)},
            {0, 0xC0, static_cast<unsigned char>(preset.program), 0}};
}

std::vector<vsthost::MidiMessage> chord() {
    std::vector<vsthost::MidiMessage> events;
    for (unsigned char note : kChord) events.push_back({0, 0x90, note, 100});
    return events;
}

std::string loadedLocation(vsthost::HostedPlugin& plugin) {
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(effGetChunk, 0, 0, &data);
    // The location text of the program record: 64 bytes from byte 5156.
    constexpr VstIntPtr kLocationByte = 5156;
    constexpr std::size_t kLocationSize = 64;
    if (!data || size < kLocationByte + static_cast<VstIntPtr>(kLocationSize)) return {};
    const char* text = static_cast<const char*>(data) + kLocationByte;
    return std::string(text, ::strnlen(text, kLocationSize));
}

void BM_ProgramChangeCall(benchmark::State& state) {
    vsthost::PluginLibrary library;
    if (!library.load(gLibrary)) {
        state.SkipWithError(("cannot load " + gLibrary + ": " + library.error()).c_str());
        return;
    }
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    options.processLevel = kVstProcessLevelRealtime;
    auto plugin = vsthost::HostedPlugin::create(library, options);
    if (!plugin) {
        state.SkipWithError("the plug-in refused to start (is it installed?)");
        return;
    }
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    plugin->dispatch(effSetBlockSize, 0, kBlock);
    plugin->dispatch(effMainsChanged, 0, 1);

    std::vector<float> left(kBlock), right(kBlock), input(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {input.data(), input.data()};
    const auto callTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kBlock / static_cast<double>(kRate)));
    auto next = std::chrono::steady_clock::now();
    // One call at real-time pace; its time, with the events sent before it, in nanoseconds.
    const auto call = [&](const std::vector<vsthost::MidiMessage>& events) {
        std::this_thread::sleep_until(next);
        next += callTime;
        const double start = bench::blockClockNs();
        if (!events.empty()) plugin->sendMidi(events);
        plugin->processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(left[0]);
        return bench::blockClockNs() - start;
    };
    // Live, a preset loads once the reader has read it ahead: play until both have loaded.
    bool ready = false;
    for (int attempt = 0; attempt < 200 && !ready; ++attempt) {
        ready = true;
        for (const FactoryPreset& preset : {kSyncLead, kWarmPad}) {
            call(changeTo(preset));
            for (int i = 0; i < kCallsPerChange; ++i) call({});
            ready = ready && loadedLocation(*plugin) == preset.location;
        }
    }
    if (!ready) {
        state.SkipWithError("the program changes to Sync_Lead and Warm_Pad never loaded (factory store missing?)");
        return;
    }

    std::vector<double> changeCalls, plainCalls;
    float peak = 0.0f;
    int change = 0;
    for (auto _ : state) {
        const double ns = call(changeTo(change++ % 2 == 0 ? kSyncLead : kWarmPad));
        changeCalls.push_back(ns);
        state.SetIterationTime(ns * 1e-9);
        call(chord());
        for (int i = 1; i < kCallsPerChange; ++i) {
            plainCalls.push_back(call({}));
            for (float x : left) peak = std::max(peak, std::fabs(x));
        }
    }
    const double changeMedian = median(changeCalls);
    const double plainMedian = median(plainCalls);
    const double ratio = plainMedian > 0.0 ? changeMedian / plainMedian : 0.0;
    state.counters["change_call_us"] = changeMedian * 1e-3;
    state.counters["worst_change_call_us"] = *std::max_element(changeCalls.begin(), changeCalls.end()) * 1e-3;
    state.counters["plain_call_us"] = plainMedian * 1e-3;
    state.counters["ratio"] = ratio;
    std::printf("call with a program change: median %.1f us; call without events: median %.1f us (output peak %.2f); "
                "ratio %.1f (at most 10)\n",
                changeMedian * 1e-3, plainMedian * 1e-3, static_cast<double>(peak), ratio);
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <installed Trelmon V.so> [benchmark options]\n", argv[0]);
        return 2;
    }
    trelmon::gLibrary = argv[1];
    benchmark::RegisterBenchmark("ours/program_change_call", trelmon::BM_ProgramChangeCall)
        ->Iterations(trelmon::kChanges)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
