// What the MIDI input plays on: the instance's notes, its parameters through the one road of
// every change (CTrelmonv::setParameter), and its editor, told when a MIDI selection moved the
// preset place. CTrelmonv implements it; the MIDI input calls it on the audio thread.
#pragma once

namespace trelmon {

class PlayedInstrument {
public:
    // Velocity 0 releases; note -1 with velocity 0 releases every note. The third is ignored.
    virtual void playNote(int note, int velocity, int unused) = 0;
    virtual void setParameter(int id, float value) = 0;
    // The stored value.
    virtual float getParameter(int id) = 0;
    virtual void presetPlaceChanged() = 0;

protected:
    ~PlayedInstrument() = default;
};

}  // namespace trelmon
