// Drawing on a Cairo image surface: rectangles, exact one-pixel lines, text and images. Every
// coordinate is made safe first (see GuiGeometry.h), so no value a widget computes can make a
// drawing call run long or write outside the surface.
#pragma once

#include <string_view>

#include "GuiGeometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace trelmon {

inline constexpr int kNormalFace = 0;
inline constexpr int kBoldFace = 1;

// The packaged text face, normal or bold, shared by every drawing of the process.
cairo_font_face_t* packagedFontFace(bool bold);

enum class CHoriTxtAlign { kLeftText, kCenterText, kRightText };

class CDrawContext {
public:
    // Draws on the surface, which must be an image surface and outlive the context.
    explicit CDrawContext(cairo_surface_t* surface);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    void setFrameColor(CColor color) { frameColor_ = color; }
    void setFillColor(CColor color) { fillColor_ = color; }
    void setFontColor(CColor color) { fontColor_ = color; }
    void setFontSize(double size) { fontSize_ = size; }
    // kBoldFace or kNormalFace.
    void setFontStyle(int style) { fontStyle_ = style; }
    void setLineWidth(int width) { lineWidth_ = std::clamp(width, 1, 64); }
    CColor getFrameColor() const { return frameColor_; }
    CColor getFillColor() const { return fillColor_; }

    // Every later drawing stays inside the rectangle (and inside the surface).
    void setClipRect(const CRect& clip);
    void resetClipRect();
    CRect getClipRect() const { return clip_; }

    void fillRect(const CRect& rect);
    // The outline, one line width inside the rectangle.
    void drawRect(const CRect& rect);
    // Lines without anti-aliasing, so they look the same in every back-end; the segment is cut
    // to the clip rectangle before it is drawn.
    void moveTo(CPoint point) { pen_ = point; }
    void lineTo(CPoint point);
    void drawLine(CPoint from, CPoint to);
    // One stroke through the points (joined, not a closed shape): long chains of short segments
    // cost one stroke instead of one per segment.
    void drawPolyline(const CPoint* points, int count);
    // One line of text in the packaged font, vertically centred in the rectangle.
    void drawString(std::string_view text, const CRect& rect, CHoriTxtAlign align = CHoriTxtAlign::kLeftText);
    // Copies part of an image: the source point of `image` lands at the rectangle's top left;
    // alpha 0-255 scales the image's own alpha.
    void drawSurface(cairo_surface_t* image, const CRect& dest, CPoint source, int alpha = 255);

    cairo_surface_t* surface() const { return surface_; }
    // Reads one pixel as 0xAARRGGBB (premultiplied); 0 outside the surface.
    std::uint32_t pixelAt(int x, int y) const;

protected:
    void applyClip();
    cairo_t* cr_ = nullptr;
    cairo_surface_t* surface_ = nullptr;

private:
    int width_ = 0;
    int height_ = 0;
    CRect clip_;
    CPoint pen_;
    CColor frameColor_ = kWhiteCColor;
    CColor fillColor_ = kBlackCColor;
    CColor fontColor_ = kWhiteCColor;
    double fontSize_ = 11.0;
    int fontStyle_ = kNormalFace;
    int lineWidth_ = 1;
};

// An image of its own to draw into and copy from: the editor keeps its whole panel in one.
class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(int width, int height, CColor background = kBlackCColor);
    ~COffscreenContext() override;

    // Copies the offscreen area that starts at `source` into `dest` of the other context.
    void copyFrom(CDrawContext* destination, const CRect& dest, CPoint source);
    bool isValid() const { return getWidth() > 0; }
};

}  // namespace trelmon
