// Our instrument against a peer VST 2 instrument, both loaded into the project's VST 2 host in
// one run: 48 kHz, blocks of 256 frames, 32 held notes. Ours plays a full patch set up through
// its program chunk (32 voices in poly, three oscillators through the filter and VCA, both
// envelopes, the LFO, the reverb and the chorus); the peer plays its default sound. Prints each
// one's cost per frame and the ratio, plus our idle instance and our default program at 8 voices.
//
//   bench_peer <our "Trelmon V.so"> [<peer .so>] [benchmark options, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ProgramRecord.h"
#include "VstHost.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kHeldNotes = 32;

// The full patch, as parameter ids and values on top of the default program.
const std::vector<std::pair<int, float>> kFullPatch = {
    {253, 0.0f},   {254, 31.0f},  // poly, 32 voices
    {126, 1.0f},   {172, 1.0f},   // keyboard-triggered envelopes, no hold
    {118, 0.7f},   {120, 0.7f},   {122, 0.7f},  // three oscillators in the 8' range
    {3, 1.0f},     {11, 1.0f},    {19, 1.0f},   // all three follow the keyboard
    {9, 0.52f},    {17, 0.48f},                 // slightly detuned
    {193, 1.0f},   {194, 8.0f},   {195, 11.0f},  // saw 1, square 2, saw 3 into the filter
    {28, 0.7f},    {29, 0.7f},    {30, 0.7f},   {31, 0.0f},  {32, 0.0f},
    {124, 0.9f},   {25, 0.55f},   {26, 0.4f},   {34, 0.6f},  // 24 dB low-pass, envelope-swept
    {36, 0.2f},    {37, 0.5f},    {38, 0.6f},   {39, 0.5f},  // ADSR
    {40, 0.1f},    {41, 0.5f},                  // AR
    {42, 1.0f},    {44, 1.0f},    {45, 0.0f},   // VCA: filter in, linear AM from ENV2
    {46, 0.0f},    {47, 0.8f},    {48, 0.5f},   // the VCA into the mix
    {82, 0.4f},    {83, 0.3f},    {85, 0.6f},   // LFO vibrato
    {49, 0.4f},    {50, 0.4f},                  // reverb returns
    {263, 1.0f},   {86, 0.3f},    {87, 0.5f},   {88, 0.4f},  {140, 1.0f},  // chorus on
    {116, 0.6f},
};

struct Scenario {
    std::string plugin;
    bool fullPatch;
    int voices;  // 0: leave the program's own
    int notes;
};

std::map<std::string, double> gNsPerFrame;

void renderScenario(benchmark::State& state, Scenario scenario, std::string label) {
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
        trelmon::ProgramRecord record;
        trelmon::writeDefaultProgram(record);
        if (scenario.fullPatch)
            for (const auto& [id, value] : kFullPatch) record.setParameter(id, value);
        if (scenario.voices > 0) record.setParameter(254, static_cast<float>(scenario.voices - 1));
        std::vector<unsigned char> chunk(trelmon::kProgramRecordSize);
        record.copyTo(chunk.data());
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

    for (auto _ : state) {
        plugin->processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(left[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    (void)label;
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <Trelmon V.so> [<peer .so>]\n", argv[0]);
        return 2;
    }
    const std::string ours = argv[1];
    const std::string peer = argc > 2 ? argv[2] : "";
    benchmark::RegisterBenchmark("ours/full_patch_32_notes", renderScenario, Scenario{ours, true, 32, kHeldNotes}, "ours")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ours/idle", renderScenario, Scenario{ours, false, 0, 0}, "idle")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ours/default_program_8_voices", renderScenario, Scenario{ours, false, 8, 8}, "default")
        ->Unit(benchmark::kMicrosecond);
    if (!peer.empty())
        benchmark::RegisterBenchmark("peer/default_sound_32_notes", renderScenario, Scenario{peer, false, 0, kHeldNotes}, "peer")
            ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& [name, ns] : gNsPerFrame) std::printf("%-40s %9.1f ns per frame\n", name.c_str(), ns);
    const auto oursRun = gNsPerFrame.find("ours/full_patch_32_notes");
    const auto peerRun = gNsPerFrame.find("peer/default_sound_32_notes");
    if (oursRun != gNsPerFrame.end() && peerRun != gNsPerFrame.end() && peerRun->second > 0.0)
        std::printf("ratio ours / peer: %.2f\n", oursRun->second / peerRun->second);
    return 0;
}
