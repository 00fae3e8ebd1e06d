// The pictures of the editor, drawn with Cairo from the panel layout. Every bitmap of the
// catalogue comes out as an opaque RGB image; where a keyed bitmap is transparent it holds pure
// green, and nothing else in any picture is pure green.
#pragma once

#include <cairo.h>

#include "PanelLayout.h"

namespace trelmon::skins {

// A new RGB24 image surface of the bitmap's full size (all frames stacked); the caller destroys it.
cairo_surface_t* drawSkinBitmap(const layout::BitmapInfo& info);

}  // namespace trelmon::skins
