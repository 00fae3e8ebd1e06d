/*
 * Paints every skin picture with cairo. drawSkinBitmap picks a painter by the bitmap's role and id
 * and draws with alpha on an ARGB canvas; flatten then turns the result into an opaque picture in
 * which transparent parts take the key colour. The panels' backgrounds come from PanelPainter,
 * which draws each panel's plates, scales, bezels and jacks, then places every printed name around
 * its item, clear of controls, jacks' plates, lids and names already placed. panelPrints runs the
 * same background drawing only to collect where names land, and jackPlate, meetsPlate and
 * titleStrips expose that placement geometry. Colours come from the skin's palette, except for the
 * toolbar, the curve window and the widgets.
 */
#include "SkinArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon::skins {

using namespace trelmon::layout;

namespace {

constexpr double pi = 3.14159265358979323846;

// Colour components run from 0 to 1, as cairo's source functions take them.
struct Rgb {
    double r;
    double g;
    double b;
};

// Linear blend: t 0 gives a and t 1 gives b, so mix(c, white, 0.55) moves each component 55
// percent of the way to white.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The three colour schemes: a dark anodised face, a cream enamel face and a blue lacquered one.
struct Palette {
    Rgb backdrop;   // between the modules
    Rgb face;       // a module's plate
    Rgb faceLight;  // top of the plate's gradient
    Rgb line;       // outlines, scales, slots' rims
    Rgb print;      // labels
    Rgb titleBand;  // module title bands
    Rgb titleText;
    Rgb outputPlate;  // the plate behind output jacks
    Rgb lid;
    Rgb lidLight;
    Rgb lidText;
};

// One palette per skin index, in Palette's field order; drawBackground, drawLid and the rockers
// pick an entry by skin number.
constexpr Palette palettes[skinCount] = {
    {{0.09, 0.09, 0.10}, {0.17, 0.17, 0.19}, {0.22, 0.22, 0.24}, {0.58, 0.58, 0.56}, {0.93, 0.92, 0.86},
     {0.86, 0.42, 0.12}, {0.08, 0.07, 0.06}, {0.42, 0.20, 0.08}, {0.30, 0.30, 0.32}, {0.46, 0.46, 0.48},
     {0.95, 0.60, 0.25}},
    {{0.56, 0.50, 0.42}, {0.87, 0.84, 0.75}, {0.93, 0.91, 0.84}, {0.30, 0.27, 0.23}, {0.10, 0.09, 0.08},
     {0.62, 0.13, 0.09}, {0.97, 0.95, 0.88}, {0.70, 0.22, 0.14}, {0.62, 0.44, 0.28}, {0.76, 0.58, 0.40},
     {0.98, 0.94, 0.84}},
    {{0.07, 0.11, 0.17}, {0.17, 0.26, 0.37}, {0.22, 0.32, 0.45}, {0.66, 0.75, 0.85}, {0.95, 0.97, 1.00},
     {0.96, 0.78, 0.26}, {0.08, 0.10, 0.14}, {0.78, 0.60, 0.16}, {0.58, 0.62, 0.68}, {0.78, 0.81, 0.86},
     {0.09, 0.16, 0.26}},
};

// The toolbar strip, the curve window and the widgets are one look for all skins.
constexpr Rgb toolbarDark{0.11, 0.11, 0.12};
constexpr Rgb toolbarLight{0.25, 0.25, 0.27};
constexpr Rgb chrome{0.80, 0.81, 0.83};
constexpr Rgb capBlack{0.10, 0.10, 0.11};
constexpr Rgb white{0.97, 0.97, 0.95};
constexpr Rgb holeBlack{0.03, 0.03, 0.03};
constexpr Rgb levelColour{1.00, 0.62, 0.12};

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is capped at half the smaller side, so a 6 by 20 rectangle asked for radius 4
    // gets 3 and its short ends come out fully round. The corners go clockwise from the top right,
    // and the new sub-path keeps the outline from joining any path already begun.
    r = std::min({r, w / 2.0, h / 2.0});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    // Destroying the pattern right after setting it is allowed: the context holds its own
    // reference for as long as the pattern is its source.
    cairo_pattern_destroy(p);
}

void radialGradient(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer, double fx = 0, double fy = 0) {
    // The inner circle sits at the offset (fx, fy) from the centre, so a negative offset moves the
    // highlight up and to the left; the knobs, nuts and LEDs use it that way.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx + fx, cy + fy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, inner.r, inner.g, inner.b);
    cairo_pattern_add_color_stop_rgb(p, 1, outer.r, outer.g, outer.b);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// ---- text ----

void selectFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A condensed cut: panels print narrow capitals.
    cairo_matrix_t m;
    // Glyphs are scaled across to 84 percent of their height: size 10 draws 8.4 units wide and 10
    // high.
    cairo_matrix_init_scale(&m, size * 0.84, size);
    cairo_set_font_matrix(cr, &m);
}

double textWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
    selectFont(cr, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // The advance, spacing included, is the width drawText offsets by, so measurements here match
    // what gets drawn.
    return e.x_advance;
}

// Draws text with its cap height centred on cy; align 0 left, 0.5 centre, 1 right of x.
void drawText(cairo_t* cr, const std::string& text, double x, double cy, double size, double align, Rgb colour,
              bool bold = true) {
    selectFont(cr, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // Capitals are taken as 0.73 of the size, and the baseline goes half that below cy. With align
    // 0.5, a 20-unit text at x 100 starts at 90, rounded to a whole pixel.
    const double capHeight = size * 0.73;
    setColour(cr, colour);
    cairo_move_to(cr, std::round(x - e.x_advance * align), cy + capHeight / 2.0);
    cairo_show_text(cr, text.c_str());
}

// Only ASCII lower-case letters change, so multi-byte characters in a name pass through untouched.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What the panel prints under a jack: its name, shortened where the name is longer than a jack is
// wide.
std::string jackPrint(std::string_view module, std::string_view name) {
    // The tracking rows are numbered at the plate's edge; the inputs' and the outputs' columns are
    // named once.
    if (module == "Tracking") return name.substr(0, 3) == "In " ? "IN" : "OUT";
    struct Short {
        std::string_view name;
        std::string_view print;
    };
    static constexpr Short shorts[] = {
        // The VCA's modulation inputs sit 21 pixels apart under the faders of the same names.
        {"IN_AM_LIN_VCA", "LIN"},    {"IN_AM_EXP_VCA", "EXP"},     {"Keyboard Trig", "KB TRIG"},
        {"Keyboard Gate", "KB GATE"}, {"Trig ADSR", "TRIG"},       {"Trig all", "TRIG ALL"},
        {"Modulation wheel", "MOD"}, {"Portamento trigg", "GLIDE TRIG"}, {"Foot switch", "FOOT"},
        {"Aftertouch", "AT"},        {"Velocity", "VELO"},         {"Pitch bend", "BEND"},
        {"Voltage 1", "CV 1"},       {"Voltage 4", "CV 4"},        {"Gate Bus 1", "GATE 1"},
        {"Gate Bus 2", "GATE 2"},    {"Gate Bus 3", "GATE 3"},     {"Position 1", "POS 1"},
        {"Clock gate", "CLK GATE"},  {"Quantized A", "QUANT A"},   {"Quantized B", "QUANT B"},
        {"Output A", "OUT A"},       {"Output B", "OUT B"},        {"Ext Vibrato", "EXT VIB"},
        {"In AM 1-2", "AM"},         {"In AM 3-4", "AM"},          {"In AM 5-6", "AM"},
        {"In AM 7-8", "AM"},         {"Out 1-2", "OUT"},           {"Out 3-4", "OUT"},
        {"Out 5-6", "OUT"},          {"Out 7-8", "OUT"},         {"Clock FM", "CLK FM"},       {"Clock PWM", "CLK PWM"},
        {"Audio1", "IN1"},           {"Audio2", "IN2"},            {"Audio3", "IN3"},
        {"Audio4", "IN4"},           {"Audio5", "IN5"},            {"Out Left", "OUT L"},
        {"Out Right", "OUT R"},      {"AM Lfo", "AM"},             {"Keyboard", "KBD"},
        {"Triangle", "TRI"},         {"Square", "SQR"},            {"On/Off", "ON/OFF"},
    };
    // Names must match the table exactly; any other name prints as itself in capitals.
    for (const auto& s : shorts)
        if (s.name == name) return std::string(s.print);
    return upper(name);
}

// ---- surfaces: drawing with alpha, then flattening onto the green key ----

struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    int width;
    int height;
};

// An ARGB32 surface holds premultiplied colour and starts fully transparent. The canvas owns both
// the surface and the context until flatten releases them.
Canvas newCanvas(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    return {s, cairo_create(s), width, height};
}

// Turns the drawing into an opaque picture: transparent parts become pure green, half-covered
// edge pixels take their own colour (no green fringe), and art that happens to be pure green is
// nudged off the key.
cairo_surface_t* flatten(Canvas& canvas, bool keyed) {
    // The context is destroyed and the surface flushed first, so every drawing step has reached
    // the pixels before they are read.
    cairo_destroy(canvas.cr);
    cairo_surface_flush(canvas.surface);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width, canvas.height);
    cairo_surface_flush(out);
    const int inStride = cairo_image_surface_get_stride(canvas.surface);
    const int outStride = cairo_image_surface_get_stride(out);
    const unsigned char* in = cairo_image_surface_get_data(canvas.surface);
    unsigned char* dst = cairo_image_surface_get_data(out);
    for (int y = 0; y < canvas.height; ++y) {
        // Rows are addressed by stride, since cairo may pad them. Each pixel is one 32-bit word,
        // with alpha in the top byte.
        const auto* src = reinterpret_cast<const std::uint32_t*>(in + y * inStride);
        auto* row = reinterpret_cast<std::uint32_t*>(dst + y * outStride);
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint32_t p = src[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xFF;
            unsigned g = (p >> 8) & 0xFF;
            unsigned b = p & 0xFF;
            // In a keyed picture, a pixel under alpha 110 counts as transparent and becomes the
            // key colour, so only pixels at least about 43 percent covered keep their own colour.
            if (keyed && a < 110) {
                row[x] = 0xFF000000u | (unsigned{keyRed} << 16) | (unsigned{keyGreen} << 8) | keyBlue;
                continue;
            }
            // Undoes the premultiplication so that partly covered pixels keep their colour at full
            // strength: alpha 128 with red 64 gives red 127.
            if (a > 0 && a < 255) {
                r = std::min(255u, r * 255u / a);
                g = std::min(255u, g * 255u / a);
                b = std::min(255u, b * 255u / a);
            }
            // Art that lands exactly on the key colour loses one step of green, so it is not taken
            // for transparency.
            if (r == keyRed && g == keyGreen && b == keyBlue) g = 254;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(out);
    // The canvas surface is released here; the caller owns the returned surface.
    cairo_surface_destroy(canvas.surface);
    return out;
}

// ---- widget pictures ----

// The screen direction of a knob angle: 0 straight below the centre, growing clockwise.
void knobDirection(double angle, double& dx, double& dy) {
    // Screen y grows downward, so angle 0 gives (0, 1), below the centre, and pi/2 gives (-1, 0),
    // to the left, which is clockwise on screen.
    dx = -std::sin(angle);
    dy = std::cos(angle);
}

// Spreads frames evenly from 0 to 1: with 5 frames, frame 2 is 0.5. A single frame is 0.
double frameValue(int frame, int frames) { return frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0; }

// A black knurled knob with a silver cap and a white pointer line.
void drawKnob(cairo_t* cr, double cx, double cy, double radius, double value, Rgb capColour) {
    // The value turns the whole knob, ridges and pointer alike, between the layout's minimum and
    // maximum angles.
    const double angle = knobAngleMinimum + value * (knobAngleMaximum - knobAngleMinimum);
    // skirt
    cairo_arc(cr, cx, cy, radius, 0, 2 * pi);
    radialGradient(cr, cx, cy, radius, {0.30, 0.30, 0.32}, {0.06, 0.06, 0.07}, -radius * 0.3, -radius * 0.4);
    cairo_fill(cr);
    // knurling: short ridges that turn with the knob
    const int ridges = radius > 14 ? 28 : 20;
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < ridges; ++i) {
        const double a = angle + 2 * pi * i / ridges;
        double dx, dy;
        knobDirection(a, dx, dy);
        // Ridges facing up and to the left, toward (-0.6, -0.8), are lightest, and those facing
        // down and to the right are darkest.
        const double light = 0.5 + 0.5 * (-dx * 0.6 - dy * 0.8);
        setColour(cr, mix({0.05, 0.05, 0.06}, {0.42, 0.42, 0.45}, light));
        cairo_move_to(cr, cx + dx * (radius - 0.5), cy + dy * (radius - 0.5));
        cairo_line_to(cr, cx + dx * (radius * 0.80), cy + dy * (radius * 0.80));
        cairo_stroke(cr);
    }
    // cap
    const double capR = radius * 0.66;
    cairo_arc(cr, cx, cy, capR, 0, 2 * pi);
    radialGradient(cr, cx, cy, capR, mix(capColour, white, 0.55), mix(capColour, {0, 0, 0}, 0.35), -capR * 0.35,
                   -capR * 0.45);
    cairo_fill_preserve(cr);
    setColour(cr, {0.05, 0.05, 0.05}, 0.7);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // pointer: a white line from the cap's middle to the skirt's edge, with a dark edge
    double dx, dy;
    knobDirection(angle, dx, dy);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The pointer is stroked twice along the same line, first wide and dark, then narrow and
    // white, so a dark edge shows on both sides.
    setColour(cr, {0.0, 0.0, 0.0}, 0.8);
    cairo_set_line_width(cr, radius > 14 ? 4.0 : 3.2);
    cairo_move_to(cr, cx + dx * radius * 0.22, cy + dy * radius * 0.22);
    cairo_line_to(cr, cx + dx * (radius - 1.5), cy + dy * (radius - 1.5));
    cairo_stroke(cr);
    setColour(cr, white);
    cairo_set_line_width(cr, radius > 14 ? 2.2 : 1.6);
    cairo_move_to(cr, cx + dx * radius * 0.22, cy + dy * radius * 0.22);
    cairo_line_to(cr, cx + dx * (radius - 1.5), cy + dy * (radius - 1.5));
    cairo_stroke(cr);
    // The line cap persists on the context, so the butt cap is put back for whatever is drawn
    // next.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A wheel seen from the front through its slot: ridges roll with the value and a white index
// line marks the position.
void drawThumbWheel(cairo_t* cr, double x, double y, double w, double h, double value) {
    roundedRect(cr, x, y, w, h, 3);
    setColour(cr, {0.02, 0.02, 0.02});
    cairo_fill(cr);
    const double inset = 2.0;
    const double wx = x + inset, wy = y + inset, ww = w - 2 * inset, wh = h - 2 * inset;
    cairo_save(cr);
    cairo_rectangle(cr, wx, wy, ww, wh);
    cairo_clip(cr);
    // the rubber body: shaded as a cylinder
    cairo_pattern_t* p = cairo_pattern_create_linear(0, wy, 0, wy + wh);
    cairo_pattern_add_color_stop_rgb(p, 0.0, 0.05, 0.05, 0.05);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.33, 0.33, 0.35);
    cairo_pattern_add_color_stop_rgb(p, 1.0, 0.04, 0.04, 0.04);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // ridges: positions on the cylinder turn with the value (about 140 degrees over the range)
    const double turn = value * 2.4;
    for (int i = -20; i <= 20; ++i) {
        // Ridges sit 0.16 radians apart around the wheel. Adding the turn modulo that spacing
        // makes them roll with the value while the pattern repeats. Only ridges within a quarter
        // turn of facing front are drawn, at the height their sine projects to, fading toward the
        // rims with their cosine.
        const double a = i * 0.16 + std::fmod(turn, 0.16);
        if (std::fabs(a) >= pi / 2) continue;
        const double yy = wy + wh / 2 + std::sin(a) * wh / 2;
        const double shade = std::cos(a);
        setColour(cr, {0.0, 0.0, 0.0}, 0.55 * shade);
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, wx, yy);
        cairo_line_to(cr, wx + ww, yy);
        cairo_stroke(cr);
    }
    // index line
    const double ia = turn - 1.2;
    // The index line stands 1.2 radians behind the turn: value 0 puts it near the top, 0.5 at the
    // middle and 1 near the bottom.
    if (std::fabs(ia) < pi / 2) {
        const double yy = wy + wh / 2 + std::sin(ia) * wh / 2;
        setColour(cr, white, 0.3 + 0.7 * std::cos(ia));
        cairo_set_line_width(cr, 2.0);
        cairo_move_to(cr, wx, yy);
        cairo_line_to(cr, wx + ww, yy);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawKnobFilmstrip(cairo_t* cr, const KnobSkinLayout& skin) {
    const int w = skin.frameWidth, h = skin.frameHeight;
    for (int f = 0; f < skin.frames; ++f) {
        // Frames are stacked top to bottom; a reversed skin runs its values from 1 down to 0.
        const double value = skin.reverse ? 1.0 - frameValue(f, skin.frames) : frameValue(f, skin.frames);
        cairo_save(cr);
        // Each frame is translated to its own band of rows and clipped to it, so a large knob
        // cannot spill into its neighbours.
        cairo_translate(cr, 0, f * h);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
        if (skin.circularAllowed) {
            // The frame sizes are whole numbers, so halving truncates: a 31-pixel frame gives 15,
            // and the 0.5 added below puts the centre in the middle of pixel 15.
            const double cx = w / 2, cy = h / 2;  // the rotation centre, in whole pixels
            const double radius = std::min(w, h) / 2.0 - 1.5;
            const bool bender = skin.springBack;
            // A spring-back skin gets the red cap; any other skin gets the chrome one.
            drawKnob(cr, cx + 0.5, cy + 0.5, radius, value, bender ? Rgb{0.78, 0.16, 0.12} : chrome);
        } else {
            // Skins that may not turn in a circle are drawn as a thumb wheel, one pixel in from
            // the frame's edge.
            drawThumbWheel(cr, 1, 1, w - 2, h - 2, value);
        }
        cairo_restore(cr);
    }
}

void drawKnobShadow(cairo_t* cr, const BitmapInfo& info) {
    for (int f = 0; f < info.frames; ++f) {
        // In each frame, a solid disc the size of the knob, 2 pixels right of and 2.5 pixels below
        // the knob's centre.
        const double cx = info.width / 2 + 2.0, cy = info.frameHeight / 2 + 2.5;
        const double radius = std::min(info.width, info.frameHeight) / 2.0 - 1.5;
        cairo_arc(cr, cx, f * info.frameHeight + cy, radius, 0, 2 * pi);
        setColour(cr, {0.0, 0.0, 0.0});
        cairo_fill(cr);
    }
}

// A fader cap: a moulded block with a line across its middle. The cap leaves a pixel right and
// two below for its shadow.
void drawSliderHandle(cairo_t* cr, int w, int h, bool horizontal, Rgb cap, Rgb mark) {
    const double cw = w - 1, ch = h - 2;
    roundedRect(cr, 0.5, 0.5, cw - 1, ch - 1, 2);
    verticalGradient(cr, 0, ch, mix(cap, white, 0.35), mix(cap, {0, 0, 0}, 0.45));
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.85);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // ridges
    setColour(cr, {0, 0, 0}, 0.35);
    // Ridges run across the direction of travel every 3 pixels. The mark is a 2-pixel bar through
    // the middle, standing upright on a sideways handle.
    if (horizontal) {
        for (double x = 3; x < cw - 3; x += 3) {
            cairo_move_to(cr, x + 0.5, 3);
            cairo_line_to(cr, x + 0.5, ch - 3);
        }
    } else {
        for (double y = 3; y < ch - 3; y += 3) {
            cairo_move_to(cr, 3, y + 0.5);
            cairo_line_to(cr, cw - 3, y + 0.5);
        }
    }
    cairo_stroke(cr);
    setColour(cr, mark);
    if (horizontal) {
        cairo_rectangle(cr, std::floor(cw / 2) - 0.5, 1.5, 2, ch - 3);
    } else {
        cairo_rectangle(cr, 1.5, std::floor(ch / 2) - 0.5, cw - 3, 2);
    }
    cairo_fill(cr);
}

void drawSliderShadow(cairo_t* cr, int w, int h) {
    // The shadow is the cap's shape shifted a pixel right and two down, filling the margin the cap
    // leaves.
    roundedRect(cr, 1.5, 2.5, w - 2, h - 3, 2);
    setColour(cr, {0, 0, 0});
    cairo_fill(cr);
}

// A lever of a stepped selector: a small chrome or black paddle seen from above.
void drawLever(cairo_t* cr, int w, int h, bool blackPaddle) {
    const double cw = w - 1, ch = h - 1;
    roundedRect(cr, 0.5, 0.5, cw - 1, ch - 1, 2.5);
    // A black paddle is shaded from dark grey to near black and a chrome one from near white to
    // grey; the line across each contrasts with its paddle.
    if (blackPaddle)
        verticalGradient(cr, 0, ch, {0.45, 0.45, 0.48}, {0.04, 0.04, 0.05});
    else
        verticalGradient(cr, 0, ch, {0.98, 0.98, 1.0}, {0.45, 0.46, 0.50});
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    setColour(cr, blackPaddle ? Rgb{0.85, 0.85, 0.85} : Rgb{0.2, 0.2, 0.22});
    cairo_rectangle(cr, 2, std::floor(ch / 2) - 0.5, cw - 4, 1.2);
    cairo_fill(cr);
}

void drawLeverShadow(cairo_t* cr, int w, int h) {
    roundedRect(cr, 1.5, 1.5, w - 1.5, h - 1.5, 2.5);
    setColour(cr, {0, 0, 0});
    cairo_fill(cr);
}

void drawLed(cairo_t* cr, double cx, double cy, double r, Rgb colour, bool lit) {
    // A dark ring 0.8 wider than the lamp. Lit, the body runs from near white to the full colour;
    // unlit, from 45 to 78 percent darkened, and the glint is fainter.
    cairo_arc(cr, cx, cy, r + 0.8, 0, 2 * pi);
    setColour(cr, {0.05, 0.05, 0.05});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * pi);
    if (lit)
        radialGradient(cr, cx, cy, r, mix(colour, white, 0.75), colour, -r * 0.3, -r * 0.3);
    else
        radialGradient(cr, cx, cy, r, mix(colour, {0, 0, 0}, 0.45), mix(colour, {0, 0, 0}, 0.78), -r * 0.3, -r * 0.3);
    cairo_fill(cr);
    // a glint
    cairo_arc(cr, cx - r * 0.35, cy - r * 0.35, r * 0.28, 0, 2 * pi);
    setColour(cr, white, lit ? 0.9 : 0.35);
    cairo_fill(cr);
}

// A square push button; pressed, its cap sits lower and darker.
void drawPushButton(cairo_t* cr, double x, double y, double w, double h, bool pressed, Rgb cap) {
    roundedRect(cr, x, y, w, h, 3);
    setColour(cr, {0.04, 0.04, 0.04});
    cairo_fill(cr);
    // Pressed, the cap sits a pixel further in on every side and 1.5 lower, with a darker
    // gradient.
    const double inset = pressed ? 2.5 : 1.5;
    const double drop = pressed ? 1.5 : 0.0;
    roundedRect(cr, x + inset, y + inset + drop, w - 2 * inset, h - 2 * inset - 1, 2.5);
    verticalGradient(cr, y, y + h, mix(cap, white, pressed ? 0.1 : 0.45), mix(cap, {0, 0, 0}, pressed ? 0.5 : 0.3));
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A bat-handle toggle: the bat points up (on) or down (off) from its nut.
void drawToggle(cairo_t* cr, double w, double h, bool up) {
    const double cx = w / 2, cy = h / 2;
    roundedRect(cr, 1, 1, w - 2, h - 2, 3);
    verticalGradient(cr, 0, h, {0.72, 0.72, 0.75}, {0.30, 0.30, 0.33});
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, w * 0.30, 0, 2 * pi);
    setColour(cr, {0.12, 0.12, 0.13});
    cairo_fill(cr);
    // The bat runs from the nut's centre to 3.5 pixels from the top when up, or from the bottom
    // when down. It is stroked dark and wide beneath a light, narrow line, with a ball at its tip.
    const double tipY = up ? 3.5 : h - 3.5;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 4.5);
    setColour(cr, {0.05, 0.05, 0.05});
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, tipY);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3.0);
    setColour(cr, {0.92, 0.92, 0.95});
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, tipY);
    cairo_stroke(cr);
    cairo_arc(cr, cx, tipY, 2.2, 0, 2 * pi);
    setColour(cr, white);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A rocker switch for the voltage processors' inversion: the pressed half shows its sign.
void drawRocker(cairo_t* cr, double w, double h, bool inverted, const Palette& pal) {
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
    setColour(cr, {0.03, 0.03, 0.03});
    cairo_fill(cr);
    const double half = (h - 4) / 2;
    for (int part = 0; part < 2; ++part) {
        // Not inverted, the upper half (part 0) is pressed in; inverted, the lower half is. The
        // upper half takes the title band's colour and the lower half the darkened face.
        const bool down = (part == 0) == !inverted;  // the half that is pressed in
        const double y = 2 + part * half;
        cairo_rectangle(cr, 2, y, w - 4, half);
        const Rgb body = part == 0 ? pal.titleBand : mix(pal.face, {0, 0, 0}, 0.3);
        verticalGradient(cr, y, y + half, mix(body, white, down ? 0.0 : 0.35), mix(body, {0, 0, 0}, down ? 0.5 : 0.1));
        cairo_fill(cr);
    }
    // Each half's sign is white while that half is pressed and grey otherwise.
    drawText(cr, "+", w / 2, 2 + half / 2, 9, 0.5, inverted ? Rgb{0.5, 0.5, 0.5} : white);
    drawText(cr, "\xE2\x88\x92", w / 2, 2 + half * 1.5, 9, 0.5, inverted ? white : Rgb{0.5, 0.5, 0.5});
}

// The radius of a plain jack's nut, to its points.
constexpr double inputNut = 7.6;

void drawJackHole(cairo_t* cr, double cx, double cy, double outer) {
    // hexagonal nut
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        // Corners at 30 degrees and then every 60 put points at the top and bottom and flats at
        // the left and right, the shape jackPlate bounds for a plain input.
        const double a = pi / 6 + i * pi / 3;
        cairo_line_to(cr, cx + std::cos(a) * outer, cy + std::sin(a) * outer);
    }
    cairo_close_path(cr);
    radialGradient(cr, cx, cy, outer, {0.88, 0.88, 0.90}, {0.45, 0.46, 0.50}, -outer * 0.4, -outer * 0.5);
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.7);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Over the nut go a grey ring out to 62 percent of its radius, then the hole out to 45
    // percent, its gradient's focus offset down and to the right.
    cairo_arc(cr, cx, cy, outer * 0.62, 0, 2 * pi);
    setColour(cr, {0.30, 0.30, 0.32});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, outer * 0.45, 0, 2 * pi);
    radialGradient(cr, cx, cy, outer * 0.45, holeBlack, {0.18, 0.18, 0.18}, outer * 0.1, outer * 0.15);
    cairo_fill(cr);
}

void drawModulationJack(cairo_t* cr, const BitmapInfo& info) {
    for (int f = 0; f < info.frames; ++f) {
        const double cx = info.width / 2.0, cy = f * info.frameHeight + info.frameHeight / 2.0;
        const double level = frameValue(f, info.frames);
        const double ringR = info.width / 2.0 - 1.5;
        // the ring's track, then the level arc over it
        cairo_set_line_width(cr, 2.6);
        setColour(cr, {0.08, 0.08, 0.08});
        cairo_arc(cr, cx, cy, ringR, 0, 2 * pi);
        cairo_stroke(cr);
        // screen angles: the knob's angle 0 is straight below, clockwise
        const double start = pi / 2 + knobAngleMinimum;
        const double end = pi / 2 + knobAngleMinimum + level * (knobAngleMaximum - knobAngleMinimum);
        setColour(cr, levelColour);
        cairo_new_path(cr);
        // The arc is at least 0.05 radians long, so level 0 still shows a short stroke at the
        // start.
        cairo_arc(cr, cx, cy, ringR, start, std::max(start + 0.05, end));
        cairo_stroke(cr);
        drawJackHole(cr, cx, cy, 6.4);
    }
}

void drawJackOverlay(cairo_t* cr, const BitmapInfo& info) {
    // The pre-wired source is cut: a red bar across the hole.
    const double cx = info.width / 2.0, cy = info.frameHeight / 2.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Drawn twice along one diagonal reaching 5 pixels each way from the centre: dark and wide
    // underneath, red and narrow on top.
    cairo_set_line_width(cr, 3.2);
    setColour(cr, {0.05, 0.0, 0.0});
    cairo_move_to(cr, cx - 5, cy + 5);
    cairo_line_to(cr, cx + 5, cy - 5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.0);
    setColour(cr, {0.95, 0.15, 0.10});
    cairo_move_to(cr, cx - 5, cy + 5);
    cairo_line_to(cr, cx + 5, cy - 5);
    cairo_stroke(cr);
}

// ---- buttons of the curve editor window and the panel ----

constexpr Rgb curveColours[4] = {{0.95, 0.25, 0.20}, {0.98, 0.82, 0.20}, {0.25, 0.75, 0.95}, {0.85, 0.40, 0.90}};

// The tracking modules' sync switches stand between the tracking lid's edge and the curve
// screen, with no room around them for a name: their caps carry it, as the curve editor's curve
// buttons carry their numbers. The name is the switch's own from the layout.
constexpr int capsWithNames[] = {4018, 4019, 4020, 4021};

std::string_view nameOnCap(int bitmap) {
    // A bitmap outside capsWithNames gets no name. Otherwise the name is the label of the first
    // widget whose look uses that bitmap, or none if no widget does; paint skips those widgets'
    // labels because the cap prints them.
    if (std::find(std::begin(capsWithNames), std::end(capsWithNames), bitmap) == std::end(capsWithNames)) return {};
    for (const auto& w : widgets)
        if (widgetLook(w).bitmap == bitmap) return w.label;
    return {};
}

void drawToolGlyph(cairo_t* cr, int tool, double x, double y, double s, Rgb colour) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Glyph points are given in a unit square scaled by s from (x, y): X(0.5) is the square's
    // middle column.
    auto X = [&](double u) { return x + u * s; };
    auto Y = [&](double v) { return y + v * s; };
    // The tool index picks the glyph; indices outside 0 to 6 draw nothing.
    switch (tool) {
        case 0:  // free drawing: a pencil stroke
            cairo_move_to(cr, X(0.1), Y(0.7));
            cairo_curve_to(cr, X(0.3), Y(0.1), X(0.5), Y(0.9), X(0.9), Y(0.3));
            cairo_stroke(cr);
            break;
        case 1:  // eraser
            cairo_rectangle(cr, X(0.2), Y(0.35), s * 0.6, s * 0.35);
            cairo_stroke(cr);
            cairo_rectangle(cr, X(0.2), Y(0.35), s * 0.25, s * 0.35);
            cairo_fill(cr);
            break;
        case 2:  // line
            cairo_move_to(cr, X(0.1), Y(0.85));
            cairo_line_to(cr, X(0.9), Y(0.15));
            cairo_stroke(cr);
            break;
        case 3:  // parable
            cairo_move_to(cr, X(0.1), Y(0.15));
            cairo_curve_to(cr, X(0.35), Y(1.1), X(0.65), Y(1.1), X(0.9), Y(0.15));
            cairo_stroke(cr);
            break;
        case 4:  // noise
            cairo_move_to(cr, X(0.05), Y(0.5));
            // Eight segments alternate between upper and lower points.
            for (int i = 1; i <= 8; ++i) cairo_line_to(cr, X(0.05 + i * 0.11), Y(i % 2 ? 0.2 + 0.05 * i : 0.85 - 0.04 * i));
            cairo_stroke(cr);
            break;
        case 5:  // sine
            cairo_move_to(cr, X(0.05), Y(0.5));
            // Twenty segments cover one full period, with i pi/10 running up to 2 pi.
            for (int i = 1; i <= 20; ++i) cairo_line_to(cr, X(0.05 + i * 0.045), Y(0.5 - 0.35 * std::sin(i * pi / 10)));
            cairo_stroke(cr);
            break;
        case 6:  // square
            cairo_move_to(cr, X(0.05), Y(0.75));
            cairo_line_to(cr, X(0.3), Y(0.75));
            cairo_line_to(cr, X(0.3), Y(0.25));
            cairo_line_to(cr, X(0.7), Y(0.25));
            cairo_line_to(cr, X(0.7), Y(0.75));
            cairo_line_to(cr, X(0.95), Y(0.75));
            cairo_stroke(cr);
            break;
        default: break;
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawArrow(cairo_t* cr, double cx, double cy, double s, bool redo, Rgb colour) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.8);
    // Both arrows draw the upper half of a circle: redo goes clockwise from the left end to the
    // right, and undo goes the other way, from the right end to the left. The head, a triangle
    // pointing down, sits at the end the arc reaches.
    const double dir = redo ? 1.0 : -1.0;
    cairo_new_path(cr);
    if (redo)
        cairo_arc(cr, cx, cy + s * 0.15, s * 0.32, pi, 2 * pi);
    else
        cairo_arc_negative(cr, cx, cy + s * 0.15, s * 0.32, 2 * pi, pi);
    cairo_stroke(cr);
    const double tipX = cx + dir * s * 0.32;
    cairo_move_to(cr, tipX - s * 0.2, cy + s * 0.05);
    cairo_line_to(cr, tipX + s * 0.2, cy + s * 0.05);
    cairo_line_to(cr, tipX, cy + s * 0.35);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawButtonFrame(cairo_t* cr, double y, double w, double h, bool on, bool disabled) {
    roundedRect(cr, 0.5, y + 0.5, w - 1, h - 1, 3);
    // Disabled frames are flat grey, on frames are warm brown outlined in the level colour, and
    // off frames are grey, shading from light to dark.
    const Rgb top = disabled ? Rgb{0.30, 0.30, 0.31} : on ? Rgb{0.55, 0.42, 0.20} : Rgb{0.42, 0.42, 0.45};
    const Rgb bottom = disabled ? Rgb{0.22, 0.22, 0.23} : on ? Rgb{0.30, 0.20, 0.06} : Rgb{0.16, 0.16, 0.18};
    verticalGradient(cr, y, y + h, top, bottom);
    cairo_fill_preserve(cr);
    setColour(cr, on ? levelColour : Rgb{0.0, 0.0, 0.0}, on ? 1.0 : 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawButtonBitmap(cairo_t* cr, const BitmapInfo& info) {
    const int id = info.id;
    const int w = info.width, h = info.frameHeight;
    const bool disabled = info.role == BitmapRole::ButtonDisabled;
    for (int f = 0; f < info.frames; ++f) {
        // Frame 1 shows the on state, except in a disabled picture, where every frame is drawn
        // disabled.
        const bool on = !disabled && f == 1;
        const double y = f * h;
        drawButtonFrame(cr, y, w, h, on, disabled);
        const Rgb glyph = disabled ? Rgb{0.50, 0.50, 0.50} : on ? white : Rgb{0.85, 0.85, 0.85};
        if (id == 4500) {
            // the small "edit curve" button of the panel
            cairo_move_to(cr, 2.5, y + h - 3.5);
            cairo_curve_to(cr, 5, y + 1, 7, y + h, w - 2.5, y + 3);
            setColour(cr, on ? levelColour : white);
            cairo_set_line_width(cr, 1.3);
            cairo_stroke(cr);
        } else if (id >= 4501 && id <= 4504) {
            // Curve buttons number their curves from 1 and carry a colour bar: full when on, 55
            // percent darkened when off.
            const int k = id - 4501;
            cairo_rectangle(cr, 3, y + h - 6, w - 6, 3);
            setColour(cr, on ? curveColours[k] : mix(curveColours[k], {0, 0, 0}, 0.55));
            cairo_fill(cr);
            drawText(cr, std::to_string(k + 1), w / 2.0, y + h / 2.0 - 2, 10, 0.5, glyph);
        } else if (id >= 4505 && id <= 4511) {
            // Seven tool ids map to tools 0 to 6; when on, the glyph takes the level colour.
            drawToolGlyph(cr, id - 4505, 3, y + 3, w - 6, on ? levelColour : glyph);
        } else if (id == 4513 || id == 4514) {
            drawArrow(cr, w / 2.0, y + h / 2.0 - 2, w - 4, false, glyph);
        } else if (id == 4515 || id == 4516) {
            drawArrow(cr, w / 2.0, y + h / 2.0 - 2, w - 4, true, glyph);
        }
    }
}

// ---- toolbar pictures ----

void drawToolbarStrip(cairo_t* cr, double width) {
    cairo_rectangle(cr, 0, 0, width, toolbarHeight);
    // A gradient band toolbarHeight rows high, with a black bottom row and a faint white top row.
    verticalGradient(cr, 0, toolbarHeight, toolbarLight, toolbarDark);
    cairo_fill(cr);
    setColour(cr, {0, 0, 0});
    cairo_rectangle(cr, 0, toolbarHeight - 1, width, 1);
    cairo_fill(cr);
    setColour(cr, {1, 1, 1}, 0.12);
    cairo_rectangle(cr, 0, 0, width, 1);
    cairo_fill(cr);
}

void drawToolbarButton(cairo_t* cr, double y, double w, double h, const std::string& caption, bool pressed,
                       bool lamp = false) {
    roundedRect(cr, 0.5, y + 0.5, w - 1, h - 1, 3);
    verticalGradient(cr, y, y + h, pressed ? Rgb{0.14, 0.14, 0.15} : Rgb{0.50, 0.50, 0.53},
                     pressed ? Rgb{0.26, 0.26, 0.28} : Rgb{0.20, 0.20, 0.22});
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (lamp) {
        // A lamp button puts an LED at the left, lit in the pressed frame, and shifts its caption
        // 4 pixels right at a fixed size of 7.
        drawLed(cr, 7, y + h / 2.0, 3, {1.0, 0.25, 0.15}, pressed);
        drawText(cr, caption, w / 2.0 + 4, y + h / 2.0, 7, 0.5, white);
        return;
    }
    // The caption shrinks by half a point from 7.5 until it fits 4 pixels inside the button, and
    // never below 5. Pressed, it drops a pixel and takes the level colour.
    double size = 7.5;
    while (size > 5 && textWidth(cr, caption, size, true) > w - 4) size -= 0.5;
    drawText(cr, caption, w / 2.0, y + h / 2.0 + (pressed ? 1 : 0), size, 0.5, pressed ? levelColour : white);
}

void drawToolbarBitmap(cairo_t* cr, const BitmapInfo& info) {
    const double w = info.width, h = info.frameHeight;
    // The whole bitmap is painted dark first, so ids not listed below come out as a plain dark
    // fill.
    cairo_rectangle(cr, 0, 0, w, info.height());
    setColour(cr, toolbarDark);
    cairo_fill(cr);
    // Ids drawn by button carry one frame per state, with frame 1 pressed; the paired ids below
    // each draw a single state, released or pressed.
    auto button = [&](const std::string& caption) {
        for (int f = 0; f < info.frames; ++f) drawToolbarButton(cr, f * h, w, h, caption, f == 1);
    };
    switch (info.id) {
        case 129: button("SAVE"); break;
        case 130: drawToolbarButton(cr, 0, w, h, "SAVE TO", false); break;
        case 131: drawToolbarButton(cr, 0, w, h, "SAVE TO", true); break;
        case 132: drawToolbarButton(cr, 0, w, h, "BANK", false); break;
        case 133: drawToolbarButton(cr, 0, w, h, "BANK", true); break;
        case 134:
            // the recessed display behind the name fields and the small menus
            roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
            setColour(cr, {0.02, 0.04, 0.03});
            cairo_fill_preserve(cr);
            setColour(cr, {0.45, 0.45, 0.47});
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case 135: drawToolbarButton(cr, 0, w, h, "SUB", false); break;
        case 136: drawToolbarButton(cr, 0, w, h, "SUB", true); break;
        case 137: drawToolbarButton(cr, 0, w, h, "PRESET", false); break;
        case 138: drawToolbarButton(cr, 0, w, h, "PRESET", true); break;
        case 139: button("IMPORT"); break;
        case 140: drawToolbarButton(cr, 0, w, h, "EXPORT", false); break;
        case 141: drawToolbarButton(cr, 0, w, h, "EXPORT", true); break;
        case 146:
        case 147:
        case 200:
        case 201:
            for (int f = 0; f < info.frames; ++f) {
                drawToolbarButton(cr, f * h, w, h, "", f == 1);
                // Ids 147 and 200 draw the up or plus form: 146 and 147 are triangles, while 200
                // and 201 are a bar, with the upright stroke only on 200.
                const bool up = info.id == 147 || info.id == 200;
                const double cx = w / 2.0, cy = f * h + h / 2.0;
                setColour(cr, f == 1 ? levelColour : white);
                if (info.id == 200 || info.id == 201) {
                    cairo_rectangle(cr, cx - 3, cy - 0.5, 6, 1.6);
                    if (up) cairo_rectangle(cr, cx - 0.8, cy - 3.2, 1.6, 6.4);
                    cairo_fill(cr);
                } else {
                    cairo_move_to(cr, cx - 3.5, up ? cy + 2 : cy - 2);
                    cairo_line_to(cr, cx + 3.5, up ? cy + 2 : cy - 2);
                    cairo_line_to(cr, cx, up ? cy - 2.5 : cy + 2.5);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
            }
            break;
        case 148:
            for (int f = 0; f < info.frames; ++f) drawToolbarButton(cr, f * h, w, h, "MIDI", f == 1, true);
            break;
        case 149:
            for (int f = 0; f < info.frames; ++f) {
                drawToolbarButton(cr, f * h, w, h, "", f == 1);
                // a horseshoe magnet
                const double cx = w / 2.0, cy = f * h + h / 2.0 + 1;
                // A half-circle arc with a block under each end draws a horseshoe, red in the
                // pressed frame.
                cairo_set_line_width(cr, 3);
                setColour(cr, f == 1 ? Rgb{0.95, 0.25, 0.2} : Rgb{0.75, 0.75, 0.78});
                cairo_new_path(cr);
                cairo_arc(cr, cx, cy - 1, 4.5, pi, 2 * pi);
                cairo_stroke(cr);
                cairo_rectangle(cr, cx - 6, cy - 1, 3, 5);
                cairo_rectangle(cr, cx + 3, cy - 1, 3, 5);
                cairo_fill(cr);
            }
            break;
        case 150: button("SYNTH"); break;
        case 151: button("SEQ"); break;
        case 152: button("ALL"); break;
        default: break;
    }
}

// ---- lids ----

void drawScrew(cairo_t* cr, double cx, double cy) {
    cairo_arc(cr, cx, cy, 3, 0, 2 * pi);
    radialGradient(cr, cx, cy, 3, {0.85, 0.85, 0.87}, {0.35, 0.35, 0.38}, -1, -1);
    cairo_fill(cr);
    setColour(cr, {0.1, 0.1, 0.1});
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, cx - 2, cy - 1);
    cairo_line_to(cr, cx + 2, cy + 1);
    cairo_stroke(cr);
}

void drawLid(cairo_t* cr, const BitmapInfo& info, int skin, int position, bool tracking) {
    const Palette& pal = palettes[skin];
    const double w = info.width, h = info.frameHeight;
    // The lid rolls up into the panel above: each step shows a seventh less of it.
    const double shown = std::round(h * (lidPictures - position) / lidPictures);
    if (shown <= 0) return;
    const double top = 0;
    cairo_save(cr);
    cairo_rectangle(cr, 0, top, w, shown);
    cairo_clip(cr);
    // The lid keeps its full height but is shifted up by the hidden rows, so its lower edge stays
    // at the bottom of the shown part and the clip cuts off the top.
    roundedRect(cr, 1, top + 1 - (h - shown), w - 2, h - 2, 5);
    verticalGradient(cr, 0, shown, pal.lidLight, pal.lid);
    cairo_fill_preserve(cr);
    setColour(cr, {0, 0, 0}, 0.85);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // brushed lines
    for (double y = 4; y < shown - 3; y += 2) {
        // Each brushed line's brightness follows its row through fmod(y * 7.3, 3), a fixed pattern
        // rather than random noise.
        setColour(cr, {1, 1, 1}, 0.035 + 0.02 * std::fmod(y * 7.3, 3.0));
        cairo_rectangle(cr, 4, y, w - 8, 1);
        cairo_fill(cr);
    }
    const double offset = shown - h;  // the lid's picture moves up with it
    drawScrew(cr, 8, offset + 8);
    drawScrew(cr, w - 8, offset + 8);
    drawScrew(cr, 8, offset + h - 8);
    drawScrew(cr, w - 8, offset + h - 8);
    const std::string title = tracking ? "TRACKING" : "CHORUS  \xC2\xB7  DELAY";
    drawText(cr, title, w / 2, offset + h / 2 - 8, 13, 0.5, pal.lidText);
    drawText(cr, tracking ? "4 CURVE SHAPERS" : "STEREO EFFECTS", w / 2, offset + h / 2 + 9, 7.5, 0.5,
             mix(pal.lidText, pal.lid, 0.35));
    if (tracking) {
        // four little curves as a badge
        for (int k = 0; k < 4; ++k) {
            setColour(cr, curveColours[k]);
            cairo_set_line_width(cr, 1.6);
            // Four small curves 20 pixels apart in the curve colours, each bent a little
            // differently according to k.
            const double bx = w / 2 - 38 + k * 20, by = offset + h / 2 + 28;
            cairo_move_to(cr, bx, by + 5);
            cairo_curve_to(cr, bx + 5, by + 5 - 3 * k, bx + 8, by - 6 + k, bx + 14, by - 5);
            cairo_stroke(cr);
        }
    }
    // the front edge: a darker lip to grip
    cairo_rectangle(cr, 3, shown - 6, w - 6, 4);
    setColour(cr, {0, 0, 0}, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- the curve editor window's background ----

void drawCurveWindow(cairo_t* cr, const BitmapInfo& info) {
    const double w = info.width, h = info.frameHeight;
    cairo_rectangle(cr, 0, 0, w, h);
    verticalGradient(cr, 0, h, {0.24, 0.24, 0.26}, {0.13, 0.13, 0.14});
    cairo_fill(cr);
    // The outline sits on half pixels, so the 1-pixel line covers exactly the outer rows and
    // columns.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    setColour(cr, {0.6, 0.6, 0.62});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawText(cr, "TRACKING CURVES", 280, 10.5, 9, 0.5, white);
    // close cross
    const Rect& c = curveWindowClose;
    // The cross is drawn at curveWindowClose, the rectangle the window also gives its hidden close
    // button, with its backing half a pixel larger all round.
    roundedRect(cr, c.x - 0.5, c.y - 0.5, c.width + 1, c.height + 1, 2);
    setColour(cr, {0.55, 0.12, 0.10});
    cairo_fill(cr);
    setColour(cr, white);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, c.x + 2.5, c.y + 2.5);
    cairo_line_to(cr, c.x + c.width - 2.5, c.y + c.height - 2.5);
    cairo_move_to(cr, c.x + c.width - 2.5, c.y + 2.5);
    cairo_line_to(cr, c.x + 2.5, c.y + c.height - 2.5);
    cairo_stroke(cr);
    // the curve pane's well and its axes' scale
    const double px = 39, py = 49, pw = 401, ph = 241;
    cairo_rectangle(cr, px - 2, py - 2, pw + 4, ph + 4);
    setColour(cr, {0.02, 0.02, 0.03});
    cairo_fill(cr);
    drawText(cr, "-1", px - 4, py + ph, 7, 1, {0.75, 0.75, 0.75});
    drawText(cr, "+1", px - 4, py + 3, 7, 1, {0.75, 0.75, 0.75});
    drawText(cr, "IN", px + pw, py + ph + 5, 6.5, 1, {0.75, 0.75, 0.75});
    drawText(cr, "UNDO", 52, 43, 6.5, 0.5, {0.75, 0.75, 0.75});
    drawText(cr, "REDO", 75, 43, 6.5, 0.5, {0.75, 0.75, 0.75});
    drawText(cr, "TOOLS", 185, 43, 6.5, 0.5, {0.75, 0.75, 0.75});
    drawText(cr, "CURVE", 20, 44, 6.5, 0.5, {0.75, 0.75, 0.75});
}

// ---- the on-screen keyboard ----

void drawKeyboardSlice(cairo_t* cr, const BitmapInfo& info, const KeyboardSlice& slice) {
    const int w = info.width, h = keyboardHeight;
    // Pixels are written straight into the canvas's image data, so the surface is flushed before
    // and marked dirty after, keeping cairo's view of the pixels in step.
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (int f = 0; f < keyboardSliceFrames; ++f) {
        // Each of the 8 frames is one combination of the slice's three notes held: bit 4 for
        // noteA, 2 for noteB and 1 for noteC, so frame 5 holds A and C.
        const bool heldA = (f & 4) != 0, heldB = (f & 2) != 0, heldC = (f & 1) != 0;
        auto held = [&](int note) {
            return (note == slice.noteA && heldA) || (note == slice.noteB && heldB) || (note == slice.noteC && heldC);
        };
        for (int py = 0; py < h; ++py) {
            // Frame f occupies rows f*h to f*h + h - 1 of the bitmap.
            auto* row = reinterpret_cast<std::uint32_t*>(data + (f * h + py) * stride);
            for (int lx = 0; lx < w; ++lx) {
                const int px = slice.x + lx;
                // Keys are looked up at the panel column, slice.x plus the bitmap column, so the
                // slices join into one keyboard.
                const auto key = keyboardKeyDrawnAt(px, py);
                double r, g, b;
                if (!key) {
                    // the case beside the keys: dark wood
                    const double t = 0.5 + 0.5 * std::sin(px * 0.9 + py * 0.13);
                    r = 0.16 + 0.03 * t;
                    g = 0.10 + 0.02 * t;
                    b = 0.07;
                } else {
                    const bool black = isBlackKey(*key);
                    const bool down = held(*key);
                    const double depth = static_cast<double>(py) / h;  // 0 at the back
                    if (black) {
                        const double blackBottom = keyboardBlackRowBottom;
                        // A black key's front face is its last 8 rows above
                        // keyboardBlackRowBottom, or 5 when held. The top darkens toward the back,
                        // and a held key turns warm.
                        const bool frontFace = py > blackBottom - (down ? 5 : 8);
                        double v = frontFace ? 0.22 : 0.06 + 0.10 * depth;
                        r = g = b = v;
                        if (down) {
                            r = v + 0.30;
                            g = v + 0.17;
                            b = v + 0.03;
                        }
                    } else {
                        // A white key's lip is its bottom 8 rows, or 5 when held. A held key keeps
                        // all its red, less of its green and less still of its blue, so it turns
                        // warm.
                        const bool lip = py >= h - (down ? 5 : 8);
                        double v = lip ? 0.72 : 0.93 - 0.05 * (1.0 - depth);
                        r = v;
                        g = v;
                        b = v * 0.97;
                        if (down) {
                            r = v * 1.0;
                            g = v * 0.80;
                            b = v * 0.55;
                        }
                    }
                    // key edges: a dark line where the key beside it differs
                    const auto left = keyboardKeyDrawnAt(px - 1, py);
                    // Only the left neighbour is compared, so each boundary gets one darkened
                    // column, on its right side.
                    if (left && *left != *key) {
                        r *= 0.55;
                        g *= 0.55;
                        b *= 0.55;
                    }
                    // a shadow of the black keys on the white keys just in front of them
                    if (!black && py > keyboardBlackRowBottom && py <= keyboardBlackRowBottom + 3) {
                        // In the 3 rows just below the black keys, a white key darkens where a
                        // black key stands behind it in that column.
                        const auto behind = keyboardKeyDrawnAt(px, keyboardBlackRowBottom);
                        if (behind && isBlackKey(*behind)) {
                            r *= 0.7;
                            g *= 0.7;
                            b *= 0.7;
                        }
                    }
                }
                // the back rail's shadow over the keys' far ends
                if (py < 4) {
                    // Rows 0 to 3 are scaled by 0.45, 0.58, 0.71 and 0.84.
                    const double s = 0.45 + 0.13 * py;
                    r *= s;
                    g *= s;
                    b *= s;
                }
                // Values are clamped to 0 to 1 and rounded to bytes, and alpha is set opaque, so
                // these pixels keep their colour through flatten.
                auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
                row[lx] = 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
            }
        }
    }
    cairo_surface_mark_dirty(target);
}

// ---- the panels' background ----

struct ModuleFrame {
    PanelId panel;
    const char* title;
    Rect rect;  // panel coordinates
    // A plate too narrow for its name on one line prints it on two, in a taller band.
    bool twoLineTitle = false;
    // A plate whose controls stand close under its band takes a slimmer one, which leaves their
    // names room above them.
    bool slimTitle = false;
};

// The printed module plates of each panel.
constexpr ModuleFrame moduleFrames[] = {
    {PanelId::Synth, "EXTERNAL", {28, 4, 106, 102}},
    {PanelId::Synth, "ENV FOLLOW", {28, 107, 44, 178}, true},
    {PanelId::Synth, "RING MOD", {72, 107, 62, 178}},
    {PanelId::Synth, "OSCILLATOR 1", {134, 4, 91, 281}},
    {PanelId::Synth, "OSCILLATOR 2", {225, 4, 111, 281}},
    {PanelId::Synth, "OSCILLATOR 3", {336, 4, 111, 281}},
    {PanelId::Synth, "FILTER", {447, 4, 175, 281}},
    // The output jack under the release fader leaves no room below the faders for their names.
    {PanelId::Synth, "ADSR", {622, 4, 88, 146}, false, true},
    {PanelId::Synth, "AR", {622, 150, 88, 135}},
    {PanelId::Synth, "VCA", {710, 4, 91, 281}},
    {PanelId::Synth, "MIXER", {801, 4, 95, 281}},
    {PanelId::Synth, "REVERB", {844, 87, 52, 140}},
    {PanelId::Synth, "CHORUS / DELAY", {34, 296, 189, 186}},
    {PanelId::Synth, "NOISE", {223, 296, 72, 186}},
    {PanelId::Synth, "VOLTAGE PROCESSORS", {295, 296, 214, 186}},
    // The sample and hold's sync lever reaches to x 590: its middle stays on its own plate.
    {PanelId::Synth, "S & H", {509, 296, 75, 186}},
    {PanelId::Synth, "SWITCH", {584, 296, 45, 186}},
    {PanelId::Synth, "TRACKING", {629, 296, 267, 186}},
    {PanelId::Sequencer, "KEYBOARD", {28, 4, 80, 268}},
    {PanelId::Sequencer, "LFO", {108, 4, 76, 268}},
    {PanelId::Sequencer, "SEQUENCER", {188, 4, 708, 268}},
    {PanelId::Keyboard, "CONTROLLERS", {28, 4, 160, 190}},
};

constexpr int titleBandHeight = 10;
constexpr int slimBandHeight = 8;
constexpr int twoLineBandHeight = 17;

constexpr int bandHeight(const ModuleFrame& m) {
    // A two-line title takes precedence over a slim one; a plain band is 10 rows.
    return m.twoLineTitle ? twoLineBandHeight : m.slimTitle ? slimBandHeight : titleBandHeight;
}

// The band is drawn on the plate's half-pixel outline: its colour reaches a row below its height.
// A jack whose plate reaches into the band, or to the row under it, cuts the band short a pixel
// before its plate, on the side where it stands.
Rect titleStrip(const ModuleFrame& m) {
    // The band, and the rows checked for jacks, run to one row below the band's height.
    const int bottom = m.rect.y + bandHeight(m) + 1;
    int left = m.rect.x, right = m.rect.x + m.rect.width;
    for (const auto& j : jacks) {
        const Rect plate = jackPlate(j);
        // Only jacks on this panel whose plates reach between the plate's top and that row, and
        // overlap its columns, cut the band.
        if (j.panel != m.panel || plate.y > bottom || plate.y + plate.height <= m.rect.y) continue;
        if (plate.x + plate.width <= m.rect.x || plate.x >= m.rect.x + m.rect.width) continue;
        // A jack nearer the right edge cuts the band's right end a pixel left of its plate;
        // otherwise the left end is cut a pixel right of it. On a plate from x 622 to 710, a jack
        // plate from 690 to 709 leaves 68 pixels on its left and 1 on its right, so the band ends
        // at 689.
        if (plate.x - m.rect.x > m.rect.x + m.rect.width - (plate.x + plate.width))
            right = std::min(right, plate.x - 1);
        else
            left = std::max(left, plate.x + plate.width + 1);
    }
    return {left, m.rect.y, right - left, bottom - m.rect.y};
}

// Labels beside stepped selectors, from the top position (the largest value) down.
struct LeverPrint {
    int parameter;
    std::array<std::string_view, 5> positions;
};
// Positions are listed from the selector's top step down; printLeverPositions reads them in
// reverse as it walks the steps from the bottom up.
constexpr LeverPrint leverPrints[] = {
    {124, {"LP24", "LP12", "HP", "BP", "NOTCH"}},
    {118, {"2'", "4'", "8'", "16'", "32'"}},
    {120, {"2'", "4'", "8'", "16'", "32'"}},
    {122, {"2'", "4'", "8'", "16'", "32'"}},
    {253, {"MONO", "UNI", "POLY"}},
    {255, {"GATE", "OFF", "ON"}},
    {175, {"LEG", "RTRG"}},
    {172, {"OFF", "HOLD"}},
    {126, {"KBD", "S&H"}},
    {176, {"ON", "OFF"}},
    {141, {"FREE", "SYNC"}},
    {165, {"FREE", "SYNC"}},
};

// Empty pixels kept between two labels, beside or above one another.
constexpr int labelGap = 2;
// Side by side in a row, a name of several words keeps more from its neighbour than the spaces
// within it, or the two read as one.
constexpr int wordsGap = 4;

// A name of several words is one that contains a space.
bool hasWords(const std::string& text) { return text.find(' ') != std::string::npos; }

struct PanelPainter {
    cairo_t* cr;
    const Palette& pal;
    PanelId panel;
    double originY;  // bitmap row of the panel's top
    std::vector<Rect> obstacles;
    // The rows above and below a sideways fader's slot: its cap runs the fader's full height, so
    // only the cap at that end of its travel passes there.
    std::vector<Rect> faderEnds;
    std::vector<Rect> labels;
    // The names placed around their items, which read along a row, and those of several words
    // among them; all are in labels too.
    std::vector<Rect> rowNames;
    std::vector<Rect> wordyNames;
    std::vector<PanelPrint>* prints = nullptr;  // where the printed names are noted, when asked

    void note(const std::string& text, const Rect& box, bool legend = false, const JackPlace* jack = nullptr) {
        // Records a printed name only when prints was given, as panelPrints does; plain drawing
        // keeps no record.
        if (prints) prints->push_back({panel, text, box, legend, jack});
    }

    // The box that drawText fills with the capitals of text (panel coordinates).
    Rect textBox(const std::string& text, double x, double cy, double size, double align) const {
        // Reproduces drawText's placement: at size 6.5 and cy 100, capitals of 4.745 give a top of
        // 97 and a height of 6, and the left edge is rounded as drawText rounds it.
        const double width = textWidth(cr, text, size, true), capHeight = size * 0.73;
        const double left = std::round(x - width * align);
        const int top = static_cast<int>(std::floor(cy - capHeight / 2.0));
        return {static_cast<int>(std::floor(left)), top, static_cast<int>(std::ceil(width)),
                static_cast<int>(std::ceil(cy + capHeight / 2.0)) - top};
    }

    // Prints a name at a place of its own (panel coordinates), as drawText places it.
    void printAt(const std::string& text, double x, double cy, double size, double align) {
        drawText(cr, text, x, originY + cy, size, align, pal.print);
        note(text, textBox(text, x, cy, size, align));
    }

    static bool overlaps(const Rect& a, const Rect& b) {
        // Edges that only touch do not overlap: a box ending at x 50 and one starting at 50 are
        // apart.
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    // A label stands at its own jack's plate at most: at another it would name that jack too.
    bool meetsOtherPlate(const Rect& r, const JackPlace* own) const {
        // Looks at the plates of the other jacks on this panel, told apart by address, so a jack's
        // own plate never counts.
        for (const auto& j : jacks)
            if (j.panel == panel && &j != own && meetsPlate(r, jackPlate(j))) return true;
        return false;
    }

    bool isFree(const Rect& r, bool mayReachFaderEnds = false, const JackPlace* own = nullptr, bool words = false,
                bool mayMeetPlates = false) const {
        if (!mayMeetPlates && meetsOtherPlate(r, own)) return false;
        // A wordy label keeps at least labelGap rows or wordsGap columns from every placed name;
        // any other label keeps that room only from wordy names. Two names on one row, 3 columns
        // apart, fail if either has words.
        for (const auto& l : words ? rowNames : wordyNames) {
            const int across = std::max(r.x - (l.x + l.width), l.x - (r.x + r.width));
            const int down = std::max(r.y - (l.y + l.height), l.y - (r.y + r.height));
            if (down < labelGap && across < wordsGap) return false;
        }
        for (const auto& o : obstacles)
            if (overlaps(r, o)) return false;
        // Fader end rows are ignored only when the caller allows it, as lever legends do.
        if (!mayReachFaderEnds)
            for (const auto& o : faderEnds)
                if (overlaps(r, o)) return false;
        // Labels keep two pixels apart, or neighbouring names run together: a box holds only the
        // capitals' height, and their rounded strokes and edges reach the row beyond it.
        const Rect spaced{r.x - labelGap, r.y - labelGap, r.width + 2 * labelGap, r.height + 2 * labelGap};
        for (const auto& l : labels)
            if (overlaps(spaced, l)) return false;
        return true;
    }

    // Prints a label at the first free place around the item: below, above, right, left.
    void placeLabel(const std::string& text, const Rect& item, bool preferAbove, bool preferRight = false,
                    const JackPlace* jack = nullptr) {
        // An empty label prints nothing.
        if (text.empty()) return;
        const bool words = hasWords(text);
        // Each size tries all six places before the next smaller size is tried.
        for (double size : {6.5, 5.8, 5.2}) {
            const int tw = static_cast<int>(std::ceil(textWidth(cr, text, size, true)));
            const int th = static_cast<int>(std::ceil(size * 0.73));
            const int cx = item.x + item.width / 2;
            const Rect below = slidOntoPlate({cx - tw / 2, item.y + item.height + 1, tw, th}, item);
            const Rect above = slidOntoPlate({cx - tw / 2, item.y - th - 1, tw, th}, item);
            const Rect right{item.x + item.width + 2, item.y + item.height / 2 - th / 2, tw, th};
            const Rect left{item.x - tw - 2, item.y + item.height / 2 - th / 2, tw, th};
            // Dense rows stagger their names over two lines.
            const Rect higher = slidOntoPlate({cx - tw / 2, item.y - 2 * th - 1 - labelGap, tw, th}, item);
            const Rect lower = slidOntoPlate({cx - tw / 2, item.y + item.height + th + 1 + labelGap, tw, th}, item);
            // In below-first order the places are below, above, right, left, higher, lower; in
            // above-first order they are above, higher, below, right, left, lower.
            Rect order[6] = {preferAbove ? above : below, preferAbove ? higher : above, preferAbove ? below : right,
                             preferAbove ? right : left,  preferAbove ? left : higher,  lower};
            // For a kick button, which asks for above and right, this gives right, above, higher,
            // below, then left and lower.
            if (preferRight) std::rotate(order, order + 3, order + 4);  // right first, the rest in turn
            for (const Rect& candidate : order) {
                const std::optional<Rect> r = clearOfOtherPlates(candidate, item, jack, words);
                if (!r) continue;
                keepLabel(*r, words);
                note(text, *r, false, jack);
                drawText(cr, text, r->x + r->width / 2.0, originY + r->y + r->height / 2.0, size, 0.5, pal.print);
                return;
            }
        }
        // Nowhere free: the smallest print where it covers least.
        const double size = 5.2;
        const int tw = static_cast<int>(std::ceil(textWidth(cr, text, size, true)));
        const int th = static_cast<int>(std::ceil(size * 0.73));
        const int cx = item.x + item.width / 2;
        const Rect candidates[4] = {{cx - tw / 2, item.y + item.height + 1, tw, th},
                                    {cx - tw / 2, item.y - th - 1, tw, th},
                                    {item.x + item.width + 2, item.y + item.height / 2 - th / 2, tw, th},
                                    {item.x - tw - 2, item.y + item.height / 2 - th / 2, tw, th}};
        // Starts from the first candidate, which stays the choice when none lies on the item's
        // plate. Among those that do, the one whose summed overlap area with obstacles, fader ends
        // and labels is smallest wins, the earlier one on a tie.
        const Rect* best = &candidates[0];
        int bestCover = 1 << 30;
        for (const Rect& r : candidates) {
            if (!placeableFor(r, item)) continue;
            int cover = 0;
            for (const auto* list : {&obstacles, &faderEnds, &labels})
                for (const auto& o : *list) {
                    const int w = std::min(r.x + r.width, o.x + o.width) - std::max(r.x, o.x);
                    const int h = std::min(r.y + r.height, o.y + o.height) - std::max(r.y, o.y);
                    if (w > 0 && h > 0) cover += w * h;
                }
            if (cover < bestCover) {
                bestCover = cover;
                best = &r;
            }
        }
        keepLabel(*best, words);
        note(text, *best, false, jack);
        drawText(cr, text, best->x + best->width / 2.0, originY + best->y + best->height / 2.0, size, 0.5, pal.print);
    }

    void keepLabel(const Rect& r, bool words) {
        // Every kept label also counts as a row name; names pushed straight into labels, such as
        // title bands and lever legends, do not.
        labels.push_back(r);
        rowNames.push_back(r);
        if (words) wordyNames.push_back(r);
    }

    // A place that grazes a neighbouring jack's plate, and is free but for that, moves along its
    // row as little as clears the plate, while it still stands over or under the middle of its item.
    std::optional<Rect> clearOfOtherPlates(const Rect& r, const Rect& item, const JackPlace* own, bool words) const {
        // The first check ignores other plates, and a place that passes it and misses them is
        // taken as it stands.
        if (!placeableFor(r, item) || !isFree(r, false, own, words, true)) return std::nullopt;
        if (!meetsOtherPlate(r, own)) return r;
        const int middle = item.x + item.width / 2;
        // Tries moves of 1, then 2 and so on, left before right, up to the box's width, keeping
        // the item's middle column inside the box. A moved box must then pass every check, plates
        // included.
        for (int shift = 1; shift < r.width; ++shift)
            for (const int direction : {-1, 1}) {
                const Rect moved{r.x + direction * shift, r.y, r.width, r.height};
                if (moved.x > middle || moved.x + moved.width <= middle) continue;
                if (placeableFor(moved, item) && isFree(moved, false, own, words)) return moved;
            }
        return std::nullopt;
    }

    bool placeableFor(const Rect& r, const Rect& item) const {
        return insidePlateOf(r, item) && besideLidsAsItem(r, item);
    }

    // A closed lid covers its rectangle, hiding what lies under it: a label lies under a lid
    // exactly when its item does, and never across the lid's edge, where the lid would cut it.
    bool besideLidsAsItem(const Rect& r, const Rect& item) const {
        // Only the synth panel has lids.
        if (panel != PanelId::Synth) return true;
        const int cx = item.x + item.width / 2, cy = item.y + item.height / 2;
        for (const LidLayout* lid : {&effectsLid, &trackingLid}) {
            // The lid's rectangle is given in root coordinates; subtracting the panel's y brings
            // it into panel coordinates.
            const Rect under{lid->root.x, lid->root.y - panelRect(PanelId::Synth).y, lid->root.width, lid->root.height};
            const bool itemUnder =
                cx >= under.x && cx < under.x + under.width && cy >= under.y && cy < under.y + under.height;
            const bool labelUnder = r.x >= under.x && r.y >= under.y && r.x + r.width <= under.x + under.width &&
                                    r.y + r.height <= under.y + under.height;
            // Fails when the label lies under the lid and its item does not, or the other way
            // round, or when a label outside the lid still overlaps it.
            if (labelUnder != itemUnder || (!labelUnder && overlaps(r, under))) return false;
        }
        return true;
    }

    // The plate of an item: the smallest plate around the item's middle.
    const ModuleFrame* plateOf(const Rect& item) const {
        const ModuleFrame* home = nullptr;
        const int cx = item.x + item.width / 2, cy = item.y + item.height / 2;
        for (const auto& m : moduleFrames) {
            if (m.panel != panel) continue;
            const Rect& p = m.rect;
            if (cx < p.x || cx >= p.x + p.width || cy < p.y || cy >= p.y + p.height) continue;
            // Plates can lie on plates, as the reverb's lies on the mixer's, so the smallest plate
            // holding the item's middle is its home; with no such plate the result is null.
            if (!home || p.width * p.height < home->rect.width * home->rect.height) home = &m;
        }
        return home;
    }

    // Where a plate takes print: below its title band, a pixel clear of its rim.
    static Rect printableArea(const ModuleFrame& plate) {
        // Print starts below the band and 2 pixels in from each side, and ends 2 rows above the
        // bottom.
        return {plate.rect.x + 2, plate.rect.y + bandHeight(plate), plate.rect.width - 4,
                plate.rect.height - bandHeight(plate) - 2};
    }

    // A name centred over or under an item at the plate's edge moves in along the row, as far as
    // it must to stay on the plate.
    Rect slidOntoPlate(Rect r, const Rect& item) const {
        if (const ModuleFrame* home = plateOf(item)) {
            const Rect inner = printableArea(*home);
            // Clamps x only: a 10-pixel name at x 125 on an area from 30 to 130 moves to 120.
            r.x = std::max(inner.x, std::min(r.x, inner.x + inner.width - r.width));
        }
        return r;
    }

    // A label stays on the plate of its item.
    bool insidePlateOf(const Rect& r, const Rect& item) const {
        const ModuleFrame* home = plateOf(item);
        // An item on no plate takes no label here, which leaves placeLabel to its fallback.
        if (!home) return false;
        const Rect inner = printableArea(*home);
        const bool inside = r.x >= inner.x && r.y >= inner.y && r.x + r.width <= inner.x + inner.width &&
                            r.y + r.height <= inner.y + inner.height;
        if (!inside) return false;
        // Nor may it reach into a plate lying on its plate.
        for (const auto& m : moduleFrames)
            if (m.panel == panel && &m != home && overlaps(r, m.rect) &&
                m.rect.width * m.rect.height < home->rect.width * home->rect.height)
                return false;
        return true;
    }

    void plate(const ModuleFrame& m) {
        // Half-pixel offsets put the 1-pixel outline on whole pixels.
        const double x = m.rect.x + 0.5, y = originY + m.rect.y + 0.5, w = m.rect.width - 1, h = m.rect.height - 1;
        roundedRect(cr, x, y, w, h, 4);
        verticalGradient(cr, y, y + h, pal.faceLight, pal.face);
        cairo_fill_preserve(cr);
        setColour(cr, pal.line);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // title band
        cairo_save(cr);
        // The band is clipped to the plate's rounded outline, so its top corners stay round.
        roundedRect(cr, x, y, w, h, 4);
        cairo_clip(cr);
        const int band = bandHeight(m);
        const Rect strip = titleStrip(m);
        const double stripLeft = std::max(x, static_cast<double>(strip.x));
        const double stripRight = std::min(x + w, static_cast<double>(strip.x + strip.width));
        cairo_rectangle(cr, stripLeft, y, stripRight - stripLeft, band);
        setColour(cr, pal.titleBand);
        cairo_fill(cr);
        cairo_restore(cr);
        const double left = strip.x + 2, right = strip.x + strip.width - 2;
        if (m.twoLineTitle) {
            const std::string title = m.title;
            const std::size_t space = title.find(' ');
            // The title breaks at its first space; a title without one prints on the first line
            // only.
            const std::string first = title.substr(0, space), second = space == std::string::npos ? "" : title.substr(space + 1);
            // Both lines shrink together by half a point from 7.5 until the wider one fits the
            // strip less 2 pixels on each side, and never below 5.
            double size = 7.5;
            while (size > 5 && std::max(textWidth(cr, first, size, true), textWidth(cr, second, size, true)) > right - left)
                size -= 0.5;
            drawText(cr, first, (left + right) / 2, y + band / 4.0, size, 0.5, pal.titleText);
            drawText(cr, second, (left + right) / 2, y + band * 3 / 4.0 - 0.5, size, 0.5, pal.titleText);
        } else {
            double size = 7.5;
            while (size > 5 && textWidth(cr, m.title, size, true) > right - left) size -= 0.5;
            drawText(cr, m.title, (left + right) / 2, y + band / 2.0, size, 0.5, pal.titleText);
        }
        // The band is kept as a label so that placed names stay off it.
        labels.push_back({strip.x, strip.y, strip.width, band});
    }

    void slot(double x0, double y0, double x1, double y1) {
        // A round-capped rim 5 pixels wide under a 3-pixel black groove.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, pal.line, 0.8);
        cairo_set_line_width(cr, 5);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        setColour(cr, {0.01, 0.01, 0.01});
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }

    void slider(const WidgetPlace& wdg) {
        const SliderSkinLayout& s = sliderSkins[static_cast<std::size_t>(wdg.skin)];
        const double ox = wdg.x, oy = originY + wdg.y;
        // A skin with at least one step is a stepped selector.
        const bool stepped = s.steps >= 1;
        if (!s.horizontal) {
            const double cx = ox + s.width / 2.0;
            const double top = oy + s.handleHeight / 2.0, bottom = top + s.travel;
            slot(cx, top, cx, bottom);
            setColour(cr, pal.print, 0.85);
            cairo_set_line_width(cr, 1);
            if (stepped) {
                for (int i = 0; i < s.steps; ++i) {
                    // Step 0 is at the bottom of the travel and the last step at the top: with 5
                    // steps over a 40-pixel travel, step 1 sits 30 pixels below the top.
                    const double y = top + std::trunc((1.0 - static_cast<double>(i) / (s.steps - 1)) * s.travel);
                    cairo_arc(cr, ox + s.width - 0.5, y + 0.5, 1.1, 0, 2 * pi);
                    cairo_fill(cr);
                }
                printLeverPositions(wdg, s, top);
            } else if (s.width >= 15) {
                // A jack that grazes the fader covers its scale on that side: that side stays
                // clear, so the jack's name has room beside it.
                const Rect leftEdge{wdg.x, wdg.y, 4, s.height}, rightEdge{wdg.x + s.width - 4, wdg.y, 4, s.height};
                const bool leftScale = !jackOver(leftEdge), rightScale = !jackOver(rightEdge);
                // Eleven ticks from the top of the travel down, longer at the ends and in the
                // middle.
                for (int i = 0; i <= 10; ++i) {
                    const double y = std::round(top + s.travel * i / 10.0) + 0.5;
                    const double len = i % 5 == 0 ? 3.5 : 2;
                    if (leftScale) {
                        cairo_move_to(cr, ox, y);
                        cairo_line_to(cr, ox + len, y);
                    }
                    if (rightScale) {
                        cairo_move_to(cr, ox + s.width, y);
                        cairo_line_to(cr, ox + s.width - len, y);
                    }
                }
                cairo_stroke(cr);
            }
        } else {
            const double cy = oy + s.height / 2.0;
            const double left = ox + s.handleWidth / 2.0, right = left + s.travel;
            slot(left, cy, right, cy);
            if (!stepped) {
                setColour(cr, pal.print, 0.85);
                cairo_set_line_width(cr, 1);
                // Sideways faders carry their ticks along the bottom edge, unless they are
                // stepped.
                for (int i = 0; i <= 10; ++i) {
                    const double x = std::round(left + s.travel * i / 10.0) + 0.5;
                    cairo_move_to(cr, x, oy + s.height - (i % 5 == 0 ? 4.5 : 3));
                    cairo_line_to(cr, x, oy + s.height);
                }
                cairo_stroke(cr);
            }
        }
    }

    // Names the positions of a stepped selector at its right, where they fit on its plate.
    void printLeverPositions(const WidgetPlace& wdg, const SliderSkinLayout& s, double top) {
        for (const auto& lp : leverPrints) {
            if (lp.parameter != wdg.id) continue;
            const double size = 5.4;
            // Legend lines start 2 pixels right of the lever.
            const int x = wdg.x + s.width + 2;
            const Rect lever{wdg.x, wdg.y, s.width, s.height};
            // Every line's box is worked out first, and if any one has no room, the whole legend
            // is left out.
            std::vector<Rect> places;
            for (int i = 0; i < s.steps; ++i) {
                const std::string text(lp.positions[static_cast<std::size_t>(s.steps - 1 - i)]);
                const double y = top + std::trunc((1.0 - static_cast<double>(i) / (s.steps - 1)) * s.travel);
                const int tw = static_cast<int>(textWidth(cr, text, size, true)) + 1;
                // Each line's box is 5 rows high, starts 2 rows above its step in panel
                // coordinates, and is one pixel wider than the truncated text width.
                places.push_back({x, static_cast<int>(y - originY) - 2, tw, 5});
            }
            // The legend's lines stand beside their steps and can go nowhere else: a line may reach
            // a sideways fader's end rows, covered only while that fader sits at its stop.
            for (const Rect& r : places)
                if (!placeableFor(r, lever) || !isFree(r, true)) return;
            // The positions read as one legend, a line a step.
            std::string legend;
            int top = places.front().y, bottom = top, width = 0;
            for (int i = 0; i < s.steps; ++i) {
                const std::string text(lp.positions[static_cast<std::size_t>(s.steps - 1 - i)]);
                const Rect& r = places[static_cast<std::size_t>(i)];
                drawText(cr, text, r.x, originY + r.y + 2.5, size, 0, pal.print);
                labels.push_back(r);
                // The legend is recorded once, its lines joined with slashes, in a box around all
                // of them, while each line still joins labels on its own.
                legend += (i ? "/" : "") + text;
                top = std::min(top, r.y);
                bottom = std::max(bottom, r.y + r.height);
                width = std::max(width, r.width);
            }
            note(legend, {x, top, width, bottom - top}, true);
        }
    }

    void knobScale(const WidgetPlace& wdg) {
        const KnobSkinLayout& k = knobSkins[static_cast<std::size_t>(wdg.skin)];
        // The frame sizes halve in whole numbers, as in drawKnobFilmstrip, so the scale shares the
        // knob's centre.
        const double cx = wdg.x + k.frameWidth / 2 + 0.5, cy = originY + wdg.y + k.frameHeight / 2 + 0.5;
        if (k.circularAllowed) {
            const double radius = std::min(k.frameWidth, k.frameHeight) / 2.0 - 1.5;
            setColour(cr, pal.print, 0.9);
            cairo_set_line_width(cr, 1);
            const int marks = radius > 14 ? 11 : 11;
            for (int i = 0; i < marks; ++i) {
                // Ticks run from the minimum to the maximum angle, longer at the ends and in the
                // middle, starting a pixel outside the knob.
                const double a = knobAngleMinimum + (knobAngleMaximum - knobAngleMinimum) * i / (marks - 1);
                double dx, dy;
                knobDirection(a, dx, dy);
                const double r0 = radius + 1.0, r1 = radius + (i % 5 == 0 ? 4.0 : 2.5);
                cairo_move_to(cr, cx + dx * r0, cy + dy * r0);
                cairo_line_to(cr, cx + dx * r1, cy + dy * r1);
            }
            cairo_stroke(cr);
            // A spring-back knob gets a 4-pixel mark in the band colour, straight up from its top
            // edge.
            if (k.springBack) {
                // the bender's centre mark
                cairo_move_to(cr, cx, cy - radius - 1);
                cairo_line_to(cr, cx, cy - radius - 5);
                setColour(cr, pal.titleBand);
                cairo_set_line_width(cr, 2);
                cairo_stroke(cr);
            }
        } else if (k.frames > 2) {
            // the wheel's slot in the panel
            roundedRect(cr, wdg.x - 1.5, originY + wdg.y - 1.5, k.frameWidth + 3, k.frameHeight + 3, 4);
            setColour(cr, pal.line);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            printAt("+", wdg.x + k.frameWidth + 3, wdg.y + 3, 6, 0);
            printAt("\xE2\x88\x92", wdg.x + k.frameWidth + 3, wdg.y + k.frameHeight - 3, 6, 0);
            // The signs are names too: the labels placed later keep clear of them.
            labels.push_back(textBox("+", wdg.x + k.frameWidth + 3, wdg.y + 3, 6, 0));
            labels.push_back(textBox("\xE2\x88\x92", wdg.x + k.frameWidth + 3, wdg.y + k.frameHeight - 3, 6, 0));
        }
    }

    void bezel(const Rect& r, double radius) {
        // A dark translucent well with a rim, 1.5 pixels outside the widget.
        roundedRect(cr, r.x - 1.5, originY + r.y - 1.5, r.width + 3, r.height + 3, radius);
        setColour(cr, {0, 0, 0}, 0.55);
        cairo_fill_preserve(cr);
        setColour(cr, pal.line, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }

    void jack(const JackPlace& j) {
        const JackSkinLayout& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(j.panel, j.kind))];
        const double cx = j.x + s.width / 2.0, cy = originY + j.y + s.height / 2.0;
        if (j.kind == JackKind::Output) {
            roundedRect(cr, j.x - 0.5, originY + j.y - 0.5, s.width + 1, s.height + 1, 3);
            setColour(cr, pal.outputPlate);
            cairo_fill_preserve(cr);
            setColour(cr, {0, 0, 0}, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // A modulation input gets a dark disc as wide as its square; any other jack gets a
        // hexagonal nut of radius inputNut.
        if (j.kind == JackKind::ModulationInput) {
            cairo_arc(cr, cx, cy, s.width / 2.0, 0, 2 * pi);
            setColour(cr, {0, 0, 0}, 0.5);
            cairo_fill(cr);
        } else {
            drawJackHole(cr, cx, cy, inputNut);
        }
    }

    bool jackOver(const Rect& r) const {
        // Checks a fixed 19-pixel square at each jack's position rather than its skin's size.
        for (const auto& j : jacks)
            if (j.panel == panel && overlaps(r, {j.x, j.y, 19, 19})) return true;
        return false;
    }

    Rect widgetRect(const WidgetPlace& w) const {
        const WidgetLook look = widgetLook(w);
        return {w.x, w.y, look.width, look.height};
    }

    // A label printed once for a column of equal widgets: the ones below the first repeat it.
    bool repeatsAbove(const WidgetPlace& w) const {
        for (const auto& other : widgets) {
            // Only widgets listed before this one count, so the first widget of a column keeps its
            // name.
            if (&other == &w) break;
            if (other.panel == w.panel && other.kind == w.kind && other.x == w.x && other.label == w.label &&
                other.y < w.y)
                return true;
        }
        return false;
    }

    // A column of jacks with one printed name (the processors' outputs and level inputs) is
    // named once, at its top.
    bool jackRepeatsAbove(const JackPlace& j) const {
        for (const auto& other : jacks) {
            if (&other == &j) break;
            if (other.panel == j.panel && other.module == j.module && other.x == j.x && other.y < j.y &&
                jackPrint(other.module, other.name) == jackPrint(j.module, j.name))
                return true;
        }
        return false;
    }

    void paint() {
        // Plates come first, so everything after is drawn over them.
        for (const auto& m : moduleFrames)
            if (m.panel == panel) plate(m);
        for (const auto& w : widgets) {
            if (w.panel != panel) continue;
            Rect r = widgetRect(w);
            // Switches, kick buttons and lamps block a pixel more all round, for the bezel drawn
            // about them.
            if (w.kind == WidgetKind::Switch || w.kind == WidgetKind::KickButton || w.kind == WidgetKind::Lamp)
                r = {r.x - 1, r.y - 1, r.width + 2, r.height + 2};  // the bezel around it
            const auto& slider = sliderSkins[static_cast<std::size_t>(w.skin)];
            // A sideways fader's top and bottom 4 rows become fader ends, open to lever legends,
            // and only its middle rows block labels.
            if (w.kind == WidgetKind::Slider && slider.horizontal && slider.steps < 1) {
                faderEnds.push_back({r.x, r.y, r.width, 4});
                faderEnds.push_back({r.x, r.y + r.height - 4, r.width, 4});
                r = {r.x, r.y + 4, r.width, r.height - 8};
            }
            obstacles.push_back(r);
        }
        for (const auto& j : jacks) {
            if (j.panel != panel) continue;
            // An input's nut is smaller than its square, but the picture over a cut input and the
            // frame of a cord's drop fill the square, as a level ring or an output's plate does.
            const auto& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(j.panel, j.kind))];
            // Each jack blocks its whole skin square.
            obstacles.push_back({j.x, j.y, s.width, s.height});
        }
        // On the synth panel, the small curve view and the lid tabs block labels as well.
        if (panel == PanelId::Synth) {
            obstacles.push_back(smallCurveView);
            obstacles.push_back(effectsLidZone);
            obstacles.push_back(trackingLidZone);
            paintSynthExtras();
        }
        if (panel == PanelId::Keyboard) paintKeyboardCase();
        for (const auto& w : widgets) {
            if (w.panel != panel) continue;
            switch (w.kind) {
                case WidgetKind::Slider: slider(w); break;
                case WidgetKind::Knob: knobScale(w); break;
                case WidgetKind::Lamp:
                case WidgetKind::Switch:
                case WidgetKind::KickButton: bezel(widgetRect(w), w.kind == WidgetKind::Lamp ? 6 : 3); break;
                case WidgetKind::Button: break;
            }
        }
        for (const auto& j : jacks)
            if (j.panel == panel) jack(j);
        // Labels last, so that they find their places around everything; the stacked faders'
        // names first, as they have only one place.
        for (const bool faders : {true, false})
        for (const auto& w : widgets) {
            // Widgets with no label, and those repeating the name of one above them in their
            // column, are skipped.
            if (w.panel != panel || w.label.empty() || repeatsAbove(w)) continue;
            // Widgets whose caps print their names get no label.
            if (!nameOnCap(widgetLook(w).bitmap).empty()) continue;
            const Rect r = widgetRect(w);
            const bool horizontalSlider = w.kind == WidgetKind::Slider && sliderSkins[static_cast<std::size_t>(w.skin)].horizontal &&
                                          sliderSkins[static_cast<std::size_t>(w.skin)].steps < 1;
            if (horizontalSlider != faders) continue;
            if (horizontalSlider) {
                faderName(std::string(w.label), r);
                continue;
            }
            // Other widgets prefer a label above; kick buttons prefer one on the right.
            placeLabel(std::string(w.label), r, true, w.kind == WidgetKind::KickButton);
        }
        for (const auto& j : jacks) {
            if (j.panel != panel || jackRepeatsAbove(j)) continue;
            const auto& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(j.panel, j.kind))];
            // A jack with a same-named jack below it in its column heads that column and prefers
            // its name above, where it reads for the whole column.
            bool headsAColumn = false;
            for (const auto& other : jacks)
                if (&other != &j && other.panel == j.panel && other.module == j.module && other.x == j.x &&
                    other.y > j.y && jackPrint(other.module, other.name) == jackPrint(j.module, j.name))
                    headsAColumn = true;
            placeLabel(jackPrint(j.module, j.name), {j.x, j.y, s.width, s.height}, headsAColumn, false, &j);
        }
    }

    // Stacked faders leave no room above or below: the name runs up the fader's left end, or up
    // its right end where the left has no room on the plate. It is centred on the fader, unless
    // a control reaches into its strip: then it moves along the strip, as little as keeps it
    // clear.
    void faderName(const std::string& text, const Rect& r) {
        double fitted = 6.0;
        while (fitted > 4.4 && textWidth(cr, text, fitted, true) > r.height - 1) fitted -= 0.2;
        const double centre = r.y + r.height / 2.0;
        struct Choice {
            double across;
            double along;
            double size;
            Rect box;
        };
        // Centred in a 7-pixel strip beside the fader, or pressed closer to the fader.
        const double acrossLeft[] = {r.x - 4.5, r.x - 3.5, r.x - 2.5};
        const double acrossRight[] = {r.x + r.width + 4.5, r.x + r.width + 3.5, r.x + r.width + 2.5};
        std::optional<Choice> chosen;
        // Left side first, then right; on each side, each distance from the fader, then smaller
        // sizes, then positions along it.
        for (const auto* side : {&acrossLeft, &acrossRight})
            for (const double across : *side)
                for (double size = fitted; size > 4.3 && !chosen; size -= 0.2)
                    for (int shift = 0; shift < r.height && !chosen; ++shift) {
                        // Shifts alternate around the centre: 0, -1, +1, -2, +2 and so on.
                        const double along = centre + (shift % 2 ? -1 : 1) * ((shift + 1) / 2);
                        const Rect run = textBox(text, along, across, size, 0.5);  // turned a quarter
                        // The box is measured as horizontal text and then has its axes swapped to
                        // stand upright.
                        const Rect box{run.y, run.x, run.height, run.width};
                        // The box must stay within the fader's rows, lie on its plate and miss
                        // every obstacle; other labels are not checked.
                        if (box.y < r.y || box.y + box.height > r.y + r.height || !placeableFor(box, r)) continue;
                        const auto covers = [&](const Rect& o) { return overlaps(box, o); };
                        if (std::any_of(obstacles.begin(), obstacles.end(), covers)) continue;
                        chosen = Choice{across, along, size, box};
                    }
        if (!chosen) {
            // With no place found, the name goes where the first try put it: on the left, 4.5 from
            // the fader, at the fitted size.
            const Rect run = textBox(text, centre, r.x - 4.5, fitted, 0.5);
            chosen = Choice{r.x - 4.5, centre, fitted, {run.y, run.x, run.height, run.width}};
        }
        const bool left = chosen->across < r.x;
        // A 7-pixel strip the fader's full height, on the chosen side, is kept as a label.
        labels.push_back({left ? r.x - 8 : r.x + r.width + 1, r.y, 7, r.height});
        cairo_save(cr);
        cairo_translate(cr, chosen->across, originY + chosen->along);
        // Turned a quarter anticlockwise, the text reads from bottom to top.
        cairo_rotate(cr, -pi / 2);
        drawText(cr, text, 0, 0, chosen->size, 0.5, pal.print);
        cairo_restore(cr);
        note(text, chosen->box);
    }

    void paintSynthExtras() {
        // The small curve view's screen.
        const Rect& v = smallCurveView;
        roundedRect(cr, v.x - 2.5, originY + v.y - 2.5, v.width + 5, v.height + 5, 3);
        setColour(cr, {0.02, 0.03, 0.03});
        cairo_fill_preserve(cr);
        setColour(cr, pal.line);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The lids' pull tabs.
        for (const Rect* zone : {&effectsLidZone, &trackingLidZone}) {
            drawPushButton(cr, zone->x, originY + zone->y, zone->width, zone->height, false, pal.titleBand);
            const double cx = zone->x + zone->width / 2.0, cy = originY + zone->y + zone->height / 2.0;
            setColour(cr, pal.titleText);
            cairo_move_to(cr, cx - 4, cy + 2);
            cairo_line_to(cr, cx + 4, cy + 2);
            cairo_line_to(cr, cx, cy - 3);
            cairo_close_path(cr);
            cairo_fill(cr);
            // The tab's label area is reserved before LID is printed, so later names keep off it.
            labels.push_back({zone->x + zone->width + 2, zone->y + 5, 26, 8});
            printAt("LID", zone->x + zone->width + 3, zone->y + zone->height / 2.0, 6.5, 0);
        }
        // The tracking rows' numbers, at the plate's edge beside their inputs.
        int row = 0;
        for (const auto& j : jacks) {
            if (j.panel != panel || j.module != "Tracking" || j.kind != JackKind::ModulationInput) continue;
            // Tracking inputs are numbered from 1 in the order the jacks list holds them.
            const std::string number = std::to_string(++row);
            const double cy = j.y + 10.0;
            printAt(number, j.x - 8, cy, 7, 0.5);
            labels.push_back({j.x - 11, static_cast<int>(cy) - 3, 6, 6});
        }
        // Sub-titles under the effects lid.
        printAt("CHORUS", 82, 312, 6.5, 0.5);
        printAt("DELAY", 166, 312, 6.5, 0.5);
        // Fixed boxes around the two sub-titles keep placed names off them.
        labels.push_back({60, 308, 44, 8});
        labels.push_back({146, 308, 40, 8});
    }

    void paintKeyboardCase() {
        const Rect& k = keyboardComponent;
        // The case: a wooden frame with a black felt strip behind the keys.
        roundedRect(cr, k.x - 10.5, originY + k.y - 12.5, k.width + 21, k.height + 22, 6);
        verticalGradient(cr, originY + k.y - 12, originY + k.y + k.height + 10, {0.36, 0.22, 0.13}, {0.20, 0.11, 0.06});
        cairo_fill_preserve(cr);
        setColour(cr, {0, 0, 0}, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // A dark red strip 5 rows high just behind the keys.
        cairo_rectangle(cr, k.x - 2, originY + k.y - 5, k.width + 4, 5);
        setColour(cr, {0.45, 0.06, 0.06});
        cairo_fill(cr);
        // The maker's badge, which also opens the about box.
        const Rect& a = aboutZone;
        // The badge's gradient stops 10 rows short of the zone's bottom.
        roundedRect(cr, a.x + 0.5, originY + a.y + 0.5, a.width - 1, a.height - 11, 4);
        verticalGradient(cr, originY + a.y, originY + a.y + a.height - 10, {0.85, 0.85, 0.87}, {0.50, 0.50, 0.54});
        cairo_fill_preserve(cr);
        setColour(cr, {0, 0, 0}, 0.7);
        cairo_stroke(cr);
        drawText(cr, "TRELMON V", a.x + a.width / 2.0, originY + a.y + 9, 10, 0.5, {0.08, 0.08, 0.10});
        drawText(cr, "MERVANE", a.x + a.width / 2.0, originY + a.y + 19, 6, 0.5, {0.25, 0.25, 0.28});
        // The strip under the keys.
        drawText(cr, "SEMI-MODULAR ANALOGUE SYNTHESIZER", k.x + k.width / 2.0, originY + 222, 9, 0.5, pal.print);
        drawText(cr, "3 OSCILLATORS  \xC2\xB7  5-MODE FILTER  \xC2\xB7  16-STEP SEQUENCER  \xC2\xB7  32 VOICES",
                 k.x + k.width / 2.0, originY + 238, 6.5, 0.5, mix(pal.print, pal.backdrop, 0.3), false);
    }
};

void drawBackground(cairo_t* cr, int skin, std::vector<PanelPrint>* prints = nullptr) {
    const Palette& pal = palettes[skin];
    cairo_rectangle(cr, 0, 0, editorWidth, backgroundHeight);
    setColour(cr, pal.backdrop);
    cairo_fill(cr);
    // Fine horizontal grain over the whole case.
    for (int y = 0; y < backgroundHeight; y += 3) {
        // Every third row gets a faint white line whose strength follows (y * 7) % 5.
        setColour(cr, {1, 1, 1}, 0.012 + 0.008 * ((y * 7) % 5) / 4.0);
        cairo_rectangle(cr, 0, y, editorWidth, 1);
        cairo_fill(cr);
    }
    // Side cheeks.
    for (double x : {0.0, static_cast<double>(editorWidth - 20)}) {
        // Cheeks 20 pixels wide at both sides, from below the toolbar down.
        cairo_rectangle(cr, x, toolbarHeight, 20, backgroundHeight - toolbarHeight);
        cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + 20, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.22, 0.13, 0.07);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 0.38, 0.23, 0.12);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.12, 0.06);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    drawToolbarStrip(cr, editorWidth);
    drawText(cr, "CH", 620, 13.5, 7, 0.5, {0.8, 0.8, 0.8});
    drawText(cr, "VOICES", 678, 13.5, 7, 0.5, {0.8, 0.8, 0.8});
    drawText(cr, "SKIN", 729, 13.5, 7, 0.5, {0.8, 0.8, 0.8});
    drawText(cr, "/", 230, 13.5, 9, 0.5, {0.6, 0.6, 0.6});
    drawText(cr, "/", 364, 13.5, 9, 0.5, {0.6, 0.6, 0.6});
    // The name strip above the synth panel (root rows 35 to 53 show in the window).
    const double nameY = toolbarHeight + 44;
    drawText(cr, "TRELMON V", 30, nameY, 13, 0, pal.print);
    drawText(cr, "SEMI-MODULAR SYNTHESIZER", 128, nameY, 7.5, 0, mix(pal.print, pal.backdrop, 0.3));
    drawText(cr, "MERVANE", editorWidth - 30, nameY, 9, 1, pal.titleBand);
    for (PanelId panel : {PanelId::Synth, PanelId::Sequencer, PanelId::Keyboard}) {
        // Each panel gets a fresh painter, so obstacles and names on one panel never affect
        // another; originY places the panel's rows below the toolbar.
        PanelPainter painter{.cr = cr,
                             .pal = pal,
                             .panel = panel,
                             .originY = static_cast<double>(panelRect(panel).y + toolbarHeight),
                             .obstacles = {},
                             .faderEnds = {},
                             .labels = {},
                             .rowNames = {},
                             .wordyNames = {},
                             .prints = prints};
        painter.paint();
    }
}

Rgb handleColour(int id) {
    // Handle bitmaps not listed take the black cap.
    switch (id) {
        case 2002: return {0.12, 0.12, 0.13};
        case 2004: return {0.16, 0.16, 0.18};
        case 2006: return {0.20, 0.20, 0.22};
        case 2008: return {0.16, 0.24, 0.42};
        case 2010: return {0.22, 0.22, 0.24};
        case 2012: return {0.86, 0.85, 0.80};
        case 2014: return {0.13, 0.13, 0.14};
        case 2016: return {0.86, 0.85, 0.80};
        case 2018: return {0.13, 0.13, 0.14};
        case 2020: return {0.35, 0.35, 0.38};
        case 2022: return {0.48, 0.10, 0.08};
        default: return capBlack;
    }
}

Rgb handleMark(int id) {
    // The light caps take dark marks; bitmaps not listed take a white mark.
    switch (id) {
        case 2012:
        case 2016: return {0.10, 0.10, 0.10};
        case 2010: return {0.95, 0.35, 0.20};
        default: return white;
    }
}

const SliderSkinLayout* sliderSkinWith(int bitmap) {
    // Matches either a handle or a shadow bitmap, and returns null when no skin uses it, which the
    // callers allow for.
    for (const auto& s : sliderSkins)
        if (s.handleBitmap == bitmap || s.shadowBitmap == bitmap) return &s;
    return nullptr;
}

// The two-position sideways levers move 4 pixels in a 14-pixel slot with an 11-pixel handle: drawn
// full width, the handle would stand a pixel beyond its slider at the right stop. It is drawn in
// the columns that stay inside at both stops, and its last column is left clear.
int leverDrawnWidth(const BitmapInfo& info, const SliderSkinLayout* s) {
    if (!s || !s->horizontal) return info.width;
    // Skins that are not sideways, or unknown, draw at full width. Otherwise a 14-pixel slot with
    // a travel of 4 leaves 10 columns of an 11-pixel handle.
    return std::min(info.width, s->width - s->travel);
}

}  // namespace

cairo_surface_t* drawSkinBitmap(const BitmapInfo& info) {
    // The canvas holds every frame: info.height() rows.
    Canvas canvas = newCanvas(info.width, info.height());
    cairo_t* cr = canvas.cr;
    switch (info.role) {
        case BitmapRole::Toolbar: drawToolbarBitmap(cr, info); break;
        // Background ids count skins in hundreds from 1000: an id of 1100 draws skin 1.
        case BitmapRole::Background: drawBackground(cr, (info.id - 1000) / 100); break;
        case BitmapRole::Lid: {
            const int skin = (info.id - 1000) / 100;
            // The id's offset within its skin's hundred picks the lid. At or past the tracking
            // lid's first bitmap it is the tracking lid, and the distance from that lid's first
            // bitmap is its roll position.
            const int within = info.id - 1000 - 100 * skin;
            const bool tracking = within >= trackingLid.firstBitmap - 1000;
            const int position = within - ((tracking ? trackingLid.firstBitmap : effectsLid.firstBitmap) - 1000);
            drawLid(cr, info, skin, position, tracking);
            break;
        }
        case BitmapRole::SliderHandle: {
            const SliderSkinLayout* s = sliderSkinWith(info.id);
            // Handles from 2100 up are levers, and those from 2104 up have the black paddle.
            if (info.id >= 2100)
                drawLever(cr, leverDrawnWidth(info, s), info.frameHeight, info.id >= 2104);
            else
                drawSliderHandle(cr, info.width, info.frameHeight, s && s->horizontal, handleColour(info.id),
                                 handleMark(info.id));
            break;
        }
        case BitmapRole::SliderShadow:
            if (info.id >= 2100)
                drawLeverShadow(cr, leverDrawnWidth(info, sliderSkinWith(info.id)), info.frameHeight);
            else
                drawSliderShadow(cr, info.width, info.frameHeight);
            break;
        case BitmapRole::Knob:
            // A knob bitmap that no skin uses stays blank.
            for (const auto& k : knobSkins)
                if (k.filmstripBitmap == info.id) {
                    drawKnobFilmstrip(cr, k);
                    break;
                }
            break;
        case BitmapRole::KnobShadow: drawKnobShadow(cr, info); break;
        case BitmapRole::Switch:
        case BitmapRole::SwitchShadow:
        case BitmapRole::Lamp:
            // Each frame is translated to its own rows, and frame 1 draws the second state.
            for (int f = 0; f < info.frames; ++f) {
                cairo_save(cr);
                cairo_translate(cr, 0, f * info.frameHeight);
                const double w = info.width, h = info.frameHeight;
                const bool second = f == 1;
                switch (info.id) {
                    case 4011: drawPushButton(cr, 0, 0, w - 1, h - 2, second, {0.78, 0.78, 0.80}); break;
                    // A black block offset 2 pixels right and 3 down.
                    case 4012:
                        roundedRect(cr, 2, 3, w - 2, h - 3, 3);
                        setColour(cr, {0, 0, 0});
                        cairo_fill(cr);
                        break;
                    case 4023: drawPushButton(cr, 0, 0, w, h, second, {0.80, 0.15, 0.10}); break;
                    case 4014: drawToggle(cr, w, h, second); break;
                    case 4018:
                    case 4019:
                    case 4020:
                    case 4021: {
                        drawPushButton(cr, 0, 0, w, h, second, {0.25, 0.25, 0.27});
                        // The sync caps take the curve colours in order and print the widget's
                        // name from nameOnCap.
                        const Rgb c = curveColours[info.id - 4018];
                        cairo_rectangle(cr, 3, 3, w - 6, 2);
                        setColour(cr, second ? c : mix(c, {0, 0, 0}, 0.7));
                        cairo_fill(cr);
                        drawText(cr, std::string(nameOnCap(info.id)), w / 2, 7.9, 6.5, 0.5,
                                 second ? white : Rgb{0.92, 0.92, 0.92});
                        break;
                    }
                    case 4022: {
                        roundedRect(cr, 0, 0, w, h, 1.5);
                        setColour(cr, {0.03, 0.03, 0.03});
                        cairo_fill(cr);
                        // Two halves split by a 1-pixel gap, with the lit half swapping between
                        // frames.
                        const double half = (w - 3) / 2;
                        cairo_rectangle(cr, 1, 1, half, h - 2);
                        setColour(cr, second ? Rgb{0.25, 0.20, 0.12} : levelColour);
                        cairo_fill(cr);
                        cairo_rectangle(cr, 2 + half, 1, half, h - 2);
                        setColour(cr, second ? levelColour : Rgb{0.25, 0.20, 0.12});
                        cairo_fill(cr);
                        break;
                    }
                    case 4024:
                    case 4025:
                    // The three rockers take the palettes in order.
                    case 4026: drawRocker(cr, w, h, second, palettes[info.id - 4024]); break;
                    case 4100: drawLed(cr, w / 2, h / 2, 4.2, {0.95, 0.12, 0.08}, second); break;
                    case 4101: drawLed(cr, w / 2, h / 2, 4.2, {1.0, 0.70, 0.10}, second); break;
                    default: break;
                }
                cairo_restore(cr);
            }
            break;
        case BitmapRole::Button:
        case BitmapRole::ButtonDisabled: drawButtonBitmap(cr, info); break;
        case BitmapRole::CurveWindow: drawCurveWindow(cr, info); break;
        case BitmapRole::KeyboardSlice:
            // Every slice whose bitmap is this id is drawn onto the same canvas.
            for (const auto& slice : keyboardSlices)
                if (slice.bitmap == info.id) drawKeyboardSlice(cr, info, slice);
            break;
        case BitmapRole::JackOverlay: drawJackOverlay(cr, info); break;
        case BitmapRole::ModulationJack: drawModulationJack(cr, info); break;
    }
    // Every role ends in flatten, keyed or not as info says.
    return flatten(canvas, info.keyed);
}

Rect jackPlate(const JackPlace& jack) {
    const JackSkinLayout& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(jack.panel, jack.kind))];
    switch (jack.kind) {
        // Outputs take a plate a pixel larger all round.
        case JackKind::Output: return {jack.x - 1, jack.y - 1, s.width + 2, s.height + 2};
        case JackKind::ModulationInput: return {jack.x, jack.y, s.width, s.height};
        case JackKind::Input: {
            // The hexagon of drawJackHole with its outline: flats left and right, points up and down.
            const double cx = jack.x + s.width / 2.0, cy = jack.y + s.height / 2.0;
            // The bounding box of drawJackHole's hexagon with its outline. For a 19-pixel square
            // at 0, 0, the centre is 9.5, across is about 6.98 and high is 8, giving x from 2 to
            // 17 and y from 1 to 18.
            const double across = inputNut * std::cos(pi / 6) + 0.4, high = inputNut + 0.4;
            const int left = static_cast<int>(std::floor(cx - across)), top = static_cast<int>(std::floor(cy - high));
            return {left, top, static_cast<int>(std::ceil(cx + across)) - left, static_cast<int>(std::ceil(cy + high)) - top};
        }
    }
    // Reached only for a kind outside the three handled above.
    return {jack.x, jack.y, s.width, s.height};
}

bool meetsPlate(const Rect& box, const Rect& plate) {
    const int left = std::max(box.x, plate.x), top = std::max(box.y, plate.y);
    const int columns = std::min(box.x + box.width, plate.x + plate.width) - left;
    const int rows = std::min(box.y + box.height, plate.y + plate.height) - top;
    // A negative overlap in either direction means the two are apart.
    if (columns < 0 || rows < 0) return false;
    // Boxes that only touch along an edge meet when the shared edge spans 2 or more pixels; a
    // single shared pixel does not count.
    if (columns == 0 || rows == 0) return columns + rows >= 2;
    constexpr int corner = 2;
    const bool cornerColumns = left + columns <= plate.x + corner || left >= plate.x + plate.width - corner;
    const bool cornerRows = top + rows <= plate.y + corner || top >= plate.y + plate.height - corner;
    // An overlap lying within 2 pixels of a plate's corner both across and down does not count: a
    // box covering only a plate's top-left 2 by 2 pixels does not meet it.
    return !(cornerColumns && cornerRows);
}

std::vector<TitleStrip> titleStrips() {
    std::vector<TitleStrip> strips;
    // One strip per module frame, in table order.
    for (const auto& m : moduleFrames) strips.push_back({m.panel, m.title, titleStrip(m)});
    return strips;
}

std::vector<PanelPrint> panelPrints(int skin) {
    std::vector<PanelPrint> prints;
    Canvas canvas = newCanvas(editorWidth, backgroundHeight);
    // The whole background is drawn off screen only to collect its prints, and the pixels are then
    // thrown away.
    drawBackground(canvas.cr, skin, &prints);
    cairo_destroy(canvas.cr);
    cairo_surface_destroy(canvas.surface);
    return prints;
}

}  // namespace trelmon::skins
