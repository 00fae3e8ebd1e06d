// [CDrawContext] [CBitmap] [HeadlessWindow] the graphics layer: clamping and clipping, bitmaps
// and their transparent key, and the headless back-end's pictures.
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorTestSupport.h"
#include "HeadlessWindow.h"
#include "TestSupport.h"

namespace trelmon {

// clampCoordinate truncates toward zero (-12.9 gives -12), turns NaN into 0 and saturates at plus
// or minus kCoordinateLimit, so even INT_MIN, passed as a long long, comes back as the negative
// limit.
TEST(GuiGeometry, CoordinatesSaturateAndNaNBecomesZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(gui::clampCoordinate(nan), 0);
    EXPECT_EQ(gui::clampCoordinate(inf), gui::kCoordinateLimit);
    EXPECT_EQ(gui::clampCoordinate(-inf), -gui::kCoordinateLimit);
    EXPECT_EQ(gui::clampCoordinate(1e30), gui::kCoordinateLimit);
    EXPECT_EQ(gui::clampCoordinate(-12.9), -12);
    EXPECT_EQ(gui::clampCoordinate(static_cast<long long>(INT_MIN)), -gui::kCoordinateLimit);
}

// Each case gives a segment, whether any of it lies in the 100 by 100 box, and the ends clipLine
// should leave; for example, the line at y 50 from x -50 to 150 comes back as x 0 to 100.
TEST(GuiGeometry, LinesAreCutToTheBox) {
    struct Case {
        double x0, y0, x1, y1;
        bool visible;
        double cx0, cy0, cx1, cy1;
    };
    const CRect box(0, 0, 100, 100);
    const Case cases[] = {
        {10, 10, 20, 20, true, 10, 10, 20, 20},
        {-50, 50, 150, 50, true, 0, 50, 100, 50},
        {-1e9, -1e9, 1e9, 1e9, true, 0, 0, 100, 100},
        {-10, -10, -5, 200, false, 0, 0, 0, 0},
        {50, -1e300, 50, 1e300, true, 50, 0, 50, 100},
        {std::numeric_limits<double>::quiet_NaN(), 0, 10, 10, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // clipLine rewrites the four coordinates through its reference arguments, so each case
        // works on copies of its own values.
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(gui::clipLine(x0, y0, x1, y1, box), c.visible) << c.x0 << "," << c.y0;
        // A segment wholly outside the box or with a NaN end answers false, and its coordinates
        // are left unchecked.
        if (!c.visible) continue;
        EXPECT_NEAR(x0, c.cx0, 1e-6);
        EXPECT_NEAR(y0, c.cy0, 1e-6);
        EXPECT_NEAR(x1, c.cx1, 1e-6);
        EXPECT_NEAR(y1, c.cy1, 1e-6);
    }
}

// Ends far beyond the 64 by 64 surface must still paint exactly the visible part, while a line
// lying wholly off the surface (the third) paints nothing, so (10, 10) stays black.
TEST(CDrawContext, LinesWithExtremeEndsDrawOnlyTheirVisiblePart) {
    COffscreenContext context(64, 64, kBlackCColor);
    context.setFrameColor(kWhiteCColor);
    context.drawLine({INT_MIN, 32}, {INT_MAX, 32});
    // The NaN x clamps to 0, making this the vertical line down column 0 that is checked at (0,
    // 10).
    context.drawLine({gui::clampCoordinate(std::numeric_limits<double>::quiet_NaN()), INT_MIN}, {0, INT_MAX});
    context.drawLine({-5000000, -5000000}, {-4000000, -4000000});
    EXPECT_EQ(context.pixelAt(10, 32), 0xffffffffu);
    EXPECT_EQ(context.pixelAt(63, 32), 0xffffffffu);
    EXPECT_EQ(context.pixelAt(0, 10), 0xffffffffu);
    EXPECT_EQ(context.pixelAt(10, 10), 0xff000000u);
    // A clip rectangle cuts a line the same way the surface edges do, so the row-5 line stops at
    // the clip's right edge.
    context.setClipRect(CRect(0, 0, 10, 10));
    context.drawLine({0, 5}, {63, 5});
    EXPECT_EQ(context.pixelAt(5, 5), 0xffffffffu);
    EXPECT_EQ(context.pixelAt(20, 5), 0xff000000u) << "outside the clip rectangle";
}

TEST(CBitmap, PureGreenBecomesTransparentAndAMissingResourceDrawsNothing) {
    // One 4 by 4 PNG is filled with the transparent key colour and the other with opaque red.
    const std::vector<unsigned char> green = testsupport::solidPng(4, 4, kTransparentKeyColor);
    const std::vector<unsigned char> red = testsupport::solidPng(4, 4, CColor{255, 0, 0, 255});
    CBitmap keyed(green.data(), green.size());
    CBitmap opaque(red.data(), red.size());
    ASSERT_TRUE(keyed.isLoaded());
    EXPECT_EQ(keyed.getWidth(), 4);

    COffscreenContext context(8, 4, CColor{0, 0, 255, 255});
    keyed.draw(&context, CRect(0, 0, 4, 4));
    opaque.draw(&context, CRect(4, 0, 8, 4));
    // The pixels read back with alpha first and then red, green and blue, so the blue background
    // shows as 0xff0000ff where the keyed bitmap was drawn.
    EXPECT_EQ(context.pixelAt(1, 1), 0xff0000ffu) << "green lets the background through";
    EXPECT_EQ(context.pixelAt(5, 1), 0xffff0000u);

    // The bitmap is built from a resource number with no provider set, so it has no image and
    // drawing it leaves the pixels unchanged.
    CBitmap missing(4242);  // no provider in this test
    EXPECT_FALSE(missing.isLoaded());
    missing.drawAlphaBlend(&context, CRect(0, 0, 8, 4), {}, 255);
    EXPECT_EQ(context.pixelAt(1, 1), 0xff0000ffu);

    const unsigned char garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    // A buffer that does not decode leaves isLoaded false.
    CBitmap broken(garbage, sizeof garbage);
    EXPECT_FALSE(broken.isLoaded());

    // What is drawn in the key colour itself stays visible and off the key.
    context.setFillColor(kTransparentKeyColor);
    context.fillRect(CRect(0, 0, 2, 2));
    EXPECT_EQ(context.pixelAt(0, 0), 0xff00fe00u);
}

TEST(HeadlessWindow, ShowsWhatIsPresentedAndWritesItAsPng) {
    gui::HeadlessParent parent;
    // Opening a window registers it as the parent's child, and resetting it at the end unregisters
    // it.
    auto window = gui::HeadlessWindow::open(&parent, 16, 8);
    ASSERT_TRUE(window);
    EXPECT_EQ(parent.child(), window.get());
    COffscreenContext image(16, 8, CColor{10, 20, 30, 255});
    window->present(image.surface(), CRect(0, 0, 8, 8));
    // CColor{10, 20, 30, 255} reads back as 0xff0a141e: 10 is 0x0a, 20 is 0x14 and 30 is 0x1e.
    // Only the presented 8 by 8 area is copied, so column 12 stays black.
    EXPECT_EQ(window->pixel(2, 2), 0xff0a141eu);
    EXPECT_EQ(window->pixel(12, 2), 0xff000000u) << "outside the presented area";

    testsupport::TempFolder folder("headless");
    const std::string path = (folder.path() / "window.png").string();
    ASSERT_TRUE(window->writePng(path));
    // The written file is read back through cairo to confirm it is a PNG with the window's width.
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(read), 16);
    cairo_surface_destroy(read);
    window.reset();
    EXPECT_EQ(parent.child(), nullptr);
}

}  // namespace trelmon
