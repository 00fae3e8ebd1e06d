// Parameter changes through the plug-in object, seen in the engine's state and in what the
// editor is told.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "CablePatching.h"
#include "InProcessPlugin.h"
#include "ProgramChunkBuilder.h"
#include "VstHost.h"

namespace {

using plugintest::InProcess;
using testsupport::ProgramChunkBuilder;
using namespace trelmon;
using P = ParamId;

// Constructing the plug-in applies the default program. Each listed input therefore already
// reports its source, and zero-amount cables and jackless inputs report kNoCable.
TEST(PluginParameters, DefaultProgramPatchesTheEngineAtConstruction) {
    InProcess<> plugin;
    struct Case {
        std::int32_t input;
        std::int32_t source;
    };
    const Case cases[] = {
        {IN_FM1_OSC1, OUTPUT_KEYBOARD_VOLTAGE1},   // amount 1
        {IN_FM2_OSC1, kNoCable},                   // amount 0: the input costs nothing
        {IN_AUDIO2_FILTER, OUTPUT_SQUARE_OSC1},
        {IN_AUDIO1_VCA, OUTPUT_FILTER},
        {IN_AM_EXP_VCA, OUTPUT_ENVELOPPE1},
        {IN_AUDIO2_MIXER, OUTPUT_VCA},
        {IN_TRIGG_ENVELOPPE_ALL, OUTPUT_CLOCK_SAMPLE_HOLD},  // envelopes follow the S&H clock
        {IN_TRIGG_ENVELOPPE_ADSR, OUTPUT_CLOCK_SAMPLE_HOLD},
        {IN_SYNCHRO_OSC1, kNoCable},
        {IN_AUTO_REPEAT_KEYBOARD, kNoCable},
        {IN_CLK_ELECT_SWITCH, kNoCable},  // neither switch input is patched
        {IN_KEYBOARD_SEQUENCEUR, OUTPUT_KEYBOARD_VOLTAGE1},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin->cableSourceOf(c.input), c.source) << c.input;
    // Mono, one voice.
    EXPECT_EQ(plugin->engine().voiceCount(), 1);
    EXPECT_EQ(plugin->engine().requestedVoiceCount(), 1);
    EXPECT_EQ(plugin->engine().allocationMode(), kAllocateLowest);
}

// A cord's patch depends on both its value and its amount. Value 15 routes the filter output;
// amount 0 removes the patch and amount 0.5 brings it back. Value -2 means no connection and -1
// the first keyboard voltage.
TEST(PluginParameters, CordsFollowTheirValuesAndAmounts) {
    InProcess<> plugin;
    plugin->setParameter(P::InFm1Osc1, 15.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), OUTPUT_FILTER);
    plugin->setParameter(P::AmountFm1Osc1, 0.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), kNoCable);
    plugin->setParameter(P::AmountFm1Osc1, 0.5f);
    EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), OUTPUT_FILTER);
    plugin->setParameter(P::InFm1Osc1, -2.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), kNoCable);
    plugin->setParameter(P::InFm1Osc1, -1.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), OUTPUT_KEYBOARD_VOLTAGE1);
    // Values no jack can hold are stored and applied as no connection.
    for (float value : {70.0f, 4.0f, 2.5f, std::numeric_limits<float>::quiet_NaN()}) {
        // Resetting to -1 first makes every tried value a change from a patched state.
        plugin->setParameter(P::InFm1Osc1, -1.0f);
        plugin->setParameter(P::InFm1Osc1, value);
        EXPECT_EQ(plugin->getParameter(P::InFm1Osc1), -2.0f) << value;
        EXPECT_EQ(plugin->cableSourceOf(IN_FM1_OSC1), kNoCable) << value;
        EXPECT_EQ(plugin.editor().lastParameterValue(), -2.0f) << value;
    }
    // The oscillator 1 sync switch patches the jackless sync input.
    plugin->setParameter(P::SynchroOsc1, 1.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_SYNCHRO_OSC1), OUTPUT_SYNCHRO_OSC2);
    plugin->setParameter(P::SynchroOsc1, 0.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_SYNCHRO_OSC1), kNoCable);
    // Keyboard triggering takes the envelopes off the S&H clock.
    plugin->setParameter(P::ChoixTriggEnveloppes, 1.0f);
    EXPECT_EQ(plugin->cableSourceOf(IN_TRIGG_ENVELOPPE_ALL), OUTPUT_KEYBOARD_GATE);
    EXPECT_EQ(plugin->cableSourceOf(IN_TRIGG_ENVELOPPE_ADSR), OUTPUT_KEYBOARD_GATE);
}

// In poly mode, a stored count v gives its whole part plus one voices, clamped to 1 to 32. So 7
// gives 8 voices, 31 gives 32, 1e9 gives 32, and NaN, -3 and 0.09375 each give 1. Allocation then
// rotates.
TEST(PluginParameters, PlayModeAndVoiceCountSetTheEnginesVoicesAndTheStartSwitchGatesThem) {
    InProcess<> plugin;
    auto& engine = plugin->engine();
    plugin->setParameter(P::MonoUniPoly, 0.0f);  // poly
    plugin->setParameter(P::NbrVoices, 7.0f);
    EXPECT_EQ(engine.voiceCount(), 8);
    EXPECT_EQ(engine.allocationMode(), kAllocateRotating);
    struct Case {
        float value;
        std::int32_t voices;
    };
    for (const Case& c : {Case{std::numeric_limits<float>::quiet_NaN(), 1}, Case{1e9f, 32}, Case{-3.0f, 1},
                          Case{0.09375f, 1}, Case{31.0f, 32}}) {
        plugin->setParameter(P::NbrVoices, c.value);
        EXPECT_EQ(engine.voiceCount(), c.voices) << c.value;
    }
    plugin->setParameter(P::MonoUniPoly, 1.0f);  // mono keeps one voice whatever the count
    EXPECT_EQ(engine.voiceCount(), 1);

    plugin->setParameter(P::StartEnveloppes, 1.0f);
    EXPECT_EQ(engine.voiceGate(0), 1);
    // A value of 0.5 already closes voice 0's gate.
    plugin->setParameter(P::StartEnveloppes, 0.5f);
    EXPECT_EQ(engine.voiceGate(0), 0);
}

// With the sequencer synced, 0.5 is snapped to 0.466667, the inverse taper of an amount of 1/6,
// and that value is both stored and told. Filter FM 0.4111 is stored snapped to 0.41111 while the
// editor hears 0.4111. NaN is told as 0.
TEST(PluginParameters, EditorIsToldTheValueThatCounts) {
    InProcess<> plugin;
    TrelmonvEditor& editor = plugin.editor();
    plugin->setParameter(P::SynchroSequenceur, 1.0f);
    plugin->setParameter(P::AmountFmSequenceur, 0.5f);  // snapped onto an amount of 1/6
    EXPECT_EQ(editor.lastParameterId(), P::AmountFmSequenceur);
    EXPECT_NEAR(editor.lastParameterValue(), 0.466667f, 1e-5f);
    EXPECT_NEAR(plugin->getParameter(P::AmountFmSequenceur), 0.466667f, 1e-5f);
    plugin->setParameter(P::AmountFm1Filter, 0.4111f);  // stored snapped, told as it came
    EXPECT_EQ(editor.lastParameterValue(), 0.4111f);
    EXPECT_NEAR(plugin->getParameter(P::AmountFm1Filter), 0.41111f, 1e-5f);
    plugin->setParameter(P::AmountFm2Osc2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(editor.lastParameterValue(), 0.0f);

    // Editor commands and ids outside the table only travel to the editor.
    const std::vector<unsigned char> before = plugin.chunk();
    // The editor still receives each id and value, but getParameter reads 0 for all of them.
    for (int id : {270, 265, 100017, -3}) {
        plugin->setParameter(id, 2.5f);
        EXPECT_EQ(editor.lastParameterId(), id);
        EXPECT_EQ(editor.lastParameterValue(), 2.5f);
        EXPECT_EQ(plugin->getParameter(id), 0.0f);
    }
    EXPECT_EQ(plugin.chunk(), before);
}

// The channel is the whole part of the value when it lies in 0 to 16, so 16.7 gives 16. Values of
// 17, negatives and NaN fall back to 0. Both the MIDI input's filter and the read-back parameter
// show the result.
TEST(PluginParameters, MidiChannelFollowsItsParameter) {
    InProcess<> plugin;
    struct Case {
        float value;
        int channel;
    };
    for (const Case& c : {Case{5.0f, 5}, Case{0.0f, 0}, Case{16.7f, 16}, Case{17.0f, 0}, Case{-2.0f, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        plugin->setParameter(P::MidiChannel, c.value);
        EXPECT_EQ(plugin->midiInput().channelFilter(), c.channel) << c.value;
        EXPECT_EQ(plugin->getParameter(P::MidiChannel), static_cast<float>(c.channel)) << c.value;
    }
}

// Curve 2 is restored holding NaN, 5, -0.25 and -inf at points 0, 1, 2 and 254. The stored points
// come back as 0, 1, -0.25 and -1, so out-of-range values are clamped into -1 to 1 and NaN becomes
// 0.
TEST(PluginParameters, CurvesFromAChunkAreMadeSafe) {
    InProcess<> plugin;
    std::array<float, kRecordCurvePoints> points{};
    points[0] = std::numeric_limits<float>::quiet_NaN();
    points[1] = 5.0f;
    points[2] = -0.25f;
    points[254] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(plugin.restore(ProgramChunkBuilder().curve(2, points).bytes()), 0);
    std::array<float, kRecordCurvePoints> stored{};
    plugin->programRecord().readCurve(2, stored.data());
    EXPECT_EQ(stored[0], 0.0f);
    EXPECT_EQ(stored[1], 1.0f);
    EXPECT_EQ(stored[2], -0.25f);
    EXPECT_EQ(stored[254], -1.0f);
}

// This is global so that the plain callback below can hand out its address. The test using it
// resets it first.
VstTimeInfo gHostTime{};

// The host callback answers the version query with 2400 and the time query with gHostTime's
// address, and answers 0 to everything else.
VstIntPtr hostWithTempo(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&gHostTime);
    return 0;
}

// With the LFO synced, processing a block picks up the host's tempo of 90. That resend must change
// neither the editor's count of parameter changes nor the chunk bytes, while a later real change
// is counted once.
TEST(PluginParameters, TempoResendLeavesRecordAndEditorAlone) {
    testsupport::ScopedRegistry registry;
    gHostTime = {};
    gHostTime.tempo = 90.0;
    gHostTime.flags = kVstTempoValid;
    auto plugin = std::make_unique<trelmon::CTrelmonv>(&hostWithTempo);
    plugin->setParameter(P::SynchroLfo, 1.0f);
    const int told = plugin->trelmonvEditor()->parameterChanges();
    // The chunk bytes are copied into a vector before processing, so the chunk taken afterwards
    // can be compared byte for byte.
    const std::vector<unsigned char> before = [&] {
        void* data = nullptr;
        const VstInt32 size = plugin->getChunk(&data, false);
        return std::vector<unsigned char>(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    }();
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    // The test passes no input buffers, only two 64-frame outputs.
    plugin->processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(plugin->hostTempo(), 90.0);
    EXPECT_EQ(plugin->trelmonvEditor()->parameterChanges(), told);
    void* data = nullptr;
    plugin->getChunk(&data, false);
    EXPECT_EQ(std::memcmp(data, before.data(), before.size()), 0);
    // Later changes are told again.
    plugin->setParameter(P::SynchroLfo, 0.0f);
    EXPECT_EQ(plugin->trelmonvEditor()->parameterChanges(), told + 1);
}

// The preset library's counts and file reader, stood in for.
class CountingSource final : public trelmon::PresetSource {
public:
    // Four banks: bank 3 has no sub-banks and the others eight, with ten presets in every
    // sub-bank. Loads are only counted, and each reports 0.
    std::int32_t bankCount() override { return 4; }
    std::int32_t subBankCount(std::int32_t bank) override { return bank == 3 ? 0 : 8; }
    std::int32_t presetCount(std::int32_t, std::int32_t) override { return 10; }
    int loadCurrentPreset() override {
        ++loads;
        return 0;
    }
    int loads = 0;
};

// An instance whose preset session counts and loads through a CountingSource.
struct CountingPlugin {
    CountingSource source;
    InProcess<> plugin;
    // source is declared before plugin, so it is destroyed after the plug-in that was given its
    // address.
    CountingPlugin() { plugin->presets().replaceSource(&source); }
    trelmon::CTrelmonv* operator->() { return plugin.operator->(); }
    VstInt32 restore(std::vector<unsigned char> bytes) { return plugin.restore(std::move(bytes)); }
};

TEST(PluginParameters, PresetSelectionMovesTheLocation) {
    CountingPlugin plugin;
    trelmon::PresetLocation& at = plugin->presets().location();
    plugin->setParameter(P::BanqueMenu, 0.5f);
    plugin->setParameter(P::InstrumentMenu, 0.75f);
    plugin->setParameter(P::FichierMenu, 0.5f);
    EXPECT_EQ(at.bank.load(), 2);
    EXPECT_EQ(at.subBankCount.load(), 8);
    EXPECT_EQ(at.subBank.load(), 4);
    EXPECT_EQ(at.presetCount.load(), 10);
    EXPECT_EQ(at.preset.load(), 8);
    plugin->setParameter(P::FichierMenu, 1.0f);  // the last bank, not one past the end
    EXPECT_EQ(at.bank.load(), 3);
    EXPECT_EQ(at.subBankCount.load(), 0);
    EXPECT_EQ(at.subBank.load(), 0);  // a bank without sub-banks
    // A negative value is clamped to bank 0, and the stored parameter reads 0 as well.
    plugin->setParameter(P::FichierMenu, -0.2f);
    EXPECT_EQ(at.bank.load(), 0);
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 0.0f);
    plugin->setParameter(P::InstrumentMenu, 1.0f);
    EXPECT_EQ(at.preset.load(), 9);
    EXPECT_EQ(plugin.source.loads, 0);  // selections alone load nothing
}

// requestLoadOnSelect arms a single load: the next selection loads once and the following one does
// not. A request still armed during a chunk restore causes no load, yet the restored
// InstrumentMenu 0.5 still moves the location to preset 5.
TEST(PluginParameters, OnlyARequestedSelectionLoadsAndAChunkRestoreNever) {
    CountingPlugin plugin;
    plugin->presets().requestLoadOnSelect();
    plugin->setParameter(P::InstrumentMenu, 0.3f);
    EXPECT_EQ(plugin.source.loads, 1);
    plugin->setParameter(P::InstrumentMenu, 0.4f);
    EXPECT_EQ(plugin.source.loads, 1);  // the request is used up
    // A request left raised does not replace a restored chunk with a file.
    plugin->presets().requestLoadOnSelect();
    EXPECT_EQ(plugin.restore(ProgramChunkBuilder().set(P::InstrumentMenu, 0.5f).bytes()), 0);
    EXPECT_EQ(plugin.source.loads, 1);
    EXPECT_EQ(plugin->presets().location().preset.load(), 5);
}

// This test drives the plug-in loaded from its library, as a host would. Id 117 round-trips, while
// ids 118 and 254 are dropped and 118 reads back 0. The chunk is 5272 bytes, and two stored words
// are read straight from its bytes rather than through the plug-in.
TEST(PluginParameters, HostFacingIdsOnly) {
    trelmon::vsthost::PluginLibrary library;
    testsupport::ScopedRegistry registry;
    ASSERT_TRUE(library.load(testsupport::pluginPath("Trelmon V"))) << library.error();
    auto host = trelmon::vsthost::HostedPlugin::create(library);
    ASSERT_NE(host, nullptr);
    host->setParameter(117, 0.25f);
    EXPECT_EQ(host->getParameter(117), 0.25f);
    host->setParameter(118, 1.0f);  // not a host parameter: dropped
    host->setParameter(254, 7.0f);
    EXPECT_EQ(host->getParameter(118), 0.0f);
    void* data = nullptr;
    ASSERT_EQ(host->dispatch(effGetChunk, 0, 0, &data), 5272);
    float range;
    // memcpy reads the float from the byte buffer without an unaligned or type-punned access.
    std::memcpy(&range, static_cast<const unsigned char*>(data) + 68, sizeof range);
    EXPECT_EQ(range, 0.5f);
    float voices;
    std::memcpy(&voices, static_cast<const unsigned char*>(data) + 996, sizeof voices);
    EXPECT_EQ(voices, 0.09375f);
}

}  // namespace
