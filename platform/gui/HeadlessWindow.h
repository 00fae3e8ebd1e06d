// The headless back-end: a window that is an image in memory. Tests and the screenshot tool make
// a HeadlessParent, open the editor in it, script pointer, wheel, key, menu and text input on the
// child window, and read its pixels or write them as PNG.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "PlatformWindow.h"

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
    // The answer to the next popup menu (an index, -1 to dismiss) and to the next text edit.
    void queueMenuChoice(int index) { menuChoices_.push_back(index); }
    void queueText(std::string text) { texts_.push_back(std::move(text)); }
    bool hasPendingInput() const { return !events_.empty(); }

    // --- What the window shows -----------------------------------------------------------------
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xAARRGGBB of a pixel as last presented; 0 outside.
    std::uint32_t pixel(int x, int y) const;
    bool writePng(const std::string& path) const;
    int presentCount() const { return presents_; }
    // The entries of each menu popped up so far.
    const std::vector<std::vector<std::string>>& menusShown() const { return menus_; }
    // The column height asked for by each menu popped up so far (0: one column).
    const std::vector<int>& menuColumnHeights() const { return menuColumns_; }
    // Where each menu popped up so far was asked to open, in window coordinates.
    const std::vector<CPoint>& menuPoints() const { return menuPoints_; }
    // The entry each menu showed checked (-1 for none).
    const std::vector<int>& menuChecked() const { return menuChecked_; }

    // --- PlatformWindow ------------------------------------------------------------------------
    bool isValid() const override { return image_ != nullptr; }
    bool pollEvent(GuiEvent& event) override;
    void trackingPass(int milliseconds) override;
    CPoint pointer() const override { return pointer_; }
    long buttons() const override { return buttons_; }
    CPoint positionInParent() const override { return parent_ ? parent_->childPosition_ : CPoint{}; }
    void present(cairo_surface_t* image, const CRect& area) override;
    void resize(int width, int height) override;
    int popupMenu(const std::vector<std::string>& entries, CPoint where, int perColumn, int checked) override;
    bool editText(std::string& text, const CRect& where) override;

private:
    friend class HeadlessParent;
    HeadlessWindow(HeadlessParent* parent, int width, int height);
    void push(GuiEvent event) { events_.push_back(event); }
    void take(const GuiEvent& event);

    HeadlessParent* parent_;
    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int presents_ = 0;
    std::deque<GuiEvent> events_;
    std::deque<int> menuChoices_;
    std::deque<std::string> texts_;
    std::vector<std::vector<std::string>> menus_;
    std::vector<int> menuColumns_;
    std::vector<CPoint> menuPoints_;
    std::vector<int> menuChecked_;
    CPoint pointer_;
    long buttons_ = 0;
};

}  // namespace trelmon::gui
