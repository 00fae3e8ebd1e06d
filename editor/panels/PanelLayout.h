// The fixed layout of the editor: where every widget and jack of the three module panels sits,
// which skin record each one takes, the skin records themselves, the catalogue of skin bitmaps
// and the on-screen keyboard's slices and hit test. The panels build themselves from these
// tables and the skin generator draws its pictures from them, so a control and its printed
// label, jack hole or keyboard key can never drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trelmon::layout {

// ---------------------------------------------------------------------------------------------
// Editor geometry (root-panel coordinates; the background bitmaps carry the toolbar's strip in
// their top rows, so root row r is bitmap row r + toolbarHeight).

inline constexpr int editorWidth = 920;
// Height of the toolbar strip above the panels. The background bitmaps carry this strip in their
// top rows, so root row 100 is read from bitmap row 127.
inline constexpr int toolbarHeight = 27;
// Equals the keyboard panel's bottom edge, 823 + 270, so the three panels end exactly at the
// root's last row.
inline constexpr int rootHeight = 1093;
// Taller than toolbarHeight + rootHeight (27 + 1093 = 1120). Every root row therefore still lands
// inside the background bitmap after the toolbar shift: the last root row, 1092, maps to bitmap
// row 1119.
inline constexpr int backgroundHeight = 1200;

// A pixel rectangle given by its top-left corner and its size. Which coordinate system it uses is
// stated where each rectangle is declared.
struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// The enumerators double as indices into panelRects, so their order must stay Synth, Sequencer,
// Keyboard to match that table's rows.
enum class PanelId : std::uint8_t { Synth, Sequencer, Keyboard };

// Root coordinates. The panels stack with no gap or overlap, since each y is the previous y plus
// its height (53 + 490 = 543, 543 + 280 = 823). All three use the full editor width of 920.
inline constexpr std::array<Rect, 3> panelRects{{
    {0, 53, 920, 490},   // synth panel
    {0, 543, 920, 280},  // sequencer panel
    {0, 823, 920, 270},  // keyboard panel
}};

// Casts the enumerator straight to an index with no range test, so the argument must be one of the
// three declared values.
constexpr const Rect& panelRect(PanelId panel) { return panelRects[static_cast<std::size_t>(panel)]; }

// ---------------------------------------------------------------------------------------------
// Skin records: which bitmap each widget kind draws and how large it is. The editor's skin tables
// hold bitmap pointers built from these ids.

inline constexpr int noBitmap = 0;

// Geometry of a fader or small lever. The track is width × height, the handle is handleWidth ×
// handleHeight, and travel is how far the handle can move along the track.
struct SliderSkinLayout {
    int handleBitmap;
    int shadowBitmap;
    int width;
    int height;
    int handleWidth;
    int handleHeight;
    // For skins 0 to 11, travel is the long side minus the handle's: skin 0 gives 81 - 13 = 68
    // vertically and skin 1 gives 82 - 17 = 65 horizontally. The stepped skins 12 to 19 set it
    // apart from that rule (skin 14: 40 - 11 = 29, yet travel is 28).
    int travel;
    // A positive value gives the number of positions; the stepped skins use 2, 3 or 5.
    int steps;  // below 1: continuous
    // Selects the axis of travel. The horizontal skins 1, 2, 12 and 15 have a handle as tall as
    // the track (21 = 21, 9 = 9). Vertical skins 0 to 11 have a handle as wide as the track.
    bool horizontal;
    bool clickStep;
};

// Indexed by a Slider widget's skin field. Several skins share one handle/shadow pair and differ
// only in track size or step count. For example, skins 1 and 2 both draw 2004/2005, on tracks 82
// and 67 pixels long.
inline constexpr std::array<SliderSkinLayout, 20> sliderSkins{{
    {2002, 2003, 17, 81, 17, 13, 68, 0, false, false},
    {2004, 2005, 82, 21, 17, 21, 65, 0, true, false},
    {2004, 2005, 67, 21, 17, 21, 50, 0, true, false},
    {2006, 2007, 18, 78, 18, 18, 60, 0, false, false},
    {2008, 2009, 16, 79, 16, 19, 60, 0, false, false},
    {2010, 2011, 17, 78, 17, 18, 60, 0, false, false},
    {2022, 2023, 17, 86, 17, 18, 68, 0, false, false},
    {2012, 2013, 17, 86, 17, 18, 68, 0, false, false},
    {2014, 2015, 17, 86, 17, 18, 68, 0, false, false},
    {2016, 2017, 21, 86, 21, 18, 68, 0, false, false},
    {2018, 2019, 21, 86, 21, 18, 68, 0, false, false},
    {2020, 2021, 12, 86, 12, 18, 68, 0, false, false},
    {2102, 2103, 14, 9, 11, 9, 4, 2, true, true},
    {2100, 2101, 18, 14, 9, 11, 6, 2, false, true},
    {2100, 2101, 22, 40, 9, 11, 28, 5, false, false},
    {2106, 2107, 14, 9, 11, 9, 4, 2, true, true},
    {2104, 2105, 18, 18, 9, 11, 6, 2, false, true},
    {2104, 2105, 18, 36, 9, 11, 21, 3, false, true},
    {2104, 2105, 18, 38, 9, 11, 27, 3, false, true},
    {2104, 2105, 15, 40, 9, 11, 28, 5, false, true},
}};

// The knob's angle runs clockwise on screen from straight below its centre.
inline constexpr float knobAngleMinimum = 0.5233333f;
// The sweep between the two limits is maximum minus minimum, 5.2333334, in the same units as the
// limits.
inline constexpr float knobAngleMaximum = 5.7566667f;

// A knob drawn from a vertical filmstrip, one frameWidth × frameHeight picture per position. By
// the catalogue's filmstrip rule the bitmap is frames × frameHeight tall, e.g. 64 × 38 = 2432 rows
// for skin 0.
struct KnobSkinLayout {
    int filmstripBitmap;
    int shadowBitmap;
    int frameWidth;
    int frameHeight;
    // 64 for the turning knobs; 2 for skin 7, the only one with clickStep set.
    int frames;
    bool springBack;
    bool circularAllowed;
    bool reverse;
    bool clickStep;
};

// Indexed by a Knob widget's skin field. Skin 7 reuses bitmap 4014, which switchSkins[3] also
// draws as two 16 × 24 frames. Skins 4 to 7 have no shadow.
inline constexpr std::array<KnobSkinLayout, 8> knobSkins{{
    {3001, 3010, 47, 38, 64, false, true, false, false},
    {3002, 3011, 27, 24, 64, false, true, false, false},
    {3003, 3012, 24, 23, 64, false, true, false, false},
    {3004, 3013, 22, 22, 64, false, true, false, false},
    {3007, noBitmap, 46, 39, 64, true, true, false, false},
    {3008, noBitmap, 22, 40, 64, false, false, true, false},
    {3009, noBitmap, 25, 59, 64, false, false, false, false},
    {4014, noBitmap, 16, 24, 2, false, false, false, true},
}};

// A two-frame filmstrip shared by switches, kick buttons and lamps. widgetLook reads this same
// table for all three kinds, so a lamp's or kick button's skin index is an index into switchSkins.
struct SwitchSkinLayout {
    int filmstripBitmap;
    int shadowBitmap;
    int frameWidth;
    int frameHeight;
    int frames;
    bool reverse;
};

// Lamps use skins 1 and 2 (11 × 11), kick buttons skins 0 and 9, and switches skins 4 to 8 and 10.
// Every record has 2 frames, and only skin 0 has a shadow.
inline constexpr std::array<SwitchSkinLayout, 13> switchSkins{{
    {4011, 4012, 24, 33, 2, true},
    {4100, noBitmap, 11, 11, 2, false},
    {4101, noBitmap, 11, 11, 2, false},
    {4014, noBitmap, 16, 24, 2, false},
    {4018, noBitmap, 12, 13, 2, false},
    {4019, noBitmap, 12, 13, 2, false},
    {4020, noBitmap, 12, 13, 2, false},
    {4021, noBitmap, 12, 13, 2, false},
    {4022, noBitmap, 21, 5, 2, false},
    {4023, noBitmap, 13, 13, 2, true},
    {4024, noBitmap, 17, 26, 2, false},
    {4025, noBitmap, 17, 26, 2, false},
    {4026, noBitmap, 17, 26, 2, false},
}};

// Not stored on each jack: jackSkinIndex picks the record, so a jack's look follows from its panel
// and kind alone.
struct JackSkinLayout {
    int bitmap;         // none for plain jacks: their holes are printed on the panel
    int overlayBitmap;  // shown over an input whose pre-wired source is cut
    int width;
    int height;
    int levelFrames;    // 0 unless the jack shows a level ring
};

// Outputs and plain inputs are 19 × 19 and have no bitmap of their own; inputs add only the 9000
// overlay. Modulation inputs draw their own 20 × 20 bitmap with 64 level frames.
inline constexpr std::array<JackSkinLayout, 3> jackSkins{{
    {noBitmap, noBitmap, 19, 19, 0},  // outputs
    {noBitmap, 9000, 19, 19, 0},      // inputs
    {9002, noBitmap, 20, 20, 64},     // modulation inputs
}};

// widgetLook turns a record into a two-frame filmstrip of width × frameHeight frames, so skin 0's
// state bitmap is 2 × 13 = 26 rows tall. disabledBitmap is not part of that WidgetLook and has to
// be read from here.
struct ButtonSkinLayout {
    int stateBitmap;  // two frames, off above on
    int disabledBitmap;
    int width;
    int frameHeight;
};

// Indexed by a Button widget's skin field; the four Tracking EDIT buttons take skin 0. Only skins
// 12 and 13 carry a disabled picture; the rest hold noBitmap there.
inline constexpr std::array<ButtonSkinLayout, 14> buttonSkins{{
    {4500, noBitmap, 12, 13},
    {4501, noBitmap, 20, 20},
    {4502, noBitmap, 20, 20},
    {4503, noBitmap, 20, 20},
    {4504, noBitmap, 20, 20},
    {4505, noBitmap, 20, 20},
    {4506, noBitmap, 20, 20},
    {4507, noBitmap, 20, 20},
    {4508, noBitmap, 20, 20},
    {4509, noBitmap, 20, 20},
    {4510, noBitmap, 20, 20},
    {4511, noBitmap, 20, 20},
    {4513, 4514, 20, 20},
    {4515, 4516, 20, 20},
}};

// ---------------------------------------------------------------------------------------------
// Widgets of the module panels, in creation order. The id is a parameter id, a lamp index (lamps)
// or a button id (the synth panel's curve buttons). Label and module are the panel's printing;
// a widget without a label shares the name printed beside its neighbour (the second AM mode
// switch, the sequencer's step faders and lamps under their step numbers, the processors' lamps).

enum class WidgetKind : std::uint8_t { Knob, Slider, Switch, KickButton, Lamp, Button };

// One widget's placement. The table order is the order its panel creates the widgets in.
struct WidgetPlace {
    PanelId panel;
    WidgetKind kind;
    // Its meaning depends on kind, and widgetLook resolves it. Skin 3 is sliderSkins[3] for a
    // Slider but switchSkins[3] for a Switch.
    int skin;
    // Ids repeat across kinds: parameter 1 (OSC1 FINE), lamp 1 and button 1 all exist. A lookup by
    // id must therefore also match the kind.
    int id;
    int x;
    // Panel coordinates; adding the panel's origin gives root coordinates. The sequencer's TUNE
    // knob at (38, 47) sits at root (38, 543 + 47 = 590).
    int y;
    // Empty for widgets that share a neighbour's printed name. Labels also repeat within a module
    // (the four Processor LAG knobs), so label and module together do not single out one widget.
    std::string_view label;
    std::string_view module;
};

// The lamp ids in widgets run 0 to 20 with none missing. Ids 0 to 3 are on the synth panel (SIGNAL
// and the three Processor lamps); ids 4 to 20 are on the sequencer panel (16 step lamps, then
// CLOCK).
inline constexpr int lampCount = 21;

// clang-format off
inline constexpr WidgetPlace widgets[] = {
    // Synth panel
    {PanelId::Synth, WidgetKind::Lamp, 1, 0, 40, 27, "SIGNAL", "External"},
    {PanelId::Synth, WidgetKind::Knob, 0, 113, 63, 19, "EXT IN", "External"},
    {PanelId::Synth, WidgetKind::Slider, 3, 51, 39, 165, "INPUT", "Env Follow"},
    {PanelId::Synth, WidgetKind::Slider, 3, 52, 76, 165, "A1", "Ring Mod"},
    {PanelId::Synth, WidgetKind::Slider, 3, 53, 114, 165, "A2", "Ring Mod"},
    {PanelId::Synth, WidgetKind::Slider, 19, 118, 137, 74, "RANGE", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 15, 119, 179, 66, "SYNC", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 1, 2, 144, 16, "COARSE", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 1, 1, 144, 38, "FINE", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 3, 3, 141, 165, "FM1", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 3, 4, 162, 165, "FM2", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 3, 5, 183, 165, "FM3", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 3, 6, 204, 165, "FM4", "OSC1"},
    {PanelId::Synth, WidgetKind::Slider, 19, 120, 227, 74, "RANGE", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 1, 10, 242, 16, "COARSE", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 1, 9, 242, 38, "FINE", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 1, 8, 242, 60, "PW", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 3, 11, 231, 165, "FM1", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 3, 12, 252, 165, "FM2", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 3, 13, 273, 165, "FM3", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 3, 14, 294, 165, "FM4", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 3, 15, 316, 165, "PWM", "OSC2"},
    {PanelId::Synth, WidgetKind::Slider, 19, 122, 338, 74, "RANGE", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 1, 18, 354, 16, "COARSE", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 1, 17, 354, 38, "FINE", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 1, 16, 354, 60, "PW", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 4, 19, 345, 165, "FM1", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 4, 20, 366, 165, "FM2", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 4, 21, 387, 165, "FM3", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 4, 22, 408, 165, "FM4", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 4, 23, 429, 165, "PWM", "OSC3"},
    {PanelId::Synth, WidgetKind::Slider, 19, 124, 570, 25, "TYPE", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 1, 25, 463, 16, "CUTOFF", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 1, 24, 463, 38, "FINE", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 1, 26, 463, 60, "RESO", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 1, 27, 463, 82, "NOTCH", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 28, 456, 165, "A1", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 29, 477, 165, "A2", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 30, 498, 165, "A3", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 31, 519, 165, "A4", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 32, 540, 165, "A5", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 33, 561, 165, "FM1", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 34, 582, 165, "FM2", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 4, 35, 603, 165, "FM3", "VCF"},
    {PanelId::Synth, WidgetKind::Slider, 5, 36, 627, 20, "A", "ADSR"},
    {PanelId::Synth, WidgetKind::Slider, 5, 37, 648, 20, "D", "ADSR"},
    {PanelId::Synth, WidgetKind::Slider, 5, 38, 669, 20, "S", "ADSR"},
    {PanelId::Synth, WidgetKind::Slider, 5, 39, 690, 20, "R", "ADSR"},
    {PanelId::Synth, WidgetKind::KickButton, 9, 125, 647, 170, "START", "AR"},
    {PanelId::Synth, WidgetKind::Slider, 5, 40, 627, 165, "A", "AR"},
    {PanelId::Synth, WidgetKind::Slider, 5, 41, 690, 165, "R", "AR"},
    {PanelId::Synth, WidgetKind::Slider, 16, 126, 645, 216, "TRIG", "AR"},
    {PanelId::Synth, WidgetKind::Slider, 1, 116, 718, 16, "VOLUME", "VCA"},
    {PanelId::Synth, WidgetKind::Slider, 5, 42, 717, 165, "A1", "VCA"},
    {PanelId::Synth, WidgetKind::Slider, 5, 43, 738, 165, "A2", "VCA"},
    {PanelId::Synth, WidgetKind::Slider, 5, 44, 759, 165, "LIN", "VCA"},
    {PanelId::Synth, WidgetKind::Slider, 5, 45, 780, 165, "EXP", "VCA"},
    {PanelId::Synth, WidgetKind::Switch, 8, 207, 755, 246, "MODE", "VCA"},
    {PanelId::Synth, WidgetKind::Switch, 8, 208, 776, 246, "", "VCA"},
    {PanelId::Synth, WidgetKind::Slider, 5, 46, 807, 165, "A1", "Mixer"},
    {PanelId::Synth, WidgetKind::Slider, 5, 47, 828, 165, "A2", "Mixer"},
    {PanelId::Synth, WidgetKind::Slider, 1, 48, 807, 38, "PAN", "Mixer"},
    {PanelId::Synth, WidgetKind::Slider, 5, 49, 849, 92, "L", "Reverb"},
    {PanelId::Synth, WidgetKind::Slider, 5, 50, 870, 92, "R", "Reverb"},
    {PanelId::Synth, WidgetKind::Slider, 0, 86, 56, 350, "RATE", "Chorus"},
    {PanelId::Synth, WidgetKind::Slider, 0, 87, 74, 350, "DEPTH", "Chorus"},
    {PanelId::Synth, WidgetKind::Slider, 0, 88, 90, 350, "MIX", "Chorus"},
    {PanelId::Synth, WidgetKind::Slider, 0, 136, 124, 350, "T.L", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 0, 137, 141, 350, "T.R", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 0, 89, 158, 350, "FB.L", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 0, 90, 175, 350, "FB.R", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 0, 91, 192, 350, "MIX", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 15, 138, 109, 325, "SYNC", "Delay"},
    {PanelId::Synth, WidgetKind::Slider, 3, 54, 233, 348, "COLOR", "Noise"},
    {PanelId::Synth, WidgetKind::Slider, 3, 55, 254, 348, "LEVEL", "Noise"},
    {PanelId::Synth, WidgetKind::Slider, 2, 58, 350, 332, "MIX 1-2", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 2, 59, 350, 364, "MIX 3-4", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 2, 60, 350, 396, "MIX 5-6", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 2, 61, 350, 428, "LEVEL 7", "Processor"},
    {PanelId::Synth, WidgetKind::Knob, 2, 62, 480, 332, "LAG", "Processor"},
    {PanelId::Synth, WidgetKind::Knob, 2, 63, 480, 364, "LAG", "Processor"},
    {PanelId::Synth, WidgetKind::Knob, 2, 64, 480, 396, "LAG", "Processor"},
    {PanelId::Synth, WidgetKind::Knob, 2, 65, 480, 428, "LAG", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 15, 129, 354, 355, "LINK", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 15, 130, 354, 387, "LINK", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 15, 131, 354, 419, "LINK", "Processor"},
    {PanelId::Synth, WidgetKind::Switch, 10, 132, 439, 334, "INV", "Processor"},
    {PanelId::Synth, WidgetKind::Switch, 10, 133, 439, 367, "INV", "Processor"},
    {PanelId::Synth, WidgetKind::Switch, 10, 134, 439, 399, "INV", "Processor"},
    {PanelId::Synth, WidgetKind::Switch, 10, 135, 439, 430, "INV", "Processor"},
    {PanelId::Synth, WidgetKind::Lamp, 1, 1, 391, 353, "", "Processor"},
    {PanelId::Synth, WidgetKind::Lamp, 1, 2, 391, 385, "", "Processor"},
    {PanelId::Synth, WidgetKind::Lamp, 1, 3, 391, 417, "", "Processor"},
    {PanelId::Synth, WidgetKind::Slider, 4, 56, 550, 345, "LEVEL", "Sample & Hold"},
    {PanelId::Synth, WidgetKind::Slider, 4, 57, 571, 345, "RATE", "Sample & Hold"},
    {PanelId::Synth, WidgetKind::Slider, 15, 142, 576, 441, "SYNC", "Sample & Hold"},
    {PanelId::Synth, WidgetKind::Knob, 3, 78, 667, 332, "FREQ", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 79, 667, 357, "FREQ", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 80, 667, 384, "FREQ", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 81, 667, 410, "FREQ", "Tracking"},
    {PanelId::Synth, WidgetKind::Switch, 4, 143, 738, 320, "1", "Tracking"},
    {PanelId::Synth, WidgetKind::Switch, 5, 144, 752, 320, "2", "Tracking"},
    {PanelId::Synth, WidgetKind::Switch, 6, 145, 766, 320, "3", "Tracking"},
    {PanelId::Synth, WidgetKind::Switch, 7, 146, 780, 320, "4", "Tracking"},
    {PanelId::Synth, WidgetKind::Button, 0, 0, 855, 333, "EDIT", "Tracking"},
    {PanelId::Synth, WidgetKind::Button, 0, 1, 855, 359, "EDIT", "Tracking"},
    {PanelId::Synth, WidgetKind::Button, 0, 2, 855, 385, "EDIT", "Tracking"},
    {PanelId::Synth, WidgetKind::Button, 0, 3, 855, 411, "EDIT", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 74, 806, 332, "SMOOTH", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 75, 806, 357, "SMOOTH", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 76, 806, 384, "SMOOTH", "Tracking"},
    {PanelId::Synth, WidgetKind::Knob, 3, 77, 806, 410, "SMOOTH", "Tracking"},

    // Sequencer panel
    {PanelId::Sequencer, WidgetKind::Knob, 1, 117, 38, 47, "TUNE", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Knob, 1, 171, 77, 47, "DETUNE", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 16, 176, 45, 106, "A440", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 16, 175, 45, 171, "LEGATO", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 17, 253, 87, 93, "MODE", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 16, 172, 66, 225, "HOLD", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 17, 255, 87, 165, "REPEAT", "Keyboard"},
    {PanelId::Sequencer, WidgetKind::Slider, 6, 82, 115, 130, "SPEED", "LFO"},
    {PanelId::Sequencer, WidgetKind::Slider, 6, 84, 136, 130, "DELAY", "LFO"},
    {PanelId::Sequencer, WidgetKind::Slider, 6, 83, 157, 130, "DEPTH", "LFO"},
    {PanelId::Sequencer, WidgetKind::Slider, 16, 141, 138, 226, "SYNC", "LFO"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 147, 209, 58, "1", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 148, 229, 58, "2", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 149, 250, 58, "3", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 150, 271, 58, "4", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 151, 292, 58, "5", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 152, 313, 58, "6", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 153, 334, 58, "7", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 154, 355, 58, "8", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 155, 397, 58, "9", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 156, 418, 58, "10", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 157, 439, 58, "11", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 158, 460, 58, "12", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 159, 481, 58, "13", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 160, 502, 58, "14", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 161, 523, 58, "15", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 18, 162, 544, 58, "16", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 8, 92, 204, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 8, 93, 225, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 7, 94, 246, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 7, 95, 267, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 8, 96, 288, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 8, 97, 309, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 7, 98, 330, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 7, 99, 351, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 10, 100, 394, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 10, 101, 415, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 9, 102, 436, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 9, 103, 457, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 10, 104, 478, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 10, 105, 499, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 9, 106, 520, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 9, 107, 541, 130, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 15, 163, 279, 240, "16 STEPS", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 15, 164, 469, 240, "RANDOM", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 17, 169, 576, 142, "SKIP", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 15, 170, 639, 122, "START", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::KickButton, 0, 166, 591, 123, "STEP", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::KickButton, 0, 167, 591, 160, "RESET", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::KickButton, 0, 168, 634, 141, "RUN", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 4, 208, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 5, 229, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 6, 250, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 7, 271, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 8, 292, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 9, 313, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 10, 334, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 11, 355, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 12, 397, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 13, 418, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 14, 439, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 15, 460, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 16, 481, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 17, 502, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 18, 523, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 19, 544, 224, "", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Lamp, 2, 20, 677, 98, "CLOCK", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 11, 108, 692, 130, "RATE", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 11, 109, 713, 130, "FM", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 11, 111, 734, 130, "WIDTH", "Sequencer"},
    {PanelId::Sequencer, WidgetKind::Slider, 16, 165, 750, 156, "SYNC", "Sequencer"},

    // Keyboard panel
    {PanelId::Keyboard, WidgetKind::Knob, 4, 114, 48, 89, "BEND", "Keyboard"},
    {PanelId::Keyboard, WidgetKind::Knob, 5, 177, 99, 95, "RANGE", "Keyboard"},
    {PanelId::Keyboard, WidgetKind::Knob, 6, 112, 151, 81, "GLIDE", "Keyboard"},
    {PanelId::Keyboard, WidgetKind::Knob, 7, 174, 126, 103, "ON", "Keyboard"},
};
// clang-format on

// What a widget draws: its bitmap (a slider's handle), the shadow drawn under it, the size of one
// frame and the number of frames; width and height are the widget's own size.
struct WidgetLook {
    int bitmap;
    int shadowBitmap;
    int frameWidth;
    int frameHeight;
    // Copied from the skin record, except that a slider handle gets 1 and a button 2.
    int frames;
    // Differs from the frame size only for sliders, whose widget is the whole track rather than
    // the handle.
    int width;
    int height;
};

// Gathers the drawing data from the skin table that matches the widget's kind. The skin index is
// not range-checked, so it must lie inside that table. OSC1 COARSE (Slider, skin 1) yields handle
// 2004, shadow 2005, a 17 × 21 frame, 1 frame and an 82 × 21 widget. EXT IN (Knob, skin 0) yields
// 3001, shadow 3010, 64 frames of 47 × 38 and a 47 × 38 widget.
constexpr WidgetLook widgetLook(const WidgetPlace& w) {
    const auto i = static_cast<std::size_t>(w.skin);
    switch (w.kind) {
        case WidgetKind::Knob: {
            const auto& k = knobSkins[i];
            return {k.filmstripBitmap, k.shadowBitmap, k.frameWidth, k.frameHeight, k.frames, k.frameWidth, k.frameHeight};
        }
        case WidgetKind::Slider: {
            const auto& s = sliderSkins[i];
            return {s.handleBitmap, s.shadowBitmap, s.handleWidth, s.handleHeight, 1, s.width, s.height};
        }
        case WidgetKind::Switch:
        case WidgetKind::KickButton:
        // The three kinds share switchSkins. The SIGNAL lamp (skin 1), for example, draws bitmap
        // 4100 as 2 frames of 11 × 11.
        case WidgetKind::Lamp: {
            const auto& s = switchSkins[i];
            return {s.filmstripBitmap, s.shadowBitmap, s.frameWidth, s.frameHeight, s.frames, s.frameWidth, s.frameHeight};
        }
        case WidgetKind::Button: {
            const auto& b = buttonSkins[i];
            // Buttons get no shadow and always two frames; their disabled picture is left out of
            // the result.
            return {b.stateBitmap, noBitmap, b.width, b.frameHeight, 2, b.width, b.frameHeight};
        }
    }
    // Reached only for a value outside the enumerators. The zero-filled result has bitmap 0, the
    // same value as noBitmap.
    return {};
}

// ---------------------------------------------------------------------------------------------
// Jacks of the module panels, in creation order within each panel. An input's id is its
// cable-input parameter id, an output's id its engine output id; extra is a modulation input's
// level parameter or an output's cord colour kind (1 to 5).

enum class JackKind : std::uint8_t { Input, ModulationInput, Output };

// One jack's placement, in its panel's coordinates. Plain inputs always carry extra 0.
struct JackPlace {
    PanelId panel;
    std::string_view module;
    // Not unique within a module. The Mixer has two Out Left outputs (ids 19 and 22) and two Out
    // Right outputs (20 and 21), told apart only by id and position.
    std::string_view name;
    JackKind kind;
    int id;
    int x;
    int y;
    // In this table, outputs use cord colour kinds 1 to 3 only. Modulation inputs hold a level
    // parameter id: 66 to 73, 85 or 110.
    int extra;
};

// clang-format off
inline constexpr JackPlace jacks[] = {
    {PanelId::Synth, "External", "Out", JackKind::Output, 24, 111, 82, 1},
    {PanelId::Synth, "Env Follow", "In", JackKind::Input, 215, 35, 252, 0},
    {PanelId::Synth, "Env Follow", "Out", JackKind::Output, 25, 54, 195, 1},
    {PanelId::Synth, "Ring Mod", "Audio1", JackKind::Input, 216, 73, 252, 0},
    {PanelId::Synth, "Ring Mod", "Audio2", JackKind::Input, 217, 110, 252, 0},
    {PanelId::Synth, "Ring Mod", "Out", JackKind::Output, 26, 111, 116, 1},
    {PanelId::Synth, "OSC1", "FM1", JackKind::Input, 178, 138, 252, 0},
    {PanelId::Synth, "OSC1", "FM2", JackKind::Input, 179, 159, 252, 0},
    {PanelId::Synth, "OSC1", "FM3", JackKind::Input, 180, 180, 252, 0},
    {PanelId::Synth, "OSC1", "FM4", JackKind::Input, 181, 201, 252, 0},
    {PanelId::Synth, "OSC1", "Saw", JackKind::Output, 1, 201, 100, 1},
    {PanelId::Synth, "OSC1", "Square", JackKind::Output, 3, 201, 134, 1},
    {PanelId::Synth, "OSC2", "FM1", JackKind::Input, 183, 228, 252, 0},
    {PanelId::Synth, "OSC2", "FM2", JackKind::Input, 184, 249, 252, 0},
    {PanelId::Synth, "OSC2", "FM3", JackKind::Input, 185, 270, 252, 0},
    {PanelId::Synth, "OSC2", "FM4", JackKind::Input, 186, 291, 252, 0},
    {PanelId::Synth, "OSC2", "PWM", JackKind::Input, 187, 312, 252, 0},
    {PanelId::Synth, "OSC2", "Tri", JackKind::Output, 7, 291, 100, 1},
    {PanelId::Synth, "OSC2", "Saw", JackKind::Output, 6, 312, 100, 1},
    {PanelId::Synth, "OSC2", "Sine", JackKind::Output, 5, 291, 134, 1},
    {PanelId::Synth, "OSC2", "Square", JackKind::Output, 8, 312, 134, 1},
    {PanelId::Synth, "OSC3", "FM1", JackKind::Input, 188, 339, 252, 0},
    {PanelId::Synth, "OSC3", "FM2", JackKind::Input, 189, 360, 252, 0},
    {PanelId::Synth, "OSC3", "FM3", JackKind::Input, 190, 381, 252, 0},
    {PanelId::Synth, "OSC3", "FM4", JackKind::Input, 191, 402, 252, 0},
    {PanelId::Synth, "OSC3", "PWM", JackKind::Input, 192, 423, 252, 0},
    {PanelId::Synth, "OSC3", "Tri", JackKind::Output, 12, 402, 100, 1},
    {PanelId::Synth, "OSC3", "Saw", JackKind::Output, 11, 423, 100, 1},
    {PanelId::Synth, "OSC3", "Sine", JackKind::Output, 10, 402, 134, 1},
    {PanelId::Synth, "OSC3", "Square", JackKind::Output, 13, 423, 134, 1},
    {PanelId::Synth, "VCF", "Audio1", JackKind::Input, 193, 450, 252, 0},
    {PanelId::Synth, "VCF", "Audio2", JackKind::Input, 194, 471, 252, 0},
    {PanelId::Synth, "VCF", "Audio3", JackKind::Input, 195, 492, 252, 0},
    {PanelId::Synth, "VCF", "Audio4", JackKind::Input, 196, 513, 252, 0},
    {PanelId::Synth, "VCF", "Audio5", JackKind::Input, 197, 534, 252, 0},
    {PanelId::Synth, "VCF", "FM1", JackKind::Input, 198, 555, 252, 0},
    {PanelId::Synth, "VCF", "FM2", JackKind::Input, 199, 576, 252, 0},
    {PanelId::Synth, "VCF", "FM3", JackKind::Input, 200, 597, 252, 0},
    {PanelId::Synth, "VCF", "Out", JackKind::Output, 15, 597, 127, 1},
    {PanelId::Synth, "ADSR", "Trig ADSR", JackKind::Input, 201, 630, 127, 0},
    {PanelId::Synth, "ADSR", "Out", JackKind::Output, 16, 686, 103, 2},
    {PanelId::Synth, "AR", "Trig all", JackKind::Input, 202, 644, 252, 0},
    {PanelId::Synth, "AR", "Out", JackKind::Output, 17, 665, 167, 2},
    {PanelId::Synth, "Keyboard", "Keyboard Trig", JackKind::Output, 56, 686, 252, 2},
    {PanelId::Synth, "Keyboard", "Keyboard Gate", JackKind::Output, 57, 665, 252, 2},
    {PanelId::Synth, "VCA", "Audio1", JackKind::Input, 203, 713, 252, 0},
    {PanelId::Synth, "VCA", "Audio2", JackKind::Input, 204, 734, 252, 0},
    {PanelId::Synth, "VCA", "IN_AM_LIN_VCA", JackKind::Input, 205, 755, 252, 0},
    {PanelId::Synth, "VCA", "IN_AM_EXP_VCA", JackKind::Input, 206, 776, 252, 0},
    {PanelId::Synth, "VCA", "Out", JackKind::Output, 18, 776, 103, 1},
    {PanelId::Synth, "Mixer", "Audio1", JackKind::Input, 209, 803, 252, 0},
    {PanelId::Synth, "Mixer", "Audio2", JackKind::Input, 210, 824, 252, 0},
    {PanelId::Synth, "Mixer", "Left", JackKind::Input, 211, 803, 66, 0},
    {PanelId::Synth, "Mixer", "Right", JackKind::Input, 212, 865, 66, 0},
    {PanelId::Synth, "Mixer", "Pan", JackKind::Input, 213, 824, 66, 0},
    {PanelId::Synth, "Mixer", "Out Left", JackKind::Output, 19, 803, 127, 1},
    {PanelId::Synth, "Mixer", "Out Right", JackKind::Output, 20, 823, 127, 1},
    {PanelId::Synth, "Mixer", "Out Left", JackKind::Output, 22, 814, 17, 1},
    {PanelId::Synth, "Mixer", "Out Right", JackKind::Output, 21, 855, 17, 1},
    {PanelId::Synth, "Reverb", "In", JackKind::Input, 214, 845, 252, 0},
    {PanelId::Synth, "Reverb", "Out", JackKind::Output, 23, 865, 228, 1},
    {PanelId::Synth, "Noise", "Out", JackKind::Output, 27, 270, 374, 1},
    {PanelId::Synth, "Processor", "In 1", JackKind::Input, 223, 323, 333, 0},
    {PanelId::Synth, "Processor", "In 2", JackKind::Input, 224, 422, 333, 0},
    {PanelId::Synth, "Processor", "In 3", JackKind::Input, 225, 323, 365, 0},
    {PanelId::Synth, "Processor", "In 4", JackKind::Input, 226, 422, 365, 0},
    {PanelId::Synth, "Processor", "In 5", JackKind::Input, 227, 323, 397, 0},
    {PanelId::Synth, "Processor", "In 6", JackKind::Input, 228, 422, 397, 0},
    {PanelId::Synth, "Processor", "In 7", JackKind::Input, 229, 323, 429, 0},
    {PanelId::Synth, "Processor", "In 8", JackKind::Input, 230, 422, 429, 0},
    {PanelId::Synth, "Processor", "In AM 1-2", JackKind::ModulationInput, 231, 299, 333, 66},
    {PanelId::Synth, "Processor", "In AM 3-4", JackKind::ModulationInput, 232, 299, 365, 67},
    {PanelId::Synth, "Processor", "In AM 5-6", JackKind::ModulationInput, 233, 299, 397, 68},
    {PanelId::Synth, "Processor", "In AM 7-8", JackKind::ModulationInput, 234, 299, 429, 69},
    {PanelId::Synth, "Processor", "Out 1-2", JackKind::Output, 31, 455, 333, 1},
    {PanelId::Synth, "Processor", "Out 3-4", JackKind::Output, 32, 455, 365, 1},
    {PanelId::Synth, "Processor", "Out 5-6", JackKind::Output, 33, 455, 397, 1},
    {PanelId::Synth, "Processor", "Out 7-8", JackKind::Output, 34, 455, 429, 1},
    {PanelId::Synth, "Sample & Hold", "In", JackKind::Input, 218, 514, 309, 0},
    {PanelId::Synth, "Sample & Hold", "Clock", JackKind::Input, 219, 514, 419, 0},
    {PanelId::Synth, "Sample & Hold", "Clock", JackKind::Output, 28, 514, 374, 2},
    {PanelId::Synth, "Sample & Hold", "Out", JackKind::Output, 29, 514, 397, 2},
    {PanelId::Synth, "Elec. switch", "In A", JackKind::Input, 220, 600, 353, 0},
    {PanelId::Synth, "Elec. switch", "In B", JackKind::Input, 221, 600, 375, 0},
    {PanelId::Synth, "Elec. switch", "Clock", JackKind::Input, 222, 585, 408, 0},
    {PanelId::Synth, "Elec. switch", "Out", JackKind::Output, 30, 600, 429, 1},
    {PanelId::Synth, "Tracking", "In 1", JackKind::ModulationInput, 235, 645, 330, 70},
    {PanelId::Synth, "Tracking", "In 2", JackKind::ModulationInput, 236, 645, 355, 71},
    {PanelId::Synth, "Tracking", "In 3", JackKind::ModulationInput, 237, 645, 382, 72},
    {PanelId::Synth, "Tracking", "In 4", JackKind::ModulationInput, 238, 645, 408, 73},
    {PanelId::Synth, "Tracking", "Out 1", JackKind::Output, 35, 831, 330, 3},
    {PanelId::Synth, "Tracking", "Out 2", JackKind::Output, 36, 831, 355, 3},
    {PanelId::Synth, "Tracking", "Out 3", JackKind::Output, 37, 831, 382, 3},
    {PanelId::Synth, "Tracking", "Out 4", JackKind::Output, 38, 831, 408, 3},
    {PanelId::Sequencer, "LFO", "AM Lfo", JackKind::ModulationInput, 240, 155, 225, 85},
    {PanelId::Sequencer, "LFO", "Ext Vibrato", JackKind::Input, 239, 156, 70, 0},
    {PanelId::Sequencer, "LFO", "Sine", JackKind::Output, 39, 156, 92, 2},
    {PanelId::Sequencer, "LFO", "Saw", JackKind::Output, 40, 136, 92, 2},
    {PanelId::Sequencer, "LFO", "Square", JackKind::Output, 41, 114, 92, 2},
    {PanelId::Sequencer, "LFO", "Triangle", JackKind::Output, 43, 114, 70, 2},
    {PanelId::Sequencer, "Sequencer", "Keyboard", JackKind::Input, 241, 813, 57, 0},
    {PanelId::Sequencer, "Sequencer", "Clock FM", JackKind::Input, 242, 707, 220, 0},
    {PanelId::Sequencer, "Sequencer", "Clock PWM", JackKind::ModulationInput, 243, 728, 220, 110},
    {PanelId::Sequencer, "Sequencer", "In A", JackKind::Input, 244, 787, 176, 0},
    {PanelId::Sequencer, "Sequencer", "In B", JackKind::Input, 245, 841, 176, 0},
    {PanelId::Sequencer, "Sequencer", "Step", JackKind::Input, 249, 595, 93, 0},
    {PanelId::Sequencer, "Sequencer", "Reset", JackKind::Input, 250, 595, 194, 0},
    {PanelId::Sequencer, "Sequencer", "On", JackKind::Input, 246, 638, 93, 0},
    {PanelId::Sequencer, "Sequencer", "Off", JackKind::Input, 247, 638, 194, 0},
    {PanelId::Sequencer, "Sequencer", "On/Off", JackKind::Input, 248, 659, 194, 0},
    {PanelId::Sequencer, "Sequencer", "Gate Bus 1", JackKind::Output, 44, 607, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Gate Bus 2", JackKind::Output, 45, 628, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Gate Bus 3", JackKind::Output, 46, 649, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Position 1", JackKind::Output, 49, 691, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Clock gate", JackKind::Output, 47, 733, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Clock", JackKind::Output, 48, 707, 93, 1},
    {PanelId::Sequencer, "Sequencer", "Quantized A", JackKind::Output, 50, 787, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Quantized B", JackKind::Output, 51, 841, 35, 1},
    {PanelId::Sequencer, "Sequencer", "Output A", JackKind::Output, 52, 787, 219, 1},
    {PanelId::Sequencer, "Sequencer", "Output B", JackKind::Output, 53, 841, 219, 1},
    {PanelId::Keyboard, "Keyboard", "Voltage 1", JackKind::Output, 54, 51, 35, 1},
    {PanelId::Keyboard, "Keyboard", "Voltage 4", JackKind::Output, 55, 86, 35, 1},
    {PanelId::Keyboard, "Keyboard", "Velocity", JackKind::Output, 58, 121, 59, 1},
    {PanelId::Keyboard, "Keyboard", "Aftertouch", JackKind::Output, 59, 155, 59, 1},
    {PanelId::Keyboard, "Keyboard", "Modulation wheel", JackKind::Output, 60, 159, 35, 1},
    {PanelId::Keyboard, "Keyboard", "Pitch bend", JackKind::Output, 61, 125, 35, 1},
    {PanelId::Keyboard, "Keyboard", "Portamento trigg", JackKind::Input, 251, 43, 146, 0},
    {PanelId::Keyboard, "Keyboard", "Foot switch", JackKind::Output, 62, 95, 146, 1},
    {PanelId::Keyboard, "Keyboard", "Latch", JackKind::Input, 252, 144, 146, 0},
};
// clang-format on

// The skin record a jack of this kind takes on this panel (the keyboard panel's inputs have no
// overlay).
constexpr int jackSkinIndex(PanelId panel, JackKind kind) {
    // Outputs always take record 0 and modulation inputs record 2, on any panel. A plain input
    // takes record 1, with the 9000 overlay, except on the keyboard panel. There, Portamento trigg
    // and Latch take record 0 and show no overlay.
    switch (kind) {
        case JackKind::Output: return 0;
        case JackKind::ModulationInput: return 2;
        case JackKind::Input: return panel == PanelId::Keyboard ? 0 : 1;
    }
    // Reached only for a value outside the enumerators; falls back to the plain output record.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Other components, created after the widgets and jacks (panel coordinates).

inline constexpr Rect smallCurveView{698, 334, 100, 91};
// In root coordinates, this zone's top-left is (76, 493), because the synth panel starts at row
// 53.
inline constexpr Rect effectsLidZone{76, 440, 20, 20};     // synth panel hit zone 0
// In root coordinates, its top-left is (830, 493).
inline constexpr Rect trackingLidZone{830, 440, 20, 20};   // synth panel hit zone 1
// The keyboard panel starts at root row 823, so this zone's root top-left is (773, 833).
inline constexpr Rect aboutZone{773, 10, 80, 35};          // keyboard panel hit zone 0
// Its size equals keyboardWidth × keyboardHeight (693 × 126), so a point local to this component
// is already in the keyboard picture's pixels.
inline constexpr Rect keyboardComponent{200, 57, 693, 126};

// Lids of the synth panel: rectangles in root coordinates; picture p (0 closed ... 6 nearly open)
// of skin s is bitmap first + 100 s + p; positions 7 and 8 show no lid.
struct LidLayout {
    // Root coordinates, unlike the hit zones above.
    Rect root;
    // Picture 0 (closed) of skin 0.
    int firstBitmap;
};
// Each skin has pictures 0 to 6; lidBitmap gives a lid picture only for positions below this.
inline constexpr int lidPictures = 7;
// Positions 7 and 8 lie beyond the pictures, so lidBitmap must not be asked for them.
inline constexpr int lidOpenPosition = 8;
// Skin 0's pictures are 1001 to 1007 and skin 2's are 1201 to 1207, just above the background of
// the same skin (1000, 1200).
inline constexpr LidLayout effectsLid{{42, 371, 175, 125}, 1001};
// Starts 10 ids above the effects lid. Its pictures, 1011 to 1017 for skin 0, therefore stay clear
// of the effects lid's 1001 to 1007 and of the next skin's 1100.
inline constexpr LidLayout trackingLid{{632, 370, 247, 127}, 1011};

// Plain arithmetic with no range check. Position 7 or 8 would yield 1008 or 1009 for the effects
// lid in skin 0, which are not lid pictures. Example: tracking lid, skin 1, position 3 gives 1011
// + 100 + 3 = 1114.
constexpr int lidBitmap(const LidLayout& lid, int skin, int position) {
    return lid.firstBitmap + 100 * skin + position;
}

// The curve editor window's background and its close cross.
inline constexpr Rect curveWindowBackground{0, 0, 450, 299};
// In the curve window's own coordinates. Its right edge, 430 + 11 = 441, stays inside the 450-wide
// background.
inline constexpr Rect curveWindowClose{430, 6, 11, 11};

// Skins are numbered 0 to 2, and every per-skin bitmap id steps by 100 from one skin to the next.
inline constexpr int skinCount = 3;
// Skin 0 gives 1000 and skin 2 gives 1200. The lid pictures take the ids just above each
// background.
constexpr int backgroundBitmap(int skin) { return 1000 + 100 * skin; }

// ---------------------------------------------------------------------------------------------
// The on-screen keyboard: 28 vertical slices, each a filmstrip of 8 frames (frame 4a + 2b + c
// for the held states of its notes a, b, c).

struct KeyboardSlice {
    // One slice of the keyboard picture, covering columns x to x + width - 1. A slice over fewer
    // than three distinct notes repeats one of them (5003 shows 40, 41, 41).
    int bitmap;
    // Weight 4 in the frame index. For slice 5004 (41, 42, 43), holding only 43 gives frame 1, and
    // holding 41 and 43 gives frame 5.
    int noteA;
    int noteB;
    // When noteC repeats noteB, holding that note sets both low bits: slice 5003 with 41 held
    // shows frame 2 + 1 = 3.
    int noteC;
    int x;
    int width;
};

// The sum of all slice widths (the last slice ends at 646 + 47 = 693), and also
// keyboardComponent's width.
inline constexpr int keyboardWidth = 693;
inline constexpr int keyboardHeight = 126;
inline constexpr int keyboardSliceFrames = 8;
// The first slice's noteA and the last slice's noteC, so the slices span 84 - 36 + 1 = 49 notes.
inline constexpr int keyboardLowestNote = 36;
inline constexpr int keyboardHighestNote = 84;
// The hit test's geometry: the back is 42 pixels narrower than the front, the black keys' row is
// the back part down to row 73, and one white key is this wide.
inline constexpr int keyboardPerspectiveNarrowing = 42;
// Splits the 126 picture rows into the back part, which holds the black keys, and the front part
// below it.
inline constexpr int keyboardBlackRowBottom = 73;
// Fractional, so white-key edges fall between whole pixels; ten white keys span 237.93104 pixels.
inline constexpr float keyboardWhiteKeyWidth = 23.793104f;
// Horizontal offset, in pixels, at which the white keys' rule starts; the black keys' rule starts
// 10 pixels further right.
inline constexpr float keyboardWhiteOrigin = 5.0f;
inline constexpr float keyboardBlackOrigin = 15.0f;

// The slices tile the picture with no gap: each x is the previous x plus its width (0 + 46 = 46,
// 46 + 28 = 74, …, 646 + 47 = 693). Each slice's noteA equals the previous slice's noteC, so
// neighbouring slices share the key on their common border.
inline constexpr std::array<KeyboardSlice, 28> keyboardSlices{{
    {5001, 36, 37, 38, 0, 46},   {5002, 38, 39, 40, 46, 28},  {5003, 40, 41, 41, 74, 11},
    {5004, 41, 42, 43, 85, 29},  {5005, 43, 44, 45, 114, 26}, {5006, 45, 46, 47, 140, 27},
    {5007, 47, 47, 48, 167, 12}, {5008, 48, 49, 50, 179, 28}, {5009, 50, 51, 52, 207, 28},
    {5010, 52, 52, 53, 235, 13}, {5011, 53, 54, 55, 248, 27}, {5012, 55, 56, 57, 275, 27},
    {5013, 57, 58, 59, 302, 26}, {5014, 59, 59, 60, 328, 14}, {5015, 60, 61, 62, 342, 26},
    {5016, 62, 63, 64, 368, 29}, {5017, 64, 64, 65, 397, 14}, {5018, 65, 66, 67, 411, 25},
    {5019, 67, 68, 69, 436, 26}, {5020, 69, 70, 71, 462, 26}, {5021, 71, 71, 72, 488, 15},
    {5022, 72, 73, 74, 503, 25}, {5023, 74, 75, 76, 528, 28}, {5024, 76, 76, 77, 556, 18},
    {5025, 77, 78, 79, 574, 22}, {5026, 79, 80, 81, 596, 26}, {5027, 81, 82, 83, 622, 24},
    {5028, 83, 84, 84, 646, 47},
}};

// The note a click at (px, py), local to the keyboard, plays; empty where the back part has no
// black key, and where the point lies so far left of the keys that the white-key rule would read
// before the start of its table.
std::optional<int> keyboardNoteAtPoint(int px, int py);

// The key drawn at pixel (px, py) of the keyboard picture, or empty where no key is drawn (the
// cheeks beside the keys). It follows the hit test's perspective, bent only where a key would
// otherwise spill out of the slices that show it.
std::optional<int> keyboardKeyDrawnAt(int px, int py);

// Takes a note number in the same numbering as the slices' notes and the hit test's results.
bool isBlackKey(int note);

// ---------------------------------------------------------------------------------------------
// The catalogue of skin bitmaps: every resource id with its size. Filmstrips stack their frames
// vertically (height = frame height x frames). Keyed bitmaps are drawn with pure green as the
// transparent colour; the others are opaque and never contain that colour.

enum class BitmapRole : std::uint8_t {
    // Stored in each BitmapInfo beside its size. The catalogue is ordered by id, not grouped by
    // role.
    Toolbar,
    Background,
    Lid,
    SliderHandle,
    SliderShadow,
    Knob,
    KnobShadow,
    Switch,
    SwitchShadow,
    Lamp,
    Button,
    ButtonDisabled,
    CurveWindow,
    KeyboardSlice,
    JackOverlay,
    ModulationJack,
};

// Size of one resource. Frames of width × frameHeight are stacked top to bottom, so the whole
// picture is width × height().
struct BitmapInfo {
    int id;
    int width;
    int frameHeight;
    int frames;
    bool keyed;
    BitmapRole role;

    // Whole bitmap height; for example, a 38-row frame with 64 frames gives 2432 rows.
    constexpr int height() const { return frameHeight * frames; }
};

inline constexpr int bitmapCount = 169;

// Every bitmap, in ascending id order.
std::span<const BitmapInfo> bitmapCatalogue();
// The entry for a resource id, or none.
const BitmapInfo* findBitmap(int resourceId);

// Pure green, the transparent key of every keyed bitmap.
inline constexpr std::uint8_t keyRed = 0;
inline constexpr std::uint8_t keyGreen = 255;
inline constexpr std::uint8_t keyBlue = 0;

}  // namespace trelmon::layout
