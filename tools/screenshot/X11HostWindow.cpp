/*
 * Opens a connection to the X server, creates and maps a top-level window on the chosen screen,
 * and reads back what windows show. All members share `connection_`, `window_` and `colormap_`;
 * when the connection failed, every method returns at once or returns an empty result. An editor
 * is expected to embed its own windows under `window_`, so a caller lists them with `children()`
 * and then reads one with `capture()`, which asks the server for its geometry and then its pixels
 * and converts them to opaque 0xffRRGGBB. The destructor destroys the window before freeing its
 * colormap, then flushes and disconnects.
 */
#include "X11HostWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace trelmon::screenshot {

namespace {
// Connection attempts can fail for a moment; a few more tell that from a missing display.
xcb_connection_t* connect(int* screenNumber) {
    // `xcb_connect` returns a connection object even when it fails, so each failed try still has
    // to be disconnected to free it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, screenNumber);
        if (!xcb_connection_has_error(c)) return c;
        xcb_disconnect(c);
    }
    return nullptr;
}
}  // namespace

bool X11HostWindow::displayAvailable() {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY answers false without trying to connect.
    if (!display || !*display) return false;
    xcb_connection_t* c = connect(nullptr);
    if (c) xcb_disconnect(c);
    return c != nullptr;
}

X11HostWindow::X11HostWindow(int width, int height, std::uint32_t visual) {
    // An early return leaves `window_` at 0, so `isValid()` is false.
    if (!displayAvailable()) return;
    int screenNumber = 0;
    xcb_connection_t* c = connect(&screenNumber);
    if (!c) return;
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Walks the root iterator to the screen number that `xcb_connect` reported, stopping if the
    // server lists fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    // XCB_COPY_FROM_PARENT is 0, so it also marks "visual not found" for the search below.
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    if (visual == 0 || visual == screen->root_visual) {
        visual = screen->root_visual;
    } else {
        // Searches every allowed depth for the visual and keeps the depth of the last match.
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual) depth = d.data->depth;
        // The screen does not offer this visual, so no window is made, but the connection is kept
        // and is closed by the destructor.
        if (depth == XCB_COPY_FROM_PARENT) return;
        colormap_ = xcb_generate_id(c);
        // A window whose visual differs from its parent's needs a colormap of that visual and an
        // explicit border pixel, or the server refuses it.
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root, visual);
    }
    window_ = xcb_generate_id(c);
    // The values follow the bit order of the mask: back pixel, border pixel, event mask, colormap.
    const std::uint32_t rootValues[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const std::uint32_t ownValues[] = {0, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY, colormap_};
    xcb_create_window(c, depth, window_, screen->root, 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      colormap_ ? XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP
                                : XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      colormap_ ? ownValues : rootValues);
    xcb_map_window(c, window_);
    // A round trip makes sure the window exists on the server before its id is handed to an editor
    // as the parent.
    sync();
}

X11HostWindow::~X11HostWindow() {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return;
    if (window_) xcb_destroy_window(c, window_);
    if (colormap_) xcb_free_colormap(c, colormap_);
    xcb_flush(c);
    xcb_disconnect(c);
}

void X11HostWindow::sync() const {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The input-focus reply can only arrive after the server has handled every earlier request;
    // the reply itself is discarded.
    if (c) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::vector<std::uint32_t> X11HostWindow::children() const {
    std::vector<std::uint32_t> ids;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return ids;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window_), nullptr);
    if (!tree) return ids;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    ids.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return ids;
}

std::vector<std::uint32_t> X11HostWindow::capture(std::uint32_t window, int& width, int& height) const {
    std::vector<std::uint32_t> pixels;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!c) return pixels;
    // The size comes from the server, not from the constructor's arguments, so any window id can
    // be read.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) return pixels;
    width = geometry->width;
    height = geometry->height;
    const int depth = geometry->depth;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (!image) return pixels;
    // 24- and 32-bit visuals come as four bytes per pixel, blue first.
    if ((depth == 24 || depth == 32) && xcb_get_image_data_length(image) >= width * height * 4) {
        const std::uint8_t* data = xcb_get_image_data(image);
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            std::uint32_t p;
            std::memcpy(&p, data + 4 * i, 4);
            // The four bytes B, G, R, X read as a little-endian word give 0xXXRRGGBB; the top byte
            // is replaced by opaque alpha.
            pixels[i] = 0xff000000u | (p & 0xffffffu);
        }
    }
    std::free(image);
    return pixels;
}

}  // namespace trelmon::screenshot
