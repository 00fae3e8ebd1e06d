// trelmon-screenshot: writes a PNG of the editor for a skin, a view mode and a height.
//   trelmon-screenshot [--skin 0-2] [--view 0-2] [--height 400-1093] [--x11 <library.so>] <out.png>
// Without --x11 the editor is drawn in this process on the headless back-end; with it, the built
// library draws it in an X11 window. Both need an installed instrument (or MERVANE_REGISTRY).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "AudioEffect.h"
#include "PluginEntry.h"
#include "Screenshot.h"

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
    std::fprintf(stderr, "usage: trelmon-screenshot [--skin 0-2] [--view 0-2] [--height 400-1093] [--x11 <library.so>] <out.png>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
        } else if (arg == "--x11" && hasValue) {
            library = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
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
