/*
 * Wraps a Cairo context around an image surface, keeping a clip rectangle, a pen position,
 * colours, font and line width as state. Each drawing call bounds its coordinates, cuts them to
 * clip_ and returns early when cr_ is null, so a context on a null or failed surface draws
 * nothing. Calls that clip further or switch antialiasing save and restore the Cairo state and
 * then reapply clip_. COffscreenContext owns its surface, fills it with a background and copies it
 * into another context through drawSurface.
 */
#include "CDrawContext.h"

#include <cairo.h>

#include <cstring>
#include <string>

namespace trelmon {

namespace {

// Pure green is the transparent key of the editor's bitmaps and never appears in a finished
// picture: what is drawn in it (a name field's text, a green highlight) is drawn one step darker,
// which the eye cannot tell apart.
void setSource(cairo_t* cr, CColor c) {
    if (c.red == kTransparentKeyColor.red && c.green == kTransparentKeyColor.green && c.blue == kTransparentKeyColor.blue)
        c.green = static_cast<decltype(c.green)>(kTransparentKeyColor.green - 1);
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

int surfaceWidth(cairo_surface_t* s) {
    // A null or failed surface counts as size 0, which leaves cr_ null and turns every drawing
    // call into a no-op.
    return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? cairo_image_surface_get_width(s) : 0;
}
int surfaceHeight(cairo_surface_t* s) {
    return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? cairo_image_surface_get_height(s) : 0;
}

// A rectangle bounded to the coordinate limit, so Cairo's fixed-point numbers never overflow.
CRect bounded(const CRect& r) {
    return CRect(gui::clampCoordinate(static_cast<long long>(r.left)), gui::clampCoordinate(static_cast<long long>(r.top)),
                 gui::clampCoordinate(static_cast<long long>(r.right)), gui::clampCoordinate(static_cast<long long>(r.bottom)));
}

}  // namespace

CDrawContext::CDrawContext(cairo_surface_t* surface)
    : surface_(surface), width_(surfaceWidth(surface)), height_(surfaceHeight(surface)) {
    if (width_ > 0) {
        cr_ = cairo_create(surface_);
        // No anti-aliasing, so rectangles and lines land on whole pixels; drawString turns gray
        // anti-aliasing on for its text only.
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    }
    clip_ = CRect(0, 0, width_, height_);
}

CDrawContext::~CDrawContext() {
    if (cr_) cairo_destroy(cr_);
}

void CDrawContext::applyClip() {
    // Callers check cr_ first; the Cairo clip is rebuilt from clip_ so the two always agree.
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, clip_.left, clip_.top, clip_.width(), clip_.height());
    cairo_clip(cr_);
}

void CDrawContext::setClipRect(const CRect& clip) {
    // The clip never reaches outside the surface: (-10, -10, 50, 50) on a 100 by 100 surface
    // becomes (0, 0, 50, 50).
    clip_ = bounded(clip).intersect(CRect(0, 0, width_, height_));
    if (cr_) applyClip();
}

void CDrawContext::resetClipRect() {
    setClipRect(CRect(0, 0, width_, height_));
}

void CDrawContext::fillRect(const CRect& rect) {
    const CRect r = bounded(rect).intersect(clip_);
    if (!cr_ || r.isEmpty()) return;
    setSource(cr_, fillColor_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

void CDrawContext::drawRect(const CRect& rect) {
    const CRect r = bounded(rect);
    if (!cr_ || r.isEmpty()) return;
    // The path runs half a line width inside the edges, so the stroke stays within the rectangle:
    // width 2 on (0, 0, 10, 10) strokes (1, 1, 8, 8) and covers pixels 0 to 9.
    const double half = lineWidth_ / 2.0;
    setSource(cr_, frameColor_);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_rectangle(cr_, r.left + half, r.top + half, std::max(0.0, r.width() - 2 * half),
                    std::max(0.0, r.height() - 2 * half));
    cairo_stroke(cr_);
}

void CDrawContext::lineTo(CPoint point) {
    // Draws from the pen and then moves it, so chained lineTo calls make a connected path.
    drawLine(pen_, point);
    pen_ = point;
}

void CDrawContext::drawLine(CPoint from, CPoint to) {
    if (!cr_) return;
    // Pixel centres, cut to the clip rectangle (widened by the line width) before Cairo steps them.
    double x0 = from.x + 0.5, y0 = from.y + 0.5, x1 = to.x + 0.5, y1 = to.y + 0.5;
    CRect box = clip_;
    box.left -= lineWidth_;
    box.top -= lineWidth_;
    box.right += lineWidth_;
    box.bottom += lineWidth_;
    // A segment wholly outside the widened box draws nothing. Square caps over pixel centres cover
    // both end pixels: a one-wide line from (0, 0) to (3, 0) runs from 0.5 to 3.5 and with its
    // caps fills pixels 0 to 3.
    if (!gui::clipLine(x0, y0, x1, y1, box)) return;
    setSource(cr_, frameColor_);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
}

void CDrawContext::drawPolyline(const CPoint* points, int count) {
    if (!cr_ || !points || count < 2) return;
    // Every point is bounded first, so no path can make Cairo step for long.
    const auto at = [&](int i) {
        return CPoint{gui::clampCoordinate(static_cast<long long>(points[i].x)), gui::clampCoordinate(static_cast<long long>(points[i].y))};
    };
    setSource(cr_, frameColor_);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    const CPoint first = at(0);
    cairo_move_to(cr_, first.x + 0.5, first.y + 0.5);
    for (int i = 1; i < count; ++i) {
        const CPoint p = at(i);
        cairo_line_to(cr_, p.x + 0.5, p.y + 0.5);
    }
    cairo_stroke(cr_);
    // Puts back Cairo's default miter join, so later strokes, which set no join, are unaffected.
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

cairo_font_face_t* packagedFontFace(bool bold) {
    // Made once and kept for the life of the process: the font library's own caches stay reachable
    // from here instead of being made again for every text.
    static cairo_font_face_t* const normal =
        cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    static cairo_font_face_t* const heavy =
        cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    return bold ? heavy : normal;
}

void CDrawContext::drawString(std::string_view text, const CRect& rect, CHoriTxtAlign align) {
    const CRect r = bounded(rect);
    if (!cr_ || r.isEmpty() || text.empty()) return;
    // Only the first 1024 bytes are measured and drawn.
    const std::string line(text.substr(0, std::min<std::size_t>(text.size(), 1024)));
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_face(cr_, packagedFontFace((fontStyle_ & kBoldFace) != 0));
    cairo_set_font_size(cr_, fontSize_);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, line.c_str(), &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    double x = r.left;
    // Centred or right-aligned text wider than the rectangle starts left of it and is cut by the
    // clip.
    if (align == CHoriTxtAlign::kCenterText) x = r.left + (r.width() - extents.x_advance) / 2.0;
    if (align == CHoriTxtAlign::kRightText) x = r.right - extents.x_advance;
    // The baseline centres the font's ascent and descent in the rectangle: top 0, height 20,
    // ascent 10, descent 3 gives 13.5, floored to 13.
    const double y = r.top + (r.height() + font.ascent - font.descent) / 2.0;
    setSource(cr_, fontColor_);
    cairo_move_to(cr_, std::floor(x), std::floor(y));
    cairo_show_text(cr_, line.c_str());
    // The restore puts back the earlier clip and antialiasing; applyClip then sets clip_ again.
    cairo_restore(cr_);
    applyClip();
}

void CDrawContext::drawSurface(cairo_surface_t* image, const CRect& dest, CPoint source, int alpha) {
    const CRect r = bounded(dest).intersect(clip_);
    // An alpha of 0 or below draws nothing; 255 or more paints without scaling.
    if (!cr_ || !image || r.isEmpty() || alpha <= 0) return;
    // The visible part r is what gets painted, but the image is placed by the whole destination d,
    // so a partly clipped copy keeps its offset: dest at (10, 10) with source (0, 20) puts image
    // row 20 at y 10.
    const CRect d = bounded(dest);
    const double sx = gui::clampCoordinate(static_cast<long long>(source.x));
    const double sy = gui::clampCoordinate(static_cast<long long>(source.y));
    cairo_save(cr_);
    cairo_set_source_surface(cr_, image, d.left - sx, d.top - sy);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
    if (alpha >= 255)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
    applyClip();
}

std::uint32_t CDrawContext::pixelAt(int x, int y) const {
    if (!cr_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Flushing makes pending drawing visible in memory before the read; each row starts stride
    // bytes after the last and each pixel takes 4 bytes.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t pixel;
    std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof pixel);
    return pixel;
}

// ---------------------------------------------------------------------------------------------

namespace {
cairo_surface_t* newImage(int width, int height) {
    // A size that is not positive, exceeds the coordinate limit or cannot be allocated gives null,
    // which leaves the context invalid.
    if (width <= 0 || height <= 0 || width > gui::kCoordinateLimit || height > gui::kCoordinateLimit) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}
}  // namespace

COffscreenContext::COffscreenContext(int width, int height, CColor background)
    : CDrawContext(newImage(width, height)) {
    if (!cr_) return;
    // The fill colour is put back after the background fill, so later fillRect calls use the
    // colour they would otherwise have had.
    CColor keep = getFillColor();
    setFillColor(background);
    fillRect(CRect(0, 0, width, height));
    setFillColor(keep);
}

COffscreenContext::~COffscreenContext() {
    // The Cairo context goes first and cr_ is cleared so the base destructor does not destroy it
    // again; the surface is owned here, unlike in the base class.
    if (cr_) cairo_destroy(cr_);
    cr_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
}

void COffscreenContext::copyFrom(CDrawContext* destination, const CRect& dest, CPoint source) {
    if (!destination || !surface_) return;
    // Flushes so the other context reads everything drawn here so far.
    cairo_surface_flush(surface_);
    destination->drawSurface(surface_, dest, source);
}

}  // namespace trelmon
