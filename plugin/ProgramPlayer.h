// What the preset session needs of the instance that plays its program when a preset replaces
// it: the sound silenced before, every parameter re-applied after (through the instance's one
// road of every change, CTrelmonv::setParameter), the host told, and the few facts about the
// calling thread and the cables that loading and saving depend on. CTrelmonv implements it.
#pragma once

#include <cstdint>

namespace trelmon {

class ProgramPlayer {
public:
    // Every note off, the engine cleared, the cables back on their pre-wired sources.
    virtual void silenceForNewProgram() = 0;
    // Every parameter of the program through setParameter with its stored value, so the engine,
    // the editor and the location follow the record (CTrelmonv::reapplyProgram).
    virtual void reapplyProgram() = 0;
    // The host shows the program anew.
    virtual void programReplaced() = 0;
    // The host's process level (offline, real time), asked on the audio thread.
    virtual std::int32_t processLevel() = 0;
    // Whether the calling thread is inside one of the host's audio calls, and whether it is
    // re-applying a whole program.
    virtual bool onAudioThread() const = 0;
    virtual bool reapplyingProgram() const = 0;
    // What a preset file's cables are written against: the default program's cable table and
    // the output each cable input is connected to now.
    virtual const std::int32_t* defaultCables() const = 0;
    virtual std::int32_t cableSourceOf(std::int32_t input) = 0;

protected:
    ~ProgramPlayer() = default;
};

}  // namespace trelmon
