/*
 * Lays out, paints and drives popup menus without any window. MenuLayout places entries in
 * fixed-height rows that wrap into columns, and paintMenu draws one level from such a layout.
 * MenuCascade keeps a stack of open levels in screen coordinates, each a MenuTree with its layout
 * and origin. Pointer moves, presses, releases and Escape go to the cascade, which opens a
 * sub-menu beside its entry, closes deeper levels, and on a choice records the path of entries. A
 * layout keeps a pointer to its entries vector, so the MenuTree behind a cascade must outlive it.
 */
#include "PopupMenu.h"

#include <cairo.h>

#include <algorithm>

#include "CDrawContext.h"

namespace trelmon::gui {

namespace {

// Measuring and painting share this size, so column widths match the drawn text.
constexpr double kFontSize = 12.0;
// Padding included: a column is as wide as its widest text plus 2 * kPadding, but never less than
// this.
constexpr int kMinimumColumnWidth = 60;
// A sub-menu overlaps its parent by this much, so the two read as one cascade.
constexpr int kSubMenuOverlap = 2;

// Only the exact text "-" is a separator; " -" or "--" is an ordinary entry.
bool isSeparatorText(const std::string& text) {
    return text == "-";
}

// The top left that keeps a box of this size within the screen, moved as little as it takes.
CPoint keepOnScreen(CPoint at, int width, int height, const CRect& screen) {
    // Worked example: on a 1920-wide screen, a 200-wide box at x 1800 moves to 1720. When the box
    // is wider than the screen the upper bound falls back to screen.left, so the box starts at the
    // left edge and overflows on the right.
    return {std::clamp(at.x, screen.left, std::max(screen.left, screen.right - width)),
            std::clamp(at.y, screen.top, std::max(screen.top, screen.bottom - height))};
}

}  // namespace

// An index outside subMenus, or one whose slot holds no MenuTree, gives nullptr, so subMenus may
// be shorter than entries.
const MenuTree* MenuTree::subMenu(int index) const {
    return index >= 0 && index < static_cast<int>(subMenus.size()) ? subMenus[static_cast<std::size_t>(index)].get() : nullptr;
}

int menuTextWidth(const std::string& text) {
    // Made on the first call and kept for the process; it only gives a context that can measure
    // text.
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_set_font_face(cr, packagedFontFace(false));
    cairo_set_font_size(cr, kFontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_destroy(cr);
    // The advance, not the ink extent, rounded to the nearest pixel: 47.5 becomes 48.
    return static_cast<int>(extents.x_advance + 0.5);
}

void paintMenu(cairo_surface_t* surface, const MenuLayout& layout, const std::vector<std::string>& entries, int highlighted, int checked) {
    cairo_t* cr = cairo_create(surface);
    // The clip keeps drawing within the layout's size on a larger surface.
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
        // A separator is a 1-pixel grey line across the middle of its row, inset 4 pixels at each
        // end.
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
        // This baseline centres the font's ascent-to-descent box in the row: with ascent 11 and
        // descent 3 in an 18-pixel row it lies 13 below the row's top.
        cairo_move_to(cr, r.left + MenuLayout::kPadding, r.top + (r.height() + font.ascent - font.descent) / 2.0);
        cairo_show_text(cr, entries[static_cast<std::size_t>(i)].c_str());
    }
    // The border goes on last, over the entries; the half-pixel offset keeps its 1-pixel line on
    // whole pixels.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, layout.width() - 1, layout.height() - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Flushes so the drawing is in the surface's memory before a back-end shows it.
    cairo_surface_flush(surface);
}


MenuLayout::MenuLayout(const std::vector<std::string>& entries, int perColumn,
                       const std::function<int(const std::string&)>& textWidth)
    : entries_(&entries) {
    const int count = static_cast<int>(entries.size());
    // No positive per-column count puts every entry in one column; the max keeps the divisor at
    // least 1 for an empty menu.
    perColumn_ = perColumn > 0 ? perColumn : std::max(count, 1);
    // Rounded up: 25 entries at 10 per column make 3 columns, the last holding 5.
    const int columns = std::max(1, (count + perColumn_ - 1) / perColumn_);
    int left = 0;
    for (int c = 0; c < columns; ++c) {
        int widest = kMinimumColumnWidth;
        for (int i = c * perColumn_; i < std::min(count, (c + 1) * perColumn_); ++i)
            if (!isSeparatorText(entries[static_cast<std::size_t>(i)]))
                widest = std::max(widest, textWidth(entries[static_cast<std::size_t>(i)]) + 2 * kPadding);
        // No column is wider than 600 pixels; a longer text runs past its column's edge.
        widest = std::min(widest, 600);
        columnLeft_.push_back(left);
        columnWidth_.push_back(widest);
        left += widest;
    }
    width_ = std::max(left, 1);
    // The height is that of the fullest column; an empty menu is one row tall and
    // kMinimumColumnWidth wide.
    height_ = std::max(1, std::min(count, perColumn_)) * kRowHeight;
}

CRect MenuLayout::entryRect(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_->size())) return {};
    // With 10 per column, entry 23 is row 3 of column 2, from y 54 to 72.
    const auto column = static_cast<std::size_t>(index / perColumn_);
    const int row = index % perColumn_;
    return CRect(columnLeft_[column], row * kRowHeight, columnLeft_[column] + columnWidth_[column], (row + 1) * kRowHeight);
}

bool MenuLayout::isSeparator(int index) const {
    return index >= 0 && index < static_cast<int>(entries_->size()) && isSeparatorText((*entries_)[static_cast<std::size_t>(index)]);
}

int MenuLayout::entryAt(CPoint point) const {
    if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return -1;
    for (std::size_t c = 0; c < columnLeft_.size(); ++c) {
        if (point.x < columnLeft_[c] || point.x >= columnLeft_[c] + columnWidth_[c]) continue;
        // In a short last column the row can name an entry past the end: with 25 entries at 10 per
        // column, row 7 of column 2 is entry 27, which gives -1.
        const int index = static_cast<int>(c) * perColumn_ + point.y / kRowHeight;
        if (index >= static_cast<int>(entries_->size()) || isSeparator(index)) return -1;
        return index;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

MenuCascade::MenuCascade(const MenuTree& menu, CPoint where, const CRect& screen) : screen_(screen) {
    MenuLayout layout(menu.entries, menu.perColumn, menuTextWidth);
    const CPoint origin = keepOnScreen(where, layout.width(), layout.height(), screen_);
    // The first level was opened from no entry, so its openedFrom is -1.
    levels_.push_back(Level{&menu, std::move(layout), origin, -1});
}

bool MenuCascade::hit(CPoint point, int& level, int& entry) const {
    // A sub-menu lies over the edge of its parent: the innermost level is on top.
    for (std::size_t i = levels_.size(); i-- > 0;) {
        const Level& l = levels_[i];
        if (!l.rect().pointInside(point)) continue;
        level = static_cast<int>(i);
        // The entry is looked up in the level's own coordinates.
        entry = l.layout.entryAt({point.x - l.origin.x, point.y - l.origin.y});
        return true;
    }
    return false;
}

void MenuCascade::pointerAt(CPoint point) {
    int level = -1;
    int entry = -1;
    const bool onMenu = hit(point, level, entry);
    // The innermost level lights only what the pointer is over.
    if (!onMenu || level + 1 != static_cast<int>(levels_.size())) levels_.back().highlighted = -1;
    if (!onMenu) return;
    const auto at = static_cast<std::size_t>(level);
    if (entry < 0) {
        // Over a separator or a gap, only the innermost level loses its lit entry; a parent keeps
        // the entry whose sub-menu is open.
        if (at + 1 == levels_.size()) levels_.back().highlighted = -1;
        return;
    }
    // Back on the entry whose sub-menu is open: that sub-menu stays.
    if (at + 1 < levels_.size() && levels_[at + 1].openedFrom == entry) return;
    // The pointer is on another entry of this level, so the levels past it close before the entry
    // lights.
    closeAfter(at);
    levels_[at].highlighted = entry;
    if (levels_[at].menu->subMenu(entry)) open(entry);
}

MenuCascade::Outcome MenuCascade::press(CPoint point) {
    int level = -1;
    int entry = -1;
    if (!hit(point, level, entry)) return Outcome::Dismissed;
    // A press inside a level acts like a move there, so it lights the entry and opens its
    // sub-menu.
    pointerAt(point);
    return Outcome::Open;
}

MenuCascade::Outcome MenuCascade::click(CPoint point) {
    int level = -1;
    int entry = -1;
    // A release off the menu, on a separator or on a gap leaves the menu open and unchanged.
    if (!hit(point, level, entry) || entry < 0) return Outcome::Open;
    pointerAt(point);
    // pointerAt has already opened this entry's sub-menu.
    if (levels_[static_cast<std::size_t>(level)].menu->subMenu(entry)) return Outcome::Open;
    chosen_.clear();
    // Each level past the first records the entry that opened it: choosing entry 2 in a level
    // opened from entry 5, itself opened from entry 3 of the first, gives {3, 5, 2}.
    for (int i = 1; i <= level; ++i) chosen_.push_back(levels_[static_cast<std::size_t>(i)].openedFrom);
    chosen_.push_back(entry);
    return Outcome::Chosen;
}

MenuCascade::Outcome MenuCascade::escape() {
    if (levels_.size() == 1) return Outcome::Dismissed;
    // The parent keeps its lit entry, the one whose sub-menu just closed.
    levels_.pop_back();
    return Outcome::Open;
}

void MenuCascade::open(int entry) {
    const Level& parent = levels_.back();
    // Precondition: the entry holds a sub-menu; pointerAt checks this before it calls here.
    const MenuTree* menu = parent.menu->subMenu(entry);
    MenuLayout layout(menu->entries, menu->perColumn, menuTextWidth);
    // Beside the entry, on its right; on its left when the right has no room for it.
    const CRect beside = parent.layout.entryRect(entry);
    CPoint origin{parent.origin.x + beside.right - kSubMenuOverlap, parent.origin.y + beside.top};
    // Worked example: with the parent at x 1700, the entry spanning 0 to 200, a 150-wide sub-menu
    // and the screen ending at 1920, the right side would end at 2048, so the sub-menu goes to
    // 1552 and ends 2 pixels past the entry's left edge.
    if (origin.x + layout.width() > screen_.right) origin.x = parent.origin.x + beside.left + kSubMenuOverlap - layout.width();
    origin = keepOnScreen(origin, layout.width(), layout.height(), screen_);
    levels_.push_back(Level{menu, std::move(layout), origin, entry});
}

// Keeps levels 0 to `level` and closes every level past them.
void MenuCascade::closeAfter(std::size_t level) {
    while (levels_.size() > level + 1) levels_.pop_back();
}

}  // namespace trelmon::gui
