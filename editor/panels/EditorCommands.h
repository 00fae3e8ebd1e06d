// The editor's own parameter ids, which travel through the plug-in's setParameter and come back,
// and the geometry of the editor window.
#pragma once

inline constexpr int kLastStoredParameterId = 264;
inline constexpr int kPitchBendParameterId = 114;

enum EditorCommand : int {
    kCommandSkin = 266,
    kCommandCurveWindow = 267,
    kCommandCurveWindowFirst = 268,  // 268 to 271: the window on tracking curve 0 to 3
    kCommandCordMagnet = 272,
    kCommandViewMode0 = 273,  // 273 to 275: view mode 0, 1, 2
    kCommandViewMode1 = 274,
    kCommandViewMode2 = 275,
    kCommandHeightUp = 276,
    kCommandHeightDown = 277,
};
inline constexpr int kLastEditorCommand = kCommandHeightDown;

inline constexpr int kEditorWidth = 920;
inline constexpr int kToolbarHeight = 27;
inline constexpr int kRootPanelHeight = 1093;
inline constexpr int kDefaultEditorHeight = 527;
inline constexpr int kMinimumCustomHeight = 400;
inline constexpr int kMaximumCustomHeight = kRootPanelHeight;
inline constexpr int kCustomHeightStep = 10;
inline constexpr int kSkinCount = 3;
inline constexpr int kViewModeCount = 3;
// The editor height under the host that needs a tall window first, and the extra rows above the
// content under the host that draws its own strip there.
inline constexpr int kFXpansionOpenHeight = 1120;
inline constexpr int kImageLineOffset = 25;

struct ViewModeLayout {
    int editorHeight;  // 0: the custom height
    int scroll;
};
// Height and scroll of view modes 0, 1 and 2.
inline constexpr ViewModeLayout kViewModes[kViewModeCount] = {{kDefaultEditorHeight, 35}, {kDefaultEditorHeight, 551}, {0, 35}};

// The background bitmap of a skin: 1000, 1100 or 1200.
inline constexpr int backgroundBitmapId(int skin) {
    return 1000 + 100 * skin;
}
