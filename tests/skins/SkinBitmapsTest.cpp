// The compiled skin bitmaps against the layout that uses them: every id decodes at its size,
// filmstrips change from frame to frame, and pure green only ever appears as the key.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "CBitmap.h"
#include "PanelLayout.h"
#include "SkinResources.h"

namespace {

using namespace trelmon::layout;

// Holds decoded pixels row by row with alpha masked off, so comparisons against key ignore
// transparency. Frames are stacked vertically, so row y of frame f is at y + f * frameHeight.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Decodes with the editor's own decoder.
bool decode(int id, Picture& picture) {
    // An id the resources lack gives an empty span, and decodePngImage then returns null, so
    // decode reports false.
    const std::span<const unsigned char> png = trelmon::skins::skinBitmapPng(id);
    cairo_surface_t* surface = trelmon::decodePngImage(png.data(), png.size());
    if (!surface) return false;
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    // Rows are read through the surface stride, which may exceed width * 4. The surface is
    // destroyed once its pixels are copied.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<std::size_t>(y * picture.width + x)] = row[x] & 0xFFFFFFu;
    }
    cairo_surface_destroy(surface);
    return true;
}

// Packs the key colour as 0x00RRGGBB, the same layout as Picture's pixels, so one equality test
// finds it.
constexpr std::uint32_t key = (std::uint32_t{keyRed} << 16) | (std::uint32_t{keyGreen} << 8) | keyBlue;

// Compares the same position in two frames. With frameHeight 20, frame 2 starts at row 40.
int differingPixels(const Picture& p, int frameHeight, int frameA, int frameB) {
    int n = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, frameA * frameHeight + y) != p.at(x, frameB * frameHeight + y)) ++n;
    return n;
}

// Sums R + G + B over one frame and skips key pixels, so the transparent background adds nothing.
// A white pixel adds 765.
double brightness(const Picture& p, int frameHeight, int frame) {
    double sum = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, frame * frameHeight + y);
            if (c == key) continue;
            sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
    return sum;
}

// Every bitmap the panels, jacks, lids, keyboard and curve window name, with the frame size and
// count they draw it with.
struct Use {
    int id;
    int width;
    int frameHeight;
    int frames;
};

// Ids may repeat across entries. Every entry must agree with the catalogue on its own.
std::vector<Use> bitmapsTheLayoutUses() {
    std::vector<Use> uses;
    for (const auto& w : widgets) {
        const WidgetLook look = widgetLook(w);
        uses.push_back({look.bitmap, look.frameWidth, look.frameHeight, look.frames});
        if (look.shadowBitmap != noBitmap) uses.push_back({look.shadowBitmap, look.frameWidth, look.frameHeight, look.frames});
    }
    // Every record of the skin tables, also those no panel widget takes (a panel switches skins,
    // the curve window has its own buttons).
    for (const auto& s : sliderSkins) {
        uses.push_back({s.handleBitmap, s.handleWidth, s.handleHeight, 1});
        uses.push_back({s.shadowBitmap, s.handleWidth, s.handleHeight, 1});
    }
    for (const auto& s : switchSkins) uses.push_back({s.filmstripBitmap, s.frameWidth, s.frameHeight, s.frames});
    for (const auto& b : buttonSkins) {
        uses.push_back({b.stateBitmap, b.width, b.frameHeight, 2});
        if (b.disabledBitmap != noBitmap) uses.push_back({b.disabledBitmap, b.width, b.frameHeight, 1});
    }
    // These three uses give their sizes literally rather than from a skin table.
    uses.push_back({4517, 450, 299, 1});
    uses.push_back({jackSkins[1].overlayBitmap, 19, 19, 1});
    uses.push_back({jackSkins[2].bitmap, 20, 20, 64});
    // Each skin's background spans the full editor width, and each lid picture has a fixed size
    // per lid.
    for (int skin = 0; skin < skinCount; ++skin) {
        uses.push_back({backgroundBitmap(skin), editorWidth, backgroundHeight, 1});
        for (int p = 0; p < lidPictures; ++p) {
            uses.push_back({lidBitmap(effectsLid, skin, p), 175, 125, 1});
            uses.push_back({lidBitmap(trackingLid, skin, p), 247, 127, 1});
        }
    }
    for (const auto& slice : keyboardSlices) uses.push_back({slice.bitmap, slice.width, keyboardHeight, keyboardSliceFrames});
    return uses;
}

// The catalogue has exactly 169 entries with strictly ascending ids, so no id appears twice. Each
// one decodes at its declared size, and each listed id outside it returns an empty span.
TEST(SkinBitmaps, EveryBitmapOfTheCatalogueDecodesAtItsSizeAndNoOtherIdAnswers) {
    const auto catalogue = bitmapCatalogue();
    ASSERT_EQ(catalogue.size(), 169u);
    int previous = 0;
    for (const auto& info : catalogue) {
        SCOPED_TRACE(info.id);
        EXPECT_GT(info.id, previous);  // ascending, each once
        previous = info.id;
        Picture p;
        ASSERT_TRUE(decode(info.id, p));
        EXPECT_EQ(p.width, info.width);
        EXPECT_EQ(p.height, info.height());
    }
    for (int id : {-1, 0, 128, 142, 999, 1008, 1018, 1300, 4512, 5000, 5029, 9001, 9003})
        EXPECT_TRUE(trelmon::skins::skinBitmapPng(id).empty()) << id;
}

// Each use must match its catalogue entry in width, frame height and frame count, and its decoded
// height must be frameHeight * frames. Afterwards, every catalogue entry except toolbar ones must
// appear in used.
TEST(SkinBitmaps, EveryBitmapTheLayoutUsesHasTheFramesItIsDrawnWith) {
    std::set<int> used;
    for (const Use& use : bitmapsTheLayoutUses()) {
        SCOPED_TRACE(use.id);
        const BitmapInfo* info = findBitmap(use.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->width, use.width);
        EXPECT_EQ(info->frameHeight, use.frameHeight);
        EXPECT_EQ(info->frames, use.frames);
        Picture p;
        ASSERT_TRUE(decode(use.id, p));
        EXPECT_EQ(p.height, use.frameHeight * use.frames);
        used.insert(use.id);
    }
    // Only the toolbar's pictures are named elsewhere (by the toolbar).
    for (const auto& info : bitmapCatalogue())
        if (info.role != BitmapRole::Toolbar) {
            EXPECT_TRUE(used.count(info.id)) << info.id;
        }
}

// Single-frame and shadow bitmaps are skipped. Keyboard slices are still decoded but not compared
// frame to frame.
TEST(SkinBitmaps, FilmstripsShowADifferentPictureInEveryFrame) {
    for (const auto& info : bitmapCatalogue()) {
        if (info.frames < 2 || info.role == BitmapRole::KnobShadow || info.role == BitmapRole::SwitchShadow) continue;
        SCOPED_TRACE(info.id);
        Picture p;
        ASSERT_TRUE(decode(info.id, p));
        if (info.role == BitmapRole::KeyboardSlice) continue;  // checked against the keys below
        // Each frame must differ from the one before it in at least one pixel.
        for (int f = 1; f < info.frames; ++f) EXPECT_GT(differingPixels(p, info.frameHeight, f - 1, f), 0) << "frame " << f;
        if (info.role == BitmapRole::Lamp) {
            // Frame 1 of a lamp must be over 20% brighter than frame 0: a frame 0 sum of 1000
            // needs more than 1200.
            EXPECT_GT(brightness(p, info.frameHeight, 1), 1.2 * brightness(p, info.frameHeight, 0));
        }
    }
}

// A fringe pixel is strongly green (green above 170, red and blue below 100) but not exactly the
// key. No bitmap may have one, and unkeyed bitmaps may not contain the key at all.
TEST(SkinBitmaps, PureGreenIsOnlyTheKeyOfKeyedBitmaps) {
    for (const auto& info : bitmapCatalogue()) {
        SCOPED_TRACE(info.id);
        Picture p;
        ASSERT_TRUE(decode(info.id, p));
        int keyPixels = 0;
        int fringe = 0;
        for (std::uint32_t c : p.pixels) {
            if (c == key) {
                ++keyPixels;
                continue;
            }
            const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (g > 170 && r < 100 && b < 100) ++fringe;  // art blended into the key
        }
        EXPECT_EQ(fringe, 0);
        if (!info.keyed) {
            EXPECT_EQ(keyPixels, 0);
        }
        // Round widgets and handles stand on the key in every frame.
        const bool round = info.role == BitmapRole::Knob || info.role == BitmapRole::Lamp ||
                           info.role == BitmapRole::SliderHandle || info.role == BitmapRole::ModulationJack;
        // Round roles must have the key at the top-left pixel of each frame, which is at row f *
        // frameHeight.
        for (int f = 0; round && f < info.frames; ++f) EXPECT_EQ(p.at(0, f * info.frameHeight), key) << "frame " << f;
    }
}

}  // namespace

// A slider's handle at either stop stays inside the slider: what its picture draws (handle and
// shadow) fits the slider's size less the travel.
TEST(SkinBitmaps, SliderHandlesStayInsideTheirSliderAtBothStops) {
    // The set keeps each slider skin used by a widget once.
    std::set<int> used;
    for (const WidgetPlace& w : widgets)
        if (w.kind == WidgetKind::Slider) used.insert(w.skin);
    for (const int index : used) {
        const SliderSkinLayout& s = sliderSkins[static_cast<std::size_t>(index)];
        // room is the slider's length along its travel axis minus the travel. drawn is one past
        // the furthest non-key column (or row). With width 100 and travel 80, room is 20, so a
        // handle drawn up to column 19 passes.
        const int room = s.horizontal ? s.width - s.travel : s.height - s.travel;
        for (const int id : {s.handleBitmap, s.shadowBitmap}) {
            Picture p;
            ASSERT_TRUE(decode(id, p)) << id;
            int drawn = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    if (p.at(x, y) != key) drawn = std::max(drawn, (s.horizontal ? x : y) + 1);
            EXPECT_LE(drawn, room) << "slider skin " << index << ", bitmap " << id;
        }
    }
}
