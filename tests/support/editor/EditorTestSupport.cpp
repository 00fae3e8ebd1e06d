/*
 * Gives editor tests control of time, made-up skin pictures and a view of the X display.
 * ManualEditorClock installs a function that reads a shared counter as the editor clock, and
 * advance moves that counter. ScopedTestSkins builds the three coded backgrounds once per process
 * and installs a provider that serves their PNG bytes by id. The X helpers list candidate visuals
 * over a connection of their own, or use the test's connection to find mapped override-redirect
 * windows on the root.
 */
#include "EditorTestSupport.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "CBitmap.h"
#include "EditorClock.h"
#include "X11HostWindow.h"
#include "X11Window.h"

namespace testsupport {

namespace {

// Lives at namespace scope because the installed source is the function manualNow, which reads it.
std::atomic<std::int64_t> gManualNow{1000};
std::int64_t manualNow() {
    return gManualNow.load();
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> pngOf(cairo_surface_t* surface) {
    std::vector<unsigned char> bytes;
    // Cairo calls appendPng for each chunk of encoded bytes in order, so the vector ends up
    // holding the whole file.
    cairo_surface_write_to_png_stream(surface, &appendPng, &bytes);
    return bytes;
}

std::map<int, std::vector<unsigned char>>& testSkins() {
    // Built once and kept for the rest of the process; the pointers testSkinResource hands out
    // point into these vectors.
    static std::map<int, std::vector<unsigned char>> skins;
    return skins;
}

trelmon::BitmapResource testSkinResource(int id) {
    auto it = testSkins().find(id);
    if (it == testSkins().end()) return {};
    return {it->second.data(), it->second.size()};
}

std::vector<unsigned char> rowCodedBackground(int skin) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 920, 1200);
    // Cairo asks for a flush before the pixel memory is written directly and a mark_dirty after,
    // as done below.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 1200; ++y) {
        // For skin 1 and row 522 this gives red 120, green 2 and blue 10, since 522 = 2 * 256 +
        // 10.
        const std::uint32_t pixel = 0xff000000u | (std::uint32_t(60 + 60 * skin) << 16) | (std::uint32_t(y >> 8) << 8) | std::uint32_t(y & 255);
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 920; ++x) row[x] = pixel;
    }
    cairo_surface_mark_dirty(surface);
    std::vector<unsigned char> png = pngOf(surface);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace

ManualEditorClock::ManualEditorClock() {
    gManualNow.store(1000);
    trelmon::setEditorClockSource(&manualNow);
}

ManualEditorClock::~ManualEditorClock() {
    trelmon::setEditorClockSource(nullptr);
}

void ManualEditorClock::advance(std::int64_t milliseconds) {
    gManualNow.fetch_add(milliseconds);
}

std::vector<unsigned char> solidPng(int width, int height, trelmon::CColor color) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<unsigned char> png = pngOf(surface);
    cairo_surface_destroy(surface);
    return png;
}

ScopedTestSkins::ScopedTestSkins() {
    if (testSkins().empty())
        for (int skin = 0; skin < 3; ++skin) testSkins()[1000 + 100 * skin] = rowCodedBackground(skin);
    trelmon::setBitmapResourceProvider(&testSkinResource);
}

ScopedTestSkins::~ScopedTestSkins() {
    trelmon::setBitmapResourceProvider(nullptr);
}

std::pair<int, int> ScopedTestSkins::decode(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 255);
    // Only reds of 60, 120 or 180 belong to a skin. For example, 0xff78020a gives skin 1, row 522.
    if (red < 60 || (red - 60) % 60 != 0 || red > 180) return {-1, -1};
    return {(red - 60) / 60, static_cast<int>(((pixel >> 8) & 255) << 8 | (pixel & 255))};
}

// ---------------------------------------------------------------------------------------------

bool x11DisplayAvailable() {
    return trelmon::screenshot::X11HostWindow::displayAvailable();
}

bool x11Required() {
    const char* value = std::getenv("TRELMON_REQUIRE_X11");
    // Unset, empty or "0" means not required; any other value means required.
    return value && *value && std::strcmp(value, "0") != 0;
}

std::vector<OwnerVisual> ownerVisuals() {
    std::vector<OwnerVisual> visuals{{"the root's visual", 0}, {"another visual of depth 24", 0}, {"a visual of depth 32", 0}};
    xcb_connection_t* c = trelmon::gui::connectToDisplay();
    if (!c) return visuals;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    visuals[0].id = screen->root_visual;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR || v.data->visual_id == screen->root_visual) continue;
            // Depths other than 24 or 32 fall on slot 0, which already holds the root's visual
            // when that is nonzero, so such visuals are ignored then.
            OwnerVisual& slot = visuals[d.data->depth == 24 ? 1 : d.data->depth == 32 ? 2 : 0];
            // Keeps the first matching visual of each slot.
            if (slot.id == 0) slot.id = v.data->visual_id;
        }
    xcb_disconnect(c);
    return visuals;
}

std::set<std::uint32_t> menuWindowsOn(xcb_connection_t* c) {
    std::set<std::uint32_t> found;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) found.insert(children[i]);
        // xcb replies are malloc'ed, so free releases them, and a null reply frees nothing.
        std::free(a);
    }
    std::free(tree);
    return found;
}

std::uint32_t waitForMenuWindow(xcb_connection_t* c, const std::set<std::uint32_t>& known) {
    // 300 rounds of a 10 ms pause make the three-second limit, plus whatever time the queries
    // take.
    for (int i = 0; i < 300; ++i) {
        for (std::uint32_t w : menuWindowsOn(c))
            if (!known.count(w)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace testsupport
