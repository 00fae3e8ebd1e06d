// The four-octave keyboard of the keyboard panel, drawn in perspective from 28 slices whose
// filmstrips show their keys in every combination of held and released. It lights the notes that
// are held, whatever played them, and plays a note with velocity 64 while it is pressed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "AComponent.h"
#include "TrelmonGuiInterface.h"

namespace trelmon {

class CBitmap;
class InstrumentInterface;

class TrelmonKeyboardComponent : public AComponent, public KeybNoteListener {
public:
    // Registers itself as the keyboard listener of the GUI interface.
    TrelmonKeyboardComponent(InstrumentInterface* instrument, TrelmonGuiInterface* gui);
    ~TrelmonKeyboardComponent() override;

    // --- KeybNoteListener (any thread: a flag per note, no allocation) --------------------------
    // A negative note releases every key; notes above 127 change nothing.
    void noteOn(int note) override;
    void noteOff(int note) override;

    // --- AComponent ----------------------------------------------------------------------------
    void paint(CDrawContext* context, int x, int y) override;
    // A changed key asks for a repaint here, on the GUI thread.
    void onIdle() override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    // Dragging across the keys keeps the first note.
    bool onMouseMove(int, int) override { return true; }
    bool onMouseDrag(int, int) override { return true; }
    bool onHoverEnd() override { return true; }

    // The note a press at this point plays, if any: only the keys the keyboard shows play.
    static std::optional<int> noteAtPoint(int x, int y);
    bool isHeld(int note) const;
    // The filmstrip frame slice i shows now.
    int frameOfSlice(int slice) const;

    static constexpr int kVelocity = 64;

private:
    struct Slice {
        CBitmap* bitmap;
        int noteA, noteB, noteC;
        int x, width;
    };

    InstrumentInterface* instrument_;
    TrelmonGuiInterface* gui_;
    std::array<Slice, 28> slices_{};
    std::array<std::atomic<std::uint8_t>, 128> held_{};
    std::atomic<bool> keysChanged_{false};
    std::optional<int> playing_;
};

}  // namespace trelmon
