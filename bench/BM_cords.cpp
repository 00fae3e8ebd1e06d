// Cost of one editor idle pass of the cord panel with a cord on every input jack: the connection
// model's rebuild when due, the simulation step, and the painting of what moved. Measured with the
// cords hanging at rest and with the pointer sweeping through them; reported per pass, with the
// worst pass of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

#include "ACable.h"
#include "ACablePanel.h"
#include "CDrawContext.h"
#include "CableConnectionManager.h"
#include "EditorClock.h"
#include "TrelmonGuiInterface.h"
#include "InstrumentInterface.h"
#include "PanelJacks.h"
#include "PanelLayout.h"

namespace trelmon {

namespace {

double threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The editor's clock in the benchmark's hands: one idle pass every 50 ms.
std::int64_t benchClock = 1000;
std::int64_t benchNow() {
    return benchClock;
}

class ValueInstrument : public InstrumentInterface {
public:
    ValueInstrument() : InstrumentInterface(nullptr) {}
    void setParameter(int id, float value) override { values[id] = value; }
    float getParameter(int id) override {
        const auto it = values.find(id);
        return it == values.end() ? -1.0f : it->second;
    }
    std::map<int, float> values;
};

struct CordPanel {
    CordPanel() {
        instrument.setGuiInterface(&gui);
        instrument.setConnectionManager(&manager);
        gui.setInstrumentInterface(&instrument);
        gui.setRootPanel(&root);
        root.setBounds(0, 0, 920, 1093);
        std::vector<int> outputs;
        for (const layout::JackPlace& place : layout::jacks) {
            ACable* jack = makeJack(&instrument, place);
            const layout::Rect& panel = layout::panelRect(place.panel);
            jack->moveTo(panel.x + place.x, panel.y + place.y);
            root.add(jack);
            if (place.kind == layout::JackKind::Output) outputs.push_back(place.id);
        }
        std::size_t next = 0;
        for (const layout::JackPlace& place : layout::jacks)
            if (place.kind != layout::JackKind::Output)
                instrument.values[place.id] = static_cast<float>(outputs[next++ % outputs.size()]);
    }
    void pass() {
        benchClock += 50;
        root.onIdle();
        CRect painted;
        root.paintIfDirty(&screen, 0, 0, painted);
    }
    ValueInstrument instrument;
    TrelmonGuiInterface gui;
    CableConnectionManager manager{&instrument, &gui};
    ACablePanel root{&instrument, &gui, &manager};
    COffscreenContext screen{920, 1093};
};

void report(benchmark::State& state, double totalNs, double worstNs) {
    const double mean = totalNs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["mean_pass_us"] = mean / 1000.0;
    state.counters["worst_pass_us"] = worstNs / 1000.0;
}

// sweep 0: the cords hang at rest; 1: the pointer moves across them on every pass.
void BM_CordIdlePass(benchmark::State& state) {
    const bool sweep = state.range(0) != 0;
    setEditorClockSource(&benchNow);
    {
        CordPanel panel;
        // Let the cords drop into their hang first.
        for (int i = 0; i < 200; ++i) panel.pass();
        double total = 0.0, worst = 0.0;
        int step = 0;
        for (auto _ : state) {
            if (sweep) {
                ++step;
                panel.root.onMouseMove((step * 37) % 920, 150 + (step * 11) % 400);
            }
            const double start = threadCpuNs();
            panel.pass();
            const double ns = threadCpuNs() - start;
            total += ns;
            worst = std::max(worst, ns);
        }
        state.counters["cords"] = panel.root.cords().count();
        report(state, total, worst);
    }
    setEditorClockSource(nullptr);
}

}  // namespace

BENCHMARK(BM_CordIdlePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace trelmon
