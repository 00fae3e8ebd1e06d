// A popup menu as every back-end shows it: its entries and sub-menus, where each entry lies, how
// it is drawn, and which of its levels are open. A sub-menu opens beside the entry that holds it
// while its parent stays open, so the back-ends keep a cascade of levels; the cascade itself knows
// nothing of windows, and the X11 and headless back-ends feed it the same pointer and key actions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace trelmon::gui {

// A menu and, for each entry that holds one, its sub-menu.
struct MenuTree {
    std::vector<std::string> entries;  // "-" is a separator, which cannot be chosen
    std::vector<std::unique_ptr<MenuTree>> subMenus;  // by entry; none for a plain entry
    int perColumn = 0;  // long menus wrap into columns of this many entries (0: one column)
    int checked = -1;   // the entry shown with a tick, -1 for none

    const MenuTree* subMenu(int index) const;
};

// Where each entry of a menu lies, in the menu's own coordinates.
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
    const std::vector<std::string>* entries_;
    int perColumn_;
    std::vector<int> columnLeft_;
    std::vector<int> columnWidth_;
    int width_ = 0;
    int height_ = 0;
};

// The width of an entry's text in the menus' font.
int menuTextWidth(const std::string& text);
// Draws a menu with entry `highlighted` lit and entry `checked` marked (-1 for none), into the
// top left of a surface at least the layout's size.
void paintMenu(cairo_surface_t* surface, const MenuLayout& layout, const std::vector<std::string>& entries, int highlighted, int checked = -1);

// The open levels of a menu: the menu itself, and each sub-menu opened from the level before it.
// Points are in the coordinates of the area the menus must stay within (the screen).
class MenuCascade {
public:
    struct Level {
        const MenuTree* menu;
        MenuLayout layout;
        CPoint origin;        // top left
        int openedFrom;       // the entry of the level before that opened this one (-1 for the first)
        int highlighted = -1; // lit: under the pointer, or the entry whose sub-menu is open
        CRect rect() const { return CRect(origin.x, origin.y, origin.x + layout.width(), origin.y + layout.height()); }
    };
    enum class Outcome { Open, Chosen, Dismissed };

    // The menu with its top left at `where`, moved as little as it takes to lie within `screen`.
    MenuCascade(const MenuTree& menu, CPoint where, const CRect& screen);

    const std::vector<Level>& levels() const { return levels_; }
    // The level (innermost first) and entry under a point; false when it is on no level. The
    // entry is -1 over a separator.
    bool hit(CPoint point, int& level, int& entry) const;
    // The pointer moved to a point: the entry under it lights, and one that holds a sub-menu opens
    // it beside itself; over another entry of a parent, the levels past that parent close.
    void pointerAt(CPoint point);
    // A press: one outside every level dismisses the menu.
    Outcome press(CPoint point);
    // A click (the button's release): on an entry that holds a sub-menu it opens that sub-menu,
    // on any other entry it chooses it. A separator is no choice: there, as anywhere else, nothing
    // happens and the menu stays open, whichever back-end shows it.
    Outcome click(CPoint point);
    // Escape: closes the innermost level, and dismisses the menu when that is the first.
    Outcome escape();
    // After a choice: the entry chosen in each level from the first, down to the chosen one.
    const std::vector<int>& chosen() const { return chosen_; }

private:
    void open(int entry);
    void closeAfter(std::size_t level);

    CRect screen_;
    std::vector<Level> levels_;
    std::vector<int> chosen_;
};

}  // namespace trelmon::gui
