// [trelmon-screenshot] the editor drawn headless in this process and by the built library in an
// X11 window gives the same picture, within a small tolerance.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "EditorTestSupport.h"
#include "InProcessPlugin.h"
#include "Screenshot.h"

namespace trelmon {

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Loads a PNG into a Picture; if cairo cannot read the file, the picture stays 0 by 0 with no
// pixels, and the surface is destroyed on either path.
Picture readPng(const std::string& path) {
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows may be padded beyond width times four bytes, so each row is read from its own start
        // at y times the stride.
        const int stride = cairo_image_surface_get_stride(surface);
        // Setting the top byte makes alpha the same in both pictures; only the low three bytes are
        // compared later.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] | 0xff000000u);
    }
    cairo_surface_destroy(surface);
    return picture;
}

// The share of pixels that differ by more than 8 in any channel.
double differingShare(const Picture& a, const Picture& b) {
    std::size_t differing = 0;
    // A pixel counts once, at its first channel off by more than 8. Callers pass only pictures of
    // equal size.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 255) - static_cast<int>((b.pixels[i] >> shift) & 255)) > 8) {
                ++differing;
                break;
            }
    // An empty first picture scores 1.0, so a failed load never passes. For 920 by 527 (484840
    // pixels), the 0.001 limit lets at most 484 pixels differ.
    return a.pixels.empty() ? 1.0 : static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

}  // namespace

TEST(Screenshot, HeadlessAndX11PicturesOfOneStateAgree) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    testsupport::TempFolder folder("screenshot");
    const std::string library = std::string(TRELMON_PLUGIN_DIR) + "/Trelmon V.so";
    const auto stateOf = [](int skin, int view, int height) {
        screenshot::EditorState state;
        state.skin = skin;
        state.viewMode = view;
        state.height = height;
        return state;
    };
    // Only view mode 2 keeps the state's own height (600 here); the other two are expected at 527.
    const screenshot::EditorState states[] = {stateOf(0, 0, 527), stateOf(1, 1, 527), stateOf(2, 2, 600)};
    for (const screenshot::EditorState& state : states) {
        const std::string headless = (folder.path() / "headless.png").string();
        const std::string x11 = (folder.path() / "x11.png").string();
        std::string error;
        ASSERT_TRUE(screenshot::renderHeadless(&testsupport::inProcessEntry, state, headless, error)) << error;
        const Picture a = readPng(headless);
        // A loaded machine can show the X11 window later than the capture: up to three takes.
        Picture b;
        // Stops at the first take that matches; otherwise b keeps the third take for the checks
        // below to report.
        for (int take = 0; take < 3; ++take) {
            ASSERT_TRUE(screenshot::renderX11(library, state, x11, error)) << error;
            b = readPng(x11);
            if (b.pixels.size() == a.pixels.size() && differingShare(a, b) < 0.001) break;
        }
        ASSERT_EQ(a.width, 920);
        EXPECT_EQ(a.height, state.viewMode == 2 ? state.height : 527);
        ASSERT_EQ(b.width, a.width);
        ASSERT_EQ(b.height, a.height);
        EXPECT_LT(differingShare(a, b), 0.001) << "view mode " << state.viewMode;
    }
}

}  // namespace trelmon
