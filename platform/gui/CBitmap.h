// A picture of the editor, decoded once from the PNG bytes of a resource id. Where the bytes come
// from is a seam: the plug-in installs a provider (its compiled-in skin bitmaps); without one, or
// for an id the provider does not know, the bitmap stays empty and draws nothing.
#pragma once

#include <atomic>
#include <cstddef>

#include "CView.h"
#include "GuiGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace trelmon {

class CDrawContext;

struct BitmapResource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
// Answers the PNG bytes of a resource id (empty when there is none). The bytes must stay valid
// for the life of the process.
using BitmapResourceProvider = BitmapResource (*)(int resourceId);

// The provider for every bitmap made afterwards in this library (each plug-in library keeps its
// own). Thread-safe; null removes it.
void setBitmapResourceProvider(BitmapResourceProvider provider);
BitmapResourceProvider bitmapResourceProvider();

class CBitmap : public CReferenceCounter {
public:
    // Loads the resource; pure green becomes fully transparent.
    explicit CBitmap(int resourceId);
    // Decodes PNG bytes directly (for tools and tests).
    CBitmap(const unsigned char* png, std::size_t size);
    ~CBitmap() override;

    bool isLoaded() const { return image_ != nullptr; }
    int getResourceId() const { return resourceId_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    // Draws the part of the bitmap that starts at `offset` into the rectangle.
    void draw(CDrawContext* context, const CRect& rect, CPoint offset = {});
    void drawTransparent(CDrawContext* context, const CRect& rect, CPoint offset = {});
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, CPoint offset = {}, int alpha = 255);

    // Pixels of this colour become transparent from now on (green already is).
    void setTransparentColor(CColor color);
    bool hasTransparentColor() const { return transparentSet_; }
    CColor getTransparentColor() const { return transparent_; }

private:
    void decode(const unsigned char* png, std::size_t size);
    void keyOut(CColor color);

    int resourceId_ = -1;
    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool transparentSet_ = false;
    CColor transparent_ = kTransparentKeyColor;
};

}  // namespace trelmon
