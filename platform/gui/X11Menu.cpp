#include "X11Menu.h"

#include "X11Modal.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace trelmon::gui {

namespace {

constexpr int kArmDistance = 3;

template <typename T>
using Reply = XcbReply<T>;

// The windows of the open levels, each drawn as the cascade last showed it.
class MenuWindows {
public:
    MenuWindows(xcb_connection_t* c, xcb_screen_t* screen, xcb_visualtype_t* visual, std::uint8_t depth)
        : c_(c), screen_(screen), visual_(visual), depth_(depth) {}
    ~MenuWindows() { close(); }
    MenuWindows(const MenuWindows&) = delete;
    MenuWindows& operator=(const MenuWindows&) = delete;

    void close() { closeFrom(0); }

    // Windows of levels that closed go, new levels get theirs and a level whose lit entry
    // changed is drawn again; false when a window could not be made.
    bool follow(const MenuCascade& cascade) {
        const auto& levels = cascade.levels();
        std::size_t same = 0;
        while (same < shown_.size() && same < levels.size() && shown_[same].menu == levels[same].menu &&
               shown_[same].origin == levels[same].origin)
            ++same;
        closeFrom(same);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (i == shown_.size() && !open(levels[i])) return false;
            if (shown_[i].highlighted != levels[i].highlighted) {
                shown_[i].highlighted = levels[i].highlighted;
                paint(i, cascade);
            }
        }
        return true;
    }

    void paint(std::size_t index, const MenuCascade& cascade) {
        const MenuCascade::Level& level = cascade.levels()[index];
        paintMenu(shown_[index].surface, level.layout, level.menu->entries, level.highlighted, level.menu->checked);
    }

    // The level a window shows, -1 for a window that is not the menu's.
    int levelOf(xcb_window_t window) const {
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].window == window) return static_cast<int>(i);
        return -1;
    }
    CPoint origin(int level) const { return shown_[static_cast<std::size_t>(level)].origin; }
    xcb_window_t first() const { return shown_.empty() ? XCB_NONE : shown_.front().window; }

private:
    struct Shown {
        const MenuTree* menu;
        CPoint origin;
        xcb_window_t window;
        xcb_colormap_t colormap;
        cairo_surface_t* surface;
        int highlighted;
    };

    bool open(const MenuCascade::Level& level) {
        const int width = level.layout.width();
        const int height = level.layout.height();
        // The owner's visual need not be the root's: the window takes that visual's depth and a
        // colormap of its own, and sets its border, which it would otherwise take from the root.
        const xcb_colormap_t colormap = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual_->visual_id);
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {0, 0, 1,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS,
                                        colormap};
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_create_window_checked(c_, depth_, window, screen_->root, static_cast<std::int16_t>(level.origin.x),
                                          static_cast<std::int16_t>(level.origin.y), static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_->visual_id,
                                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK |
                                              XCB_CW_COLORMAP,
                                          values));
        if (error) {
            std::free(error);
            xcb_free_colormap(c_, colormap);
            return false;
        }
        xcb_map_window(c_, window);
        shown_.push_back({level.menu, level.origin, window, colormap, cairo_xcb_surface_create(c_, window, visual_, width, height), -2});
        return true;
    }

    void closeFrom(std::size_t index) {
        while (shown_.size() > index) {
            const Shown& level = shown_.back();
            cairo_surface_finish(level.surface);
            cairo_surface_destroy(level.surface);
            xcb_destroy_window(c_, level.window);
            xcb_free_colormap(c_, level.colormap);
            shown_.pop_back();
        }
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_visualtype_t* visual_;
    std::uint8_t depth_;
    std::vector<Shown> shown_;
};

}  // namespace

std::vector<int> runX11Menu(const MenuContext& context, const MenuTree& menu, CPoint where) {
    xcb_connection_t* c = context.connection;
    std::uint8_t depth = 0;
    if (!c || !context.visual || menu.entries.empty() || !findVisual(c, context.visual->visual_id, &depth)) return {};

    // The owner's point on the root window; the menus stay on the screen.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, context.ownerWindow, screen->root, static_cast<std::int16_t>(std::clamp(where.x, -30000, 30000)),
                                  static_cast<std::int16_t>(std::clamp(where.y, -30000, 30000))),
        nullptr));
    if (!at) return {};
    MenuCascade cascade(menu, {at->dst_x, at->dst_y}, CRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    MenuWindows windows(c, screen, context.visual, depth);
    bool done = !windows.follow(cascade);
    // The first level holds the pointer and the keyboard: a press anywhere else is the menu's to
    // see, and the pointer's events over every level come to it.
    const std::uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    if (!done) {
        Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, windows.first(), pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr));
        done = !grab || grab->status != XCB_GRAB_STATUS_SUCCESS;
        std::free(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, windows.first(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    }
    // Where a pointer event lies on the screen: the grab reports it in the first level's window,
    // and one sent to a level's window comes in that window's coordinates. False for any other.
    const auto onScreen = [&windows](xcb_window_t window, int x, int y, CPoint& point) {
        const int level = windows.levelOf(window);
        if (level < 0) return false;
        point = {windows.origin(level).x + x, windows.origin(level).y + y};
        return true;
    };

    std::vector<int> result;
    bool pressedSinceOpen = false;
    // The press that opened the menu is usually still held: its release chooses only after the
    // pointer has clearly moved, so a click that opens the menu does not also choose from it.
    bool armed = false;
    CPoint start{at->dst_x, at->dst_y};
    if (Reply<xcb_query_pointer_reply_t> pointer{xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr)})
        start = {pointer->root_x, pointer->root_y};
    xcb_flush(c);
    while (!done) {
        xcb_generic_event_t* raw = nextModalEvent(c, context.ownerValid);
        if (!raw) break;
        Reply<xcb_generic_event_t> event(raw);
        CPoint point;
        switch (raw->response_type & 0x7f) {
        case XCB_EXPOSE: {
            const int level = windows.levelOf(reinterpret_cast<xcb_expose_event_t*>(raw)->window);
            if (level >= 0)
                windows.paint(static_cast<std::size_t>(level), cascade);
            else if (context.otherEvent)
                context.otherEvent(raw);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(raw);
            if (std::abs(e->root_x - start.x) > kArmDistance || std::abs(e->root_y - start.y) > kArmDistance) armed = true;
            if (onScreen(e->event, e->event_x, e->event_y, point)) cascade.pointerAt(point);
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<xcb_button_press_event_t*>(raw);
            if (e->detail == 4 || e->detail == 5) break;
            pressedSinceOpen = true;
            armed = true;
            // A press outside dismisses the menu.
            if (!onScreen(e->event, e->event_x, e->event_y, point) || cascade.press(point) == MenuCascade::Outcome::Dismissed)
                done = true;
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<xcb_button_release_event_t*>(raw);
            if (e->detail == 4 || e->detail == 5) break;
            int level = -1;
            int entry = -1;
            const bool onMenu = onScreen(e->event, e->event_x, e->event_y, point) && cascade.hit(point, level, entry);
            if (onMenu && armed) {
                if (cascade.click(point) == MenuCascade::Outcome::Chosen) {
                    result = cascade.chosen();
                    done = true;
                }
            } else if (pressedSinceOpen && !onMenu) {
                done = true;
            }
            // Otherwise it is the release of the press that opened the menu: the menu stays.
            break;
        }
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(raw);
            if (context.isEscape && context.isEscape(e->detail, e->state) && cascade.escape() == MenuCascade::Outcome::Dismissed)
                done = true;
            break;
        }
        default:
            if (context.otherEvent) context.otherEvent(raw);
            break;
        }
        if (!done && !windows.follow(cascade)) done = true;
        if (!done) xcb_flush(c);
    }
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    windows.close();
    xcb_flush(c);
    return result;
}

}  // namespace trelmon::gui
