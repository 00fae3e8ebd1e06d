// The headless back-end: a window that is an image in memory. Tests and the screenshot tool make
// a HeadlessParent, open the editor in it, script pointer, wheel, key, menu and text input on the
// child window, and read its pixels or write them as PNG.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "PlatformWindow.h"
#include "PopupMenu.h"

namespace trelmon::gui {

class HeadlessWindow;

// Stands for the host's window: pass its address where an X11 Window id would go.
class HeadlessParent {
public:
    HeadlessParent() = default;
    ~HeadlessParent();
    HeadlessParent(const HeadlessParent&) = delete;
    HeadlessParent& operator=(const HeadlessParent&) = delete;

    // The window opened in this parent, none while nothing is open.
    HeadlessWindow* child() const { return child_; }
    // Where a child window appears (its position in the parent).
    void setChildPosition(CPoint position) { childPosition_ = position; }
    // A parent that refuses windows, as an unusable host window does.
    void setUsable(bool usable) { usable_ = usable; }

private:
    friend class HeadlessWindow;
    HeadlessWindow* child_ = nullptr;
    CPoint childPosition_;
    bool usable_ = true;
};

class HeadlessWindow final : public PlatformWindow {
public:
    static std::unique_ptr<HeadlessWindow> open(HeadlessParent* parent, int width, int height);
    ~HeadlessWindow() override;

    // --- Scripted input, delivered in order ----------------------------------------------------
    void press(CPoint where, long buttons = kLButton);
    void move(CPoint where);
    void release(CPoint where);
    void wheel(CPoint where, float distance);
    void keyDown(VstKeyCode key);
    void keyUp(VstKeyCode key);
    // What the pointer and keys do in the popup menus to come, step by step; a menu whose steps
    // run out is dismissed. Each step acts at the middle of an entry of a level (-1: the innermost
    // level open), as the X11 back-end's pointer would.
    struct MenuStep {
        enum class Kind { Hover, Click, Escape, PressOutside };
        Kind kind;
        int entry = -1;
        int level = -1;
    };
    void queueMenuStep(MenuStep step) { menuSteps_.push_back(step); }
    // A click on an entry of the innermost level: one that holds a sub-menu opens it, and the next
    // choice is made there; a separator leaves the menu open; a negative index, or one that names
    // no entry, dismisses the menu.
    void queueMenuChoice(int index);
    // Steps that no menu has taken yet.
    std::size_t pendingMenuSteps() const { return menuSteps_.size(); }
    void queueText(std::string text) { texts_.push_back(std::move(text)); }
    bool hasPendingInput() const { return !events_.empty(); }

    // --- What the window shows -----------------------------------------------------------------
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xAARRGGBB of a pixel as last presented; 0 outside.
    std::uint32_t pixel(int x, int y) const;
    bool writePng(const std::string& path) const;
    int presentCount() const { return presents_; }
    // The entries of each menu, or level of a menu, opened so far.
    const std::vector<std::vector<std::string>>& menusShown() const { return menus_; }
    // The column height of each menu opened so far (0: one column).
    const std::vector<int>& menuColumnHeights() const { return menuColumns_; }
    // The top left of each menu opened so far, in window coordinates.
    const std::vector<CPoint>& menuPoints() const { return menuPoints_; }
    // The entry each menu showed checked (-1 for none).
    const std::vector<int>& menuChecked() const { return menuChecked_; }
    // The levels of the last popup menu as they were when it closed, first level first.
    struct ShownMenu {
        std::vector<std::string> entries;
        int perColumn;
        int checked;
        CPoint origin;
        int highlighted;
    };
    const std::vector<ShownMenu>& lastMenuLevels() const { return lastMenu_; }

    // --- PlatformWindow ------------------------------------------------------------------------
    bool isValid() const override { return image_ != nullptr; }
    bool pollEvent(GuiEvent& event) override;
    void trackingPass(int milliseconds) override;
    CPoint pointer() const override { return pointer_; }
    long buttons() const override { return buttons_; }
    CPoint positionInParent() const override { return parent_ ? parent_->childPosition_ : CPoint{}; }
    void present(cairo_surface_t* image, const CRect& area) override;
    void resize(int width, int height) override;
    std::vector<int> popupMenu(const MenuTree& menu, CPoint where) override;
    bool editText(std::string& text, const CRect& where) override;

private:
    friend class HeadlessParent;
    HeadlessWindow(HeadlessParent* parent, int width, int height);
    void push(GuiEvent event) { events_.push_back(event); }
    void take(const GuiEvent& event);
    // Notes the levels of the cascade that opened since it was last looked at.
    void noteOpened(const MenuCascade& cascade, std::vector<const MenuTree*>& open);
    MenuCascade::Outcome menuStep(MenuCascade& cascade, const MenuStep& step);

    HeadlessParent* parent_;
    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int presents_ = 0;
    std::deque<GuiEvent> events_;
    std::deque<MenuStep> menuSteps_;
    std::deque<std::string> texts_;
    std::vector<std::vector<std::string>> menus_;
    std::vector<int> menuColumns_;
    std::vector<CPoint> menuPoints_;
    std::vector<int> menuChecked_;
    std::vector<ShownMenu> lastMenu_;
    CPoint pointer_;
    long buttons_ = 0;
};

}  // namespace trelmon::gui
