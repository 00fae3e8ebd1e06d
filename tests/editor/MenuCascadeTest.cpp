// [MenuCascade] [COptionMenu] sub-menus open beside their entries while their parents stay open:
// hover and click open them, the pointer goes back to a parent, Escape closes the innermost level
// and a choice anywhere closes them all; worked through option menus in a headless frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CControls.h"
#include "CFrame.h"
#include "HeadlessWindow.h"
#include "PopupMenu.h"

namespace trelmon {

namespace {

using Step = gui::HeadlessWindow::MenuStep;
using Kind = Step::Kind;

// These are steps the headless window plays back while a menu is up. A level of -1 acts on the
// deepest level that is open, and any other number names a level, counting the top one as 0.
Step hover(int entry, int level = -1) {
    return {Kind::Hover, entry, level};
}
Step click(int entry, int level = -1) {
    return {Kind::Click, entry, level};
}
// Escape and a press outside name no entry.
constexpr Step kEscape{Kind::Escape};
constexpr Step kOutside{Kind::PressOutside};

// The listener records the tag of the menu that reported a choice and the chosen entry's index. It
// also counts reports, so a case can check for exactly one choice or none.
struct Reports : CControlListener {
    void valueChanged(CDrawContext*, CControl* control) override {
        tag = control->getTag();
        value = static_cast<int>(control->getValue());
        ++count;
    }
    long tag = -1;
    int value = -1;
    int count = 0;
};

// A frame with one option menu of three levels:
//   0 "Alpha"  1 "Beta" >  [0 "B1"  1 "B2" > ["B2a" "B2b"]  2 "-"  3 "B3"]  2 "-"
//   3 "Gamma" > ["G1" "G2"]  4 "Delta"
class CascadeFixture : public ::testing::Test {
protected:
    // These tags tell the four menus apart in Reports.
    static constexpr long kTop = 1, kBeta = 2, kB2 = 3, kGamma = 4;

    CascadeFixture() {
        gui::setBackend(gui::Backend::Headless);
        // Creating the frame on the headless parent makes its window the parent's child, which
        // window() then returns.
        frame = std::make_unique<CFrame>(CRect(0, 0, 600, 400), &parent, nullptr);
        // Each sub-menu is built before the menu that holds it and is attached with addEntry(menu,
        // text).
        b2 = new COptionMenu(CRect(), &reports, kB2);
        for (const char* text : {"B2a", "B2b"}) b2->addEntry(text);
        beta = new COptionMenu(CRect(), &reports, kBeta, nullptr, nullptr, COptionMenu::kCheckStyle);
        beta->addEntry("B1");
        beta->addEntry(b2, "B2");
        beta->addSeparator();
        beta->addEntry("B3");
        // Only Beta uses check style, and B3 is its current entry, which the second test expects
        // to see checked.
        beta->setCurrent(3);
        gamma = new COptionMenu(CRect(), &reports, kGamma);
        for (const char* text : {"G1", "G2"}) gamma->addEntry(text);
        top = new COptionMenu(CRect(20, 20, 60, 40), &reports, kTop);
        top->addEntry("Alpha");
        top->addEntry(beta, "Beta");
        top->addSeparator();
        top->addEntry(gamma, "Gamma");
        top->addEntry("Delta");
        frame->addView(top);
    }
    ~CascadeFixture() override {
        // The frame is released before the sub-menus are forgotten, and the back-end is set back
        // to X11 for the tests that follow.
        frame.reset();
        for (COptionMenu* sub : {b2, beta, gamma}) sub->forget();
        gui::setBackend(gui::Backend::X11);
    }
    gui::HeadlessWindow& window() { return *parent.child(); }
    // Pops the menu up at (20, 40) and works it with the steps.
    void run(const std::vector<Step>& steps) {
        // Steps must be queued before the press, because the menu runs inside mouse() and takes
        // its steps from the queue there. Any steps it does not use stay pending.
        for (const Step& step : steps) window().queueMenuStep(step);
        CPoint at{20, 40};
        top->mouse(frame->windowContext(), at, kLButton);
    }
    // The first entry of each level open when the menu closed.
    std::vector<std::string> levelsAtClose() {
        std::vector<std::string> firsts;
        // Each open level is identified by its first entry.
        for (const auto& level : window().lastMenuLevels()) firsts.push_back(level.entries.front());
        return firsts;
    }

    gui::HeadlessParent parent;
    std::unique_ptr<CFrame> frame;
    Reports reports;
    COptionMenu* top = nullptr;
    COptionMenu* beta = nullptr;
    COptionMenu* b2 = nullptr;
    COptionMenu* gamma = nullptr;
};

struct CascadeCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> levelsAtClose;
    // Cases that choose nothing expect the tag and value to stay at Reports' -1 defaults and the
    // count at 0.
    long chosenTag;  // -1: nothing chosen
    int chosenValue;
    // stepsLeft counts the steps the closed menu did not use. In "a click in the sub-menu chooses
    // there", click(1) opens Beta, click(3) chooses B3 and closes everything, and click(0) is left
    // over, giving 1.
    std::size_t stepsLeft;  // for the menus to come, after the menu closed
};

}  // namespace

TEST_F(CascadeFixture, SubMenusOpenBesideTheirEntriesAndAChoiceAnywhereClosesThemAll) {
    // In "Escape on the first level", hover(1) opens Beta, the first Escape closes Beta, the
    // second dismisses the top level, and click(0) is never used.
    const CascadeCase cases[] = {
        {"hovering an entry opens its sub-menu and the parent stays", {hover(1), kOutside}, {"Alpha", "B1"}, -1, -1, 0},
        {"clicking an entry opens its sub-menu and chooses nothing", {click(1), kOutside}, {"Alpha", "B1"}, -1, -1, 0},
        {"a click in the sub-menu chooses there", {click(1), click(3), click(0)}, {"Alpha", "B1"}, kBeta, 3, 1},
        {"three levels deep", {hover(1), hover(1), click(1)}, {"Alpha", "B1", "B2a"}, kB2, 1, 0},
        {"over another entry of the parent, the levels past it close and its own opens",
         {hover(1), hover(1), hover(3, 0), kOutside}, {"Alpha", "G1"}, -1, -1, 0},
        {"back over the entry whose sub-menu is open, every level stays", {hover(1), hover(1), hover(1, 0), kOutside},
         {"Alpha", "B1", "B2a"}, -1, -1, 0},
        {"over a plain entry of the parent, the sub-menu closes", {hover(1), hover(4, 0), kOutside}, {"Alpha"}, -1, -1, 0},
        {"over a separator, the levels stay", {hover(1), hover(2, 0), kOutside}, {"Alpha", "B1"}, -1, -1, 0},
        {"a plain entry of the parent is chosen while a deeper level is open", {hover(1), hover(1), click(4, 0)},
         {"Alpha"}, kTop, 4, 0},
        {"a click on a separator chooses nothing and the menu stays open", {hover(1), click(2), click(0)}, {"Alpha", "B1"},
         kBeta, 0, 0},
        {"so does one on a parent's separator", {hover(1), click(2, 0), click(3)}, {"Alpha", "B1"}, kBeta, 3, 0},
        {"Escape closes the innermost level only", {hover(1), hover(1), kEscape, click(3)}, {"Alpha", "B1"}, kBeta, 3, 0},
        {"Escape on the first level dismisses the menu", {hover(1), kEscape, kEscape, click(0)}, {"Alpha"}, -1, -1, 1},
        {"a press outside dismisses every level", {hover(1), hover(1), kOutside, click(0)}, {"Alpha", "B1", "B2a"}, -1, -1, 1},
    };
    for (const CascadeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports is reset for each case, so every case's counts start from zero.
        reports = Reports{};
        run(c.steps);
        EXPECT_EQ(levelsAtClose(), c.levelsAtClose);
        EXPECT_EQ(reports.count, c.chosenTag < 0 ? 0 : 1);
        EXPECT_EQ(reports.tag, c.chosenTag);
        EXPECT_EQ(reports.value, c.chosenValue);
        // Leftover steps are drained by popping the menu up again with no new steps, so the next
        // case starts with an empty queue.
        EXPECT_EQ(window().pendingMenuSteps(), c.stepsLeft);
        while (window().pendingMenuSteps() > 0) run({});
    }
}

TEST_F(CascadeFixture, EachLevelIsRecordedBesideTheEntryThatOpenedItWithItsOwnCheck) {
    gamma->setCurrent(1);
    // hover(3) opens Gamma. hover(1, 0) moves to Beta on the top level, which closes Gamma and
    // opens Beta, and hover(1) opens B2. That shows four menus in order (top, Gamma, Beta, B2) and
    // leaves three levels open at close.
    run({hover(3), hover(1, 0), hover(1), kOutside});
    const auto& levels = window().lastMenuLevels();
    ASSERT_EQ(levels.size(), 3u);
    const gui::MenuLayout first(levels[0].entries, 0, gui::menuTextWidth);
    const gui::MenuLayout second(levels[1].entries, 0, gui::menuTextWidth);
    EXPECT_EQ(levels[0].origin, (CPoint{20, 40}));
    // A sub-level's origin is its parent's origin plus the opening entry's right edge less 2 and
    // that entry's top.
    EXPECT_EQ(levels[1].origin, (CPoint{20 + first.entryRect(1).right - 2, 40 + first.entryRect(1).top}));
    EXPECT_EQ(levels[2].origin,
              (CPoint{levels[1].origin.x + second.entryRect(1).right - 2, levels[1].origin.y + second.entryRect(1).top}));
    EXPECT_EQ(levels[0].highlighted, 1) << "a parent shows the entry whose sub-menu is open";
    EXPECT_EQ(levels[1].highlighted, 1);
    // The deepest level has no entry highlighted.
    EXPECT_EQ(levels[2].highlighted, -1);
    // Every level that opened, in order: Gamma's, then Beta's and B2's.
    const auto& shown = window().menusShown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], (std::vector<std::string>{"G1", "G2"}));
    EXPECT_EQ(shown[3], (std::vector<std::string>{"B2a", "B2b"}));
    EXPECT_EQ(window().menuPoints()[3], levels[2].origin);
    // Only a menu in check style shows its current entry.
    EXPECT_EQ(window().menuChecked()[1], -1);
    EXPECT_EQ(window().menuChecked()[2], 3);
    EXPECT_EQ(levels[1].checked, 3);
}

// MenuCascade is exercised here on its own, with a 400 by 300 screen and no window.
TEST(MenuCascade, ASubMenuOpensOnTheSideOfItsEntryThatHasRoomAndStaysOnTheScreen) {
    gui::MenuTree menu;
    menu.entries = {"Alpha", "Beta"};
    // subMenus runs parallel to entries, with nullptr for Alpha, which has no sub-menu.
    menu.subMenus.push_back(nullptr);
    menu.subMenus.push_back(std::make_unique<gui::MenuTree>());
    for (int i = 0; i < 8; ++i) menu.subMenus[1]->entries.push_back("Entry " + std::to_string(i));
    const gui::MenuLayout parent(menu.entries, 0, gui::menuTextWidth);
    const gui::MenuLayout sub(menu.subMenus[1]->entries, 0, gui::menuTextWidth);
    const CRect beta = parent.entryRect(1);
    const CRect screen(0, 0, 400, 300);
    struct Case {
        const char* what;
        CPoint where;
        CPoint firstAt;
        CPoint subAt;
    };
    // right and bottom are the largest origins at which the first level still fits on the screen.
    const int right = 400 - parent.width();
    const int bottom = 300 - parent.height();
    // At x = right the sub-menu has no room on the right, so it opens leftward and overlaps by 2,
    // at right + 2 - sub.width(). An origin of x 500 is pulled back to right. Near the bottom, the
    // sub-menu moves up until its bottom meets row 300.
    const Case cases[] = {
        {"room on the right", {10, 10}, {10, 10}, {10 + beta.right - 2, 10 + beta.top}},
        {"no room on the right: on the left", {right, 10}, {right, 10}, {right + 2 - sub.width(), 10 + beta.top}},
        {"the first level is kept on the screen", {500, 10}, {right, 10}, {right + 2 - sub.width(), 10 + beta.top}},
        {"near the bottom: moved up", {10, bottom}, {10, bottom}, {10 + beta.right - 2, 300 - sub.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::MenuCascade cascade(menu, c.where, screen);
        const CPoint first = cascade.levels()[0].origin;
        EXPECT_EQ(first, c.firstAt);
        // Putting the pointer 4 pixels inside Beta's entry opens Beta's sub-menu, which makes the
        // second level.
        cascade.pointerAt({first.x + beta.left + 4, first.y + beta.top + 4});
        ASSERT_EQ(cascade.levels().size(), 2u);
        EXPECT_EQ(cascade.levels()[1].origin, c.subAt);
    }
}

}  // namespace trelmon
