// The X11 back-end's popup menu: an override-redirect window on the root that holds the pointer
// and keyboard until an entry is chosen (a release on it) or the menu is dismissed (a press
// outside, Escape, or the editor's window going away). Long menus wrap into columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GuiGeometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_visualtype_t xcb_visualtype_t;

namespace trelmon::gui {

// Where each entry of a menu lies, in the menu window's coordinates.
class MenuLayout {
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kPadding = 12;  // left and right of a column's text

    // Column widths come from `textWidth`, the width of each entry's text in pixels.
    MenuLayout(const std::vector<std::string>& entries, int perColumn, const std::function<int(const std::string&)>& textWidth);

    int width() const { return width_; }
    int height() const { return height_; }
    int columns() const { return static_cast<int>(columnLeft_.size()); }
    // The entry's rectangle.
    CRect entryRect(int index) const;
    // The entry under a point, -1 for none or for a separator.
    int entryAt(CPoint point) const;
    bool isSeparator(int index) const;

private:
    const std::vector<std::string>& entries_;
    int perColumn_;
    std::vector<int> columnLeft_;
    std::vector<int> columnWidth_;
    int width_ = 0;
    int height_ = 0;
};

struct MenuContext {
    xcb_connection_t* connection;
    xcb_visualtype_t* visual;
    std::uint32_t ownerWindow;  // the window the menu belongs to
    // Whether a key press is Escape.
    std::function<bool(std::uint8_t keycode, std::uint16_t state)> isEscape;
    // Every event (an xcb_generic_event_t) that is not the menu's goes here, in order.
    std::function<void(const void*)> otherEvent;
    // False once the owner window is gone: the menu closes as dismissed.
    std::function<bool()> ownerValid;
};

// The width of an entry's text in the menus' font.
int menuTextWidth(const std::string& text);
// Draws a menu as the X11 back-end shows it, with entry `highlighted` lit and entry `checked`
// marked (-1 for none), into the top left of a surface at least the layout's size (the
// screenshot tool draws open menus with it).
void paintMenu(cairo_surface_t* surface, const MenuLayout& layout, const std::vector<std::string>& entries, int highlighted, int checked = -1);

// Shows the menu with its top left at `where` in the owner window and waits for the choice: the
// chosen index, or -1.
int runX11Menu(const MenuContext& context, const std::vector<std::string>& entries, CPoint where, int perColumn, int checked = -1);

}  // namespace trelmon::gui
