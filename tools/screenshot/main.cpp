// trelmon-screenshot: writes PNG pictures of the editor. The usage below says what each option
// does. Without --x11 the editor is drawn in this process on the headless back-end, with the
// installed instrument's store and support library; with it, the built library draws it in an
// X11 window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AudioEffect.h"
#include "PluginEntry.h"
#include "Screenshot.h"
#include "ToolArguments.h"
#include "ToolInstallation.h"

namespace trelmon {

namespace {

// Stands in for a library's entry point, so the headless renderer builds the instrument in this
// process. A host that answers version 0 gets no instance.
AEffect* inProcessEntry(audioMasterCallback audioMaster) {
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

constexpr char kTool[] = "trelmon-screenshot";
constexpr char kUsage[] =
    "usage: trelmon-screenshot [--skin 0-2] [--view 0-2] [--height 400-1093] [--preset B,S,P] [--notes N,N,...]\n"
    "                          [--click X,Y]... [--set ID=VALUE]... [--menu browse] [--x11 <library.so>] <out.png>\n"
    "       trelmon-screenshot [--skin 0-2] --whole <out.png>\n"
    "       trelmon-screenshot --all <folder>\n"
    "  Draws the editor of the installed instrument (the registry's \"installdir\") into a PNG file.\n"
    "  --skin, --view, --height  the skin, the view mode and view mode 2's height\n"
    "  --preset B,S,P  bank B, sub-bank S and preset P (from 0), selected by MIDI\n"
    "  --notes N,...   MIDI notes held while the picture is taken\n"
    "  --click X,Y     a left click at a window point first (headless only; repeatable)\n"
    "  --set ID=VALUE  a parameter set once the editor is open (headless only; repeatable); a cable\n"
    "                  input's value patches a cord (an output id, -1 the pre-wired source, -2 none)\n"
    "  --menu browse   the toolbar's browse menu open through the current bank and sub-bank (headless only)\n"
    "  --x11 LIBRARY   the built library draws its editor in an X11 window (needs a display)\n"
    "  --whole         the whole panel under its toolbar strip, 920 x 1120\n"
    "  --all FOLDER    the editor's set of pictures into FOLDER, which is created when missing\n";

// A picture that could not be made: why, and after a refusal to start, what the installation shows.
int fail(const std::string& error) {
    // The refusal is recognised by the text of its error; the installation's explanation then
    // replaces the bare message.
    if (error == screenshot::kRefusedToStart)
        tools::explainRefusal(kTool);
    else
        std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 1;
}

// Every picture of the editor's set, named by skin, view and size.
int writeAll(const std::string& folder) {
    // With an error code, `create_directories` does not throw, and a folder that already exists is
    // not an error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create the folder %s: %s\n", kTool, folder.c_str(), ec.message().c_str());
        return 1;
    }
    // Three skins with four shots each make 12 pictures; the tracking picture brings the set to
    // 13.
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
            // For example, skin 1 with view 1 gives "<folder>/editor-skin1-view1-920x527.png".
            const std::string out = folder + "/editor-skin" + std::to_string(skin) + "-" + shot.name + ".png";
            std::string error;
            // The first failure ends the run; pictures already written stay in the folder.
            if (!screenshot::renderHeadless(&inProcessEntry, state, out, error)) return fail(error);
            std::printf("%s\n", out.c_str());
        }
    }
    // The tracking lid opens by itself with cords in and out of its modules.
    screenshot::EditorState tracking;
    // Skin, view and height keep their defaults (0, 0, 527), which matches the "skin0" and
    // "920x527" in the file name.
    tracking.parameters = {{235, 1.0f}, {236, 16.0f}, {209, 35.0f}, {214, 36.0f}};
    tracking.settlePasses = screenshot::kCordsAtRestPasses;
    const std::string out = folder + "/editor-skin0-tracking-cords-920x527.png";
    std::string error;
    if (!screenshot::renderHeadless(&inProcessEntry, tracking, out, error)) return fail(error);
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    // This has to happen before the first instance is made, as each picture draws with the
    // installed support library.
    tools::useInstalledSupportLibrary();
    screenshot::EditorState state;
    std::string library;
    std::string out;
    std::string allFolder;
    std::string refused;
    const auto refuse = [&](const std::string& why) { return tools::refuse(kTool, why, kUsage); };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (tools::isHelp(arg)) return tools::printHelp(kUsage);
        // Only these options consume the next argument, so in "--whole out.png" the file name is
        // still read as the output.
        constexpr const char* kWithValue[] = {"--skin", "--view", "--height", "--set", "--all", "--preset",
                                              "--notes", "--click", "--menu", "--x11"};
        const bool wantsValue = std::find(std::begin(kWithValue), std::end(kWithValue), arg) != std::end(kWithValue);
        if (wantsValue && i + 1 >= argc) return refuse(arg + " needs a value");
        const std::string value = wantsValue ? argv[++i] : std::string();
        // Cleared for each argument; it holds the numbers of "--preset" or "--click".
        std::vector<int> numbers;
        if (arg == "--skin") {
            if (!tools::wholeNumber(arg, value, 0, 2, state.skin, refused)) return refuse(refused);
        } else if (arg == "--view") {
            if (!tools::wholeNumber(arg, value, 0, 2, state.viewMode, refused)) return refuse(refused);
        } else if (arg == "--height") {
            if (!tools::wholeNumber(arg, value, 400, 1093, state.height, refused)) return refuse(refused);
        } else if (arg == "--set") {
            const auto equals = value.find('=');
            if (equals == std::string::npos) return refuse("--set " + value + ": ID=VALUE wanted");
            int id = 0;
            // An id between 0 and 277 is accepted; a value with trailing text, such as "12=0.5x",
            // or an empty value is refused.
            if (!tools::wholeNumber(arg, value.substr(0, equals), 0, 277, id, refused)) return refuse(refused);
            const std::string number = value.substr(equals + 1);
            char* end = nullptr;
            const float v = std::strtof(number.c_str(), &end);
            if (number.empty() || *end != '\0') return refuse("--set " + value + ": the value is not a number");
            state.parameters.emplace_back(id, v);
        } else if (arg == "--whole") {
            state.wholePanel = true;
        } else if (arg == "--all") {
            allFolder = value;
        } else if (arg == "--preset") {
            // The three numbers indexed below come from a value such as "2,0,5": bank 2, sub-bank
            // 0 and preset 5.
            if (!tools::wholeNumbers(arg, value, 0, 126, 3, numbers, refused)) return refuse(refused);
            state.bank = numbers[0];
            state.subBank = numbers[1];
            state.program = numbers[2];
        } else if (arg == "--notes") {
            if (!tools::wholeNumbers(arg, value, 0, 127, 0, state.heldNotes, refused)) return refuse(refused);
        } else if (arg == "--click") {
            if (!tools::wholeNumbers(arg, value, 0, 4095, 2, numbers, refused)) return refuse(refused);
            // Clicks accumulate in the order given and are replayed in that order.
            state.clicks.push_back(CPoint{numbers[0], numbers[1]});
        } else if (arg == "--menu") {
            if (value != "browse") return refuse("--menu " + value + ": unknown menu (browse)");
            state.browseMenuOpen = true;
        } else if (arg == "--x11") {
            library = value;
        } else if (arg.starts_with("-")) {
            return refuse("unknown option " + arg);
        } else if (out.empty()) {
            out = arg;
        } else {
            return refuse("one picture file is wanted, a second given: " + arg);
        }
    }
    if (!allFolder.empty()) {
        // Only "program --all folder" passes: "--skin 1 --all f" gives argc 5 and is refused, even
        // though --skin alone is valid.
        if (argc != 3) return refuse("--all takes no other argument");
        return writeAll(allFolder);
    }
    if (out.empty()) return refuse("no picture file given");
    // The X11 path loads a separate library and has no way to click in, set parameters on, or open
    // menus of its editor.
    if (!library.empty() && !state.clicks.empty()) return refuse("--click is headless only, not with --x11");
    if (!library.empty() && state.browseMenuOpen) return refuse("--menu is headless only, not with --x11");
    if (!library.empty() && !state.parameters.empty()) return refuse("--set is headless only, not with --x11");
    if (state.browseMenuOpen && state.wholePanel) return refuse("--menu and --whole exclude each other");
    // Only the headless picture waits for the cords to settle; the X11 picture keeps 0 settle
    // passes.
    if (library.empty()) state.settlePasses = screenshot::kCordsAtRestPasses;
    std::string error;
    const bool ok = library.empty() ? screenshot::renderHeadless(&inProcessEntry, state, out, error)
                                    : screenshot::renderX11(library, state, out, error);
    if (!ok) return fail(error);
    std::printf("%s\n", out.c_str());
    return 0;
}
