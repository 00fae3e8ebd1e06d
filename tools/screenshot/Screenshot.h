// Pictures of the editor for a skin, a view mode and a height: drawn in this process on the
// headless back-end, or by a built plug-in library in an X11 window (as a host shows it). Both
// write PNG; both pictures of one state agree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GuiGeometry.h"
#include "VstHost.h"

namespace trelmon::screenshot {

struct EditorState {
    int skin = 0;
    int viewMode = 0;
    // The custom height, used by view mode 2.
    int height = 527;
    // The whole 920 x 1093 panel under its toolbar strip (920 x 1120) in place of the window;
    // drawn headless only.
    bool wholePanel = false;
    // Parameters set once the editor is open (headless only): cable inputs patch cords.
    std::vector<std::pair<int, float>> parameters;
    // Further idle passes, 60 ms apart on the editor's clock, before the picture (headless only):
    // enough of them let the cords come to rest.
    int settlePasses = 0;
    // A preset selected as a host's MIDI does (bank and sub-bank select, program change); -1 each
    // for the program the instrument starts with.
    int bank = -1;
    int subBank = -1;
    int program = -1;
    // MIDI notes held while the picture is taken (the keyboard lights them).
    std::vector<int> heldNotes;
    // Left clicks at window points, in order, each followed by one idle pass (two make a double
    // click), and then a second of idle passes (headless only).
    std::vector<CPoint> clicks;
    // The toolbar's browse menu drawn open over the picture, through the current bank and
    // sub-bank to the preset menu, as a user pointing at them sees it (headless only).
    bool browseMenuOpen = false;
};

// The error of a picture for which the instrument refused to start.
inline constexpr char kRefusedToStart[] = "the instrument refused to start";

// Passes after which the cords hang at rest.
inline constexpr int kCordsAtRestPasses = 80;

// The width and height of the whole panel's picture: the toolbar's strip and the root panel.
inline constexpr int kWholeWidth = 920;
inline constexpr int kWholeHeight = 1120;

// Opens the editor of an instance made through `entry` in a headless window and writes what it
// shows. False, with a reason, when something fails.
bool renderHeadless(vsthost::EntryPoint entry, const EditorState& state, const std::string& png, std::string& error);
// Loads the library, opens its editor in an X11 window of this program and writes what the
// window shows.
bool renderX11(const std::string& library, const EditorState& state, const std::string& png, std::string& error);

}  // namespace trelmon::screenshot
