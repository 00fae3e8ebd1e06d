// The MIDI controller map of an instance: the controller (0 to 127) that drives each of the
// parameters 0 to 177, the up to 16 parameters that each controller drives, and MIDI learn, with
// the controller map file "save\controlMidi" that every instance reads when it is created and
// writes back when it changed.
//
// Several instances, in one process or in several, share that file. Each writes it as one change
// of the store, under the store's locks, after taking in what the others wrote since it last read
// or wrote the file: what this map changed is its own, every other assignment is the file's. So
// two instances that learn different controllers both keep their assignments, and when both
// changed one parameter the one that writes last decides it.
//
// Threads. The smoother reads the controllers' lists on the audio thread and the editor reads the
// parameters' controllers on its GUI thread, both without a lock: every entry is an atomic word,
// and it always holds -1 or a valid number. Changes come from the editor's thread (and from the
// constructor) under a small mutex, so two of them never interleave; learn completion runs on the
// audio thread and only tries that mutex: when the editor holds it at that moment, learning stays
// armed and the next controller completes it. The audio thread therefore never waits.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "ParameterIds.h"

namespace trelmon {

class CCPFileIO;
class PresetStoreConfig;

class MidiControlMap {
public:
    static constexpr int kAssignableParameters = trelmon::kAssignableParameterCount;
    static constexpr int kControllers = 128;
    static constexpr int kEntriesPerController = 16;
    static constexpr int kLearnCapacity = 16;
    // Keys have at most 29 characters: a longer word read from the file is cut here and is no key.
    static constexpr std::size_t kWordCapacity = 64;

    static constexpr bool isAssignable(int parameter) { return parameter >= 0 && parameter < kAssignableParameters; }
    static constexpr bool isController(int controller) { return controller >= 0 && controller < kControllers; }

    // Nothing assigned, learning disarmed, not modified.
    MidiControlMap();
    MidiControlMap(const MidiControlMap&) = delete;
    MidiControlMap& operator=(const MidiControlMap&) = delete;

    // --- Readers: any thread ------------------------------------------------------------------
    // The parameter's controller; -1 for none and for an id that is not assignable.
    int controllerOf(int parameter) const;
    // The parameter at one entry of a controller's list; -1 for a free entry and for numbers out
    // of range.
    int parameterAt(int controller, int entry) const;
    // Set by every change of an assignment; cleared only at creation.
    bool modified() const { return modified_.load(); }
    bool learning() const { return learnArmed_.load(); }
    // The number of parameters waiting for a controller.
    int learnCount();

    // --- Changes: the editor's thread ---------------------------------------------------------
    // Frees the parameter's entry in its controller's list, takes the first free entry of the new
    // controller's list (none when all 16 are taken) and makes it the parameter's controller; -1
    // unassigns. A parameter outside 0 to 177 or a controller outside -1 to 127 changes nothing.
    void assign(int parameter, int controller);
    // Every parameter and every list entry unassigned.
    void reset();
    // Every parameter on the controller loses it (the ones its full list left out too) and its
    // list becomes empty.
    void clearController(int controller);
    // Lists the parameter for the next controller and arms learning; a full list of 16 has its
    // last entry replaced. An id that is not assignable is not listed.
    void startLearn(int parameter);
    // Empties the learn list and disarms learning.
    void stopLearn();

    // --- Learn completion: the audio thread ---------------------------------------------------
    // While learning is armed, assigns every listed parameter to the controller in list order,
    // empties the list and disarms learning; answers whether it did. Never waits: when a change
    // holds the map, nothing happens and learning stays armed.
    bool completeLearn(int controller);

    // --- The controller map file ----------------------------------------------------------------
    // Unassigns everything (the modified flag is left alone), then reads key and controller pairs
    // until a read fails. A key of a parameter that cannot follow a controller (cables, curves,
    // the playing mode, the preset selection ...) is read over together with the word after it;
    // a word that is no key, or a number outside 0 to 127, drops its pair; a number that cannot be
    // read ends the reading with what was read so far. What it read is what the store holds for
    // mergeFromStore.
    void load(trelmon::CCPFileIO& file);
    // Writes "KEY n" lines for every parameter 0 to 177 with a key, -1 for none: 0, or -29 when a
    // line could not be written.
    int save(trelmon::CCPFileIO& file);
    // Brings the map up to date with the file as other instances left it: a parameter whose
    // controller this map did not change since it last read or wrote the file takes the file's
    // controller (a line with a number outside 0 to 127 unassigns it); one this map changed keeps
    // its own. A parameter without a line in the file (a damaged file) keeps what it has. The
    // modified flag is left alone: these are not this instance's changes.
    void mergeFromStore(trelmon::CCPFileIO& file);
    // The whole save of the store's file: under the lock between processes (and the process-wide
    // store lock), the file read and merged (mergeFromStore), then written through a temporary file
    // that replaces it whole. 0, or 1 when it could not be written (the old file stays). It waits
    // for other processes and for the disk: never on the audio thread.
    int saveToStore(const trelmon::PresetStoreConfig& config);

private:
    using Controllers = std::array<int, trelmon::kAssignableParameterCount>;
    // Reads key and number pairs until a read fails and hands each assignable parameter with its
    // number (any number) to take.
    template <typename Take>
    static void readPairs(trelmon::CCPFileIO& file, Take&& take);
    void moveLocked(int parameter, int controller);
    void assignLocked(int parameter, int controller);
    void removeFromList(int controller, int parameter);
    bool addToList(int controller, int parameter);
    void unassignAllLocked();

    std::mutex changes_;
    std::array<std::atomic<int>, kAssignableParameters> controllerOf_;
    std::array<std::array<std::atomic<int>, kEntriesPerController>, kControllers> parameters_;
    // The learn list is only touched with the mutex held; the armed flag is read without it.
    std::array<int, kLearnCapacity> learnList_{};
    int learnCount_ = 0;
    std::atomic<bool> learnArmed_{false};
    std::atomic<bool> modified_{false};
    // Each parameter's controller as the file held it when this map last read, merged or wrote
    // it: what differs from it is this instance's change. Touched with the mutex held.
    Controllers inStore_;
    // What the last save() wrote; it becomes inStore_ once the file is in place.
    Controllers written_;
};

// The controller map file of the store, opened with mode "r" or "w" inside the installation
// folder; none when it cannot be opened.
std::unique_ptr<trelmon::CCPFileIO> openControlMidiFile(const trelmon::PresetStoreConfig& config, const char* mode);

}  // namespace trelmon
