/*
 * Helpers shared by the X11 modal loops: a search of every screen, depth and visual of the
 * connection for one visual id, and an event wait that sleeps on the connection's socket in short
 * steps and gives up once the connection fails or the owner is gone.
 */
#include "X11Modal.h"

#include <poll.h>

namespace trelmon::gui {

namespace {

// Between two looks at the connection and the owner.
constexpr int kWaitMillis = 50;

}  // namespace

xcb_visualtype_t* findVisual(xcb_connection_t* connection, xcb_visualid_t id, std::uint8_t* depth) {
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(connection)); s.rem; xcb_screen_next(&s))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == id) {
                    // The depth is optional; when asked for, it is the depth of the list the
                    // visual was found in.
                    if (depth) *depth = d.data->depth;
                    return v.data;
                }
    return nullptr;
}

xcb_generic_event_t* nextModalEvent(xcb_connection_t* connection, const std::function<bool()>& ownerValid) {
    for (;;) {
        // Checked before every poll, so a failed connection or a vanished owner ends the caller's
        // loop within one wait step rather than leaving it blocked.
        if (xcb_connection_has_error(connection) || (ownerValid && !ownerValid())) return nullptr;
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
        // Nothing is queued: sleep until data arrives or kWaitMillis passes, then loop so the
        // checks above run again; poll's result is not needed because the next xcb_poll_for_event
        // reads whatever came.
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, kWaitMillis);
    }
}

}  // namespace trelmon::gui
