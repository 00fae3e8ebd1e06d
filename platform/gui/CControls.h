// The stock controls of the layer that the toolbar and the popups use: an option menu, a text
// field, kick and on/off buttons and a filmstrip display. Bitmaps hold their frames stacked
// vertically, one control height each.
#pragma once

#include <string>
#include <vector>

#include "CView.h"

namespace trelmon {

namespace gui {
struct MenuTree;
}

class COptionMenu : public CControl {
public:
    // Style bits. The field shows no text (only its bitmap) under kNoTextStyle; the others are
    // kept for the menus that ask for them.
    static constexpr long kCheckStyle = 1;
    static constexpr long kPopupStyle = 1024;
    static constexpr long kNoTextStyle = 2048;

    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* pressedBackground = nullptr, long style = 0);
    ~COptionMenu() override;

    // "-" adds a separator, which cannot be chosen.
    void addEntry(const std::string& text);
    // An entry that opens another menu (not owned; it must outlive this one's entries). Choosing
    // in it is reported by that menu to its own listener.
    void addEntry(COptionMenu* subMenu, const std::string& text);
    COptionMenu* getSubMenu(int index) const;
    void addSeparator() { addEntry("-"); }
    void removeAllEntry();
    int getNbEntries() const { return static_cast<int>(entries_.size()); }
    std::string getEntry(int index) const;
    // The shown entry; an index outside the list shows none.
    void setCurrent(int index);
    int getCurrent() const { return current_; }
    // The entry chosen at the last popup, -1 when it was dismissed.
    int getLastResult() const { return lastResult_; }
    // Long menus wrap into columns of this many entries (0: one column).
    void setNbItemsPerColumn(int count) { perColumn_ = count; }
    int getNbItemsPerColumn() const { return perColumn_; }
    long getStyle() const { return style_; }
    void setFontColor(CColor color) { fontColor_ = color; }
    // Shows the pressed bitmap while the menu is popped up.
    bool isPoppedUp() const { return poppedUp_; }

    void draw(CDrawContext* context) override;
    // Pops the menu up through the frame's back-end; a choice becomes current and is reported.
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;
    bool onWheel(CDrawContext*, const CPoint&, float) override { return false; }

private:
    // Pops the menu up through the frame's back-end with its sub-menus; the menu the choice was
    // made in takes it and reports it.
    void popUp(CFrame* frame, CPoint where);
    // The menu with its sub-menus, as deep as `levels` allows.
    gui::MenuTree menuTree(int levels) const;

    std::vector<std::string> entries_;
    std::vector<COptionMenu*> subMenus_;
    int current_ = -1;
    int lastResult_ = -1;
    int perColumn_ = 0;
    CBitmap* pressed_ = nullptr;
    long style_ = 0;
    CColor fontColor_ = kWhiteCColor;
    bool poppedUp_ = false;
};

class CTextEdit : public CControl {
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, std::string text = {}, CBitmap* background = nullptr);
    void setText(std::string text);
    const std::string& getText() const { return text_; }
    void setFontColor(CColor color) { fontColor_ = color; }
    void draw(CDrawContext* context) override;
    // Edits the text in place through the back-end; an accepted edit is reported.
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;

private:
    std::string text_;
    CColor fontColor_ = kWhiteCColor;
};

// Value 1 while pressed and the pointer stays on it; reports both changes.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, int frameHeight, CBitmap* background);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;

private:
    int frameHeight_;
};

// Toggles between 0 and 1 on each press.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;
};

// Shows frame round(value x (count - 1)) of its filmstrip; takes no input.
class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int frameCount, int frameHeight,
                 CBitmap* background, CPoint offset = {});
    void draw(CDrawContext* context) override;
    bool hitTest(CPoint) const override { return false; }

private:
    int frameCount_;
    int frameHeight_;
    CPoint offset_;
};

}  // namespace trelmon
