// The editor's own parameter ids, which travel through the plug-in's setParameter and come back,
// and the geometry of the editor window.
#pragma once

#include "ParameterIds.h"

namespace trelmon {

inline constexpr int kLastStoredParameterId = trelmon::ParamId::MidiChannel;
inline constexpr int kPitchBendParameterId = trelmon::ParamId::PitchBendWheel;

// The commands are one enumeration with the plug-in's parameter ids.
using enum trelmon::EditorCommand;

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

}  // namespace trelmon
