// Points, rectangles and colours of the editor graphics layer, and the guards that keep any value
// a caller hands in (NaN, infinities, values far outside the window) from reaching the drawing code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trelmon {

struct CPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr bool operator==(const CRect&) const = default;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool pointInside(CPoint p) const { return p.x >= left && p.y >= top && p.x < right && p.y < bottom; }
    constexpr CRect& offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
    constexpr CRect& setWidth(int w) {
        right = left + w;
        return *this;
    }
    constexpr CRect& setHeight(int h) {
        bottom = top + h;
        return *this;
    }
    // The overlap, empty (all zero) when there is none.
    constexpr CRect intersect(const CRect& o) const {
        CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
        return r.isEmpty() ? CRect() : r;
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    constexpr CRect unite(const CRect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
    }
};

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    constexpr bool operator==(const CColor&) const = default;
};

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
// The transparent colour of every bitmap: pure green.
inline constexpr CColor kTransparentKeyColor{0, 255, 0, 255};

// VSTGUI's mouse button and modifier mask.
enum CButtonState : long {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
};

namespace gui {

// Every coordinate the layer draws with lies within this many pixels of the origin; a window is
// far smaller, so the limit changes no picture and keeps every conversion and step count small.
inline constexpr int kCoordinateLimit = 1 << 15;

// A coordinate made safe before any float-to-integer conversion: NaN becomes 0, everything else
// saturates at the limit, and the rest truncates toward zero.
inline int clampCoordinate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= kCoordinateLimit) return kCoordinateLimit;
    if (value <= -kCoordinateLimit) return -kCoordinateLimit;
    return static_cast<int>(value);
}

inline int clampCoordinate(long long value) {
    return static_cast<int>(std::clamp<long long>(value, -kCoordinateLimit, kCoordinateLimit));
}

// Cuts the segment (x0, y0)-(x1, y1) to the box (Liang-Barsky); false when nothing of it lies
// inside. Non-finite ends are refused.
bool clipLine(double& x0, double& y0, double& x1, double& y1, const CRect& box);

}  // namespace gui

}  // namespace trelmon
