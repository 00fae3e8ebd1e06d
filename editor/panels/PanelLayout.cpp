/*
 * Gathers every skin bitmap into one catalogue sorted by id, built at compile time, and works out
 * the keyboard's key geometry. buildCatalogue takes entries from the toolbar table and the skin
 * tables, skips repeated ids, checks the count against bitmapCount and sorts, so that findBitmap
 * can binary-search. For the keyboard there are two lookups. keyboardNoteAtPoint inverts the
 * perspective mapping to get a note from a pixel. keyboardKeyDrawnAt tests against key outlines
 * built once by buildDrawnKeyboard, which are clamped so that each edge stays inside the slice
 * that draws its keys.
 */
#include "PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace trelmon::layout {

namespace {

// The toolbar's pictures: its controls' rectangles give their sizes; kick buttons, the MIDI lamp
// and the on/off switch stack two frames.
struct ToolbarBitmap {
    int id;
    int width;
    // The height of one frame; the picture holds `frames` of them stacked.
    int frameHeight;
    int frames;
};
constexpr ToolbarBitmap toolbarBitmaps[] = {
    {129, 36, 21, 2},  // save
    {130, 36, 21, 1},  // save to
    {131, 36, 21, 1},  // save to, pressed
    {132, 36, 21, 1},  // browse banks
    {133, 36, 21, 1},  // browse banks, pressed
    {134, 90, 17, 1},  // name field and small menus
    {135, 36, 21, 1},  // sub-bank menu
    {136, 36, 21, 1},  // sub-bank menu, pressed
    {137, 36, 21, 1},  // preset menu
    {138, 36, 21, 1},  // preset menu, pressed
    {139, 36, 21, 2},  // import
    {140, 36, 21, 1},  // export
    {141, 36, 21, 1},  // export, pressed
    {146, 15, 10, 2},  // next preset
    {147, 15, 10, 2},  // previous preset
    {148, 36, 21, 2},  // MIDI activity lamp
    {149, 21, 21, 2},  // cord magnet
    {150, 35, 21, 2},  // view mode 0
    {151, 35, 21, 2},  // view mode 1
    {152, 35, 21, 2},  // view mode 2
    {200, 16, 10, 2},  // height + 10
    {201, 16, 10, 2},  // height - 10
};

// The static_assert below fails the build unless the slice widths add up to exactly keyboardWidth.
constexpr int keyboardSliceBitmapWidthSum() {
    int sum = 0;
    for (const auto& slice : keyboardSlices) sum += slice.width;
    return sum;
}
static_assert(keyboardSliceBitmapWidthSum() == keyboardWidth, "the slices tile the keyboard");

// Because catalogue is constexpr, any throw or out-of-range write here stops compilation instead
// of failing at run time.
constexpr std::array<BitmapInfo, bitmapCount> buildCatalogue() {
    std::array<BitmapInfo, bitmapCount> all{};
    int n = 0;
    auto add = [&](BitmapInfo info) {
        // An id already present is skipped, so a bitmap shared by two records is listed once with
        // the first record's sizes and role.
        for (int i = 0; i < n; ++i)
            if (all[static_cast<std::size_t>(i)].id == info.id) return;  // shared by two skin records
        all[static_cast<std::size_t>(n++)] = info;
    };
    for (const auto& t : toolbarBitmaps) add({t.id, t.width, t.frameHeight, t.frames, false, BitmapRole::Toolbar});
    // Each skin adds its background and one picture per lid state for both lids.
    for (int s = 0; s < skinCount; ++s) {
        add({backgroundBitmap(s), editorWidth, backgroundHeight, 1, false, BitmapRole::Background});
        for (int p = 0; p < lidPictures; ++p) {
            add({lidBitmap(effectsLid, s, p), effectsLid.root.width, effectsLid.root.height, 1, true, BitmapRole::Lid});
            add({lidBitmap(trackingLid, s, p), trackingLid.root.width, trackingLid.root.height, 1, true,
                 BitmapRole::Lid});
        }
    }
    for (const auto& s : sliderSkins) {
        add({s.handleBitmap, s.handleWidth, s.handleHeight, 1, true, BitmapRole::SliderHandle});
        add({s.shadowBitmap, s.handleWidth, s.handleHeight, 1, true, BitmapRole::SliderShadow});
    }
    for (const auto& k : knobSkins) {
        // A knob skin with exactly two frames is catalogued as a switch.
        const bool isSwitch = k.frames == 2;
        add({k.filmstripBitmap, k.frameWidth, k.frameHeight, k.frames, true,
             isSwitch ? BitmapRole::Switch : BitmapRole::Knob});
        if (k.shadowBitmap != noBitmap)
            add({k.shadowBitmap, k.frameWidth, k.frameHeight, k.frames, true, BitmapRole::KnobShadow});
    }
    for (std::size_t i = 0; i < switchSkins.size(); ++i) {
        const auto& s = switchSkins[i];
        // Switch skins 1 and 2 are the lamps.
        const bool isLamp = i == 1 || i == 2;
        add({s.filmstripBitmap, s.frameWidth, s.frameHeight, s.frames, true, isLamp ? BitmapRole::Lamp : BitmapRole::Switch});
        if (s.shadowBitmap != noBitmap)
            add({s.shadowBitmap, s.frameWidth, s.frameHeight, s.frames, true, BitmapRole::SwitchShadow});
    }
    for (const auto& b : buttonSkins) {
        add({b.stateBitmap, b.width, b.frameHeight, 2, true, BitmapRole::Button});
        if (b.disabledBitmap != noBitmap)
            add({b.disabledBitmap, b.width, b.frameHeight, 1, true, BitmapRole::ButtonDisabled});
    }
    // The curve window's bitmap id is fixed here rather than taken from a table.
    add({4517, curveWindowBackground.width, curveWindowBackground.height, 1, false, BitmapRole::CurveWindow});
    for (const auto& slice : keyboardSlices)
        add({slice.bitmap, slice.width, keyboardHeight, keyboardSliceFrames, false, BitmapRole::KeyboardSlice});
    // From the jack skins, only record 1's overlay and record 2's level-ring filmstrip are added.
    add({jackSkins[1].overlayBitmap, jackSkins[1].width, jackSkins[1].height, 1, true, BitmapRole::JackOverlay});
    add({jackSkins[2].bitmap, jackSkins[2].width, jackSkins[2].height, jackSkins[2].levelFrames, true,
         BitmapRole::ModulationJack});
    // The count of distinct ids must equal bitmapCount exactly; too many would already have
    // written past the array.
    if (n != bitmapCount) throw "the catalogue must hold every skin bitmap once";
    // Sorting by id is what findBitmap's lower_bound relies on.
    std::sort(all.begin(), all.end(), [](const BitmapInfo& a, const BitmapInfo& b) { return a.id < b.id; });
    return all;
}

constexpr auto catalogue = buildCatalogue();

// ---- keyboard geometry ----

constexpr int whiteOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int noBlackKey = -1;
// A black key is one semitone above the white key at the same index; the slots after the third and
// seventh white key (indices 2 and 6) have none.
constexpr int blackOffsets[7] = {0, 2, noBlackKey, 5, 7, 9, noBlackKey};
constexpr int whiteKeyCount = 29;  // four octaves and the top C

// Where the hit test's perspective puts the key coordinate u on row py.
float columnOf(float u, float py) {
    const float w = static_cast<float>(keyboardWidth);
    const float h = static_cast<float>(keyboardHeight);
    // The scale runs linearly from (w - narrowing)/w at row 0 to 1 at row h, pulling the back rows
    // in towards the centre; at py = h the column equals u.
    const float scale = (w - keyboardPerspectiveNarrowing * (h - py) / h) / w;
    return (u - static_cast<float>(keyboardWidth / 2)) * scale + w / 2.0f;
}

// For example, white index 9 is octave 1, offset whiteOffsets[2] = 4, giving the lowest note plus
// 16.
int whiteNote(int whiteIndex) { return keyboardLowestNote + 12 * (whiteIndex / 7) + whiteOffsets[whiteIndex % 7]; }

// The slice whose notes include both a and b.
const KeyboardSlice* sliceHolding(int a, int b) {
    // The first slice listing both notes; null when no slice holds both.
    for (const auto& slice : keyboardSlices) {
        const bool hasA = slice.noteA == a || slice.noteB == a || slice.noteC == a;
        const bool hasB = slice.noteA == b || slice.noteB == b || slice.noteC == b;
        if (hasA && hasB) return &slice;
    }
    return nullptr;
}

// A key edge runs straight from the back row to the front row; each end follows the hit test's
// perspective but stays inside the slice that shows both keys it separates, so that every slice
// only ever shows its own keys.
struct KeyEdge {
    float back;
    float front;
    // Linear between the two rows: back at py = 0 and front at py = keyboardHeight.
    float at(float py) const { return back + (front - back) * py / static_cast<float>(keyboardHeight); }
};

struct BlackKey {
    int note;
    float backLeft, backRight, frontLeft, frontRight;  // at row 0 and at the black row's bottom
};

struct DrawnKeyboard {
    // 29 white keys have 30 edges; the 28 slots over four octaves hold 4 × 5 = 20 black keys.
    std::array<KeyEdge, whiteKeyCount + 1> whiteEdges{};
    std::array<BlackKey, 20> blackKeys{};
    int blackCount = 0;
};

DrawnKeyboard buildDrawnKeyboard() {
    DrawnKeyboard kb;
    const float h = static_cast<float>(keyboardHeight);
    for (int edge = 0; edge <= whiteKeyCount; ++edge) {
        const float u = keyboardWhiteOrigin + keyboardWhiteKeyWidth * static_cast<float>(edge);
        float lo = 0.0f;
        float hi = static_cast<float>(keyboardWidth - 1);
        // The two outer edges are only kept within the component; inner edges stay one pixel
        // inside the slice that shows both keys they separate.
        if (edge > 0 && edge < whiteKeyCount) {
            const KeyboardSlice* slice = sliceHolding(whiteNote(edge - 1), whiteNote(edge));
            lo = static_cast<float>(slice->x + 1);
            hi = static_cast<float>(slice->x + slice->width - 2);
        }
        kb.whiteEdges[static_cast<std::size_t>(edge)] = {std::clamp(columnOf(u, 0.0f), lo, hi),
                                                         std::clamp(columnOf(u, h), lo, hi)};
    }
    // A black key is about three fifths of a white key wide and sits in the middle of its slot.
    const float halfWidth = 0.3f * keyboardWhiteKeyWidth;
    // Stopping before the last slot leaves no black key above the top C.
    for (int slot = 0; slot < whiteKeyCount - 1; ++slot) {
        if (blackOffsets[slot % 7] == noBlackKey) continue;
        const int note = whiteNote(slot) + 1;
        const KeyboardSlice* slice = sliceHolding(note, note);
        const float lo = static_cast<float>(slice->x + 1);
        const float hi = static_cast<float>(slice->x + slice->width - 1);
        const float centreU = keyboardBlackOrigin + keyboardWhiteKeyWidth * (static_cast<float>(slot) + 0.5f);
        auto place = [&](float py, float& left, float& right) {
            // The width of one key unit at row py, so the black key narrows with the perspective
            // like the white keys.
            const float scale = columnOf(1.0f, py) - columnOf(0.0f, py);
            const float half = halfWidth * scale;
            // The centre is clamped so that the whole key, not just its centre, stays inside its
            // slice.
            const float centre = std::clamp(columnOf(centreU, py), lo + half, hi - half);
            left = centre - half;
            right = centre + half;
        };
        BlackKey key{note, 0, 0, 0, 0};
        place(0.0f, key.backLeft, key.backRight);
        // The front outline lies at the black row's bottom, which is where keyboardKeyDrawnAt's
        // interpolation ends.
        place(static_cast<float>(keyboardBlackRowBottom), key.frontLeft, key.frontRight);
        kb.blackKeys[static_cast<std::size_t>(kb.blackCount++)] = key;
    }
    return kb;
}

const DrawnKeyboard& drawnKeyboard() {
    // Built on the first call; a function-local static is initialised once, even with concurrent
    // callers.
    static const DrawnKeyboard kb = buildDrawnKeyboard();
    return kb;
}

}  // namespace

std::span<const BitmapInfo> bitmapCatalogue() { return catalogue; }

const BitmapInfo* findBitmap(int resourceId) {
    const auto it = std::lower_bound(catalogue.begin(), catalogue.end(), resourceId,
                                     [](const BitmapInfo& info, int id) { return info.id < id; });
    // Null when the id is not in the catalogue.
    return it != catalogue.end() && it->id == resourceId ? &*it : nullptr;
}

bool isBlackKey(int note) {
    // The double modulo keeps negative notes in 0 to 11: -1 gives ((-1 % 12) + 12) % 12 = 11.
    const int pitch = ((note % 12) + 12) % 12;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

std::optional<int> keyboardNoteAtPoint(int px, int py) {
    const float w = static_cast<float>(keyboardWidth);
    const float h = static_cast<float>(keyboardHeight);
    const float x = static_cast<float>(px);
    const float y = static_cast<float>(py);
    // This inverts columnOf: the offset from the centre is divided by the row's scale instead of
    // multiplied.
    const float u = w * (x - w / 2.0f) / (w - keyboardPerspectiveNarrowing * (h - y) / h) +
                    static_cast<float>(keyboardWidth / 2);
    // Rows below the black row use the white-key grid; rows at or above it use the black-key grid
    // with its own origin.
    const bool front = py > keyboardBlackRowBottom;
    const float k = (u - (front ? keyboardWhiteOrigin : keyboardBlackOrigin)) / keyboardWhiteKeyWidth;
    // Far outside the component the perspective divides by almost nothing.
    if (!std::isfinite(k) || std::fabs(k) > 1000.0f) return std::nullopt;
    const int octave = static_cast<int>(k / 7.0f);
    // For example, k = 9.4 gives octave 1 and index 2: a white note of the lowest plus 12 + 4,
    // while on the black row index 2 finds noBlackKey and gives no note.
    const int index = static_cast<int>(k - 7.0f * static_cast<float>(octave));
    // Left of the first key the index turns negative; it names no key of the table.
    if (index < 0 || index > 6) return std::nullopt;
    const int offset = front ? whiteOffsets[index] : blackOffsets[index];
    if (offset == noBlackKey) return std::nullopt;
    const int note = (front ? keyboardLowestNote : keyboardLowestNote + 1) + 12 * octave + offset;
    // Only notes in the MIDI range 0 to 127 are returned.
    if (note < 0 || note > 127) return std::nullopt;
    return note;
}

std::optional<int> keyboardKeyDrawnAt(int px, int py) {
    if (px < 0 || px >= keyboardWidth || py < 0 || py >= keyboardHeight) return std::nullopt;
    const DrawnKeyboard& kb = drawnKeyboard();
    // Each pixel is tested at its centre.
    const float x = static_cast<float>(px) + 0.5f;
    const float y = static_cast<float>(py) + 0.5f;
    // Black keys are tested first because they lie over the white keys in the back rows.
    if (py <= keyboardBlackRowBottom) {
        // t runs from near 0 at the top row to just under 1 at the black row's bottom, blending
        // back and front outlines.
        const float t = y / static_cast<float>(keyboardBlackRowBottom + 1);
        for (int i = 0; i < kb.blackCount; ++i) {
            const BlackKey& key = kb.blackKeys[static_cast<std::size_t>(i)];
            const float left = key.backLeft + (key.frontLeft - key.backLeft) * t;
            const float right = key.backRight + (key.frontRight - key.backRight) * t;
            if (x >= left && x < right) return key.note;
        }
    }
    if (x < kb.whiteEdges[0].at(y) || x >= kb.whiteEdges[whiteKeyCount].at(y)) return std::nullopt;
    // The first edge right of x closes the key to its left: an x between edges 2 and 3 gives
    // whiteNote(2).
    for (int edge = 1; edge <= whiteKeyCount; ++edge)
        if (x < kb.whiteEdges[static_cast<std::size_t>(edge)].at(y)) return whiteNote(edge - 1);
    return std::nullopt;
}

}  // namespace trelmon::layout
