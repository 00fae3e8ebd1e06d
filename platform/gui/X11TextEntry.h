// The X11 back-end's in-place text entry: a line of text edited in a child window laid over a
// rectangle of the editor's window, which holds the pointer and the keyboard until Return
// accepts the text or Escape, or a press outside, cancels it. The text starts selected, so typing
// replaces it. The editing itself (TextEntryLine) knows nothing of X.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "GuiGeometry.h"

typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_visualtype_t xcb_visualtype_t;

namespace trelmon::gui {

// A line of UTF-8 text with a caret and a selection (between the anchor and the caret), both
// byte positions at character boundaries.
class TextEntryLine {
public:
    explicit TextEntryLine(std::string text);

    enum class Move { Left, Right, Home, End };
    // With extend the anchor stays (Shift held); without it a selection collapses to the side
    // the move goes to.
    void move(Move where, bool extend);
    // Replaces the selection, or inserts at the caret.
    void insert(const std::string& characters);
    // The selection, or the character before (backspace) or after (delete) the caret.
    void erase(bool backspace);
    void placeCaret(std::size_t position);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const { return caret_ != anchor_; }

private:
    std::size_t previousBoundary(std::size_t position) const;
    std::size_t nextBoundary(std::size_t position) const;

    std::string text_;
    std::size_t caret_;
    std::size_t anchor_;
};

struct TextEntryContext {
    xcb_connection_t* connection;
    xcb_visualtype_t* visual;
    std::uint32_t ownerWindow;  // the window the entry lies over
    // The keysym a key press gives with its modifier state (Shift chooses the second level).
    std::function<std::uint32_t(std::uint8_t keycode, std::uint16_t state)> keysym;
    // Every event (an xcb_generic_event_t) that is not the entry's goes here, in order; exposures
    // of the owner window among them, so that it is redrawn while the entry runs.
    std::function<void(const void*)> otherEvent;
    // False once the owner window is gone: the entry ends as cancelled.
    std::function<bool()> ownerValid;
};

// Edits `text` in an entry over `where` (owner window coordinates): true with the new text on
// Return, false with `text` unchanged when cancelled.
bool runX11TextEntry(const TextEntryContext& context, std::string& text, const CRect& where);

// The UTF-8 text a keysym types, empty for keys that type nothing.
std::string textOfKeysym(std::uint32_t keysym);

}  // namespace trelmon::gui
