// Cable parameters: the value rule, the connection algorithm (engine calls only where something
// differs) and the output names of the preset text file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CableParameters.h"

namespace {

using namespace trelmon;

// Stands in for the engine's three cable calls and records them.
struct RecordingPatchbay {
    // One slot per engine input. Each slot holds the output connected to that input, or kNoCable.
    std::array<std::int32_t, kInputCount> table{};
    std::vector<std::string> calls;

    // Every input starts unconnected, as the engine would before any cable parameter is applied.
    RecordingPatchbay() { table.fill(kNoCable); }
    std::int32_t connectedOutput(std::int32_t input) const { return table[static_cast<std::size_t>(input)]; }
    // connectCable logs the call but fills only an empty slot. A connect onto an input that is
    // already wired leaves the old output in place, so the table shows whether the code under test
    // disconnected first.
    void connectCable(std::int32_t output, std::int32_t input) {
        calls.push_back("connect " + std::to_string(output) + "->" + std::to_string(input));
        if (table[static_cast<std::size_t>(input)] == kNoCable) table[static_cast<std::size_t>(input)] = output;
    }
    // Disconnecting always empties the slot, whether or not it held an output.
    void disconnectCable(std::int32_t input) {
        calls.push_back("disconnect " + std::to_string(input));
        table[static_cast<std::size_t>(input)] = kNoCable;
    }
};

TEST(CableParameters, SafeValueRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        float safe;
    };
    // Traced rule: whole numbers 0 to 62 pass through, except excluded outputs such as 4, 9 and
    // 14, which become -2. -1 and -2 stay as they are. -7 and -inf become -1. 63, 1e9, inf, NaN
    // and fractions such as 15.5, -0.5 and -1.5 become -2. -0.0 becomes 0.
    const Case cases[] = {
        {15.0f, 15.0f}, {0.0f, 0.0f},  {-0.0f, 0.0f},  {62.0f, 62.0f},  {-1.0f, -1.0f}, {-2.0f, -2.0f},
        {-7.0f, -1.0f}, {-inf, -1.0f}, {63.0f, -2.0f}, {1e9f, -2.0f},   {inf, -2.0f},   {nan, -2.0f},
        {15.5f, -2.0f}, {-0.5f, -2.0f}, {-1.5f, -2.0f}, {4.0f, -2.0f},  {9.0f, -2.0f},  {14.0f, -2.0f},
    };
    for (const Case& c : cases) {
        const float safe = safeCableValue(c.value);
        EXPECT_EQ(safe, c.safe) << c.value;
        // -0.0f compares equal to 0.0f, so EXPECT_EQ alone would pass for a negative zero. signbit
        // rejects it.
        EXPECT_FALSE(std::signbit(safe) && safe == 0.0f) << c.value;
    }
}

TEST(CableParameters, PreWiredSourceAndNoConnection) {
    RecordingPatchbay engine;
    const std::int32_t* defaults = DefaultCableTable.data();
    // The filter's first FM input is pre-wired to keyboard voltage 4.
    connectCableParameter(engine, defaults, -1.0f, 1.0f, IN_FM1_FILTER);
    EXPECT_EQ(engine.connectedOutput(IN_FM1_FILTER), OUTPUT_KEYBOARD_VOLTAGE4);
    // -2 removes even the pre-wired keyboard cable.
    connectCableParameter(engine, defaults, -2.0f, 1.0f, IN_FM1_FILTER);
    EXPECT_EQ(engine.connectedOutput(IN_FM1_FILTER), kNoCable);
    connectCableParameter(engine, defaults, -5.0f, 1.0f, IN_FM1_FILTER);  // any other negative: pre-wired
    EXPECT_EQ(engine.connectedOutput(IN_FM1_FILTER), OUTPUT_KEYBOARD_VOLTAGE4);
    // An input without a pre-wired source stays unconnected.
    connectCableParameter(engine, defaults, -1.0f, 1.0f, IN_PWM_OSC1);
    // Here -1 resolves to kNoCable, so the input stays unconnected.
    EXPECT_EQ(engine.connectedOutput(IN_PWM_OSC1), kNoCable);
    // Without a default table nothing is pre-wired.
    connectCableParameter(engine, nullptr, -1.0f, 1.0f, IN_FM1_FILTER);
    EXPECT_EQ(engine.connectedOutput(IN_FM1_FILTER), kNoCable);
}

// Trace: the fresh input 28 holds kNoCable and the target is 15. They differ, so the code
// disconnects and then connects. Repeating the same value finds 15 already in place and makes no
// call.
TEST(CableParameters, EngineIsCalledOnlyWhereTheConnectionDiffers) {
    RecordingPatchbay engine;
    const std::int32_t* defaults = DefaultCableTable.data();
    connectCableParameter(engine, defaults, 15.0f, 0.5f, IN_AUDIO1_VCA);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"disconnect 28", "connect 15->28"}));
    engine.calls.clear();
    connectCableParameter(engine, defaults, 15.0f, 0.5f, IN_AUDIO1_VCA);
    EXPECT_TRUE(engine.calls.empty());
    // The pre-wired source of this input is the filter too: nothing to change.
    connectCableParameter(engine, defaults, -1.0f, 1.0f, IN_AUDIO1_VCA);
    EXPECT_TRUE(engine.calls.empty());
    // Amount 0 disconnects whatever the value; raising it connects again.
    connectCableParameter(engine, defaults, 15.0f, 0.0f, IN_AUDIO1_VCA);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"disconnect 28"}));
    connectCableParameter(engine, defaults, 15.0f, 0.0f, IN_AUDIO1_VCA);
    // The input is already disconnected, so a second amount of 0 adds no call and the log keeps
    // its single entry.
    EXPECT_EQ(engine.calls.size(), 1u);
    connectCableParameter(engine, defaults, 15.0f, 0.3f, IN_AUDIO1_VCA);
    // Amount 0.3 reconnects output 15. The table, not the call log, is checked here.
    EXPECT_EQ(engine.connectedOutput(IN_AUDIO1_VCA), OUTPUT_FILTER);
}

TEST(CableParameters, UnusableValuesNeverReachTheEngine) {
    RecordingPatchbay engine;
    // Each of these values maps to -2. The fresh input already holds kNoCable, so nothing differs
    // and the table stays empty.
    for (float value : {63.0f, 1e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        connectCableParameter(engine, DefaultCableTable.data(), value, 1.0f, IN_AUDIO1_VCA);
        EXPECT_EQ(engine.connectedOutput(IN_AUDIO1_VCA), kNoCable) << value;
    }
    // rfind with position 0 tests for a prefix, so a "disconnect" entry would not match. Only a
    // connect call would fail this check.
    for (const std::string& call : engine.calls) EXPECT_EQ(call.rfind("connect", 0), std::string::npos) << call;
    // Inputs outside the table are ignored.
    connectCableParameter(engine, DefaultCableTable.data(), 3.0f, 1.0f, kInputCount);
    connectCableParameter(engine, DefaultCableTable.data(), 3.0f, 1.0f, -1);
    // The loop above made no call at all, so the log is still empty. The two out-of-range inputs
    // must leave it that way.
    EXPECT_TRUE(engine.calls.empty());
}

TEST(CableParameters, OutputNames) {
    char name[kOutputNameCapacity];
    struct Case {
        std::int32_t output;
        const char* name;
    };
    for (const Case& c : {Case{0, "OUTPUT_SINE_OSC1"}, Case{50, "OUTPUT_QUANTIZED_A_SEQUENCER"},
                          Case{62, "OUTPUT_FOOT_SWITCH"}, Case{9, "None"}, Case{4, "None"}, Case{63, "None"},
                          Case{-1, "None"}, Case{-2, "None"}}) {
        // The buffer is filled with 'x' first, so a missing terminator or a stale character would
        // show up in the comparison.
        std::memset(name, 'x', sizeof name);
        outputJackName(name, sizeof name, c.output);
        EXPECT_STREQ(name, c.name) << c.output;
    }
    // Names are cut to the buffer and always terminated.
    char small[8];
    outputJackName(small, sizeof small, 0);
    // An 8-byte buffer holds 7 characters plus the terminator, which cuts the name to "OUTPUT_".
    EXPECT_STREQ(small, "OUTPUT_");

    // The keyboard gate and trigger outputs are looked up by the shortened KEYB spellings.
    EXPECT_EQ(outputJackIndex("OUTPUT_KEYB_GATE"), OUTPUT_KEYBOARD_GATE);
    EXPECT_EQ(outputJackIndex("OUTPUT_KEYB_TRIGG"), OUTPUT_KEYBOARD_TRIGG);
    EXPECT_EQ(outputJackIndex("OUTPUT_VCA"), OUTPUT_VCA);
    // Matching is exact and case-sensitive. A trailing space, the "None" placeholder and a null
    // pointer all give kNoCable.
    EXPECT_EQ(outputJackIndex("output_vca"), kNoCable);
    EXPECT_EQ(outputJackIndex("OUTPUT_VCA "), kNoCable);
    EXPECT_EQ(outputJackIndex("None"), kNoCable);
    EXPECT_EQ(outputJackIndex(nullptr), kNoCable);
    // Every name reads back as its own output.
    for (std::int32_t output = 0; output < kOutputCount; ++output) {
        outputJackName(name, sizeof name, output);
        // Outputs written as "None", for which isSyncOutput holds, cannot read back and give
        // kNoCable. Every other name must return its own index.
        EXPECT_EQ(outputJackIndex(name), isSyncOutput(output) ? kNoCable : output) << output;
    }
}

}  // namespace
