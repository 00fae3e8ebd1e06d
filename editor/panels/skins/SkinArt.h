// The pictures of the editor, drawn with Cairo from the panel layout. Every bitmap of the
// catalogue comes out as an opaque RGB image; where a keyed bitmap is transparent it holds pure
// green, and nothing else in any picture is pure green.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "PanelLayout.h"

namespace trelmon::skins {

// A new RGB24 image surface of the bitmap's full size (all frames stacked); the caller destroys it.
cairo_surface_t* drawSkinBitmap(const layout::BitmapInfo& info);

// A name the background prints on a module panel, with the box its letters fill (panel
// coordinates). A selector's legend names its positions, a line a step, joined here by '/'. A
// jack's name knows its jack: it may stand at that jack's plate and at no other.
struct PanelPrint {
    layout::PanelId panel;
    std::string text;
    layout::Rect box;
    bool legend = false;
    const layout::JackPlace* jack = nullptr;
};

// Every name the skin's background prints on the module panels' plates, where it is printed.
std::vector<PanelPrint> panelPrints(int skin);

// The pixels a jack's picture fills on its panel: an output's plate and its rim reach a pixel
// beyond the jack's square, a modulation input's ring fills the square, an input shows its nut.
layout::Rect jackPlate(const layout::JackPlace& jack);

// Whether a box meets a plate: they share pixels, or lie side by side along two pixels or more.
// A plate's corners are rounded off: a box that reaches only into the two by two pixels of a
// corner, or meets the plate corner to corner or along one pixel, stays clear of it.
bool meetsPlate(const layout::Rect& box, const layout::Rect& plate);

// A module plate's title band, as far as its colour reaches (panel coordinates); the same in
// every skin.
struct TitleStrip {
    layout::PanelId panel;
    std::string_view title;
    layout::Rect box;
};
std::vector<TitleStrip> titleStrips();

}  // namespace trelmon::skins
