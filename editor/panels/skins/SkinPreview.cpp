// Composes preview pictures from the compiled skin bitmaps, placed as the editor places them:
// for each skin the whole panel with the toolbar strip (lids open, and lids closed), and a sheet
// of the widget filmstrips. Usage: trelmon-skin-preview output-folder
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "CBitmap.h"
#include "PanelLayout.h"
#include "SkinResources.h"

namespace trelmon {

namespace {

using namespace trelmon::layout;

// Decodes a bitmap and, for keyed ones, turns pure green into transparency as the editor does.
cairo_surface_t* loadBitmap(int id, bool keyed) {
    // When decoding gives null, an empty 0x0 surface is used instead, so callers always get a
    // surface, and painting it draws nothing.
    const std::span<const unsigned char> png = trelmon::skins::skinBitmapPng(id);
    cairo_surface_t* out = trelmon::decodePngImage(png.data(), png.size());
    if (!out) out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    // Compares only the low 24 bits of each 32-bit pixel word, so pure green matches whatever its
    // alpha. Setting the word to 0 makes it fully transparent. The flush before raw access and
    // mark_dirty after it keep Cairo's view of the pixels in step.
    if (keyed) {
        cairo_surface_flush(out);
        unsigned char* data = cairo_image_surface_get_data(out);
        const int stride = cairo_image_surface_get_stride(out);
        for (int y = 0; y < cairo_image_surface_get_height(out); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < cairo_image_surface_get_width(out); ++x)
                if ((row[x] & 0xFFFFFFu) == 0x00FF00u) row[x] = 0;
        }
        cairo_surface_mark_dirty(out);
    }
    return out;
}

// Decodes each id once and shares it across every picture composed. It owns the surfaces and
// destroys them all at the end. An id that findBitmap does not know is loaded unkeyed.
struct Bitmaps {
    std::map<int, cairo_surface_t*> cache;
    cairo_surface_t* get(int id) {
        auto it = cache.find(id);
        if (it != cache.end()) return it->second;
        const BitmapInfo* info = findBitmap(id);
        cairo_surface_t* s = loadBitmap(id, info && info->keyed);
        cache[id] = s;
        return s;
    }
    ~Bitmaps() {
        for (auto& [id, s] : cache) cairo_surface_destroy(s);
    }
};

// Draws frame `frame` of a vertically stacked filmstrip at (x, y).
void drawFrame(cairo_t* cr, cairo_surface_t* bitmap, int frameHeight, int frame, double x, double y, double alpha = 1.0) {
    // Clips to one frame, then shifts the strip up by frame * frameHeight. For frame 2 of a
    // 21-high strip drawn at y 3, the source starts at y -39, so rows 42 to 62 land on rows 3 to
    // 23.
    const int w = cairo_image_surface_get_width(bitmap);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, frameHeight);
    cairo_clip(cr);
    cairo_set_source_surface(cr, bitmap, x, y - frame * frameHeight);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// A stable spread of values, so that the preview shows knobs and sliders in many positions.
double demoValue(int id) { return ((id * 37 + 11) % 101) / 100.0; }

struct ToolbarControl {
    int bitmap;
    int x;
    int y;
    int frameHeight;
};
// Each entry gives a bitmap, its place in the toolbar and its frame height. All are drawn at frame
// 0 except bitmap 148, which shows frame 1.
constexpr ToolbarControl toolbarControls[] = {
    {129, 3, 3, 21},   {130, 40, 3, 21},  {132, 79, 3, 21},  {134, 118, 5, 17}, {134, 252, 5, 17},
    {134, 386, 5, 17}, {147, 479, 3, 10}, {146, 479, 14, 10}, {139, 499, 3, 21}, {140, 536, 3, 21},
    {148, 575, 3, 21}, {149, 766, 3, 21}, {150, 790, 3, 21}, {151, 826, 3, 21}, {152, 862, 3, 21},
    {200, 901, 3, 10}, {201, 901, 14, 10},
};

void composeEditor(Bitmaps& bitmaps, int skin, int effectsLidPosition, int trackingLidPosition, const std::string& path) {
    // Tall enough for the toolbar above the root area. The chosen skin's background fills it all,
    // then the toolbar rows are painted over.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, editorWidth, rootHeight + toolbarHeight);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, bitmaps.get(backgroundBitmap(skin)), 0, 0);
    cairo_paint(cr);
    // The toolbar always shows skin 0's strip.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, editorWidth, toolbarHeight);
    cairo_clip(cr);
    cairo_set_source_surface(cr, bitmaps.get(backgroundBitmap(0)), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    for (const auto& c : toolbarControls) {
        drawFrame(cr, bitmaps.get(c.bitmap), c.frameHeight, c.bitmap == 148 ? 1 : 0, c.x, c.y);
    }
    for (const auto& w : widgets) {
        // A widget's y is its panel's y within the root plus the toolbar height above it. Its x is
        // used as given.
        const double ox = w.x, oy = panelRect(w.panel).y + toolbarHeight + w.y;
        // demoValue gives values from 0 to 1: id 2 gives (2*37+11) % 101 = 85, so 0.85.
        const double v = demoValue(w.id);
        switch (w.kind) {
            case WidgetKind::Knob: {
                const auto& k = knobSkins[static_cast<std::size_t>(w.skin)];
                // The value is scaled to a frame and clamped to the last one: 0.85 of 64 frames
                // gives frame 54. A spring-back knob always shows its middle frame instead.
                // Reversing mirrors the frame, so 54 of 64 becomes 9.
                int frame = std::min(k.frames - 1, static_cast<int>(v * k.frames));
                if (k.springBack) frame = k.frames / 2;
                if (k.reverse) frame = k.frames - frame - 1;
                if (k.shadowBitmap != noBitmap) drawFrame(cr, bitmaps.get(k.shadowBitmap), k.frameHeight, frame, ox, oy, 0.5);
                drawFrame(cr, bitmaps.get(k.filmstripBitmap), k.frameHeight, frame, ox, oy);
                break;
            }
            case WidgetKind::Slider: {
                const auto& s = sliderSkins[static_cast<std::size_t>(w.skin)];
                int offset;
                // The offset counts down from the top, so a value of 1 gives offset 0. A stepped
                // slider snaps first: with 5 steps, 0.3 gives step 1 and offset 0.75 * travel.
                if (s.steps < 1) {
                    offset = static_cast<int>((1.0 - v) * s.travel);
                } else {
                    const int i = std::min(s.steps - 1, static_cast<int>(v * s.steps));
                    offset = static_cast<int>((1.0 - static_cast<double>(i) / (s.steps - 1)) * s.travel);
                }
                // Horizontally the handle moves right as the value rises. Vertically it sits lower
                // as the offset grows. The half-alpha shadow is drawn first so the handle covers
                // it.
                const double hx = s.horizontal ? ox + s.travel - offset : ox;
                const double hy = s.horizontal ? oy : oy + offset;
                drawFrame(cr, bitmaps.get(s.shadowBitmap), s.handleHeight, 0, hx, hy, 0.5);
                drawFrame(cr, bitmaps.get(s.handleBitmap), s.handleHeight, 0, hx, hy);
                break;
            }
            case WidgetKind::Switch:
            case WidgetKind::KickButton:
            case WidgetKind::Lamp: {
                // The synth panel re-skins its lamps 0 to 3 and its inversion switches.
                int skinIndex = w.skin;
                // Synth lamps take switch skin 1 in skin 0 and skin 2 in other skins. Synth
                // switches of skin 10 take 10 + skin.
                if (w.panel == PanelId::Synth && w.kind == WidgetKind::Lamp) skinIndex = skin == 0 ? 1 : 2;
                if (w.panel == PanelId::Synth && w.kind == WidgetKind::Switch && w.skin == 10) skinIndex = 10 + skin;
                const auto& s = switchSkins[static_cast<std::size_t>(skinIndex)];
                // Every third id shows frame 1. A kick button shows its released frame, which is 1
                // unless the skin is reversed.
                int frame = (w.id % 3 == 0) ? 1 : 0;
                if (w.kind == WidgetKind::KickButton) frame = s.reverse ? 0 : 1;  // released
                if (s.shadowBitmap != noBitmap) drawFrame(cr, bitmaps.get(s.shadowBitmap), s.frameHeight, frame, ox, oy, 0.5);
                drawFrame(cr, bitmaps.get(s.filmstripBitmap), s.frameHeight, frame, ox, oy);
                break;
            }
            case WidgetKind::Button: {
                const auto& b = buttonSkins[static_cast<std::size_t>(w.skin)];
                drawFrame(cr, bitmaps.get(b.stateBitmap), b.frameHeight, w.id == 1 ? 1 : 0, ox, oy);
                break;
            }
        }
    }
    for (const auto& j : jacks) {
        const double ox = j.x, oy = panelRect(j.panel).y + toolbarHeight + j.y;
        // Odd modulation input ids show frame 31, and even ones a demo level from 0 to 63. A plain
        // input draws its overlay only when the skin has one and its id is a multiple of 11. Other
        // jacks draw nothing here.
        const auto& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(j.panel, j.kind))];
        if (j.kind == JackKind::ModulationInput) {
            const int frame = j.id % 2 ? 31 : static_cast<int>(demoValue(j.id) * 63);
            drawFrame(cr, bitmaps.get(s.bitmap), s.height, frame, ox, oy);
        } else if (j.kind == JackKind::Input && s.overlayBitmap != noBitmap && j.id % 11 == 0) {
            drawFrame(cr, bitmaps.get(s.overlayBitmap), s.height, 0, ox, oy);
        }
    }
    // The keyboard with a chord held.
    const Rect& kb = keyboardComponent;
    // The three notes of a slice form a 3-bit frame number, weighted 4, 2 and 1. A slice of notes
    // 60, 62 and 64 shows frame 4 + 0 + 1 = 5.
    auto held = [](int note) { return note == 60 || note == 64 || note == 67 || note == 73 || note == 36; };
    for (const auto& slice : keyboardSlices) {
        const int frame = 4 * held(slice.noteA) + 2 * held(slice.noteB) + held(slice.noteC);
        drawFrame(cr, bitmaps.get(slice.bitmap), keyboardHeight, frame, kb.x + slice.x,
                  panelRect(PanelId::Keyboard).y + toolbarHeight + kb.y);
    }
    // Lids, drawn in root coordinates over the synth panel.
    for (const auto& [lid, position] : {std::pair{effectsLid, effectsLidPosition}, std::pair{trackingLid, trackingLidPosition}}) {
        // A position outside 0 to lidPictures - 1 leaves that lid unpainted, so -1 draws no lid.
        // Lids are painted last, over the widgets.
        if (position < 0 || position >= lidPictures) continue;
        cairo_set_source_surface(cr, bitmaps.get(lidBitmap(lid, skin, position)), lid.root.x, lid.root.y + toolbarHeight);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
}

void composeSheet(Bitmaps& bitmaps, const std::string& path) {
    // The sheet has a fixed size, and anything placed beyond it is cut off.
    const int width = 920, height = 820;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.47);
    cairo_paint(cr);
    double y = 10;
    // Knob filmstrips: eight frames across the range each, and both frames of the toggle.
    for (const auto& k : knobSkins) {
        double x = 10;
        for (int i = 0; i < 8; ++i) {
            // Spreads eight frames evenly across the range: 64 frames give 0, 9, 18 and so on up
            // to 63. A two-frame knob alternates 0 and 1.
            const int frame = k.frames > 2 ? i * (k.frames - 1) / 7 : i % 2;
            drawFrame(cr, bitmaps.get(k.filmstripBitmap), k.frameHeight, frame, x, y);
            x += k.frameWidth + 6;
        }
        y += k.frameHeight + 6;
    }
    // Modulation jack levels.
    double x = 10;
    for (int i = 0; i < 16; ++i) {
        // 16 frames spread from 0 to 63 (0, 4, 8 … 63), 26 pixels apart.
        drawFrame(cr, bitmaps.get(9002), 20, i * 63 / 15, x, y);
        x += 26;
    }
    drawFrame(cr, bitmaps.get(9000), 19, 0, x + 10, y);
    y += 30;
    // Switches, lamps and buttons, both frames.
    x = 10;
    for (const auto& s : switchSkins) {
        // A switch's frames are stacked downwards, 4 pixels apart.
        for (int f = 0; f < s.frames; ++f) drawFrame(cr, bitmaps.get(s.filmstripBitmap), s.frameHeight, f, x, y + f * (s.frameHeight + 4));
        x += s.frameWidth + 8;
    }
    for (const auto& b : buttonSkins) {
        for (int f = 0; f < 2; ++f) drawFrame(cr, bitmaps.get(b.stateBitmap), b.frameHeight, f, x, y + f * (b.frameHeight + 4));
        // The disabled picture, when the skin has one, goes in a third row below the two states.
        if (b.disabledBitmap != noBitmap) drawFrame(cr, bitmaps.get(b.disabledBitmap), b.frameHeight, 0, x, y + 2 * (b.frameHeight + 4));
        x += b.width + 6;
    }
    // This advance is fixed and does not depend on the heights drawn above.
    y += 80;
    // Slider handles and levers.
    x = 10;
    for (const auto& s : sliderSkins) {
        drawFrame(cr, bitmaps.get(s.handleBitmap), s.handleHeight, 0, x, y);
        x += s.handleWidth + 8;
    }
    y += 30;
    // The lid pictures of skin 0 to 2.
    for (int skin = 0; skin < skinCount; ++skin) {
        // Each skin gets one row: every effects lid picture 60 pixels apart, then tracking lid
        // pictures 0 and 4 at x 440 and 695.
        x = 10;
        for (int p = 0; p < lidPictures; ++p) {
            cairo_set_source_surface(cr, bitmaps.get(lidBitmap(effectsLid, skin, p)), x, y);
            cairo_paint(cr);
            x += 60;
        }
        y += 0;
        x = 440;
        cairo_set_source_surface(cr, bitmaps.get(lidBitmap(trackingLid, skin, 0)), x, y);
        cairo_paint(cr);
        cairo_set_source_surface(cr, bitmaps.get(lidBitmap(trackingLid, skin, 4)), x + 255, y);
        cairo_paint(cr);
        y += 132;
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);

    // Written on its own next to the sheet. The surface stays in the cache, so Bitmaps destroys
    // it.
    cairo_surface_t* window = bitmaps.get(4517);
    cairo_surface_write_to_png(window, (std::filesystem::path(path).parent_path() / "curve-window.png").c_str());
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    constexpr char kUsage[] =
        "usage: trelmon-skin-preview <folder>\n"
        "  Writes preview pictures of the three skins and their widgets, composed from the compiled skin\n"
        "  bitmaps as the editor lays them, into the folder (created when missing).\n";
    // Handled before the general check, so -h is not rejected as an unknown option.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Any other argument starting with a dash is refused, as is a wrong count. Both exit with
    // status 2.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "trelmon-skin-preview: %s\n%s",
                     argc != 2 ? "one output folder is wanted" : (std::string("unknown option ") + argv[1]).c_str(), kUsage);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "trelmon-skin-preview: cannot create the folder %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    // One cache serves all six editor pictures and the sheet, and is freed when main returns.
    Bitmaps bitmaps;
    for (int skin = 0; skin < skinCount; ++skin) {
        // The first picture passes -1 so no lid is painted. The second paints effects lid picture
        // 0 and tracking lid picture 3.
        composeEditor(bitmaps, skin, -1, -1, (dir / ("skin-" + std::to_string(skin) + ".png")).string());
        composeEditor(bitmaps, skin, 0, 3, (dir / ("skin-" + std::to_string(skin) + "-lids.png")).string());
    }
    composeSheet(bitmaps, (dir / "widgets.png").string());
    return 0;
}
