/*
 * Implements stock controls on top of CControl, each drawing from a bitmap whose frames are
 * stacked vertically and reporting changes to its listener. Input that needs the platform goes
 * through the CFrame in frame_: the option menu turns itself and its sub-menus into a MenuTree,
 * lets the frame pop it up and walks the returned index path to the menu where the choice was
 * made; the text field edits a copy of its text through the frame. The kick button runs its own
 * tracking loop, polling the frame for buttons and pointer until release.
 */
#include "CControls.h"

#include <cmath>

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "PopupMenu.h"

namespace trelmon {

namespace {
// Deeper than any menu of the editor goes; a menu that holds itself stops here.
constexpr int kMenuLevels = 16;

void drawFrame(CDrawContext* context, CBitmap* bitmap, const CRect& size, int frame, int frameHeight, CPoint offset = {}) {
    // Frame n starts n frame heights down the strip: frame 1 of 20-pixel frames at offset (0, 0)
    // is read from source y 20.
    if (bitmap) bitmap->drawTransparent(context, size, CPoint{offset.x, offset.y + frame * frameHeight});
}
// The text keeps off the field's frame; a text too long for it shows its beginning.
CRect textArea(const CRect& size) {
    constexpr int kInset = 3;
    // A field no wider than both insets together (6 pixels) keeps its whole rectangle instead of
    // an empty or inverted one.
    if (size.width() <= 2 * kInset) return size;
    return CRect(size.left + kInset, size.top, size.right - kInset, size.bottom);
}
}  // namespace

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* pressedBackground, long style)
    : CControl(size, listener, tag, background), pressed_(pressedBackground), style_(style) {
    max_ = 1000000.0f;
    // Holds a reference on the pressed bitmap for the menu's whole life; the destructor gives it
    // back.
    if (pressed_) pressed_->remember();
}

COptionMenu::~COptionMenu() {
    if (pressed_) pressed_->forget();
}

void COptionMenu::addEntry(const std::string& text) {
    entries_.push_back(text);
    // entries_ and subMenus_ always grow together, so one index names an entry and its sub-menu; a
    // null sub-menu marks a plain entry.
    subMenus_.push_back(nullptr);
}

void COptionMenu::addEntry(COptionMenu* subMenu, const std::string& text) {
    entries_.push_back(text);
    subMenus_.push_back(subMenu);
}

COptionMenu* COptionMenu::getSubMenu(int index) const {
    return index >= 0 && index < getNbEntries() ? subMenus_[static_cast<std::size_t>(index)] : nullptr;
}

void COptionMenu::removeAllEntry() {
    entries_.clear();
    subMenus_.clear();
    current_ = -1;
    setDirty();
}

std::string COptionMenu::getEntry(int index) const {
    return index >= 0 && index < getNbEntries() ? entries_[static_cast<std::size_t>(index)] : std::string();
}

void COptionMenu::setCurrent(int index) {
    // value_ mirrors the index: setCurrent(5) on a three-entry menu leaves both current_ and
    // value_ at -1.
    current_ = index >= 0 && index < getNbEntries() ? index : -1;
    value_ = static_cast<float>(current_);
    setDirty();
}

void COptionMenu::draw(CDrawContext* context) {
    CBitmap* bitmap = poppedUp_ && pressed_ ? pressed_ : background_;
    if (bitmap) bitmap->draw(context, size_);
    if (style_ & kNoTextStyle) return;
    context->setFontColor(fontColor_);
    // With no current entry getEntry answers an empty string, which drawString skips.
    context->drawString(getEntry(current_), textArea(size_));
}

void COptionMenu::mouse(CDrawContext* /*context*/, CPoint& where, long /*buttons*/) {
    if (!frame_) return;
    // Kept in a local because frame_ can become null while the popup runs.
    CFrame* frame = frame_;
    poppedUp_ = true;
    // The pressed bitmap is drawn and presented before the popup blocks, so it shows while the
    // menu is open.
    if (pressed_) frame->drawView(this);
    popUp(frame, where);
    poppedUp_ = false;
    // The listener may have taken this menu out of the window meanwhile.
    if (pressed_ && frame_) frame_->drawView(this);
}

void COptionMenu::popUp(CFrame* frame, CPoint where) {
    const gui::MenuTree tree = menuTree(kMenuLevels);
    // chosen holds one index per level, from this menu down to the one the choice was made in; an
    // empty path means the popup was dismissed and lastResult_ stays -1.
    const std::vector<int> chosen = frame->popupMenu(tree, where);
    lastResult_ = -1;
    COptionMenu* menu = this;
    for (std::size_t level = 0; level < chosen.size(); ++level) {
        const int index = chosen[level];
        // An index out of range or a separator ends the walk and marks that menu as dismissed.
        if (index < 0 || index >= menu->getNbEntries() || menu->entries_[static_cast<std::size_t>(index)] == "-") {
            menu->lastResult_ = -1;
            return;
        }
        menu->lastResult_ = index;
        COptionMenu* sub = menu->subMenus_[static_cast<std::size_t>(index)];
        // For chosen {2, 0}, entry 2 here must open a sub-menu, which then takes entry 0 as
        // current and notifies its own listener; each menu on the path records its index in
        // lastResult_.
        if (level + 1 < chosen.size()) {
            if (!sub) return;
            menu = sub;
        } else if (!sub) {
            menu->setCurrent(index);
            menu->notifyListener(frame->windowContext());
        }
    }
}

gui::MenuTree COptionMenu::menuTree(int levels) const {
    gui::MenuTree tree;
    tree.entries = entries_;
    tree.perColumn = perColumn_;
    tree.checked = (style_ & kCheckStyle) ? current_ : -1;
    // With one level left the tree gets no sub-menus, so a menu holding itself ends after
    // kMenuLevels levels; a null sub-menu becomes a null branch, keeping branches aligned with
    // entries.
    if (levels > 1)
        for (const COptionMenu* sub : subMenus_)
            tree.subMenus.push_back(sub ? std::make_unique<gui::MenuTree>(sub->menuTree(levels - 1)) : nullptr);
    return tree;
}

// ---------------------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, std::string text, CBitmap* background)
    : CControl(size, listener, tag, background), text_(std::move(text)) {}

void CTextEdit::setText(std::string text) {
    // An unchanged text costs no redraw.
    if (text == text_) return;
    text_ = std::move(text);
    setDirty();
}

void CTextEdit::draw(CDrawContext* context) {
    if (background_) background_->draw(context, size_);
    context->setFontColor(fontColor_);
    context->drawString(text_, textArea(size_));
}

void CTextEdit::mouse(CDrawContext* /*context*/, CPoint& /*where*/, long /*buttons*/) {
    if (!frame_) return;
    std::string text = text_;
    // The edit works on a copy, so a cancelled edit leaves text_ as it was and reports nothing.
    if (!frame_->editText(text, size_)) return;
    setText(std::move(text));
    notifyListener(frame_->windowContext());
}

// ---------------------------------------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, int frameHeight, CBitmap* background)
    : CControl(size, listener, tag, background), frameHeight_(frameHeight > 0 ? frameHeight : size.height()) {}

void CKickButton::draw(CDrawContext* context) {
    drawFrame(context, background_, size_, value_ >= 0.5f ? 1 : 0, frameHeight_);
}

void CKickButton::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (!frame_ || !(buttons & kLButton)) return;
    beginEdit();
    auto show = [&](float value) {
        // Notifies and redraws only on a change, so holding still over the button sends no
        // repeated reports.
        if (value == value_) return;
        value_ = value;
        notifyListener(context);
        redraw();
    };
    show(1.0f);
    // A window that closes meanwhile (the host's answer to the edit or to the idle time) holds no
    // button: the press then ends as a release where the pointer last was.
    while (frame_ && frame_->getCurrentButtons() & kLButton) {
        frame_->getCurrentMouseLocation(where);
        show(size_.pointInside(where) ? 1.0f : 0.0f);
        frame_->doIdleStuff();
    }
    // The release reports 0 only when the value was still 1.
    show(0.0f);
    endEdit();
}

// ---------------------------------------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

void COnOffButton::draw(CDrawContext* context) {
    drawFrame(context, background_, size_, value_ >= 0.5f ? 1 : 0, size_.height());
}

void COnOffButton::mouse(CDrawContext* context, CPoint& /*where*/, long buttons) {
    if (!(buttons & kLButton)) return;
    beginEdit();
    // Any value of 0.5 or more counts as on, so 0.7 toggles to 0.
    value_ = value_ >= 0.5f ? 0.0f : 1.0f;
    notifyListener(context);
    endEdit();
    redraw();
}

// ---------------------------------------------------------------------------------------------

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int frameCount, int frameHeight,
                           CBitmap* background, CPoint offset)
    : CControl(size, listener, tag, background),
      frameCount_(std::max(frameCount, 1)),
      frameHeight_(frameHeight > 0 ? frameHeight : size.height()),
      offset_(offset) {}

void CMovieBitmap::draw(CDrawContext* context) {
    // frameCount_ is at least 1; with 5 frames, value 0.6 gives round(2.4) = 2 and 0.7 gives
    // round(2.8) = 3, and values outside 0 to 1 show the first or last frame.
    const int frame = static_cast<int>(std::lround(std::clamp(value_, 0.0f, 1.0f) * static_cast<float>(frameCount_ - 1)));
    drawFrame(context, background_, size_, frame, frameHeight_, offset_);
}

}  // namespace trelmon
