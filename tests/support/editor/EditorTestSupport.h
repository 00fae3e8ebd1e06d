// Helpers for the editor's tests: a clock the test moves, skin bitmaps made for tests (rows coded
// in their colour so a picture tells which root row it shows), a receptor that records, and an
// X11 window to be the host's window (the VST 2 host library itself knows no X11).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AParameterReceptor.h"
#include "GuiGeometry.h"
#include "X11HostWindow.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace testsupport {

// Replaces the editor clock while it lives; starts at 1000 ms.
class ManualEditorClock {
public:
    ManualEditorClock();
    ~ManualEditorClock();
    ManualEditorClock(const ManualEditorClock&) = delete;
    ManualEditorClock& operator=(const ManualEditorClock&) = delete;
    void advance(std::int64_t milliseconds);
};

// PNG bytes of an image whose every pixel has the colour.
std::vector<unsigned char> solidPng(int width, int height, trelmon::CColor color);

// Serves the three skin backgrounds (920 x 1200) while it lives. Bitmap row b of skin s has the
// colour (60 + 60 s, b >> 8, b & 255), so a pixel tells its skin and bitmap row; every other id
// has no resource.
class ScopedTestSkins {
public:
    ScopedTestSkins();
    ~ScopedTestSkins();
    ScopedTestSkins(const ScopedTestSkins&) = delete;
    ScopedTestSkins& operator=(const ScopedTestSkins&) = delete;
    // The skin and bitmap row a presented pixel (0xAARRGGBB) came from; {-1, -1} for none.
    static std::pair<int, int> decode(std::uint32_t pixel);
};

struct ReceivedChange {
    int id;
    float value;
};

class RecordingReceptor : public trelmon::AParameterReceptor {
public:
    void parameterChanged(int id, float value) override { changes.push_back({id, value}); }
    std::vector<ReceivedChange> changes;
};

// A top-level window on the X display, to open editors in; none without a display.
using X11TestWindow = trelmon::screenshot::X11HostWindow;

// Whether an X display can be opened. Tests that need one skip without it, unless the
// environment asks for X11 (TRELMON_REQUIRE_X11, set by scripts/run-tests.sh): then they fail.
bool x11DisplayAvailable();
bool x11Required();

// Visuals a host's window can have: the root's, and TrueColor visuals of depth 24 and 32 that are
// not the root's (a toolkit's GL visuals are among them); id 0 where the display has none.
struct OwnerVisual {
    const char* what;
    std::uint32_t id;
};
std::vector<OwnerVisual> ownerVisuals();

// The menus on the screen: the mapped override-redirect windows on the root.
std::set<std::uint32_t> menuWindowsOn(xcb_connection_t* connection);
// The first menu window not among `known` once one is mapped; 0 when none comes within three
// seconds.
std::uint32_t waitForMenuWindow(xcb_connection_t* connection, const std::set<std::uint32_t>& known);

}  // namespace testsupport

// In a test body: skips (or fails when X11 is required) without a display.
#define TRELMON_REQUIRE_DISPLAY()                                                        \
    do {                                                                                 \
        if (!testsupport::x11DisplayAvailable()) {                                       \
            if (testsupport::x11Required()) FAIL() << "no X display, and X11 is required"; \
            GTEST_SKIP() << "no X display";                                              \
        }                                                                                \
    } while (0)
