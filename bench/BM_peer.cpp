// Our instrument against a peer VST 2 instrument, both loaded into the project's VST 2 host in
// one run: 48 kHz, blocks of 256 frames, 32 held notes. Ours plays a full patch set up through
// its program chunk (32 voices in poly, three oscillators through the filter and VCA, both
// envelopes, the LFO, the reverb and the chorus); the peer plays its default sound. Prints each
// one's cost per frame and the ratio, plus the full patch with 1 and 8 notes and after
// its tails have died, our idle instance and our default program at 8 voices, each with its worst
// block beside the mean.
//
//   bench_peer <our "Trelmon V.so"> [<peer .so>] [benchmark options, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BlockClock.h"
#include "FullPatch.h"
#include "VstHost.h"

namespace trelmon {

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kHeldNotes = 32;

struct Scenario {
    std::string plugin;
    bool fullPatch;
    int voices;  // 0: leave the program's own
    int notes;
    double releasedSeconds = 0.0;  // above 0: the notes are released and their tails die first
};

std::map<std::string, double> gNsPerFrame;
// Each scenario's blocks at their fastest over its repetitions, by the scenario's name.
std::map<std::string, trelmon::bench::RepeatedBlocks> gBlocks;

void renderScenario(benchmark::State& state, Scenario scenario, std::string name) {
    vsthost::PluginLibrary library;
    if (!library.load(scenario.plugin)) {
        state.SkipWithError(("cannot load " + scenario.plugin + ": " + library.error()).c_str());
        return;
    }
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    auto plugin = vsthost::HostedPlugin::create(library, options);
    if (!plugin) {
        state.SkipWithError("the plug-in refused to start");
        return;
    }
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    plugin->dispatch(effSetBlockSize, 0, kBlock);
    plugin->dispatch(effMainsChanged, 0, 1);
    if (scenario.fullPatch || scenario.voices > 0) {
        testsupport::ProgramChunkBuilder program = scenario.fullPatch ? testsupport::fullPatch() : testsupport::ProgramChunkBuilder{};
        if (scenario.voices > 0) program.set(254, static_cast<float>(scenario.voices - 1));
        std::vector<unsigned char> chunk = program.bytes();
        plugin->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    }
    std::vector<float> left(kBlock), right(kBlock), input(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {input.data(), input.data()};
    std::vector<vsthost::MidiMessage> chord;
    for (int i = 0; i < scenario.notes; ++i)
        chord.push_back({0, 0x90, static_cast<unsigned char>(36 + i), 100});
    if (!chord.empty()) plugin->sendMidi(chord);
    for (int i = 0; i < 200; ++i) plugin->processReplacing(inputs, outputs, kBlock);  // settle
    if (scenario.releasedSeconds > 0.0) {
        std::vector<vsthost::MidiMessage> release;
        for (const vsthost::MidiMessage& note : chord) release.push_back({0, 0x80, note.data1, 0});
        plugin->sendMidi(release);
        const int blocks = static_cast<int>(scenario.releasedSeconds * kRate / kBlock);
        for (int i = 0; i < blocks; ++i) plugin->processReplacing(inputs, outputs, kBlock);
    }

    trelmon::bench::BlockTimes times;
    trelmon::bench::RepeatedBlocks& blocks = gBlocks[name];
    blocks.beginRun(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const double start = trelmon::bench::blockClockNs();
        plugin->processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(left[0]);
        const double ns = trelmon::bench::blockClockNs() - start;
        times.add(ns);
        blocks.add(ns);
    }
    blocks.endRun();
    // The worst host block beside the mean: a periodic spike (a table rebuild, a burst of
    // coefficients, an allocation) shows here long before it moves the mean.
    state.counters["worst_block_ns"] = times.worst();
    state.counters["worst_over_mean"] = times.worstOverMean();
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
}

// Records each run's cost per frame so the ratio can be printed after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the fastest run of each counts: on a busy machine the others
        // measure the neighbours as much as the instrument.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const std::string name = run.run_name.function_name;
            const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9 / kBlock;
            const auto known = gNsPerFrame.find(name);
            if (known == gNsPerFrame.end() || ns < known->second) gNsPerFrame[name] = ns;

        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <Trelmon V.so> [<peer .so>]\n", argv[0]);
        return 2;
    }
    const std::string ours = argv[1];
    const std::string peer = argc > 2 ? argv[2] : "";
    benchmark::RegisterBenchmark("ours/full_patch_32_notes", renderScenario, Scenario{ours, true, 32, kHeldNotes},
                                 "ours/full_patch_32_notes")
        ->Unit(benchmark::kMicrosecond);
    // The cost per voice: 1 and 8 notes of the same patch.
    for (const int notes : {1, 8}) {
        const std::string name = "ours/full_patch_" + std::to_string(notes) + "_notes";
        benchmark::RegisterBenchmark(name.c_str(), renderScenario, Scenario{ours, true, 32, notes}, name)
            ->Unit(benchmark::kMicrosecond);
    }
    // Every note released, and the releases, the reverb and the chorus given two minutes to die
    // away: the reverb's tail takes about a minute to fall to the level that clears it.
    benchmark::RegisterBenchmark("ours/full_patch_released", renderScenario,
                                 Scenario{ours, true, 32, kHeldNotes, 120.0}, "ours/full_patch_released")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ours/idle", renderScenario, Scenario{ours, false, 0, 0}, "ours/idle")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ours/default_program_8_voices", renderScenario, Scenario{ours, false, 8, 8},
                                 "ours/default_program_8_voices")
        ->Unit(benchmark::kMicrosecond);
    if (!peer.empty())
        benchmark::RegisterBenchmark("peer/default_sound_32_notes", renderScenario, Scenario{peer, false, 0, kHeldNotes},
                                 "peer/default_sound_32_notes")
            ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The worst block over the blocks that three repetitions or more rendered, each at its
    // fastest: a block slow in every repetition is the engine's own spike.
    constexpr int kRepetitionsPerBlock = 3;
    for (const auto& [name, ns] : gNsPerFrame) {
        const trelmon::bench::RepeatedBlocks& blocks = gBlocks[name];
        const double mean = blocks.mean(kRepetitionsPerBlock);
        std::printf("%-40s %9.1f ns per frame, worst block %5.2f x the mean (block %zu)\n", name.c_str(), ns,
                    mean > 0.0 ? blocks.worst(kRepetitionsPerBlock) / mean : 0.0,
                    blocks.worstBlock(kRepetitionsPerBlock));
    }
    const auto oursRun = gNsPerFrame.find("ours/full_patch_32_notes");
    const auto peerRun = gNsPerFrame.find("peer/default_sound_32_notes");
    if (oursRun != gNsPerFrame.end() && peerRun != gNsPerFrame.end() && peerRun->second > 0.0)
        std::printf("ratio ours / peer: %.2f\n", oursRun->second / peerRun->second);
    const auto released = gNsPerFrame.find("ours/full_patch_released");
    const auto idle = gNsPerFrame.find("ours/idle");
    if (released != gNsPerFrame.end() && idle != gNsPerFrame.end() && idle->second > 0.0)
        std::printf("ratio released full patch / idle instance: %.2f\n", released->second / idle->second);
    return 0;
}
