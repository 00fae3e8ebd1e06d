// Hostile values for the sample and hold, switch, follower, voltage processors, tracking modules
// and sequencer: NaN, infinities, huge, tiny and negative values in every record field and on
// every input, at every sample rate the engine accepts. Every output stays finite, and a
// tracking input of any kind reads inside its curve.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "ElectronicSwitchModule.h"
#include "EnvFollowerModule.h"
#include "SampleHoldModule.h"
#include "SequencerModule.h"
#include "TrackingModule.h"
#include "UtilityModuleRig.h"
#include "VoltageProcessorModule.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The list is built once, on the first call, and shared by every test. It holds NaN, both
// infinities, values near the largest finite float, subnormal values (1.0e-40f is below the
// smallest normal float), zero and ordinary sizes of both signs.
const std::vector<float>& hostileFloats() {
    static const std::vector<float> values = {kNaN,    kInf,   -kInf, 3.0e38f, -3.0e38f, 1.0e-40f, -1.0e-40f,
                                              0.0f,    -1.0f,  1.0f,  0.45f,   1.0e6f,   -1.0e6f,  12345.0f,
                                              -0.001f, 1.0e30f};
    return values;
}

// Integer fields get both int32 extremes along with small positive and negative values, so counts,
// indices, modes and step numbers see values on each side of their ranges.
const std::vector<std::int32_t>& hostileInts() {
    static const std::vector<std::int32_t> values = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 7, 15, 16,
                                                     std::numeric_limits<std::int32_t>::max(), -8, 3};
    return values;
}

// Both functions wrap k modulo the list length, so any round plus offset picks a value and
// consecutive k walk the list cyclically. For example, hostileFloat(17) picks index 1 (kInf), and
// hostileInt(12) picks index 1 of the eleven ints (-1).
float hostileFloat(std::size_t k) { return hostileFloats()[k % hostileFloats().size()]; }
std::int32_t hostileInt(std::size_t k) { return hostileInts()[k % hostileInts().size()]; }

// A block of hostile samples: constant for some blocks (so clocks and levels see edges), mixed
// for others.
void fillHostile(FakeSource& source, std::size_t round) {
    // One round in three fills the whole block with one value, and round / 3 moves to the next
    // value each such round. For example, round 6 fills every sample with hostileFloat(2), which
    // is -kInf.
    if (round % 3 == 0) {
        source.fill(hostileFloat(round / 3));
        return;
    }
    // The other rounds give each sample its own value, starting at index round * 7 and stepping
    // one per sample. In round 1, sample 0 gets hostileFloat(7) = 0.0f and sample 1 gets -1.0f.
    for (int i = 0; i < kBlock; ++i) source.block()[i] = hostileFloat(round * 7 + static_cast<std::size_t>(i));
}

// Every record field of a module's messages, in the order it takes the hostile values: the k-th
// integer field gets hostileInt(round + k), the k-th float field hostileFloat(round + k).
template <typename Params>
struct HostileFields {
    // Position in these lists is the offset added to the round, so reordering fields changes which
    // hostile value each field meets in a given round.
    std::vector<std::int32_t Params::*> ints;
    std::vector<float Params::*> floats;
    // Active in every other round instead, so that the voice renders.
    std::int32_t Params::*voiceState = nullptr;
    // 0.5 in every fourth round instead, so that the clock's FM path runs on the hostile inputs.
    float Params::*usableFm = nullptr;
};

// The primary template is value-initialised: empty lists and null overrides. Each Params type
// driven below has its own specialisation.
template <typename Params>
const HostileFields<Params> kHostileFields;

// voiceState sits both in the int list and in the override. On odd rounds its hostile value is
// therefore replaced by kVoiceActive, and on even rounds it keeps the hostile one.
template <>
const HostileFields<SampleHoldParams> kHostileFields<SampleHoldParams> = {
    {&SampleHoldParams::voiceCount, &SampleHoldParams::voiceIndex, &SampleHoldParams::voiceState,
     &SampleHoldParams::tempoSync, &SampleHoldParams::tempoRatio},
    {&SampleHoldParams::lagTime, &SampleHoldParams::rate, &SampleHoldParams::level, &SampleHoldParams::tempo},
    &SampleHoldParams::voiceState};

// The switch has no float fields, so the float loop of fillRecord does nothing for it.
template <>
const HostileFields<ElectronicSwitchParams> kHostileFields<ElectronicSwitchParams> = {
    {&ElectronicSwitchParams::voiceCount, &ElectronicSwitchParams::voiceIndex, &ElectronicSwitchParams::voiceState},
    {},
    &ElectronicSwitchParams::voiceState};

template <>
const HostileFields<EnvFollowerParams> kHostileFields<EnvFollowerParams> = {
    {&EnvFollowerParams::voiceCount, &EnvFollowerParams::voiceIndex, &EnvFollowerParams::voiceState},
    {&EnvFollowerParams::time, &EnvFollowerParams::secondTime},
    &EnvFollowerParams::voiceState};

template <>
const HostileFields<VoltageProcessorParams> kHostileFields<VoltageProcessorParams> = {
    {&VoltageProcessorParams::voiceCount, &VoltageProcessorParams::voiceIndex, &VoltageProcessorParams::voiceState,
     &VoltageProcessorParams::channel, &VoltageProcessorParams::link, &VoltageProcessorParams::invert,
     &VoltageProcessorParams::range},
    {&VoltageProcessorParams::gain, &VoltageProcessorParams::lagTime},
    &VoltageProcessorParams::voiceState};

template <>
const HostileFields<TrackingParams> kHostileFields<TrackingParams> = {
    {&TrackingParams::voiceCount, &TrackingParams::voiceIndex, &TrackingParams::voiceState, &TrackingParams::tempoSync,
     &TrackingParams::tempoRatio},
    {&TrackingParams::amount, &TrackingParams::smoothing, &TrackingParams::rate, &TrackingParams::tempo},
    &TrackingParams::voiceState};

// The Sequencer has no voiceState override, so fillRecord never forces its voices active. Its
// fmAmount, the third float field, is the usable-FM override instead.
template <>
const HostileFields<SequencerParams> kHostileFields<SequencerParams> = {
    {&SequencerParams::voiceCount, &SequencerParams::step, &SequencerParams::flag, &SequencerParams::sixteenSteps,
     &SequencerParams::randomOrder, &SequencerParams::startMode, &SequencerParams::busMode,
     &SequencerParams::tempoSync, &SequencerParams::tempoRatio},
    {&SequencerParams::stepValue, &SequencerParams::rate, &SequencerParams::fmAmount, &SequencerParams::pwmAmount,
     &SequencerParams::width, &SequencerParams::tempo},
    nullptr,
    &SequencerParams::fmAmount};

// Every field of kHostileFields from the hostile lists, shifted by `round`.
template <typename Params>
void fillRecord(Params& p, std::size_t round) {
    const HostileFields<Params>& fields = kHostileFields<Params>;
    // Field k gets list entry round + k, so neighbouring fields take neighbouring entries and each
    // round shifts them all by one. For SampleHold in round 0, this gives voiceCount = INT_MIN,
    // voiceIndex = -1, voiceState = 0, tempoSync = 1 and tempoRatio = 2.
    for (std::size_t k = 0; k < fields.ints.size(); ++k) p.*fields.ints[k] = hostileInt(round + k);
    for (std::size_t k = 0; k < fields.floats.size(); ++k) p.*fields.floats[k] = hostileFloat(round + k);
    // The overrides run after the hostile fill, so they win. In round 3 voiceState becomes
    // kVoiceActive whatever hostileInt(5) wrote there.
    if (fields.voiceState && round % 2) p.*fields.voiceState = kVoiceActive;
    // In round 4 the Sequencer's fmAmount would get hostileFloat(6) = -1.0e-40f but reads 0.5
    // instead.
    if (fields.usableFm && round % 4 == 0) p.*fields.usableFm = 0.5f;
}

// Scans the whole buffer of the first `outputs` ports for every voice slot up to kMaxVoices, and
// returns false at the first port holding a non-finite sample.
bool portsFinite(VoiceModule& module, int outputs) {
    for (int o = 0; o < outputs; ++o)
        for (int v = 0; v < kMaxVoices; ++v)
            if (!allFinite(wholeBufferOf(module.outputPort(o, v)))) return false;
    return true;
}

// Drives one module class with hostile records and inputs at every rate.
template <typename Module, typename Params>
void driveHostile(const std::vector<std::int32_t>& inputCodes, const std::vector<std::int32_t>& outputCodes,
                  const std::vector<std::int32_t>& controlCodes, int outputBuffers) {
    // A fresh module and record per rate keeps state from one rate out of the next. SCOPED_TRACE
    // tags any failure with the rate.
    for (float rate : everyRate()) {
        SCOPED_TRACE(rate);
        Module module;
        Params params;
        // `params` keeps the set-up values and serves as the base record that each round copies.
        setUpModule(module, params, kMaxVoices, static_cast<std::int32_t>(rate));
        std::vector<std::unique_ptr<FakeSource>> sources;
        for (std::size_t k = 0; k < inputCodes.size(); ++k) {
            // Sources are held through unique_ptr so the port addresses given to connectInput stay
            // valid when the vector grows. Elements of a plain vector would move on reallocation,
            // leaving the module with dangling pointers.
            sources.push_back(std::make_unique<FakeSource>(static_cast<std::int32_t>(k % 2), static_cast<std::int32_t>(k % 3 == 0)));
            // Each source feeds the same input code on every voice.
            for (int v = 0; v < kMaxVoices; ++v) module.connectInput(inputCodes[k], &sources.back()->port, v);
        }
        for (std::int32_t code : outputCodes)
            for (int v = 0; v < kMaxVoices; ++v) ASSERT_NE(module.acquireOutput(code, v), nullptr);
        for (std::size_t round = 0; round < 160; ++round) {
            for (std::size_t k = 0; k < sources.size(); ++k) fillHostile(*sources[k], round + k);
            // Working on a copy keeps hostile values from accumulating in the base record, so each
            // round's record starts from the set-up values.
            Params hostile = params;
            fillRecord(hostile, round);
            // The control code cycles with the round. With three codes, round 4 sends its record
            // under controlCodes[1].
            module.control(hostile, controlCodes[round % controlCodes.size()]);
            if (round % 40 == 39) {
                // Every fortieth round tries a hostile rate and then restores the real one. Round
                // 39 tries hostileFloat(39) = 0.0f and round 79 tries 1.0e30f; later blocks run at
                // `rate` again.
                module.updateSampleRate(hostileFloat(round));  // refused unless usable
                module.updateSampleRate(rate);
            }
            // Hostile rounds can leave any voice state or count behind. Every tenth round
            // therefore reactivates every voice from the base record and then restores the full
            // voice count.
            if (round % 10 == 0) {
                // Keep voices active so that every path renders.
                for (int v = 0; v < kMaxVoices; ++v) {
                    // These writes persist in `params`, so later copies start with voiceIndex at
                    // the last voice and voiceState active. fillRecord overwrites both for every
                    // module that lists them.
                    params.voiceIndex = v;
                    params.voiceState = kVoiceActive;
                    module.control(params, Module::kVoiceStateCode);
                }
                params.voiceCount = kMaxVoices;
                module.control(params, Module::kVoiceCountCode);
            }
            // One block is rendered after each round's messages, and all outputs are checked
            // before the next round.
            module.processBlock();
            ASSERT_TRUE(portsFinite(module, outputBuffers)) << "round " << round;
        }
    }
}

}  // namespace

TEST(UtilityModulesHostile, SampleHoldStaysFinite) {
    // Two output buffers are checked: ports 0 and 1 of every voice.
    driveHostile<SampleHoldModule, SampleHoldParams>(
        {SampleHoldModule::kAudioInput, SampleHoldModule::kClockInput},
        {SampleHoldModule::kValueOutput, SampleHoldModule::kClockOutput},
        {SampleHoldModule::kSettingsCode, SampleHoldModule::kVoiceStateCode, SampleHoldModule::kVoiceCountCode}, 2);
}

TEST(UtilityModulesHostile, ElectronicSwitchStaysFinite) {
    // This list holds no settings code; a hostile record goes out under code 55 every third round,
    // beside the voice-state and voice-count codes.
    driveHostile<ElectronicSwitchModule, ElectronicSwitchParams>(
        {ElectronicSwitchModule::kInputA, ElectronicSwitchModule::kInputB, ElectronicSwitchModule::kClockInput},
        {ElectronicSwitchModule::kOutput},
        {ElectronicSwitchModule::kVoiceStateCode, ElectronicSwitchModule::kVoiceCountCode, 55}, 1);
}

TEST(UtilityModulesHostile, EnvFollowerStaysFinite) {
    driveHostile<EnvFollowerModule, EnvFollowerParams>(
        {EnvFollowerModule::kAudioInput}, {EnvFollowerModule::kOutput},
        {EnvFollowerModule::kSettingsCode, EnvFollowerModule::kVoiceStateCode, EnvFollowerModule::kVoiceCountCode}, 1);
}

// Driven by hand rather than through driveHostile, because the AM inputs need connectAmInput and
// each round sends six messages.
TEST(UtilityModulesHostile, VoltageProcessorsStayFinite) {
    // The AM inputs are connected below, after the plain inputs.
    for (float rate : everyRate()) {
        SCOPED_TRACE(rate);
        VoltageProcessorModule module;
        VoltageProcessorParams params;
        setUpModule(module, params, kMaxVoices, static_cast<std::int32_t>(rate));
        std::vector<std::unique_ptr<FakeSource>> sources;
        // Sixteen sources: c = 0 to 7 feed the plain inputs, and c = 8 to 15 feed AM input c - 8.
        for (int c = 0; c < 16; ++c) {
            sources.push_back(std::make_unique<FakeSource>(c % 2, c % 3 == 0 ? 1 : 0));
            for (int v = 0; v < kMaxVoices; ++v) {
                if (c < 8)
                    module.connectInput(c, &sources.back()->port, v);
                else
                    module.connectAmInput(c - 8, &sources.back()->port, v);
            }
        }
        // Outputs are acquired on even channels only (0, 2, 4 and so on). portsFinite then scans
        // kChannels ports.
        for (int c = 0; c < VoltageProcessorModule::kChannels; c += 2)
            for (int v = 0; v < kMaxVoices; ++v) ASSERT_NE(module.acquireOutput(c, v), nullptr);
        const std::int32_t codes[] = {VoltageProcessorModule::kGainCode, VoltageProcessorModule::kAmAmountCode,
                                      VoltageProcessorModule::kLinkCode, VoltageProcessorModule::kLagCode,
                                      VoltageProcessorModule::kVoiceStateCode, VoltageProcessorModule::kVoiceCountCode};
        for (std::size_t round = 0; round < 200; ++round) {
            for (std::size_t k = 0; k < sources.size(); ++k) fillHostile(*sources[k], round + k);
            // Message m of round r uses record offset r * 6 + m. Round 1's gain message therefore
            // uses offset 6 and its voice-count message offset 11, so the six fields never share
            // one shift.
            for (std::size_t m = 0; m < 6; ++m) {
                VoltageProcessorParams hostile = params;
                fillRecord(hostile, round * 6 + m);
                module.control(hostile, codes[m]);
            }
            // After the hostile messages, each round restores the voice count and activates every
            // voice, so every processBlock renders all paths.
            params.voiceCount = kMaxVoices;
            module.control(params, VoltageProcessorModule::kVoiceCountCode);
            for (int v = 0; v < kMaxVoices; ++v) {
                params.voiceIndex = v;
                params.voiceState = kVoiceActive;
                module.control(params, VoltageProcessorModule::kVoiceStateCode);
            }
            module.processBlock();
            ASSERT_TRUE(portsFinite(module, VoltageProcessorModule::kChannels)) << "round " << round;
        }
    }
}

TEST(UtilityModulesHostile, TrackingStaysFiniteAndInsideItsCurve) {
    // The first half reuses driveHostile for finiteness; the loop below adds the range check.
    driveHostile<TrackingModule, TrackingParams>(
        {TrackingModule::kInput}, {TrackingModule::kOutput},
        {TrackingModule::kSettingsCode, TrackingModule::kVoiceStateCode, TrackingModule::kVoiceCountCode}, 1);

    // With a curve between -1 and 1 and no smoothing, every output lies on the curve's range,
    // whatever the input, the amount and the frequency.
    for (float rate : everyRate()) {
        SCOPED_TRACE(rate);
        TrackingModule module;
        TrackingParams params;
        // Two voices are served; the output watched is voice 1's.
        setUpModule(module, params, 2, static_cast<std::int32_t>(rate));
        std::array<float, kTrackingCurvePoints> curve{};
        // sin(0.1 i) lies in [-1, 1], so the curve's range is [-1, 1] once point 4 is reset to 0.
        for (int i = 0; i < kTrackingCurvePoints; ++i) curve[static_cast<std::size_t>(i)] = std::sin(0.1f * i);
        curve[3] = kNaN;  // a point that is not a number reads 0
        curve[4] = kInf;  // an infinite one reads the limit; overwritten below
        // The first load carries a NaN and an infinite point. The second load passes the repaired
        // array with a count beyond the array's length, and the range assertions below must still
        // hold.
        module.loadCurve(curve.data(), kTrackingCurvePoints);
        curve[4] = 0.0f;
        module.loadCurve(curve.data(), 100000);  // more points than the curve holds
        FakeSource in(1, 0);
        for (int v = 0; v < kMaxVoices; ++v) module.connectInput(TrackingModule::kInput, &in.port, v);
        SignalPort* out = module.acquireOutput(TrackingModule::kOutput, 1);
        // Amount changes every 16 rounds and rate every 5, so each amount meets many inputs and
        // rates. Round 80, for instance, feeds NaN with amount 1.0e-40f and rate NaN.
        for (std::size_t round = 0; round < 300; ++round) {
            in.fill(hostileFloat(round));
            params.amount = hostileFloat(round / 16);
            params.rate = hostileFloat(round / 5);
            // Smoothing and tempo sync are rewritten every round, so the no-smoothing condition of
            // the range check always holds.
            params.smoothing = 0.0f;
            params.tempoSync = 0;
            module.control(params, TrackingModule::kSettingsCode);
            module.processBlock();
            // Only the block just rendered is checked; ASSERT stops the test at the first sample
            // outside [-1, 1].
            for (float x : blockOf(*out)) {
                ASSERT_GE(x, -1.0f) << "round " << round;
                ASSERT_LE(x, 1.0f) << "round " << round;
            }
            EXPECT_TRUE(std::isfinite(module.currentValue()));
        }
    }
}

TEST(UtilityModulesHostile, SequencerStaysFiniteAndInsideItsSteps) {
    std::vector<std::int32_t> inputs;
    // Input and output codes are taken as the contiguous range between the first and last named
    // codes.
    for (std::int32_t code = SequencerModule::kInputOnOff; code <= SequencerModule::kInputReset; ++code) inputs.push_back(code);
    std::vector<std::int32_t> outputs;
    for (std::int32_t code = SequencerModule::kOutputA; code <= SequencerModule::kOutputFirstStep; ++code) outputs.push_back(code);
    for (float rate : everyRate()) {
        SCOPED_TRACE(rate);
        SequencerModule module;
        SequencerParams params;
        params.voiceCount = kMaxVoices;
        params.blockLength = kBlock;
        params.historyLength = kHistoryLength;
        // Init is called directly with block and history lengths rather than through setUpModule;
        // it must return 0.
        ASSERT_EQ(module.init(params, SequencerModule::kSetupCode, static_cast<std::int32_t>(rate)), 0);
        std::vector<std::unique_ptr<FakeSource>> sources;
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            sources.push_back(std::make_unique<FakeSource>(1, static_cast<std::int32_t>(k % 2)));
            for (int v = 0; v < kMaxVoices; ++v) module.connectInput(inputs[k], &sources.back()->port, v);
        }
        for (std::int32_t code : outputs)
            for (int v = 0; v < kMaxVoices; ++v) ASSERT_NE(module.acquireOutput(code, v), nullptr);
        const std::int32_t codes[] = {SequencerModule::kStepValueCode, SequencerModule::kClockCode,
                                      SequencerModule::kStepBusCode,   SequencerModule::kStepButtonCode,
                                      SequencerModule::kResetRequestCode, SequencerModule::kRunStopRequestCode,
                                      SequencerModule::kResetCode,     SequencerModule::kVoiceCountCode};
        for (std::size_t round = 0; round < 400; ++round) {
            for (std::size_t k = 0; k < sources.size(); ++k) fillHostile(*sources[k], round + k);
            SequencerParams hostile = params;
            fillRecord(hostile, round);
            // The eight codes cycle, so each message kind gets the hostile record once every eight
            // rounds.
            module.control(hostile, codes[round % 8]);
            module.processBlock();
            ASSERT_TRUE(portsFinite(module, 10)) << "round " << round;
            // The current step must stay within [0, kSequencerSteps) whatever step value was sent,
            // including INT_MIN and INT_MAX.
            ASSERT_GE(module.currentStep(), 0);
            ASSERT_LT(module.currentStep(), kSequencerSteps);
            int lit = 0;
            for (int k = 0; k < kSequencerSteps; ++k) lit += module.isStepLampOn(k);
            // One or two lamps must be lit. The test below shows a case where two light.
            ASSERT_TRUE(lit == 1 || lit == 2) << "round " << round;
        }
    }
}

// Switching to 8 steps while standing on step 11 keeps the step in the first row: B reads step
// 11 (inside the sixteen), the lamps of 3 and 11 light.
TEST(UtilityModulesHostile, SequencerIntoEightStepsFromTheSecondRow) {
    SequencerModule module;
    SequencerParams params;
    params.voiceCount = 1;
    ASSERT_EQ(module.init(params, SequencerModule::kSetupCode, 44100), 0);
    SignalPort* b = module.acquireOutput(SequencerModule::kOutputB, 0);
    // Every step gets value 0.05 * step, and only step 11 gets flag 0.
    for (std::int32_t step = 0; step < kSequencerSteps; ++step) {
        params.step = step;
        params.stepValue = 0.05f * static_cast<float>(step);
        params.flag = step == 11 ? 0 : 1;
        module.control(params, SequencerModule::kStepValueCode);
    }
    // Resending step 11 with flag 0 makes it the current step, as the assertion confirms.
    params.step = 11;
    params.stepValue = 0.55f;
    params.flag = 0;
    module.control(params, SequencerModule::kStepValueCode);
    ASSERT_EQ(module.currentStep(), 11);
    // With sixteenSteps 0 the clock message moves step 11 to 3, which is 11 - 8.
    params.sixteenSteps = 0;
    params.rate = 1.0f;
    params.width = 0.5f;
    module.control(params, SequencerModule::kClockCode);
    EXPECT_EQ(module.currentStep(), 3);
    for (int k = 0; k < kSequencerSteps; ++k) EXPECT_EQ(module.isStepLampOn(k), k == 3 || k == 11 ? 1 : 0) << k;
    // After three blocks, output B's last sample reads step 11's value: 0.05 * 11, resent as 0.55.
    for (int block = 0; block < 3; ++block) module.processBlock();
    EXPECT_NEAR(b->samples[kBlock - 1], 0.55f, 1e-5f);
}

// The engine as a whole: every control message of these modules filled with hostile values, the
// modules patched into one another and fed with huge host audio, at every rate; each module
// output in turn reaches the left and right channels, which stay finite.
TEST(UtilityModulesHostile, EngineStaysFiniteUnderHostileMessages) {
    // There are 22 outputs, shown in pairs: 11 pairs of 30 blocks each, or 330 rounds per rate.
    const std::int32_t observed[] = {
        OUTPUT_SAMPLE_HOLD,          OUTPUT_CLOCK_SAMPLE_HOLD,    OUTPUT_ELECT_SWITCH,
        OUTPUT_ENV_FOLLOW,           OUTPUT_1_2_VOLTAGE_PROCESSOR, OUTPUT_3_4_VOLTAGE_PROCESSOR,
        OUTPUT_5_6_VOLTAGE_PROCESSOR, OUTPUT_7_VOLTAGE_PROCESSOR,  OUTPUT_1_TRACKING,
        OUTPUT_2_TRACKING,           OUTPUT_3_TRACKING,           OUTPUT_4_TRACKING,
        OUTPUT_A_SEQUENCER,          OUTPUT_B_SEQUENCER,          OUTPUT_QUANTIZED_A_SEQUENCER,
        OUTPUT_QUANTIZED_B_SEQUENCER, OUTPUT_CLOCK_SEQUENCER,      OUTPUT_CLOCK_GATE_SEQUENCER,
        OUTPUT_GATE_BUS1_SEQUENCER,  OUTPUT_GATE_BUS2_SEQUENCER,  OUTPUT_GATE_BUS3_SEQUENCER,
        OUTPUT_POSITION1_SEQUENCER,
    };
    const std::int32_t messages[] = {CTRL_SAMPLE_HOLD, CTRL_ENV_FOLLOWER, CTRL_VP_GAIN,   CTRL_VP_AM,
                                     CTRL_VP_LINK,     CTRL_VP_LAG,       CTRL_TRACKING,  CTRL_SEQ_STEP_VALUE,
                                     CTRL_SEQ_CLOCK,   CTRL_SEQ_STEP,     CTRL_SEQ_RESET, CTRL_SEQ_RUN,
                                     CTRL_SEQ_STEP_BUS, CTRL_VOICES,      CTRL_PLAY_MODE, CTRL_MOD_WHEEL,
                                     CTRL_HOLD,        CTRL_EXTERNAL_AUDIO};
    for (float rate : everyRate()) {
        SCOPED_TRACE(rate);
        EngineRig rig(rate);
        // The host audio holds each hostile value for 37 samples, so sample n reads hostileFloat(n
        // / 37).
        rig.external = [](std::int64_t n) { return hostileFloat(static_cast<std::size_t>(n / 37)); };
        const std::pair<std::int32_t, std::int32_t> cables[] = {
            {OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_SAMPLE_HOLD},    {OUTPUT_SAMPLE_HOLD, IN_A_ELECT_SWITCH},
            {OUTPUT_EXTERNAL_AUDIO, IN_B_ELECT_SWITCH},       {OUTPUT_CLOCK_SAMPLE_HOLD, IN_CLK_ELECT_SWITCH},
            {OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_ENV_FOLLOW},     {OUTPUT_EXTERNAL_AUDIO, IN_1_VOLTAGE_PROCESSOR},
            {OUTPUT_ELECT_SWITCH, IN_2_VOLTAGE_PROCESSOR},    {OUTPUT_ENV_FOLLOW, IN_3_VOLTAGE_PROCESSOR},
            {OUTPUT_SAMPLE_HOLD, IN_4_VOLTAGE_PROCESSOR},     {OUTPUT_EXTERNAL_AUDIO, IN_5_VOLTAGE_PROCESSOR},
            {OUTPUT_A_SEQUENCER, IN_6_VOLTAGE_PROCESSOR},     {OUTPUT_1_TRACKING, IN_7_VOLTAGE_PROCESSOR},
            {OUTPUT_EXTERNAL_AUDIO, IN_8_VOLTAGE_PROCESSOR},  {OUTPUT_EXTERNAL_AUDIO, IN_AM_1_VOLTAGE_PROCESSOR},
            {OUTPUT_ENV_FOLLOW, IN_AM_3_VOLTAGE_PROCESSOR},   {OUTPUT_EXTERNAL_AUDIO, IN_AM_5_VOLTAGE_PROCESSOR},
            {OUTPUT_SAMPLE_HOLD, IN_AM_7_VOLTAGE_PROCESSOR},  {OUTPUT_EXTERNAL_AUDIO, IN_1_TRACKING},
            {OUTPUT_1_2_VOLTAGE_PROCESSOR, IN_2_TRACKING},    {OUTPUT_EXTERNAL_AUDIO, IN_3_TRACKING},
            {OUTPUT_EXTERNAL_AUDIO, IN_KEYBOARD_SEQUENCEUR},  {OUTPUT_EXTERNAL_AUDIO, IN_CLOCK_FM_SEQUENCEUR},
            {OUTPUT_EXTERNAL_AUDIO, IN_CLOCK_PWM_SEQUENCEUR}, {OUTPUT_EXTERNAL_AUDIO, IN_A_SEQUENCEUR},
            {OUTPUT_3_4_VOLTAGE_PROCESSOR, IN_B_SEQUENCEUR},  {OUTPUT_EXTERNAL_AUDIO, IN_TRIGG_ON_SEQUENCEUR},
            {OUTPUT_MOLETTE, IN_TRIGG_OFF_SEQUENCEUR},        {OUTPUT_FOOT_SWITCH, IN_TRIGG_ON_OFF_SEQUENCEUR},
            {OUTPUT_EXTERNAL_AUDIO, IN_TRIGG_STEP_SEQUENCEUR}, {OUTPUT_CLOCK_SEQUENCER, IN_TRIGG_RESET_SEQUENCEUR},
        };
        for (const auto& [output, input] : cables) rig.connect(output, input);
        std::array<float, kTrackingCurvePoints> curve{};
        // The tracking curves themselves are hostile: curve[i] = hostileFloat(i), so they include
        // NaN, infinities and huge values.
        for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = hostileFloat(i);
        for (std::int32_t k = 0; k < 4; ++k) rig.engine.loadTrackingCurve(k, curve.data(), kTrackingCurvePoints);
        // Poly play mode is set before the four notes, so each note can take its own voice.
        rig.send(CTRL_PLAY_MODE, [](ControlMessage& m) { m.playMode = kPlayPoly; });
        for (std::int32_t note : {60, 64, 67, 71}) rig.noteOn(note);

        std::size_t round = 0;
        // The condition k + 1 < size keeps each pair in range; with 22 outputs, k runs 0, 2, … 20.
        for (std::size_t k = 0; k + 1 < std::size(observed); k += 2) {
            // Both mixer inputs are disconnected before the next pair is shown, so each channel
            // carries only its observed output.
            rig.disconnect(IN_LEFT_MIXER);
            rig.disconnect(IN_RIGHT_MIXER);
            rig.showLeft(observed[k]);
            rig.showRight(observed[k + 1]);
            for (int block = 0; block < 30; ++block, ++round) {
                const std::int32_t id = messages[round % std::size(messages)];
                // The round is captured by value, and every message fills the same fields at
                // shifted offsets, whatever its id. The note stays -1 throughout.
                rig.send(id, [round](ControlMessage& m) {
                    m.flag = hostileInt(round);
                    m.note = -1;
                    m.attack = hostileFloat(round);
                    m.sustain = hostileFloat(round + 1);
                    m.range = hostileInt(round + 1);
                    m.width = hostileFloat(round + 2);
                    m.voiceCount = hostileInt(round + 2);
                    m.playMode = hostileInt(round + 3);
                    m.random = hostileInt(round + 4);
                    m.modWheel = hostileFloat(round + 3);
                    m.channel = hostileInt(round + 5);
                    m.gain = hostileFloat(round + 4);
                    m.link = hostileInt(round + 6);
                    // amount[0] to amount[4] take hostileFloat(round + 5) to hostileFloat(round +
                    // 9).
                    for (std::size_t a = 0; a < 5; ++a) m.amount[a] = hostileFloat(round + 5 + a);
                    m.tempoSync = hostileInt(round + 7);
                    m.tempo = hostileFloat(round + 10);
                    m.tempoRatio = hostileInt(round + 8);
                    m.rate = hostileFloat(round + 11);
                    m.step = hostileInt(round + 9);
                    m.stepValue = hostileFloat(round + 12);
                    m.busMode = hostileInt(round + 10);
                });
                std::vector<float> left, right;
                // One block is rendered per message, and both channels are checked before the next
                // one is sent.
                rig.render(1, &left, &right);
                ASSERT_TRUE(allFinite(left)) << "output " << observed[k] << " round " << round;
                ASSERT_TRUE(allFinite(right)) << "output " << observed[k + 1] << " round " << round;
            }
        }
    }
}
