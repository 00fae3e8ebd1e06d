#include "X11Menu.h"

#include "CDrawContext.h"
#include "X11Modal.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace trelmon::gui {

namespace {

constexpr double kFontSize = 12.0;
constexpr int kMinimumColumnWidth = 60;
constexpr int kArmDistance = 3;

template <typename T>
using Reply = XcbReply<T>;

bool isSeparatorText(const std::string& text) {
    return text == "-";
}

}  // namespace

int menuTextWidth(const std::string& text) {
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_set_font_face(cr, packagedFontFace(false));
    cairo_set_font_size(cr, kFontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_destroy(cr);
    return static_cast<int>(extents.x_advance + 0.5);
}

void paintMenu(cairo_surface_t* surface, const MenuLayout& layout, const std::vector<std::string>& entries, int highlighted, int checked) {
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 0, 0, layout.width(), layout.height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_paint(cr);
    cairo_set_font_face(cr, packagedFontFace(false));
    cairo_set_font_size(cr, kFontSize);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const CRect r = layout.entryRect(i);
        if (layout.isSeparator(i)) {
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_rectangle(cr, r.left + 4, r.top + r.height() / 2, r.width() - 8, 1);
            cairo_fill(cr);
            continue;
        }
        if (i == highlighted) {
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.75);
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
        if (i == checked) {
            // A tick in the padding left of the text, in the text's colour.
            const double mid = r.top + r.height() / 2.0;
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, r.left + 2.5, mid);
            cairo_line_to(cr, r.left + 5.0, mid + 3.0);
            cairo_line_to(cr, r.left + 10.0, mid - 4.0);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, r.left + MenuLayout::kPadding, r.top + (r.height() + font.ascent - font.descent) / 2.0);
        cairo_show_text(cr, entries[static_cast<std::size_t>(i)].c_str());
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, layout.width() - 1, layout.height() - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}


MenuLayout::MenuLayout(const std::vector<std::string>& entries, int perColumn,
                       const std::function<int(const std::string&)>& textWidth)
    : entries_(entries) {
    const int count = static_cast<int>(entries.size());
    perColumn_ = perColumn > 0 ? perColumn : std::max(count, 1);
    const int columns = std::max(1, (count + perColumn_ - 1) / perColumn_);
    int left = 0;
    for (int c = 0; c < columns; ++c) {
        int widest = kMinimumColumnWidth;
        for (int i = c * perColumn_; i < std::min(count, (c + 1) * perColumn_); ++i)
            if (!isSeparatorText(entries[static_cast<std::size_t>(i)]))
                widest = std::max(widest, textWidth(entries[static_cast<std::size_t>(i)]) + 2 * kPadding);
        widest = std::min(widest, 600);
        columnLeft_.push_back(left);
        columnWidth_.push_back(widest);
        left += widest;
    }
    width_ = std::max(left, 1);
    height_ = std::max(1, std::min(count, perColumn_)) * kRowHeight;
}

CRect MenuLayout::entryRect(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
    const auto column = static_cast<std::size_t>(index / perColumn_);
    const int row = index % perColumn_;
    return CRect(columnLeft_[column], row * kRowHeight, columnLeft_[column] + columnWidth_[column], (row + 1) * kRowHeight);
}

bool MenuLayout::isSeparator(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) && isSeparatorText(entries_[static_cast<std::size_t>(index)]);
}

int MenuLayout::entryAt(CPoint point) const {
    if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return -1;
    for (std::size_t c = 0; c < columnLeft_.size(); ++c) {
        if (point.x < columnLeft_[c] || point.x >= columnLeft_[c] + columnWidth_[c]) continue;
        const int index = static_cast<int>(c) * perColumn_ + point.y / kRowHeight;
        if (index >= static_cast<int>(entries_.size()) || isSeparator(index)) return -1;
        return index;
    }
    return -1;
}

int runX11Menu(const MenuContext& context, const std::vector<std::string>& entries, CPoint where, int perColumn, int checked) {
    xcb_connection_t* c = context.connection;
    if (!c || !context.visual || entries.empty()) return -1;
    const MenuLayout layout(entries, perColumn, menuTextWidth);

    // The owner's point on the root window, and the root's size to keep the menu on the screen.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, context.ownerWindow, screen->root, static_cast<std::int16_t>(std::clamp(where.x, -30000, 30000)),
                                  static_cast<std::int16_t>(std::clamp(where.y, -30000, 30000))),
        nullptr));
    if (!at) return -1;
    const int x = std::clamp<int>(at->dst_x, 0, std::max(0, screen->width_in_pixels - layout.width()));
    const int y = std::clamp<int>(at->dst_y, 0, std::max(0, screen->height_in_pixels - layout.height()));

    const xcb_window_t menu = xcb_generate_id(c);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, menu, screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(layout.width()), static_cast<std::uint16_t>(layout.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, context.visual->visual_id, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c, menu);
    cairo_surface_t* surface = cairo_xcb_surface_create(c, menu, context.visual, layout.width(), layout.height());
    xcb_flush(c);
    // The menu holds the pointer and the keyboard: a press anywhere else is the menu's to see.
    const std::uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        c, xcb_grab_pointer(c, 0, menu, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    std::free(xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 0, menu, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));

    int highlighted = -1;
    int result = -1;
    bool done = !grab || grab->status != XCB_GRAB_STATUS_SUCCESS;
    bool pressedSinceOpen = false;
    // The press that opened the menu is usually still held: its release chooses only after the
    // pointer has clearly moved, so a click that opens the menu does not also choose from it.
    bool armed = false;
    CPoint start{at->dst_x, at->dst_y};
    if (Reply<xcb_query_pointer_reply_t> pointer{xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr)})
        start = {pointer->root_x, pointer->root_y};
    paintMenu(surface, layout, entries, highlighted, checked);
    xcb_flush(c);
    while (!done) {
        xcb_generic_event_t* raw = nextModalEvent(c, context.ownerValid);
        if (!raw) break;
        Reply<xcb_generic_event_t> event(raw);
        switch (raw->response_type & 0x7f) {
        case XCB_EXPOSE:
            if (reinterpret_cast<xcb_expose_event_t*>(raw)->window == menu)
                paintMenu(surface, layout, entries, highlighted, checked);
            else if (context.otherEvent)
                context.otherEvent(raw);
            break;
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(raw);
            if (std::abs(e->root_x - start.x) > kArmDistance || std::abs(e->root_y - start.y) > kArmDistance) armed = true;
            const int under = e->event == menu ? layout.entryAt({e->event_x, e->event_y}) : -1;
            if (under != highlighted) {
                highlighted = under;
                paintMenu(surface, layout, entries, highlighted, checked);
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<xcb_button_press_event_t*>(raw);
            if (e->detail == 4 || e->detail == 5) break;
            pressedSinceOpen = true;
            armed = true;
            if (e->event != menu || e->event_x < 0 || e->event_y < 0 || e->event_x >= layout.width() || e->event_y >= layout.height())
                done = true;  // a press outside dismisses the menu
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<xcb_button_release_event_t*>(raw);
            if (e->detail == 4 || e->detail == 5) break;
            const int under = e->event == menu ? layout.entryAt({e->event_x, e->event_y}) : -1;
            if (under >= 0 && armed) {
                result = under;
                done = true;
            } else if (pressedSinceOpen && e->event != menu) {
                done = true;
            }
            // Otherwise it is the release of the press that opened the menu: the menu stays.
            break;
        }
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(raw);
            if (context.isEscape && context.isEscape(e->detail, e->state)) done = true;
            break;
        }
        default:
            if (context.otherEvent) context.otherEvent(raw);
            break;
        }
        if (!done) xcb_flush(c);
    }
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    xcb_destroy_window(c, menu);
    xcb_flush(c);
    return result;
}

}  // namespace trelmon::gui
