/*
 * Decodes PNG bytes into a Cairo ARGB32 surface and draws it through a CDrawContext. The bytes
 * come either straight from the caller or from a process-wide provider function that the
 * resource-id constructor looks up. decode reads them through a bounded stream callback, rejects
 * failed or oversized images, copies the result into an ARGB32 surface and clears every opaque
 * pixel of the key colour. setTransparentColor keys out a further colour in place, and all three
 * draw methods hand the surface to the context's drawSurface.
 */
#include "CBitmap.h"

#include <cairo.h>

#include <cstring>

#include "CDrawContext.h"

namespace trelmon {

namespace {

// Release on store and acquire on load make a provider installed on one thread, and the bytes it
// points at, visible to a bitmap built on another.
std::atomic<BitmapResourceProvider> gProvider{nullptr};

struct PngReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // at never exceeds size, so the subtraction cannot wrap; a request past the end fails the
    // read, and Cairo then answers an error surface that decode discards.
    if (length > reader->size - reader->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void setBitmapResourceProvider(BitmapResourceProvider provider) {
    gProvider.store(provider, std::memory_order_release);
}

BitmapResourceProvider bitmapResourceProvider() {
    return gProvider.load(std::memory_order_acquire);
}

CBitmap::CBitmap(int resourceId) : resourceId_(resourceId) {
    // Without a provider the bitmap stays empty; a resource with no bytes is turned away by
    // decode's first check.
    if (BitmapResourceProvider provider = bitmapResourceProvider()) {
        const BitmapResource resource = provider(resourceId);
        decode(resource.data, resource.size);
    }
}

CBitmap::CBitmap(const unsigned char* png, std::size_t size) {
    decode(png, size);
}

CBitmap::~CBitmap() {
    if (image_) cairo_surface_destroy(image_);
}

void CBitmap::decode(const unsigned char* png, std::size_t size) {
    if (!png || size == 0) return;
    PngReader reader{png, size, 0};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(&readPng, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return;
    }
    const int w = cairo_image_surface_get_width(decoded);
    const int h = cairo_image_surface_get_height(decoded);
    // A failed or out-of-range image leaves image_ null and the sizes zero, so isLoaded is false
    // and every draw call does nothing.
    if (w <= 0 || h <= 0 || w > gui::kCoordinateLimit || h > gui::kCoordinateLimit) {
        cairo_surface_destroy(decoded);
        return;
    }
    // Always ARGB32, whatever the PNG held, so that keying and drawing work on one layout.
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(image_);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    // The sizes are set before keyOut, whose loops run over them.
    width_ = w;
    height_ = h;
    keyOut(kTransparentKeyColor);
}

void CBitmap::keyOut(CColor color) {
    if (!image_) return;
    cairo_surface_flush(image_);
    unsigned char* data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    // The key's alpha byte is 0xff, so only fully opaque pixels match: colour (12, 34, 56) reads
    // 0xff0c2238, and a matching pixel becomes 0, fully transparent.
    const std::uint32_t key = 0xff000000u | (std::uint32_t{color.red} << 16) | (std::uint32_t{color.green} << 8) | color.blue;
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width_; ++x)
            if (row[x] == key) row[x] = 0;
    }
    cairo_surface_mark_dirty(image_);
}

void CBitmap::setTransparentColor(CColor color) {
    transparentSet_ = true;
    transparent_ = color;
    // Keying rewrites pixels in place and cannot be undone; the key colour itself is skipped
    // because decode already cleared it.
    if (!(color == kTransparentKeyColor)) keyOut(color);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, CPoint offset) {
    if (context && image_) context->drawSurface(image_, rect, offset);
}

// Draws exactly like draw: the transparency comes from the zero alpha that keyOut wrote into the
// pixels.
void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, CPoint offset) {
    if (context && image_) context->drawSurface(image_, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) {
    if (context && image_) context->drawSurface(image_, rect, offset, std::clamp(alpha, 0, 255));
}

}  // namespace trelmon
