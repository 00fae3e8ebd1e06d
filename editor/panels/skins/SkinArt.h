// The pictures of the editor, drawn with Cairo from the panel layout. Every bitmap of the
// catalogue comes out as an opaque RGB image; where a keyed bitmap is transparent it holds pure
// green, and nothing else in any picture is pure green.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "PanelLayout.h"

namespace trelmon::skins {

// A new RGB24 image surface of the bitmap's full size (all frames stacked); the caller destroys it.
cairo_surface_t* drawSkinBitmap(const layout::BitmapInfo& info);

// A name the background prints on a module panel, with the box its letters fill (panel
// coordinates). A selector's legend names its positions, a line a step, joined here by '/'.
struct PanelPrint {
    layout::PanelId panel;
    std::string text;
    layout::Rect box;
    bool legend = false;
};

// Every name the skin's background prints on the module panels' plates, where it is printed.
std::vector<PanelPrint> panelPrints(int skin);

}  // namespace trelmon::skins
