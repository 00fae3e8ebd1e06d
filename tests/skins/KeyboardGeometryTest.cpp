// The keyboard's picture, its slices and its hit test tell the same story: each slice shows only
// its own notes, a key lights in the frames where it is held, and a click on a key plays it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "CBitmap.h"
#include "PanelLayout.h"
#include "SkinResources.h"

namespace {

using namespace trelmon::layout;

struct Slice {
    cairo_surface_t* surface;
    std::uint32_t at(int x, int y) const {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                 y * cairo_image_surface_get_stride(surface));
        return row[x] & 0xFFFFFFu;
    }
};

TEST(KeyboardGeometry, SlicesTileTheKeyboardAndEachShowsOnlyItsOwnKeys) {
    int x = 0;
    for (const auto& slice : keyboardSlices) {
        SCOPED_TRACE(slice.bitmap);
        EXPECT_EQ(slice.x, x);
        x += slice.width;
        EXPECT_LE(slice.noteA, slice.noteB);
        EXPECT_LE(slice.noteB, slice.noteC);
        for (int px = slice.x; px < slice.x + slice.width; ++px)
            for (int py = 0; py < keyboardHeight; ++py) {
                const auto drawn = keyboardKeyDrawnAt(px, py);
                if (!drawn) continue;
                EXPECT_TRUE(*drawn == slice.noteA || *drawn == slice.noteB || *drawn == slice.noteC)
                    << "key " << *drawn << " at " << px << "," << py;
            }
    }
    EXPECT_EQ(x, keyboardWidth);
}

// White keys are played in the front part and black keys in the back part; there, most of each
// drawn key answers the click with its own note.
TEST(KeyboardGeometry, ClicksOnADrawnKeyPlayThatKey) {
    std::map<int, int> drawnInItsPart;
    std::map<int, int> agreeing;
    for (int px = 0; px < keyboardWidth; ++px)
        for (int py = 0; py < keyboardHeight; ++py) {
            const auto drawn = keyboardKeyDrawnAt(px, py);
            if (!drawn) continue;
            const bool front = py > keyboardBlackRowBottom;
            if (isBlackKey(*drawn) == front) continue;
            ++drawnInItsPart[*drawn];
            if (keyboardNoteAtPoint(px, py) == *drawn) ++agreeing[*drawn];
        }
    for (int note = keyboardLowestNote; note <= keyboardHighestNote; ++note) {
        SCOPED_TRACE(note);
        ASSERT_GT(drawnInItsPart[note], 0);
        EXPECT_GE(agreeing[note], 0.7 * drawnInItsPart[note]);
    }
}

TEST(KeyboardGeometry, AKeyLightsInExactlyTheFramesWhereItIsHeld) {
    for (const auto& slice : keyboardSlices) {
        SCOPED_TRACE(slice.bitmap);
        const std::span<const unsigned char> png = trelmon::skins::skinBitmapPng(slice.bitmap);
        Slice picture{trelmon::decodePngImage(png.data(), png.size())};
        ASSERT_NE(picture.surface, nullptr);
        const int notes[3] = {slice.noteA, slice.noteB, slice.noteC};
        for (int i = 0; i < 3; ++i) {
            // The frames in which this note is held, by frame = 4a + 2b + c.
            int heldMask = 0;
            for (int j = 0; j < 3; ++j)
                if (notes[j] == notes[i]) heldMask |= 4 >> j;
            int keyPixels = 0;
            int lit = 0;
            int otherChanged = 0;
            for (int lx = 0; lx < slice.width; ++lx)
                for (int py = 8; py < keyboardHeight - 10; ++py) {
                    const auto drawn = keyboardKeyDrawnAt(slice.x + lx, py);
                    const std::uint32_t released = picture.at(lx, py);
                    const std::uint32_t held = picture.at(lx, heldMask * keyboardHeight + py);
                    if (drawn == notes[i]) {
                        ++keyPixels;
                        if (held != released) ++lit;
                    } else if (held != released) {
                        ++otherChanged;
                    }
                }
            EXPECT_GT(keyPixels, 0) << notes[i];
            EXPECT_GE(lit, 0.9 * keyPixels) << notes[i];
            EXPECT_LE(otherChanged, keyPixels / 10) << notes[i];
        }
        cairo_surface_destroy(picture.surface);
    }
}

TEST(KeyboardGeometry, HitTestCases) {
    struct Case {
        int px;
        int py;
        std::optional<int> note;
    };
    const Case cases[] = {
        {0, keyboardHeight - 1, 36},          // front part, left edge
        {346, keyboardHeight - 1, 60},        // the middle C, under the slice that shows it
        {15 + 24 * 2 + 12, 40, std::nullopt},  // the back part's third slot holds no black key
        {0, 0, std::nullopt},                 // far left at the back: before the first slot
        {5, 10, std::nullopt},
        {26, 40, 37},                         // the first black key
        {keyboardWidth - 2, keyboardHeight - 1, 84},
    };
    for (const Case& c : cases) EXPECT_EQ(keyboardNoteAtPoint(c.px, c.py), c.note) << c.px << "," << c.py;
    // Points far outside never produce a note outside MIDI's range.
    for (int px : {-100000, -700, 2000, 100000})
        for (int py : {-100000, -2000, -1953, 0, 500, 100000}) {
            const auto note = keyboardNoteAtPoint(px, py);
            EXPECT_TRUE(!note || (*note >= 0 && *note <= 127)) << px << "," << py;
        }
    // Middle C lies in the slice that lists it.
    const auto drawn = keyboardKeyDrawnAt(350, 110);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn, 60);
}

}  // namespace
