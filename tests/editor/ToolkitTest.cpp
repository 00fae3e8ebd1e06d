// [APanel] event dispatch, popups and incremental painting of the widget toolkit.
#include <gtest/gtest.h>

#include "APanel.h"
#include "AWindow.h"
#include "CDrawContext.h"

namespace trelmon {

namespace {

// A component that counts its paints, presses and hover ends. Its press answer is fixed at
// construction, so a test can make it decline a press.
class Probe : public AComponent {
public:
    Probe(int x, int y, int w, int h, bool takesPress = true) : takesPress_(takesPress) { setBounds(x, y, w, h); }
    void paint(CDrawContext*, int, int) override { ++paints; }
    bool onMouseDown(int, int, long) override {
        ++presses;
        return takesPress_;
    }
    // Accepting every move lets a move make this component the panel's hover child.
    bool onMouseMove(int, int) override { return true; }
    bool onHoverEnd() override {
        ++hoverEnds;
        return true;
    }
    int paints = 0, presses = 0, hoverEnds = 0;

private:
    bool takesPress_;
};

// A window whose answer to staysOpenOnOutsideClick is chosen by the test: true acts as a tooltip
// here, false as an ordinary window. It counts its own closes.
class Popup : public AWindow {
public:
    Popup(bool staysOpen, int w, int h) : staysOpen_(staysOpen) { setBounds(0, 0, w, h); }
    bool staysOpenOnOutsideClick() const override { return staysOpen_; }
    void onClose() override { ++closes; }
    int closes = 0;

private:
    bool staysOpen_;
};

class Root : public APanel {
public:
    // The root panel is 400 by 300; the placement numbers below rely on that size.
    Root() : APanel(nullptr, nullptr) { setBounds(0, 0, 400, 300); }
};

}  // namespace

TEST(APanel, TheLaterOfTwoOverlappingChildrenGetsThePressFirst) {
    Root root;
    auto* below = new Probe(0, 0, 100, 100);
    auto* above = new Probe(50, 50, 100, 100, false);
    root.add(below);
    root.add(above);
    // (60,60) lies inside both children. The later child is asked first and declines, so the
    // earlier one is asked, accepts and becomes active.
    EXPECT_TRUE(root.onMouseDown(60, 60, 1));
    EXPECT_EQ(above->presses, 1);
    EXPECT_EQ(below->presses, 1) << "the one above answered false, so the one below gets it too";
    EXPECT_EQ(root.activeChild(), below);
    // (300,250) misses both children, so the press is refused and the active child is cleared.
    EXPECT_FALSE(root.onMouseDown(300, 250, 1));
    EXPECT_EQ(root.activeChild(), nullptr);
}

TEST(APanel, ATooltipNeverReplacesAWindowButAWindowReplacesATooltip) {
    Root root;
    Popup tooltip(true, 50, 20), window(false, 100, 80), tooltip2(true, 50, 20);
    EXPECT_TRUE(root.openPopup(&tooltip));
    EXPECT_TRUE(root.openPopup(&window));
    EXPECT_EQ(tooltip.closes, 1);
    EXPECT_FALSE(root.openPopup(&tooltip2));
    EXPECT_EQ(root.currentPopup(), &window);
    root.closePopup(&tooltip2);  // not the open one: nothing happens
    EXPECT_EQ(root.currentPopup(), &window);
    root.closePopup(nullptr);
    EXPECT_EQ(root.currentPopup(), nullptr);
}

TEST(APanel, AClickOutsideAWindowClosesItAndReachesTheComponentBelow) {
    Root root;
    auto* child = new Probe(200, 150, 100, 100);
    root.add(child);
    Popup window(false, 100, 80), tooltip(true, 50, 20);
    root.openPopup(&window);
    EXPECT_TRUE(root.onMouseDown(250, 200, 1));
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(child->presses, 1);
    root.openPopup(&tooltip);
    root.onMouseDown(250, 200, 1);
    EXPECT_EQ(root.currentPopup(), &tooltip) << "a tooltip stays open";
    root.closePopup(nullptr);
}

TEST(APanel, APopupNearTheBottomRightMovesInsideAndThirtyPixelsAboveTheBottom) {
    Root root;
    Popup window(false, 100, 80);
    // The window is 100 by 80 at (350,280). x is pulled to 400-100=300 and y to 300-80-30=190.
    window.moveTo(350, 280);
    root.openPopup(&window);
    EXPECT_EQ(window.x(), 300);
    EXPECT_EQ(window.y(), 300 - 80 - 30);
    root.closePopup(nullptr);
}

TEST(APanel, ARemovedChildIsForgottenAndItsAreaRepaintedOnTheNextPass) {
    Root root;
    auto* child = new Probe(10, 10, 50, 50);
    auto* other = new Probe(100, 100, 50, 50);
    root.add(child);
    root.add(other);
    // Making the same child both active and hovered checks that removal clears both links.
    root.onMouseDown(20, 20, 1);
    root.onMouseMove(20, 20);
    ASSERT_EQ(root.activeChild(), child);
    ASSERT_EQ(root.hoverChild(), child);

    COffscreenContext context(400, 300);
    CRect out;
    // Nothing has been painted yet, so the first pass covers the whole 400 by 300 panel.
    root.paintIfDirty(&context, 0, 0, out);
    EXPECT_EQ(out, CRect(0, 0, 400, 300));
    root.paintIfDirty(&context, 0, 0, out);
    EXPECT_EQ(out, kNoRect) << "nothing unpainted, nothing painted";

    // The removed child's area at 10..60 does not overlap the other child at 100..150.
    root.remove(child);
    EXPECT_EQ(root.activeChild(), nullptr);
    EXPECT_EQ(root.hoverChild(), nullptr);
    EXPECT_EQ(child->parent(), nullptr);
    const int otherPaints = other->paints;
    root.paintIfDirty(&context, 0, 0, out);
    EXPECT_EQ(other->paints, otherPaints) << "the removed area does not touch the other child";
    // Only the removed child is deleted here.
    delete child;

    // Marking just this child unpainted makes the dirty area equal its corners, from (100,100) to
    // (150,150).
    other->setPainted(false);
    root.paintIfDirty(&context, 0, 0, out);
    EXPECT_EQ(out, CRect(100, 100, 150, 150)) << "only the unpainted child";
    EXPECT_EQ(other->paints, otherPaints + 1);
}

}  // namespace trelmon
