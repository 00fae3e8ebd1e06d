// trelmon-screenshot: writes a PNG of the editor for a skin, a view mode and a height.
//   trelmon-screenshot [--skin 0-2] [--view 0-2] [--height 400-1093] [--preset B,S,P]
//                      [--notes N,N,...] [--click X,Y]... [--menu browse] [--x11 <library.so>] <out.png>
//   trelmon-screenshot [--skin 0-2] --whole <out.png>
//   trelmon-screenshot --all <folder>
// --set <id>=<value> (repeatable, headless) sets a parameter once the editor is open: a cable
// input's value patches a cord (an output id, -1 the pre-wired source, -2 none).
// Without --x11 the editor is drawn in this process on the headless back-end; with it, the built
// library draws it in an X11 window. --whole draws the whole panel under its toolbar strip
// (920 x 1120). --all writes, for each skin, the editor at 920 x 527 in view modes 0 and 1, at
// 920 x 1093 in view mode 2 and the whole panel, headless. All need an installed instrument (or
// MERVANE_REGISTRY). --preset selects bank B, sub-bank S, preset P (from 0) by MIDI; --notes holds
// MIDI notes while the picture is taken; --click clicks the left button at a window point first
// (headless only; repeat it for several clicks); --menu browse draws the toolbar's browse menu open
// through the current bank and sub-bank to the preset menu (headless only).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioEffect.h"
#include "PluginEntry.h"
#include "Screenshot.h"

namespace trelmon {

namespace {

AEffect* inProcessEntry(audioMasterCallback audioMaster) {
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

bool number(const char* text, int low, int high, int& out) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

int usage() {
    std::fprintf(stderr,
                 "usage: trelmon-screenshot [--skin 0-2] [--view 0-2] [--height 400-1093] [--preset B,S,P]\n"
                 "                          [--notes N,N,...] [--click X,Y]... [--menu browse] [--x11 <library.so>] <out.png>\n"
                 "       trelmon-screenshot [--skin 0-2] --whole <out.png>\n"
                 "       trelmon-screenshot --all <folder>\n"
                 "       (--set <id>=<value>, repeatable, sets a parameter in a headless picture)\n");
    return 2;
}

// Every picture of the editor's set, named by skin, view and size.
int writeAll(const std::string& folder) {
    for (int skin = 0; skin < 3; ++skin) {
        struct Shot {
            const char* name;
            int view;
            int height;
            bool whole;
        };
        const Shot shots[] = {{"view0-920x527", 0, 527, false},
                              {"view1-920x527", 1, 527, false},
                              {"view2-920x1093", 2, 1093, false},
                              {"whole-920x1120", 2, 1093, true}};
        for (const Shot& shot : shots) {
            screenshot::EditorState state;
            state.skin = skin;
            state.viewMode = shot.view;
            state.height = shot.height;
            state.wholePanel = shot.whole;
            state.settlePasses = screenshot::kCordsAtRestPasses;
            const std::string out = folder + "/editor-skin" + std::to_string(skin) + "-" + shot.name + ".png";
            std::string error;
            if (!screenshot::renderHeadless(&inProcessEntry, state, out, error)) {
                std::fprintf(stderr, "trelmon-screenshot: %s: %s\n", out.c_str(), error.c_str());
                return 1;
            }
            std::printf("%s\n", out.c_str());
        }
    }
    // The tracking lid opens by itself with cords in and out of its modules.
    screenshot::EditorState tracking;
    tracking.parameters = {{235, 1.0f}, {236, 16.0f}, {209, 35.0f}, {214, 36.0f}};
    tracking.settlePasses = screenshot::kCordsAtRestPasses;
    const std::string out = folder + "/editor-skin0-tracking-cords-920x527.png";
    std::string error;
    if (!screenshot::renderHeadless(&inProcessEntry, tracking, out, error)) {
        std::fprintf(stderr, "trelmon-screenshot: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

// A comma-separated list of whole numbers, each within low..high.
bool numbers(const char* text, int low, int high, std::vector<int>& out) {
    out.clear();
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            int value = 0;
            if (!number(item.c_str(), low, high, value)) return false;
            out.push_back(value);
            item.clear();
            if (*p == '\0') return true;
        } else {
            item += *p;
        }
    }
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    screenshot::EditorState state;
    std::string library;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--skin" && hasValue) {
            if (!number(argv[++i], 0, 2, state.skin)) return usage();
        } else if (arg == "--view" && hasValue) {
            if (!number(argv[++i], 0, 2, state.viewMode)) return usage();
        } else if (arg == "--height" && hasValue) {
            if (!number(argv[++i], 400, 1093, state.height)) return usage();
        } else if (arg == "--set" && hasValue) {
            const std::string pair = argv[++i];
            const auto equals = pair.find('=');
            int id = 0;
            if (equals == std::string::npos || !number(pair.substr(0, equals).c_str(), 0, 277, id)) return usage();
            const std::string value = pair.substr(equals + 1);
            char* end = nullptr;
            const float v = std::strtof(value.c_str(), &end);
            if (value.empty() || *end != '\0') return usage();
            state.parameters.emplace_back(id, v);
        } else if (arg == "--whole") {
            state.wholePanel = true;
        } else if (arg == "--all" && hasValue) {
            return writeAll(argv[++i]);
        } else if (arg == "--preset" && hasValue) {
            std::vector<int> preset;
            if (!numbers(argv[++i], 0, 126, preset) || preset.size() != 3) return usage();
            state.bank = preset[0];
            state.subBank = preset[1];
            state.program = preset[2];
        } else if (arg == "--notes" && hasValue) {
            if (!numbers(argv[++i], 0, 127, state.heldNotes)) return usage();
        } else if (arg == "--click" && hasValue) {
            std::vector<int> point;
            if (!numbers(argv[++i], 0, 4095, point) || point.size() != 2) return usage();
            state.clicks.push_back(CPoint{point[0], point[1]});
        } else if (arg == "--menu" && hasValue) {
            if (std::string(argv[++i]) != "browse") return usage();
            state.browseMenuOpen = true;
        } else if (arg == "--x11" && hasValue) {
            library = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty() || (!library.empty() && (!state.clicks.empty() || state.browseMenuOpen))) return usage();
    if (state.browseMenuOpen && state.wholePanel) return usage();
    if (library.empty()) state.settlePasses = screenshot::kCordsAtRestPasses;
    std::string error;
    const bool ok = library.empty() ? screenshot::renderHeadless(&inProcessEntry, state, out, error)
                                    : screenshot::renderX11(library, state, out, error);
    if (!ok) {
        std::fprintf(stderr, "trelmon-screenshot: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
