/*
 * Edits one line of UTF-8 text in a child window laid over the owner window, modally.
 * TextEntryLine keeps the text with a caret and an anchor as byte positions, and moves them only
 * to character boundaries. EntryView measures and draws that state with cairo, scrolling sideways
 * to keep the caret visible. runX11TextEntry creates and maps the window, grabs pointer and
 * keyboard, then loops on nextModalEvent. In that loop, key presses become keysyms through the
 * context's callback and then edits of the line, each change is redrawn, and foreign events go to
 * the owner. On the way out it ungrabs, finishes the surface and destroys the window, in that
 * order.
 */
#include "X11TextEntry.h"

#include "CDrawContext.h"
#include "X11Modal.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace trelmon::gui {

namespace {

// Gap between the entry's left edge and the text at zero scroll; drawing and positionAt's hit test
// both use it, so they must agree.
constexpr double kPadding = 3.0;
// Bits of an X event's state field: Control stops a key from typing, Shift extends the selection.
constexpr std::uint16_t kXControl = 4;
constexpr std::uint16_t kXShift = 1;

template <typename T>
using Reply = XcbReply<T>;

// UTF-8 continuation bytes have 10 in their top two bits; any other byte starts a character, so
// boundary walks step over these.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Standard UTF-8 encoding by range, e.g. 0xe9 gives 0xc3 0xa9: 0xc0|(0xe9>>6) = 0xc3 and
// 0x80|(0xe9&0x3f) = 0xa9. Surrogates are filtered out by textOfKeysym, not here.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xc0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xe0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

// Keysyms of the editing keys (the keypad's twins included).
enum : std::uint32_t {
    kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b, kBackSpace = 0xff08, kDelete = 0xffff,
    kKeypadDelete = 0xff9f, kLeft = 0xff51, kKeypadLeft = 0xff96, kRight = 0xff53, kKeypadRight = 0xff98,
    kHome = 0xff50, kKeypadHome = 0xff95, kEnd = 0xff57, kKeypadEnd = 0xff9c,
};

// What the entry shows, and the horizontal scroll that keeps the caret in sight.
class EntryView {
public:
    // The font follows the height minus 5, clamped to 6..12: a 20-pixel entry gets 12, a 14-pixel
    // one 9, and the 8-pixel minimum 6.
    EntryView(cairo_surface_t* surface, int width, int height) : surface_(surface), width_(width), height_(height) {
        fontSize_ = std::clamp(height - 5, 6, 12);
    }

    // Measures on a 1x1 image surface made once and shared by every call, so no window is needed.
    // x_advance is used rather than the ink width, so trailing spaces count and the caret after
    // them moves.
    double advance(const std::string& text) const {
        static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        setFont(cr);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        cairo_destroy(cr);
        return extents.x_advance;
    }

    // The character boundary nearest to x in the entry.
    std::size_t positionAt(const TextEntryLine& line, int x) const {
        const std::string& text = line.text();
        std::size_t best = 0;
        // Boundary 0 is the first candidate, at the text's left edge of kPadding minus the scroll.
        double bestDistance = std::abs(kPadding - scroll_ - x);
        // Tries every boundary up to and including the end, skipping positions inside a multi-byte
        // character. A tie keeps the earlier boundary, since only a strictly smaller distance
        // replaces it.
        for (std::size_t i = 1; i <= text.size(); ++i) {
            if (i < text.size() && isContinuationByte(text[i])) continue;
            const double distance = std::abs(kPadding - scroll_ + advance(text.substr(0, i)) - x);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    void draw(const TextEntryLine& line) {
        const std::string& text = line.text();
        const double caretX = advance(text.substr(0, line.caret()));
        // Usable width inside the padding, kept at least 1 so a very narrow entry still scrolls.
        const double room = std::max(1.0, width_ - 2 * kPadding);
        // Scrolls only as far as needed. A caret past the right edge is brought to the right edge,
        // and one left of the view to the left edge. The scroll is then clamped between 0 and the
        // text's overflow. Example: with room 100 and a text 150 wide, the caret at the end gives
        // scroll 50; Home then gives caretX 0 and scroll 0.
        if (caretX - scroll_ > room) scroll_ = caretX - room;
        if (caretX - scroll_ < 0) scroll_ = caretX;
        scroll_ = std::max(0.0, std::min(scroll_, std::max(0.0, advance(text) - room)));

        // White background over the whole surface, then a clip to the inside of the border so
        // scrolled text cannot paint over the frame.
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_rectangle(cr, 1, 1, width_ - 2, height_ - 2);
        cairo_clip(cr);
        setFont(cr);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        // Centres the font box vertically: height 20, ascent 10 and descent 3 give a baseline of
        // 13.5.
        const double baseline = (height_ + font.ascent - font.descent) / 2.0;
        const double left = kPadding - scroll_;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, text.c_str());
        // The selection is a filled band with its substring drawn again in white on top. While a
        // selection exists, no caret is drawn.
        if (line.hasSelection()) {
            const double from = left + advance(text.substr(0, line.selectionStart()));
            const double to = left + advance(text.substr(0, line.selectionEnd()));
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.75);
            cairo_rectangle(cr, from, 2, to - from, height_ - 4);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, from, baseline);
            const std::string selected = text.substr(line.selectionStart(), line.selectionEnd() - line.selectionStart());
            cairo_show_text(cr, selected.c_str());
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
            // The caret is one pixel wide, floored so it lands on a whole pixel column.
            cairo_rectangle(cr, std::floor(left + caretX), 2, 1, height_ - 4);
            cairo_fill(cr);
        }
        // The clip is lifted so the frame can reach the edge; the 0.5 offsets centre the 1-pixel
        // line on pixel centres.
        cairo_reset_clip(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, width_ - 1, height_ - 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
        // Pushes cairo's drawing to the X surface; the caller's xcb_flush then sends it to the
        // server.
        cairo_surface_flush(surface_);
    }

private:
    // Measuring and drawing share this face and size, so hit tests and the caret match the
    // rendered glyphs.
    void setFont(cairo_t* cr) const {
        cairo_set_font_face(cr, packagedFontFace(false));
        cairo_set_font_size(cr, fontSize_);
    }

    // Not owned: runX11TextEntry finishes and destroys it after the loop.
    cairo_surface_t* surface_;
    int width_;
    int height_;
    int fontSize_;
    // Kept between draws, so the view only shifts when the caret leaves it.
    double scroll_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TextEntryLine::TextEntryLine(std::string text) : text_(std::move(text)), caret_(text_.size()), anchor_(0) {}

// Steps back one byte, then over continuation bytes. For "aé" (bytes a, 0xc3, 0xa9), caret 3 goes
// to 2, a continuation, then to 1. Position 0 stays 0.
std::size_t TextEntryLine::previousBoundary(std::size_t position) const {
    if (position == 0) return 0;
    --position;
    while (position > 0 && isContinuationByte(text_[position])) --position;
    return position;
}

// The mirror of previousBoundary: in the same text, 1 goes to 2, a continuation, then to 3. At or
// past the end it returns the size.
std::size_t TextEntryLine::nextBoundary(std::size_t position) const {
    if (position >= text_.size()) return text_.size();
    ++position;
    while (position < text_.size() && isContinuationByte(text_[position])) ++position;
    return position;
}

// Without Shift, Left or Right with a selection only collapses it to that edge and moves no
// further. Home and End go to the ends. When extend is false, the anchor follows the caret, so no
// selection is left.
void TextEntryLine::move(Move where, bool extend) {
    std::size_t target = caret_;
    switch (where) {
    case Move::Left: target = hasSelection() && !extend ? selectionStart() : previousBoundary(caret_); break;
    case Move::Right: target = hasSelection() && !extend ? selectionEnd() : nextBoundary(caret_); break;
    case Move::Home: target = 0; break;
    case Move::End: target = text_.size(); break;
    }
    caret_ = target;
    if (!extend) anchor_ = caret_;
}

// Replaces the bytes from selectionStart to selectionEnd; with no selection both equal the caret,
// so it is a plain insertion. The caret ends after the new bytes, with no selection. Example:
// "hello" with anchor 0 and caret 5, inserting "x", gives "x" with caret 1.
void TextEntryLine::insert(const std::string& characters) {
    const std::size_t start = selectionStart();
    text_.replace(start, selectionEnd() - start, characters);
    caret_ = anchor_ = start + characters.size();
}

// With no selection, the anchor is moved one character away so that inserting nothing deletes it.
// Backspace at 0 or Delete at the end leaves anchor equal to caret and removes nothing.
void TextEntryLine::erase(bool backspace) {
    if (!hasSelection()) {
        if (backspace)
            anchor_ = previousBoundary(caret_);
        else
            anchor_ = nextBoundary(caret_);
    }
    insert({});
}

// Clamped to the text, and backed off continuation bytes so the caret never lands inside a
// character; any selection is dropped.
void TextEntryLine::placeCaret(std::size_t position) {
    position = std::min(position, text_.size());
    while (position > 0 && position < text_.size() && isContinuationByte(text_[position])) --position;
    caret_ = anchor_ = position;
}

// Unicode keysyms are 0x01000000 plus the code point. Their range starts at 0xa0 and stops at the
// last code point, with the surrogate block excluded. Keysyms outside the three ranges, such as
// function keys, type nothing.
std::string textOfKeysym(std::uint32_t keysym) {
    std::string text;
    if (keysym >= 0x20 && keysym <= 0x7e)
        text += static_cast<char>(keysym);
    else if (keysym >= 0xa0 && keysym <= 0xff)
        appendUtf8(text, keysym);  // Latin-1 keysyms are their code points
    else if (keysym >= 0x010000a0 && keysym <= 0x0110ffff && !(keysym >= 0x0100d800 && keysym <= 0x0100dfff))
        appendUtf8(text, keysym - 0x01000000);
    return text;
}

bool runX11TextEntry(const TextEntryContext& context, std::string& text, const CRect& where) {
    xcb_connection_t* c = context.connection;
    // Without a connection or visual nothing is created and the text stays as it was.
    if (!c || !context.visual) return false;
    // The position is kept within the signed 16-bit window coordinates. The size is kept at least
    // 8, so the drawing's inner rectangles stay positive, and capped well inside 16 bits.
    const int x = std::clamp(where.left, -30000, 30000);
    const int y = std::clamp(where.top, -30000, 30000);
    const int width = std::clamp(where.width(), 8, 4000);
    const int height = std::clamp(where.height(), 8, 400);

    const xcb_window_t entry = xcb_generate_id(c);
    // The entry itself asks only for exposures, presses and key presses; the pointer grab below
    // adds releases.
    const std::uint32_t values[] = {XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, entry, context.ownerWindow, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, context.visual->visual_id, XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, entry);
    cairo_surface_t* surface = cairo_xcb_surface_create(c, entry, context.visual, width, height);
    // The entry holds the pointer, so that a press anywhere else is seen (and cancels), and the
    // keyboard. A grab another program holds is no reason to refuse: keys that reach the editor's
    // window are the entry's all the same.
    const std::uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    // Waiting for each reply makes sure the server has processed the grab before the first event
    // is read.
    std::free(xcb_grab_pointer_reply(
        c, xcb_grab_pointer(c, 0, entry, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    std::free(xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 0, entry, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                      nullptr));

    // Starts with the caret at the end and the anchor at 0.
    TextEntryLine line(text);
    EntryView view(surface, width, height);
    view.draw(line);
    // Sends the window, the grabs and the first drawing before the loop starts waiting.
    xcb_flush(c);
    bool done = false;
    bool accepted = false;
    while (!done) {
        // Null means the connection failed or the owner is gone: the loop ends with accepted
        // false.
        xcb_generic_event_t* raw = nextModalEvent(c, context.ownerValid);
        if (!raw) break;
        // Owns the event, so it is freed with free() at the end of every iteration, whatever
        // branch ran.
        Reply<xcb_generic_event_t> event(raw);
        bool changed = false;
        // The top bit marks events sent by other clients; masking it handles them like the
        // server's own.
        switch (raw->response_type & 0x7f) {
        // An exposure of the entry is answered by a redraw. The owner's exposures go to
        // otherEvent, so the window under the entry repaints while this loop holds the thread.
        case XCB_EXPOSE:
            if (reinterpret_cast<xcb_expose_event_t*>(raw)->window == entry)
                changed = true;
            else if (context.otherEvent)
                context.otherEvent(raw);
            break;
        case XCB_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<xcb_button_press_event_t*>(raw);
            // Wheel steps neither move the caret nor cancel.
            if (e->detail == 4 || e->detail == 5) break;
            // With the pointer grabbed, presses anywhere arrive relative to the entry, so this
            // bounds test tells inside from outside.
            const bool inside = e->event == entry && e->event_x >= 0 && e->event_y >= 0 && e->event_x < width && e->event_y < height;
            if (!inside) {
                done = true;  // a press outside cancels
                break;
            }
            line.placeCaret(view.positionAt(line, e->event_x));
            changed = true;
            break;
        }
        // Swallowed here and not passed to the owner.
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_KEY_RELEASE:
            break;
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(raw);
            // Without a keysym callback every key gives 0, which matches no editing key and types
            // nothing.
            const std::uint32_t sym = context.keysym ? context.keysym(e->detail, e->state) : 0;
            const bool extend = (e->state & kXShift) != 0;
            // Assumed changed; only a key that types nothing clears it below.
            changed = true;
            switch (sym) {
            case kReturn:
            case kKeypadEnter: accepted = done = true; break;
            case kEscape: done = true; break;
            case kBackSpace: line.erase(true); break;
            case kDelete:
            case kKeypadDelete: line.erase(false); break;
            case kLeft:
            case kKeypadLeft: line.move(TextEntryLine::Move::Left, extend); break;
            case kRight:
            case kKeypadRight: line.move(TextEntryLine::Move::Right, extend); break;
            case kHome:
            case kKeypadHome: line.move(TextEntryLine::Move::Home, extend); break;
            case kEnd:
            case kKeypadEnd: line.move(TextEntryLine::Move::End, extend); break;
            default: {
                // Control shortcuts type nothing.
                const std::string typed = (e->state & kXControl) ? std::string() : textOfKeysym(sym);
                if (typed.empty())
                    changed = false;
                else
                    line.insert(typed);
            }
            }
            break;
        }
        default:
            if (context.otherEvent) context.otherEvent(raw);
            break;
        }
        // No redraw once done, since the window is destroyed just below.
        if (!done && changed) view.draw(line);
        if (!done) xcb_flush(c);
    }
    // Grabs go first. The surface is finished while its window still exists, and the final flush
    // sends the destroy before returning.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    xcb_destroy_window(c, entry);
    xcb_flush(c);
    // Only an accepted edit writes back; a cancel leaves the caller's text untouched.
    if (accepted) text = line.text();
    return accepted;
}

}  // namespace trelmon::gui
