// The 265 internal parameters: for each id its text key in the preset, bank and controller-map
// files, the place of its value in the program record, the kind of value it holds and, for a
// cable input, the engine input it feeds. The table keeps the record's order, module by module,
// so that it reads side by side with the record layout; lookups by id go through an index built
// from it at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trelmon {

// Ids 0 to 264 are stored parameters and notices; ids above (and below) only travel to the
// editor.
inline constexpr int kParameterCount = 265;
inline constexpr int kFirstCurveNotice = 259;
inline constexpr int kMidiChannelParameter = 264;

enum class ParameterKind : std::uint8_t {
    Continuous,   // 0 to 1, converted through a taper or used as it is
    Switch2,      // below 0.5 / 0.5 and above
    Switch3,      // below 1/3 / below 2/3 / 2/3 and above
    Switch5,      // below 0.2, 0.4, 0.6, 0.8 / 0.8 and above
    Button,       // momentary: the value is its pressed state
    Cable,        // OutputId of the source, -1 pre-wired source, -2 no connection
    Selection,    // index divided by count of the bank, sub-bank or preset
    VoiceCount,   // the voice count minus 1
    MidiChannel,  // 0 any channel, 1 to 16 one channel
    CurveNotice,  // not stored: hands a tracking curve to the engine
};

struct ParameterInfo {
    std::int16_t id;
    const char* key;          // nullptr: the value appears in no file
    std::int16_t byte;        // offset of the value in the program record; a notice: its curve
    ParameterKind kind;
    std::int8_t input = -1;   // the InputId a cable parameter feeds
};

// clang-format off
// Offsets are those of the record layout; id 140 has its word at 740, between the chorus dry/wet
// and the delay feedbacks.
inline constexpr ParameterInfo kParameterTable[] = {
    // Oscillator 1
    {0, "WIDTH_OSC1", 36, ParameterKind::Continuous},
    {1, "FINE_TUNE_OSC1", 40, ParameterKind::Continuous},
    {2, "COARSE_TUNE_OSC1", 44, ParameterKind::Continuous},
    {3, "AMOUNT_FM1_OSC1", 48, ParameterKind::Continuous},
    {4, "AMOUNT_FM2_OSC1", 52, ParameterKind::Continuous},
    {5, "AMOUNT_FM3_OSC1", 56, ParameterKind::Continuous},
    {6, "AMOUNT_FM4_OSC1", 60, ParameterKind::Continuous},
    {7, "AMOUNT_PWM_OSC1", 64, ParameterKind::Continuous},
    {118, "RANGE_OSC1", 68, ParameterKind::Switch5},
    {119, "SYNCHRO_OSC1", 72, ParameterKind::Switch2},
    {178, "IN_FM1_OSC1", 76, ParameterKind::Cable, 0},
    {179, "IN_FM2_OSC1", 80, ParameterKind::Cable, 1},
    {180, "IN_FM3_OSC1", 84, ParameterKind::Cable, 2},
    {181, "IN_FM4_OSC1", 88, ParameterKind::Cable, 3},
    {182, "IN_PWM_OSC1", 92, ParameterKind::Cable, 4},
    // Oscillator 2
    {8, "WIDTH_OSC2", 96, ParameterKind::Continuous},
    {9, "FINE_TUNE_OSC2", 100, ParameterKind::Continuous},
    {10, "COARSE_TUNE_OSC2", 104, ParameterKind::Continuous},
    {11, "AMOUNT_FM1_OSC2", 108, ParameterKind::Continuous},
    {12, "AMOUNT_FM2_OSC2", 112, ParameterKind::Continuous},
    {13, "AMOUNT_FM3_OSC2", 116, ParameterKind::Continuous},
    {14, "AMOUNT_FM4_OSC2", 120, ParameterKind::Continuous},
    {15, "AMOUNT_PWM_OSC2", 124, ParameterKind::Continuous},
    {120, "RANGE_OSC2", 128, ParameterKind::Switch5},
    {121, "SYNCHRO_OSC2", 132, ParameterKind::Switch2},
    {183, "IN_FM1_OSC2", 136, ParameterKind::Cable, 6},
    {184, "IN_FM2_OSC2", 140, ParameterKind::Cable, 7},
    {185, "IN_FM3_OSC2", 144, ParameterKind::Cable, 8},
    {186, "IN_FM4_OSC2", 148, ParameterKind::Cable, 9},
    {187, "IN_PWM_OSC2", 152, ParameterKind::Cable, 10},
    // Oscillator 3
    {16, "WIDTH_OSC3", 156, ParameterKind::Continuous},
    {17, "FINE_TUNE_OSC3", 160, ParameterKind::Continuous},
    {18, "COARSE_TUNE_OSC3", 164, ParameterKind::Continuous},
    {19, "AMOUNT_FM1_OSC3", 168, ParameterKind::Continuous},
    {20, "AMOUNT_FM2_OSC3", 172, ParameterKind::Continuous},
    {21, "AMOUNT_FM3_OSC3", 176, ParameterKind::Continuous},
    {22, "AMOUNT_FM4_OSC3", 180, ParameterKind::Continuous},
    {23, "AMOUNT_PWM_OSC3", 184, ParameterKind::Continuous},
    {122, "RANGE_OSC3", 188, ParameterKind::Switch5},
    {123, "SYNCHRO_OSC3", 192, ParameterKind::Switch2},
    {188, "IN_FM1_OSC3", 196, ParameterKind::Cable, 12},
    {189, "IN_FM2_OSC3", 200, ParameterKind::Cable, 13},
    {190, "IN_FM3_OSC3", 204, ParameterKind::Cable, 14},
    {191, "IN_FM4_OSC3", 208, ParameterKind::Cable, 15},
    {192, "IN_PWM_OSC3", 212, ParameterKind::Cable, 16},
    // Filter
    {24, "FINE_TUNE_FILTER", 216, ParameterKind::Continuous},
    {25, "COARSE_TUNE_FILTER", 220, ParameterKind::Continuous},
    {26, "RESONANCE_FILTER", 224, ParameterKind::Continuous},
    {27, "NOTCH_FREQ_FILTER", 228, ParameterKind::Continuous},
    {28, "AMOUNT_AUDIO1_FILTER", 232, ParameterKind::Continuous},
    {29, "AMOUNT_AUDIO2_FILTER", 236, ParameterKind::Continuous},
    {30, "AMOUNT_AUDIO3_FILTER", 240, ParameterKind::Continuous},
    {31, "AMOUNT_AUDIO4_FILTER", 244, ParameterKind::Continuous},
    {32, "AMOUNT_AUDIO5_FILTER", 248, ParameterKind::Continuous},
    {33, "AMOUNT_FM1_FILTER", 252, ParameterKind::Continuous},
    {34, "AMOUNT_FM2_FILTER", 256, ParameterKind::Continuous},
    {35, "AMOUNT_FM3_FILTER", 260, ParameterKind::Continuous},
    {124, "TYPE_FILTER", 264, ParameterKind::Switch5},
    {193, "IN_AUDIO1_FILTER", 268, ParameterKind::Cable, 18},
    {194, "IN_AUDIO2_FILTER", 272, ParameterKind::Cable, 19},
    {195, "IN_AUDIO3_FILTER", 276, ParameterKind::Cable, 20},
    {196, "IN_AUDIO4_FILTER", 280, ParameterKind::Cable, 21},
    {197, "IN_AUDIO5_FILTER", 284, ParameterKind::Cable, 22},
    {198, "IN_FM1_FILTER", 288, ParameterKind::Cable, 23},
    {199, "IN_FM2_FILTER", 292, ParameterKind::Cable, 24},
    {200, "IN_FM3_FILTER", 296, ParameterKind::Cable, 25},
    // Envelopes
    {36, "ATTACK_ENVELOPPE1", 300, ParameterKind::Continuous},
    {37, "DECAY_ENVELOPPE1", 304, ParameterKind::Continuous},
    {38, "SUSTAIN_ENVELOPPE1", 308, ParameterKind::Continuous},
    {39, "RELEASE_ENVELOPPE1", 312, ParameterKind::Continuous},
    {40, "ATTACK_ENVELOPPE2", 316, ParameterKind::Continuous},
    {41, "RELEASE_ENVELOPPE2", 320, ParameterKind::Continuous},
    {125, "START_ENVELOPPES", 324, ParameterKind::Button},
    {126, "CHOIX_TRIGG_ENVELOPPES", 328, ParameterKind::Switch2},
    {201, "IN_TRIGG_ENVELOPPE_ADSR", 332, ParameterKind::Cable, 26},
    {202, "IN_TRIGG_ENVELOPPE_ALL", 336, ParameterKind::Cable, 27},
    // VCA
    {42, "AMOUNT_AUDIO1_VCA", 340, ParameterKind::Continuous},
    {43, "AMOUNT_AUDIO2_VCA", 344, ParameterKind::Continuous},
    {44, "AMOUNT_AM_LIN_VCA", 348, ParameterKind::Continuous},
    {45, "AMOUNT_AM_EXP_VCA", 352, ParameterKind::Continuous},
    {207, "MODE_AM1_VCA", 372, ParameterKind::Switch2},
    {208, "MODE_AM2_VCA", 376, ParameterKind::Switch2},
    {203, "IN_AUDIO1_VCA", 356, ParameterKind::Cable, 28},
    {204, "IN_AUDIO2_VCA", 360, ParameterKind::Cable, 29},
    {205, "IN_AM_LIN_VCA", 364, ParameterKind::Cable, 30},
    {206, "IN_AM_EXP_VCA", 368, ParameterKind::Cable, 31},
    // Mixer
    {46, "AMOUNT_AUDIO1_MIXER", 380, ParameterKind::Continuous},
    {47, "AMOUNT_AUDIO2_MIXER", 384, ParameterKind::Continuous},
    {48, "AMOUNT_PAN_MIXER", 388, ParameterKind::Continuous},
    {209, "IN_AUDIO1_MIXER", 392, ParameterKind::Cable, 33},
    {210, "IN_AUDIO2_MIXER", 396, ParameterKind::Cable, 34},
    {211, "IN_LEFT_MIXER", 400, ParameterKind::Cable, 35},
    {212, "IN_RIGHT_MIXER", 404, ParameterKind::Cable, 36},
    {213, "IN_PAN_MIXER", 408, ParameterKind::Cable, 32},
    // Reverb
    {49, "AMOUNT_LEFT_REVERB", 412, ParameterKind::Continuous},
    {50, "AMOUNT_RIGHT_REVERB", 416, ParameterKind::Continuous},
    {214, "IN_AUDIO_REVERB", 420, ParameterKind::Cable, 38},
    // Envelope follower
    {51, "AMOUNT_AUDIO_ENV_FOLLOW", 424, ParameterKind::Continuous},
    {215, "IN_AUDIO_ENV_FOLLOW", 428, ParameterKind::Cable, 39},
    // Ring modulator
    {52, "AMOUNT_AUDIO1_RINGMOD", 432, ParameterKind::Continuous},
    {53, "AMOUNT_AUDIO2_RINGMOD", 436, ParameterKind::Continuous},
    {127, "SELECT_DC_RINGMOD", 440, ParameterKind::Switch2},
    {128, "SELECT_HQ_RINGMOD", 444, ParameterKind::Switch2},
    {216, "IN_AUDIO1_RINGMOD", 448, ParameterKind::Cable, 40},
    {217, "IN_AUDIO2_RINGMOD", 452, ParameterKind::Cable, 41},
    // Noise
    {54, "CUTOFFF_NOISE", 456, ParameterKind::Continuous},
    {55, "LEVEL_NOISE", 460, ParameterKind::Continuous},
    // Sample and hold
    {56, "LEVEL_SAMPLE_HOLD", 464, ParameterKind::Continuous},
    {57, "RATE_SAMPLE_HOLD", 468, ParameterKind::Continuous},
    {142, "SYNCHRO_SAMPLE_HOLD", 472, ParameterKind::Switch2},
    {218, "IN_AUDIO_SAMPLE_HOLD", 476, ParameterKind::Cable, 42},
    {219, "IN_CLOCK_SAMPLE_HOLD", 480, ParameterKind::Cable, 43},
    // Electronic switch
    {220, "IN_A_ELECT_SWITCH", 484, ParameterKind::Cable, 44},
    {221, "IN_B_ELECT_SWITCH", 488, ParameterKind::Cable, 45},
    {222, "IN_CLK_ELECT_SWITCH", 492, ParameterKind::Cable, 46},
    // Voltage processors
    {58, "MIXE_1_2_VOLTAGE_PROCESSOR", 496, ParameterKind::Continuous},
    {59, "MIXE_3_4_VOLTAGE_PROCESSOR", 500, ParameterKind::Continuous},
    {60, "MIXE_5_6_VOLTAGE_PROCESSOR", 504, ParameterKind::Continuous},
    {61, "LEVEL_7_VOLTAGE_PROCESSOR", 508, ParameterKind::Continuous},
    {62, "LAG_1_2_VOLTAGE_PROCESSOR", 512, ParameterKind::Continuous},
    {63, "LAG_3_4_VOLTAGE_PROCESSOR", 516, ParameterKind::Continuous},
    {64, "LAG_5_6_VOLTAGE_PROCESSOR", 520, ParameterKind::Continuous},
    {65, "LAG_7_VOLTAGE_PROCESSOR", 524, ParameterKind::Continuous},
    {66, "AMOUNT_AM_1_VOLTAGE_PROCESSOR", 604, ParameterKind::Continuous},
    {67, "AMOUNT_AM_3_VOLTAGE_PROCESSOR", 608, ParameterKind::Continuous},
    {68, "AMOUNT_AM_5_VOLTAGE_PROCESSOR", 612, ParameterKind::Continuous},
    {69, "AMOUNT_AM_7_VOLTAGE_PROCESSOR", 616, ParameterKind::Continuous},
    {129, "LINK_3_4_VOLTAGE_PROCESSOR", 528, ParameterKind::Switch2},
    {130, "LINK_5_6_VOLTAGE_PROCESSOR", 532, ParameterKind::Switch2},
    {131, "LINK_7_VOLTAGE_PROCESSOR", 536, ParameterKind::Switch2},
    {132, "INV_1_2_VOLTAGE_PROCESSOR", 540, ParameterKind::Switch2},
    {133, "INV_3_4_VOLTAGE_PROCESSOR", 544, ParameterKind::Switch2},
    {134, "INV_5_6_VOLTAGE_PROCESSOR", 548, ParameterKind::Switch2},
    {135, "INV_7_VOLTAGE_PROCESSOR", 552, ParameterKind::Switch2},
    {223, "IN_1_VOLTAGE_PROCESSOR", 556, ParameterKind::Cable, 47},
    {224, "IN_2_VOLTAGE_PROCESSOR", 560, ParameterKind::Cable, 48},
    {225, "IN_3_VOLTAGE_PROCESSOR", 564, ParameterKind::Cable, 49},
    {226, "IN_4_VOLTAGE_PROCESSOR", 568, ParameterKind::Cable, 50},
    {227, "IN_5_VOLTAGE_PROCESSOR", 572, ParameterKind::Cable, 51},
    {228, "IN_6_VOLTAGE_PROCESSOR", 576, ParameterKind::Cable, 52},
    {229, "IN_7_VOLTAGE_PROCESSOR", 580, ParameterKind::Cable, 53},
    {230, "IN_8_VOLTAGE_PROCESSOR", 584, ParameterKind::Cable, 54},
    {231, "IN_AM_1_VOLTAGE_PROCESSOR", 588, ParameterKind::Cable, 71},
    {232, "IN_AM_3_VOLTAGE_PROCESSOR", 592, ParameterKind::Cable, 72},
    {233, "IN_AM_5_VOLTAGE_PROCESSOR", 596, ParameterKind::Cable, 73},
    {234, "IN_AM_7_VOLTAGE_PROCESSOR", 600, ParameterKind::Cable, 74},
    // Tracking modules
    {70, "AMOUNT_1_TRACKING", 620, ParameterKind::Continuous},
    {71, "AMOUNT_2_TRACKING", 624, ParameterKind::Continuous},
    {72, "AMOUNT_3_TRACKING", 628, ParameterKind::Continuous},
    {73, "AMOUNT_4_TRACKING", 632, ParameterKind::Continuous},
    {74, "SMOOTH_1_TRACKING", 636, ParameterKind::Continuous},
    {75, "SMOOTH_2_TRACKING", 640, ParameterKind::Continuous},
    {76, "SMOOTH_3_TRACKING", 644, ParameterKind::Continuous},
    {77, "SMOOTH_4_TRACKING", 648, ParameterKind::Continuous},
    {78, "FREQ_1_TRACKING", 652, ParameterKind::Continuous},
    {79, "FREQ_2_TRACKING", 656, ParameterKind::Continuous},
    {80, "FREQ_3_TRACKING", 660, ParameterKind::Continuous},
    {81, "FREQ_4_TRACKING", 664, ParameterKind::Continuous},
    {143, "SYNCHRO_1_TRACKING", 668, ParameterKind::Switch2},
    {144, "SYNCHRO_2_TRACKING", 672, ParameterKind::Switch2},
    {145, "SYNCHRO_3_TRACKING", 676, ParameterKind::Switch2},
    {146, "SYNCHRO_4_TRACKING", 680, ParameterKind::Switch2},
    {235, "IN_1_TRACKING", 684, ParameterKind::Cable, 55},
    {236, "IN_2_TRACKING", 688, ParameterKind::Cable, 56},
    {237, "IN_3_TRACKING", 692, ParameterKind::Cable, 57},
    {238, "IN_4_TRACKING", 696, ParameterKind::Cable, 58},
    // LFO and vibrato
    {82, "SPEED_LFO", 700, ParameterKind::Continuous},
    {83, "DEPTH_VIBRATO", 704, ParameterKind::Continuous},
    {84, "DELAI_VIBRATO", 708, ParameterKind::Continuous},
    {85, "AMOUNT_AM_LFO", 716, ParameterKind::Continuous},
    {141, "SYNCHRO_LFO", 712, ParameterKind::Switch2},
    {239, "IN_EXTERNE_VIBRATO", 720, ParameterKind::Cable, 37},
    {240, "IN_AM_LFO", 724, ParameterKind::Cable, 70},
    // Chorus
    {86, "RATE_CHORUS", 728, ParameterKind::Continuous},
    {87, "DEPTH_CHORUS", 732, ParameterKind::Continuous},
    {88, "DRY_WET_CHORUS", 736, ParameterKind::Continuous},
    {140, "ON_CHORUS", 740, ParameterKind::Switch2},
    // Stereo delay
    {89, "FEEDBACK_LEFT_DELAY", 744, ParameterKind::Continuous},
    {90, "FEEDBACK_RIGHT_DELAY", 748, ParameterKind::Continuous},
    {91, "DRY_WET_DELAY", 764, ParameterKind::Continuous},
    {136, "TIME_LEFT_DELAY", 752, ParameterKind::Continuous},
    {137, "TIME_RIGHT_DELAY", 756, ParameterKind::Continuous},
    {138, "SYNCHRO_DELAY", 760, ParameterKind::Switch2},
    {139, "ON_DELAY", 768, ParameterKind::Switch2},
    // Sequencer
    {92, "SET_PAS1_SEQUENCEUR", 772, ParameterKind::Continuous},
    {93, "SET_PAS2_SEQUENCEUR", 776, ParameterKind::Continuous},
    {94, "SET_PAS3_SEQUENCEUR", 780, ParameterKind::Continuous},
    {95, "SET_PAS4_SEQUENCEUR", 784, ParameterKind::Continuous},
    {96, "SET_PAS5_SEQUENCEUR", 788, ParameterKind::Continuous},
    {97, "SET_PAS6_SEQUENCEUR", 792, ParameterKind::Continuous},
    {98, "SET_PAS7_SEQUENCEUR", 796, ParameterKind::Continuous},
    {99, "SET_PAS8_SEQUENCEUR", 800, ParameterKind::Continuous},
    {100, "SET_PAS9_SEQUENCEUR", 804, ParameterKind::Continuous},
    {101, "SET_PAS10_SEQUENCEUR", 808, ParameterKind::Continuous},
    {102, "SET_PAS11_SEQUENCEUR", 812, ParameterKind::Continuous},
    {103, "SET_PAS12_SEQUENCEUR", 816, ParameterKind::Continuous},
    {104, "SET_PAS13_SEQUENCEUR", 820, ParameterKind::Continuous},
    {105, "SET_PAS14_SEQUENCEUR", 824, ParameterKind::Continuous},
    {106, "SET_PAS15_SEQUENCEUR", 828, ParameterKind::Continuous},
    {107, "SET_PAS16_SEQUENCEUR", 832, ParameterKind::Continuous},
    {108, "RATE_SEQUENCEUR", 912, ParameterKind::Continuous},
    {109, "AMOUNT_FM_SEQUENCEUR", 916, ParameterKind::Continuous},
    {110, "AMOUNT_PWM_SEQUENCEUR", 920, ParameterKind::Continuous},
    {111, "WIDTH_SEQUENCEUR", 924, ParameterKind::Continuous},
    {147, "SWITCH_PAS1_SEQUENCEUR", 844, ParameterKind::Switch3},
    {148, "SWITCH_PAS2_SEQUENCEUR", 848, ParameterKind::Switch3},
    {149, "SWITCH_PAS3_SEQUENCEUR", 852, ParameterKind::Switch3},
    {150, "SWITCH_PAS4_SEQUENCEUR", 856, ParameterKind::Switch3},
    {151, "SWITCH_PAS5_SEQUENCEUR", 860, ParameterKind::Switch3},
    {152, "SWITCH_PAS6_SEQUENCEUR", 864, ParameterKind::Switch3},
    {153, "SWITCH_PAS7_SEQUENCEUR", 868, ParameterKind::Switch3},
    {154, "SWITCH_PAS8_SEQUENCEUR", 872, ParameterKind::Switch3},
    {155, "SWITCH_PAS9_SEQUENCEUR", 876, ParameterKind::Switch3},
    {156, "SWITCH_PAS10_SEQUENCEUR", 880, ParameterKind::Switch3},
    {157, "SWITCH_PAS11_SEQUENCEUR", 884, ParameterKind::Switch3},
    {158, "SWITCH_PAS12_SEQUENCEUR", 888, ParameterKind::Switch3},
    {159, "SWITCH_PAS13_SEQUENCEUR", 892, ParameterKind::Switch3},
    {160, "SWITCH_PAS14_SEQUENCEUR", 896, ParameterKind::Switch3},
    {161, "SWITCH_PAS15_SEQUENCEUR", 900, ParameterKind::Switch3},
    {162, "SWITCH_PAS16_SEQUENCEUR", 904, ParameterKind::Switch3},
    {163, "SELECT_16_SEQUENCEUR", 836, ParameterKind::Switch2},
    {164, "SELECT_RANDOM_SEQUENCEUR", 840, ParameterKind::Switch2},
    {165, "SYNCHRO_SEQUENCEUR", 908, ParameterKind::Switch2},
    {166, nullptr, 928, ParameterKind::Button},
    {167, nullptr, 932, ParameterKind::Button},
    {168, nullptr, 936, ParameterKind::Button},
    {169, "SKIP_RESET_SEQUENCEUR", 940, ParameterKind::Switch3},
    {170, "SEQ_START", 944, ParameterKind::Switch2},
    {241, "IN_KEYBOARD_SEQUENCEUR", 948, ParameterKind::Cable, 59},
    {242, "IN_CLOCK_FM_SEQUENCEUR", 952, ParameterKind::Cable, 60},
    {243, "IN_CLOCK_PWM_SEQUENCEUR", 956, ParameterKind::Cable, 61},
    {244, "IN_A_SEQUENCEUR", 960, ParameterKind::Cable, 62},
    {245, "IN_B_SEQUENCEUR", 964, ParameterKind::Cable, 63},
    {246, "IN_TRIGG_ON_SEQUENCEUR", 968, ParameterKind::Cable, 64},
    {247, "IN_TRIGG_OFF_SEQUENCEUR", 972, ParameterKind::Cable, 65},
    {248, "IN_TRIGG_ON_OFF_SEQUENCEUR", 976, ParameterKind::Cable, 66},
    {249, "IN_TRIGG_STEP_SEQUENCEUR", 980, ParameterKind::Cable, 67},
    {250, "IN_TRIGG_RESET_SEQUENCEUR", 984, ParameterKind::Cable, 68},
    // Keyboard, voices and wheels
    {112, "PORTAMENTO", 1004, ParameterKind::Continuous},
    {171, "VOICE_DETUNE", 988, ParameterKind::Continuous},
    {172, "KEYBOARD_HOLD", 1000, ParameterKind::Switch2},
    {173, nullptr, 1008, ParameterKind::Switch2},
    {174, "PORTAMENTO_ON", 1012, ParameterKind::Switch2},
    {175, "LEGATO_ON", 1016, ParameterKind::Switch2},
    {176, nullptr, 1056, ParameterKind::Switch2},
    {177, "COARSE_BENDER_OSC", 1052, ParameterKind::Continuous},
    {114, nullptr, 1044, ParameterKind::Continuous},
    {115, nullptr, 1048, ParameterKind::Continuous},
    {251, "IN_TRIGG_PORTAMENTO", 1024, ParameterKind::Cable, 75},
    {252, "IN_LATCH_KEYBOARD", 1028, ParameterKind::Cable, 76},
    {253, "MONO_UNI_POLY", 992, ParameterKind::Switch3},
    {254, "NBR_VOICES", 996, ParameterKind::VoiceCount},
    {255, "KEYB_AUTO_REPEAT", 1068, ParameterKind::Switch3},
    // General
    {113, "AMOUNT_EXTERNAL_AUDIO", 1020, ParameterKind::Continuous},
    {116, "VOLUME_GENERAL", 1060, ParameterKind::Continuous},
    {117, "TUNE_GENERAL", 1064, ParameterKind::Continuous},
    {263, "TRAPPE_EFFETS", 1072, ParameterKind::Switch2},
    {264, nullptr, 5268, ParameterKind::MidiChannel},
    // Preset selection and curves
    {256, "FICHIER_MENU", 1032, ParameterKind::Selection},
    {257, "BANQUE_MENU", 1036, ParameterKind::Selection},
    {258, "INSTRUMENT_MENU", 1040, ParameterKind::Selection},
    {259, "COURBE1_TRACKING", 1076, ParameterKind::CurveNotice},
    {260, "COURBE2_TRACKING", 2096, ParameterKind::CurveNotice},
    {261, "COURBE3_TRACKING", 3116, ParameterKind::CurveNotice},
    {262, "COURBE4_TRACKING", 4136, ParameterKind::CurveNotice},
};
// clang-format on

static_assert(std::size(kParameterTable) == kParameterCount);

namespace parameter_table_detail {
constexpr std::array<std::int16_t, kParameterCount> makeRowIndex() {
    std::array<std::int16_t, kParameterCount> index{};
    for (auto& row : index) row = -1;
    for (std::size_t row = 0; row < std::size(kParameterTable); ++row)
        index[static_cast<std::size_t>(kParameterTable[row].id)] = static_cast<std::int16_t>(row);
    return index;
}
constexpr bool everyIdHasOneRow(const std::array<std::int16_t, kParameterCount>& index) {
    for (std::int16_t row : index)
        if (row < 0) return false;
    return true;
}
}  // namespace parameter_table_detail

// The row of each id.
inline constexpr std::array<std::int16_t, kParameterCount> kParameterRowOfId =
    parameter_table_detail::makeRowIndex();
static_assert(parameter_table_detail::everyIdHasOneRow(kParameterRowOfId));

constexpr bool isParameterId(int id) {
    return id >= 0 && id < kParameterCount;
}

// The row of an id; nullptr for ids outside 0 to 264.
constexpr const ParameterInfo* parameterInfo(int id) {
    return isParameterId(id) ? &kParameterTable[kParameterRowOfId[static_cast<std::size_t>(id)]] : nullptr;
}

// Whether the id has a value word in the program record (every id but the curve notices).
constexpr bool isStoredParameter(int id) {
    const ParameterInfo* info = parameterInfo(id);
    return info && info->kind != ParameterKind::CurveNotice;
}

// The keys of the preset selection are understood when a file is read and never written.
constexpr bool isReadOnlyKey(int id) {
    return id >= 256 && id <= 258;
}

// The id a key names, compared whole and case-sensitively; -1 for a text that names none.
int parameterIdForKey(std::string_view key);

// The key of an id; nullptr for ids without one and outside the table.
const char* parameterKey(int id);

}  // namespace trelmon
