// Cost of finding the loaded preset again after a change of the store's lists, which every
// instance does on the thread that made the change (an editor's, or the preset reader's): where it
// still stands at its place, one folder is asked; where another window's rename or delete moved
// it, every folder of the store is, the installation folder read once. A user store of 1000
// presets (10 sub-banks of 100) beside the factory bank.
//
//   bench_store [benchmark options]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "PresetTree.h"
#include "TestSupport.h"

namespace trelmon {

namespace {

std::vector<testsupport::StoreBank> bigStore() {
    testsupport::StoreBank user{"User", false, {}};
    for (int m = 0; m < 10; ++m) {
        user.subBanks.push_back({"S" + std::to_string(m), {}});
        for (int k = 0; k < 100; ++k) user.subBanks.back().presets.push_back({"P" + std::to_string(k), ""});
    }
    return {{"Factory", true, {{"Basses", {{"Deep", ""}}}}}, user};
}

void findLoadedPreset(benchmark::State& state, bool moved) {
    testsupport::ScopedRegistry registry(bigStore());
    PresetTree tree;
    // The preset is the 51st of the sixth sub-bank; where it moved, the search starts elsewhere.
    const FolderIdentity folder = tree.presetFolderIdentity(1, 5, 50);
    if (!folder.known()) {
        state.SkipWithError("the store's folders cannot be read");
        return;
    }
    for (auto _ : state) {
        int bank = 1, subBank = moved ? 0 : 5, preset = moved ? 0 : 50;
        const bool found = tree.findPresetByFolder(folder, false, bank, subBank, preset);
        benchmark::DoNotOptimize(found);
        if (!found || subBank != 5 || preset != 50) state.SkipWithError("the preset was not found");
    }
}

void BM_LoadedPresetWhereItWas(benchmark::State& state) { findLoadedPreset(state, false); }
void BM_LoadedPresetMovedElsewhere(benchmark::State& state) { findLoadedPreset(state, true); }

BENCHMARK(BM_LoadedPresetWhereItWas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadedPresetMovedElsewhere)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace trelmon
