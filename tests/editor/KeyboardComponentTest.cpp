// [TrelmonKeyboardComponent] the keys a press plays, the keys that light for notes from any
// source (MIDI, the mouse through the plug-in), and the slice frames they show.
#include <optional>
#include <vector>

#include "BitmapCache.h"
#include "EditorFixture.h"
#include "InstrumentInterface.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"
#include "TrelmonKeyboardPanel.h"
#include "TrelmonKeyboardComponent.h"

namespace trelmon {

namespace {

struct PlayedNote {
    int note;
    int velocity;
    bool operator==(const PlayedNote&) const = default;
};

class RecordingInstrument : public InstrumentInterface {
public:
    RecordingInstrument() : InstrumentInterface(nullptr) {}
    void playNote(int note, int velocity, int) override { played.push_back({note, velocity}); }
    void stopNote(int note, int) override { played.push_back({note, 0}); }
    std::vector<PlayedNote> played;
};

struct PressCase {
    const char* what;
    int px, py;
    std::optional<int> note;
};

const PressCase kPressCases[] = {
    {"front part at the left edge", 0, 125, 36},
    {"front part of middle C", 350, 120, 60},
    {"front part at the right edge", 690, 120, 84},
    {"black key behind middle C", 360, 10, 61},
    {"back part, third black-key slot (no key)", 90, 10, std::nullopt},
    {"back left corner, before the first slot", 0, 0, std::nullopt},
    {"back right corner, past the top C", 692, 0, std::nullopt},
    {"back right, where the rule names 85 to 87", 680, 40, std::nullopt},
};

// The slice that shows middle C (5015) is slice 14.
constexpr int kMiddleCSlice = 14;

}  // namespace

TEST(KeyboardComponent, APressPlaysItsKeyAtVelocity64AndOnlyThatKeyStops) {
    // The keyboard's bitmaps are the editor's: this test stands for the editor that uses them.
    struct BitmapUser {
        BitmapUser() { BitmapCache::addUser(); }
        ~BitmapUser() { BitmapCache::removeUser(); }
    } bitmapUser;
    RecordingInstrument instrument;
    TrelmonGuiInterface gui;
    TrelmonKeyboardComponent keyboard(&instrument, &gui);
    EXPECT_EQ(keyboard.x(), 200);
    EXPECT_EQ(keyboard.y(), 57);
    for (const PressCase& c : kPressCases) {
        SCOPED_TRACE(c.what);
        instrument.played.clear();
        EXPECT_TRUE(keyboard.onMouseDown(c.px, c.py, kLButton));
        EXPECT_TRUE(keyboard.onMouseDrag(500, 120)) << "dragging to another key plays nothing more";
        EXPECT_TRUE(keyboard.onMouseUp(500, 120));
        if (c.note)
            EXPECT_EQ(instrument.played, (std::vector<PlayedNote>{{*c.note, 64}, {*c.note, 0}}));
        else
            EXPECT_TRUE(instrument.played.empty()) << "a press outside the keys plays and stops nothing";
    }
}

TEST_F(EditorFixture, TheEditorsKeyboardLightsNotesFromMidiAndFromItsOwnPress) {
    store(trelmon::SettingValue::Page, 1);  // the lower panels, with the keyboard
    create();
    ASSERT_TRUE(open());
    host->dispatch(effMainsChanged, 0, 1);
    auto& keyboard = dynamic_cast<TrelmonKeyboardComponent&>(*editor().rootPanel()->keyboardPanel()->keyboard());
    // A keyboard point in the window: the keyboard panel is at root row 823, the window shows
    // root row `scroll` at its row 27. (A scripted press is released within the same pass, so
    // the mouse's own notes are checked on the component alone, above.)
    auto at = [&](int x, int y) { return CPoint{200 + x, 823 + 57 + y - scroll() + 27}; };
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    auto render = [&] { host->processReplacing(outputs, outputs, 64); };

    // MIDI notes 60 and 61 (both in slice 5015) and 90, which no key shows.
    host->sendMidi({{0, 0x90, 60, 100}, {0, 0x90, 61, 100}, {0, 0x90, 90, 100}});
    render();
    EXPECT_EQ(keyboard.frameOfSlice(kMiddleCSlice), 0) << "nothing shows before the idle pass";
    idle();
    EXPECT_TRUE(keyboard.isHeld(60));
    EXPECT_EQ(keyboard.frameOfSlice(kMiddleCSlice), 4 + 2) << "two keys of one slice: the combined frame";
    EXPECT_EQ(keyboard.frameOfSlice(kMiddleCSlice - 1), 1) << "5014 shows middle C as its third key";
    for (int slice = 0; slice < 28; ++slice) {
        if (slice < kMiddleCSlice - 1 || slice > kMiddleCSlice) {
            EXPECT_EQ(keyboard.frameOfSlice(slice), 0) << slice;
        }
    }
    // A press in a gap between black keys plays nothing, so nothing lights.
    window().press(at(90, 10), kLButton);
    window().release(at(90, 10));
    idle();
    render();
    idle();
    for (int slice = 0; slice < kMiddleCSlice - 1; ++slice) EXPECT_EQ(keyboard.frameOfSlice(slice), 0) << slice;

    // All notes off (controller 123) releases every key.
    host->sendMidi({{0, 0xB0, 123, 0}});
    render();
    idle();
    EXPECT_EQ(keyboard.frameOfSlice(kMiddleCSlice), 0);
    EXPECT_FALSE(keyboard.isHeld(90));
}

}  // namespace trelmon
