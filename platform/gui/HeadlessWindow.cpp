/*
 * Stands in for a host's child window with an in-memory cairo image. Scripted input waits in
 * queues. pollEvent hands out pointer, wheel and key events one by one and updates the pointer and
 * buttons it reports, while trackingPass feeds drag loops. Popup menus run a MenuCascade through
 * queued steps and record what each level showed, and editText answers with queued strings. The
 * parent and its window point at each other, and each side clears the other's link when it is
 * destroyed.
 */
#include "HeadlessWindow.h"

#include <cairo.h>

#include <cstring>
#include <optional>

namespace trelmon::gui {

HeadlessParent::~HeadlessParent() {
    // The window then reports its position in the parent as the origin.
    if (child_) child_->parent_ = nullptr;
}

std::unique_ptr<HeadlessWindow> HeadlessWindow::open(HeadlessParent* parent, int width, int height) {
    // Nothing opens for a refused parent, or for a size that resize rejects, since that leaves no
    // image.
    if (!parent || !parent->usable_) return nullptr;
    std::unique_ptr<HeadlessWindow> window(new HeadlessWindow(parent, width, height));
    if (!window->isValid()) return nullptr;
    parent->child_ = window.get();
    return window;
}

HeadlessWindow::HeadlessWindow(HeadlessParent* parent, int width, int height) : parent_(parent) {
    resize(width, height);
}

HeadlessWindow::~HeadlessWindow() {
    // A later window may have replaced this one as the parent's child; that link is left alone.
    if (parent_ && parent_->child_ == this) parent_->child_ = nullptr;
    if (image_) cairo_surface_destroy(image_);
}

void HeadlessWindow::press(CPoint where, long buttons) {
    push({GuiEvent::Type::ButtonPress, where, buttons, 0.0f, {}});
}
void HeadlessWindow::move(CPoint where) {
    // Events queued with -1 buttons take the buttons held at the moment they are delivered.
    push({GuiEvent::Type::Motion, where, -1, 0.0f, {}});
}
void HeadlessWindow::release(CPoint where) {
    push({GuiEvent::Type::ButtonRelease, where, 0, 0.0f, {}});
}
void HeadlessWindow::wheel(CPoint where, float distance) {
    push({GuiEvent::Type::Wheel, where, -1, distance, {}});
}
void HeadlessWindow::keyDown(VstKeyCode key) {
    // Keys carry the pointer as delivered so far, not where queued moves will leave it.
    push({GuiEvent::Type::KeyDown, pointer_, -1, 0.0f, key});
}
void HeadlessWindow::keyUp(VstKeyCode key) {
    push({GuiEvent::Type::KeyUp, pointer_, -1, 0.0f, key});
}

void HeadlessWindow::take(const GuiEvent& event) {
    pointer_ = event.where;
    if (event.type == GuiEvent::Type::ButtonPress || event.type == GuiEvent::Type::ButtonRelease) buttons_ = event.buttons;
}

bool HeadlessWindow::pollEvent(GuiEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    take(event);
    // After a press with kLButton, a queued move is delivered with 1; after a release, it is
    // delivered with 0.
    if (event.buttons < 0) event.buttons = buttons_;
    return true;
}

void HeadlessWindow::trackingPass(int /*milliseconds*/) {
    // One scripted pointer event per pass; a script that runs out has let go of the buttons, so
    // no tracking loop can outlive its script.
    while (!events_.empty()) {
        // Only the event at the front counts: a wheel or key event there ends the drag at once and
        // stays queued for pollEvent.
        const GuiEvent event = events_.front();
        if (event.type != GuiEvent::Type::Motion && event.type != GuiEvent::Type::ButtonRelease &&
            event.type != GuiEvent::Type::ButtonPress)
            break;
        events_.pop_front();
        take(event);
        return;
    }
    buttons_ = 0;
}

void HeadlessWindow::present(cairo_surface_t* image, const CRect& area) {
    if (!image_ || !image) return;
    const CRect r = area.intersect(CRect(0, 0, width_, height_));
    if (r.isEmpty()) return;
    // Flushing first puts any pending drawing on the offscreen image into its memory.
    cairo_surface_flush(image);
    cairo_t* cr = cairo_create(image_);
    // SOURCE copies the pixels, alpha included, instead of blending them over what was shown.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    ++presents_;
}

void HeadlessWindow::resize(int width, int height) {
    // For a refused size or a failed surface, the old image and size stay as they were.
    if (width <= 0 || height <= 0 || width > kCoordinateLimit || height > kCoordinateLimit) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_t* cr = cairo_create(image);
    // The new image starts black and takes the old picture at its top left: growing from 100x50 to
    // 200x50 leaves the right half black, and shrinking crops.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (image_) {
        cairo_set_source_surface(cr, image_, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(image_);
    }
    cairo_destroy(cr);
    image_ = image;
    width_ = width;
    height_ = height;
}

std::uint32_t HeadlessWindow::pixel(int x, int y) const {
    if (!image_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(image_);
    std::uint32_t value;
    // Cairo's ARGB32 stores each pixel as one native-endian 32-bit word, so this reads 0xAARRGGBB;
    // rows are stride bytes apart.
    std::memcpy(&value, cairo_image_surface_get_data(image_) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(image_) + x * 4,
                sizeof value);
    return value;
}

bool HeadlessWindow::writePng(const std::string& path) const {
    return image_ && cairo_surface_write_to_png(image_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void HeadlessWindow::queueMenuChoice(int index) {
    queueMenuStep(index < 0 ? MenuStep{MenuStep::Kind::PressOutside} : MenuStep{MenuStep::Kind::Click, index});
}

std::vector<int> HeadlessWindow::popupMenu(const MenuTree& menu, CPoint where) {
    MenuCascade cascade(menu, where, CRect(0, 0, width_, height_));
    std::vector<const MenuTree*> open;
    // The first level is recorded before any step; after that, each step records the levels it
    // opened.
    noteOpened(cascade, open);
    MenuCascade::Outcome outcome = MenuCascade::Outcome::Open;
    while (outcome == MenuCascade::Outcome::Open) {
        if (menuSteps_.empty()) {
            outcome = MenuCascade::Outcome::Dismissed;
            break;
        }
        const MenuStep step = menuSteps_.front();
        menuSteps_.pop_front();
        outcome = menuStep(cascade, step);
        noteOpened(cascade, open);
    }
    lastMenu_.clear();
    // Every level still in the cascade when it closed is recorded, with its highlighted entry.
    for (const MenuCascade::Level& level : cascade.levels())
        lastMenu_.push_back({level.menu->entries, level.menu->perColumn, level.menu->checked, level.origin, level.highlighted});
    return outcome == MenuCascade::Outcome::Chosen ? cascade.chosen() : std::vector<int>{};
}

MenuCascade::Outcome HeadlessWindow::menuStep(MenuCascade& cascade, const MenuStep& step) {
    const auto& levels = cascade.levels();
    // -1 names the innermost level; an index past the last level finds no entry.
    const int level = step.level < 0 ? static_cast<int>(levels.size()) - 1 : step.level;
    // The middle of the entry, a separator too (the cascade knows it is no choice); none for an
    // entry that is not there.
    std::optional<CPoint> at;
    if (level < static_cast<int>(levels.size())) {
        const MenuCascade::Level& l = levels[static_cast<std::size_t>(level)];
        const CRect r = l.layout.entryRect(step.entry);
        // Entry rectangles are relative to their level's origin.
        if (!r.isEmpty()) at = CPoint{l.origin.x + (r.left + r.right) / 2, l.origin.y + (r.top + r.bottom) / 2};
    }
    switch (step.kind) {
    case MenuStep::Kind::Hover:
        cascade.pointerAt(at.value_or(CPoint{-kCoordinateLimit, -kCoordinateLimit}));  // none: off the menus
        return MenuCascade::Outcome::Open;
    case MenuStep::Kind::Click:
        // A click that hits no entry dismisses the menu.
        return at ? cascade.click(*at) : MenuCascade::Outcome::Dismissed;
    case MenuStep::Kind::Escape:
        return cascade.escape();
    case MenuStep::Kind::PressOutside:
        break;
    }
    return MenuCascade::Outcome::Dismissed;
}

void HeadlessWindow::noteOpened(const MenuCascade& cascade, std::vector<const MenuTree*>& open) {
    const auto& levels = cascade.levels();
    std::size_t same = 0;
    while (same < open.size() && same < levels.size() && open[same] == levels[same].menu) ++same;
    open.resize(same);
    for (std::size_t i = same; i < levels.size(); ++i) {
        const MenuCascade::Level& level = levels[i];
        open.push_back(level.menu);
        menus_.push_back(level.menu->entries);
        menuChecked_.push_back(level.menu->checked);
        menuColumns_.push_back(level.menu->perColumn);
        menuPoints_.push_back(level.origin);
    }
}

bool HeadlessWindow::editText(std::string& text, const CRect& /*where*/) {
    // With no queued text the edit fails and text keeps its value.
    if (texts_.empty()) return false;
    text = std::move(texts_.front());
    texts_.pop_front();
    return true;
}

}  // namespace trelmon::gui
