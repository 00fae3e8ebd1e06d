// After set-up the audio path allocates nothing: every module patched and sounding, the effects
// on, MIDI arriving, program changes loading presets, and still no call of the global operator new
// on the thread that drives the host's audio calls. (The plug-in's own preset reader allocates on
// its thread; only the counting thread is counted.)
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "SignalMeasures.h"
#include "TestSupport.h"

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Each thread has its own copy of this flag, so turning it on counts only the calling thread's
// allocations; threads started by the code under test begin with it false and allocate uncounted.
thread_local bool tCounting = false;
// One total shared by every counting thread; increments use relaxed order because only the final
// sum matters, and it is read after counting stops.
std::atomic<long> gAllocations{0};
}  // namespace

// For the other tests of this program: counts what the calling thread allocates.
long countedAllocations() {
    return gAllocations.load();
}
// The count is reset only when counting is turned on, so after countAllocations(false) the total
// stays readable until the next window opens.
void countAllocations(bool on) {
    if (on) gAllocations.store(0);
    tCounting = on;
}

// Replaces the global throwing new for the whole test program. The count goes up before malloc, so
// even a failed request is counted. A zero-byte request asks malloc for one byte, because
// malloc(0) may return null, and that null would be taken for failure and throw bad_alloc.
void* operator new(std::size_t size) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array form forwards to the scalar form, so one new[] is counted exactly once.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Counts like the throwing form but returns null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Every replaced new gets its memory from malloc, so every delete, sized or not, hands it to free;
// deletions are never counted.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace trelmon;

// The scoped form of countAllocations for this file: construction clears the total and starts
// counting on the constructing thread, and destruction stops counting but keeps the total.
struct CountingWindow {
    CountingWindow() {
        gAllocations.store(0);
        tCounting = true;
    }
    ~CountingWindow() { tCounting = false; }
    long count() const { return gAllocations.load(); }
};

// Checks that the replacement operator new is really in use. Storing into a volatile static stops
// the compiler from removing the new and delete pair, which it may otherwise elide, so exactly one
// counted allocation is expected.
TEST(RenderAllocation, TheCounterSeesAnAllocationMadeOnPurpose) {
    static int* volatile sink = nullptr;
    CountingWindow window;
    sink = new int(7);
    delete sink;
    EXPECT_EQ(window.count(), 1);
}

TEST(RenderAllocation, RenderingEveryModuleAllocatesNothing) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    host->setTempo(120.0);
    // Turns the plug-in on with effMainsChanged and a value of 1 before any audio is processed.
    host->dispatch(effMainsChanged, 0, 1);
    SynthEngine& engine = testsupport::pluginObject(*host).engine();

    // Every module's output into some input, so every module renders.
    struct Cord {
        std::int32_t output, input;
    };
    const Cord cords[] = {
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1},     {OUTPUT_SINE_OSC2, IN_FM4_OSC1},
        {OUTPUT_SQUARE_OSC1, IN_FM4_OSC2},           {OUTPUT_SYNCHRO_OSC2, IN_SYNCHRO_OSC1},
        {OUTPUT_SAW_OSC3, IN_AUDIO4_FILTER},         {OUTPUT_NOISE, IN_AUDIO5_FILTER},
        {OUTPUT_RINGMOD, IN_AUDIO1_FILTER},          {OUTPUT_SAW_OSC1, IN_AUDIO1_RINGMOD},
        {OUTPUT_TRIANGLE_OSC2, IN_AUDIO2_RINGMOD},   {OUTPUT_ENVELOPPE1, IN_FM2_FILTER},
        {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR}, {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL},
        {OUTPUT_FILTER, IN_AUDIO1_VCA},              {OUTPUT_ENVELOPPE2, IN_AM_LIN_VCA},
        {OUTPUT_VCA, IN_AUDIO2_MIXER},               {OUTPUT_NOISE, IN_AUDIO_SAMPLE_HOLD},
        {OUTPUT_SAMPLE_HOLD, IN_FM2_OSC1},           {OUTPUT_CLOCK_SAMPLE_HOLD, IN_CLK_ELECT_SWITCH},
        {OUTPUT_SINE_LFO, IN_A_ELECT_SWITCH},        {OUTPUT_ELECT_SWITCH, IN_PWM_OSC3},
        {OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_ENV_FOLLOW}, {OUTPUT_ENV_FOLLOW, IN_1_VOLTAGE_PROCESSOR},
        {OUTPUT_1_2_VOLTAGE_PROCESSOR, IN_1_TRACKING}, {OUTPUT_1_TRACKING, IN_FM3_OSC3},
        {OUTPUT_2_TRACKING, IN_2_VOLTAGE_PROCESSOR}, {OUTPUT_3_TRACKING, IN_3_VOLTAGE_PROCESSOR},
        {OUTPUT_4_TRACKING, IN_AM_1_VOLTAGE_PROCESSOR}, {OUTPUT_3_4_VOLTAGE_PROCESSOR, IN_FM3_FILTER},
        {OUTPUT_A_SEQUENCER, IN_4_TRACKING},         {OUTPUT_QUANTIZED_A_SEQUENCER, IN_FM2_OSC3},
        {OUTPUT_CLOCK_SEQUENCER, IN_B_ELECT_SWITCH}, {OUTPUT_GATE_BUS1_SEQUENCER, IN_CLOCK_FM_SEQUENCEUR},
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_KEYBOARD_SEQUENCEUR}, {OUTPUT_SQUARE_MONO_LFO, IN_AUTO_REPEAT_KEYBOARD},
        {OUTPUT_MOLETTE, IN_5_VOLTAGE_PROCESSOR},    {OUTPUT_AFTERTOUCH, IN_6_VOLTAGE_PROCESSOR},
        {OUTPUT_PITCHBEND, IN_7_VOLTAGE_PROCESSOR},  {OUTPUT_FOOT_SWITCH, IN_8_VOLTAGE_PROCESSOR},
        {OUTPUT_VELOCITE, IN_AM_LFO},                {OUTPUT_REVERB, IN_FM3_OSC2},
        {OUTPUT_MIXER_LEFT, IN_A_SEQUENCEUR},        {OUTPUT_LEFT, IN_B_SEQUENCEUR},
        {OUTPUT_VCA, IN_AUDIO_REVERB},
    };
    for (const Cord& cord : cords) engine.connectCable(cord.output, cord.input);
    // One message is reused across several controls, so fields set for one control also reach the
    // next: flag 1 and the three amounts go to both CTRL_MIXER and CTRL_A440. The reset further
    // down leaves only flag and rate for the sequencer controls.
    ControlMessage m;
    m.voiceCount = 32;
    engine.control(m, CTRL_VOICES);
    m.playMode = kPlayPoly;
    engine.control(m, CTRL_PLAY_MODE);
    m.amount[0] = 0.6f;
    m.amount[1] = 0.8f;
    m.amount[2] = 0.5f;
    m.flag = 1;
    engine.control(m, CTRL_MIXER);
    engine.control(m, CTRL_A440);
    m.flag = 6;
    engine.control(m, CTRL_REVERB);
    m.flag = 1;
    m.dryWet = 0.4f;
    m.chorusRate = 0.5f;
    m.chorusDepth = 0.5f;
    m.delayTimeLeft = 250.0f;
    m.delayTimeRight = 375.0f;
    m.feedbackLeft = m.feedbackRight = 0.4f;
    engine.control(m, CTRL_CHORUS);
    engine.control(m, CTRL_DELAY);
    m = ControlMessage{};
    m.flag = 1;
    m.rate = 4.0f;
    engine.control(m, CTRL_SEQ_CLOCK);
    engine.control(m, CTRL_SEQ_RUN);
    // A flat curve of 255 points, all 0.5, is loaded into each of the four tracking curves.
    std::vector<float> curve(255, 0.5f);
    for (int k = 0; k < 4; ++k) engine.loadTrackingCurve(k, curve.data(), 255);

    // Events prepared before counting: a chord, controllers and a bend.
    std::vector<VstMidiEvent> midi;
    // Builds one three-byte MIDI event at the given frame; byteSize is the size of the whole event
    // struct.
    auto add = [&midi](int frame, int status, int data1, int data2) {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = frame;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        midi.push_back(event);
    };
    // Twelve note-ons on channel 1, seven frames apart, rising by three semitones; for example i =
    // 11 gives frame 77 and note 81. Then controllers 1 and 7, a pitch bend whose second data byte
    // is 80, and channel aftertouch 70, for 16 events in all.
    for (int i = 0; i < 12; ++i) add(i * 7, 0x90, 48 + i * 3, 100);
    add(30, 0xB0, 1, 90);
    add(40, 0xB0, 7, 20);
    add(50, 0xE0, 0, 80);
    add(60, 0xD0, 70, 0);
    // Sized as the offset of the events array plus one pointer per event, so the list holds all 16
    // pointers whatever array length the struct itself declares.
    std::vector<unsigned char> listBytes(offsetof(VstEvents, events) + sizeof(VstEvent*) * midi.size());
    auto* list = reinterpret_cast<VstEvents*>(listBytes.data());
    list->numEvents = static_cast<VstInt32>(midi.size());
    auto** pointers = reinterpret_cast<VstEvent**>(listBytes.data() + offsetof(VstEvents, events));
    // These pointers point into midi, so midi must not grow after this point; a reallocation would
    // leave them dangling.
    for (std::size_t i = 0; i < midi.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    // 333 frames is not a power of two. Both input channels share one constant buffer of 0.3.
    std::vector<float> left(333), right(333), input(333, 0.3f);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {input.data(), input.data()};
    // Any allocation made lazily during the first blocks happens here, before the window opens.
    for (int i = 0; i < 20; ++i) host->processReplacing(inputs, outputs, 333);  // past set-up

    CountingWindow window;
    // The same list is dispatched every 50 blocks (blocks 0, 50, … 350), eight times in all, so
    // notes strike again while earlier ones still sound.
    for (int block = 0; block < 400; ++block) {
        if (block % 50 == 0) host->dispatch(effProcessEvents, 0, 0, list);
        host->processReplacing(inputs, outputs, 333);
    }
    // The count is read into a local before the EXPECT, so anything gtest allocates while
    // reporting cannot enter it.
    const long allocations = window.count();
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(testsupport::allFinite(left));
}

// Program changes and bank selects between presets the reader has read ahead (the whole store),
// with notes around them, on a host that plays live: it calls at the pace of the audio.
TEST(RenderAllocation, ProgramChangesToPresetsReadAheadAllocateNothing) {
    // Builds a preset whose WIDTH_OSC2 is "0." followed by the tenths; for example preset(2) sets
    // 0.2, the value the last check expects.
    auto preset = [](int tenths) {
        return "Nom du fichier      : x\nWIDTH_OSC2 0." + std::to_string(tenths) + "\nIN_AUDIO1_MIXER OUTPUT_NOISE\n";
    };
    testsupport::ScopedRegistry registry(std::vector<testsupport::StoreBank>{
        {"User", false, {{"Keys", {{"a", preset(1)}, {"b", preset(2)}, {"c", preset(3)}}}, {"Pads", {{"p", preset(5)}}}}},
        {"Zed", false, {{"Leads", {{"z", preset(7)}}}}},
    });
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    host->dispatch(effMainsChanged, 0, 1);
    // A result of 0 from selectPreset means success; the loop that follows waits until the reader
    // has read every preset ahead, so no read happens inside the counting window.
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    ASSERT_EQ(plugin.selectPreset(0, 0, 0), 0);
    while (!plugin.presets().readAheadSettled()) std::this_thread::yield();

    // Each change between two notes; bank select counts from 1, and "All" is bank 3.
    const std::vector<std::vector<std::array<int, 3>>> changes = {
        {{0xC0, 1, 0}}, {{0xC0, 2, 0}}, {{0xC0, 0, 0}},                        // within User/Keys
        {{0xB0, 32, 2}, {0xC0, 0, 0}},                                          // User/Pads/p
        {{0xB0, 0, 2}, {0xB0, 32, 1}, {0xC0, 0, 0}},                            // Zed/Leads/z
        {{0xB0, 0, 3}, {0xB0, 32, 1}, {0xC0, 1, 0}},                            // All/Keys/b
    };
    // Each block places its change between a note-on for 60 and one for 64, with events 20 frames
    // apart; a three-event change gives frames 0, 20, 40, 60 and 80.
    std::vector<std::vector<VstMidiEvent>> blocks;
    for (const auto& change : changes) {
        std::vector<std::array<int, 3>> bytes = {{0x90, 60, 100}};
        bytes.insert(bytes.end(), change.begin(), change.end());
        bytes.push_back({0x90, 64, 100});
        // emplace_back with a count value-initialises the events, so every field not set below is
        // zero.
        std::vector<VstMidiEvent>& midi = blocks.emplace_back(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = static_cast<VstInt32>(i * 20);
            for (int b = 0; b < 3; ++b) midi[i].midiData[b] = static_cast<char>(bytes[i][static_cast<std::size_t>(b)]);
        }
    }
    // The lists are built only after all blocks exist. Growing the outer vectors moves the inner
    // ones without moving their element buffers, so the event pointers stay valid.
    std::vector<std::vector<unsigned char>> lists;
    for (std::vector<VstMidiEvent>& midi : blocks) {
        std::vector<unsigned char>& bytes = lists.emplace_back(offsetof(VstEvents, events) + sizeof(VstEvent*) * midi.size());
        auto* list = reinterpret_cast<VstEvents*>(bytes.data());
        list->numEvents = static_cast<VstInt32>(midi.size());
        auto** pointers = reinterpret_cast<VstEvent**>(bytes.data() + offsetof(VstEvents, events));
        for (std::size_t i = 0; i < midi.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    // The host's clock: one call every 256 frames of audio (at 44.1 kHz).
    auto next = std::chrono::steady_clock::now();
    // Each call sleeps until its deadline, then moves the deadline on by 256 × 1000000 / 44100 =
    // 5804 µs in integer arithmetic. Because the deadline advances from the previous deadline and
    // not from now, a late call is caught up on without drift.
    auto liveCall = [&] {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(256 * 1000000 / 44100);
        host->processReplacing(nullptr, outputs, 256);
    };
    for (int i = 0; i < 10; ++i) liveCall();  // past set-up

    // Six lists, each followed by eight paced blocks: 48 blocks in the window.
    CountingWindow window;
    for (std::vector<unsigned char>& list : lists) {
        host->dispatch(effProcessEvents, 0, 0, list.data());
        for (int block = 0; block < 8; ++block) liveCall();
    }
    const long allocations = window.count();
    EXPECT_EQ(allocations, 0);
    // Every queued MIDI event has been consumed by the end.
    EXPECT_EQ(plugin.midiInput().waitingEvents(), 0);
    // The last change sends bank select 3 (counted from 1) and program 1, so the bank index is 2
    // and the preset is "b", whose text set WIDTH_OSC2 to 0.2.
    EXPECT_EQ(plugin.getCurrentBank(), 2);
    EXPECT_EQ(plugin.getCurrentPreset(), 1);
    EXPECT_EQ(plugin.getParameter(trelmon::ParamId::WidthOsc2), 0.2f);
}

}  // namespace
