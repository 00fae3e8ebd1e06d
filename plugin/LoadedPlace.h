// Which preset the instance loaded last, and where that preset is in the store now. A MIDI program
// change whose selection is that place loads nothing, so an edit of the sound stays; the audio
// thread asks without a lock. Every road that makes a preset the loaded one goes through here: a
// load from its file, a load from memory on the audio thread, a save, a chunk restore, and the
// search again after the store's lists changed.
//
// A preset is known by its folder (FolderIdentity). Names and places both change under a rename
// or a delete that another instance or process makes: a rename re-sorts the list and renumbers
// the folders, a delete renumbers those after it. Neither tells whether an entry is still the
// preset loaded, and taking the entry that now has its place, or a namesake, for it would have a
// Save write its sound over another preset. The folder goes with the preset through every rename
// and renumbering, in the "All" bank too, where the same names can stand for presets of two banks.
// So the loaded preset is found again under the names another window gave it, and a preset that
// was deleted is found nowhere. The loaded names stay those the instance took: the editor takes
// the new ones when the user chooses the preset again.
//
// Only names are known after a chunk restore, and where the folder cannot be read: the preset is
// then looked for by its names (and, in the "All" bank, the name of the bank it comes from), and
// its folder is taken once it is found.
//
// Threads. The place is one atomic word that any thread reads, and that the audio thread writes
// when it loads from memory; the rest of the identity is read and written only under the store
// lock. A load from memory cannot write names: its names, its folder and the bank it comes from
// follow when a thread that holds the lock takes them over (adopt).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "CCPFileIO.h"
#include "PresetLocation.h"

namespace trelmon {

class PresetTree;

// The index of the first of `count` entries with the name, or `first` when that entry has it;
// -1 when none has.
template <typename NameOf>
std::int32_t indexOfName(std::string_view name, std::int32_t first, std::int32_t count, NameOf&& nameOf) {
    if (first >= 0 && first < count && nameOf(first) == name) return first;
    for (std::int32_t i = 0; i < count; ++i)
        if (nameOf(i) == name) return i;
    return -1;
}

class LoadedPlace {
public:
    struct Place {
        std::int32_t bank = 0;
        std::int32_t subBank = 0;
        std::int32_t preset = 0;
    };

    LoadedPlace() = default;
    LoadedPlace(const LoadedPlace&) = delete;
    LoadedPlace& operator=(const LoadedPlace&) = delete;

    // Any thread, without a lock: whether this is the place of the preset loaded last.
    bool isAt(std::int32_t bank, std::int32_t subBank, std::int32_t preset) const;
    // The audio thread, after a load from memory: the place now, the identity with adopt.
    void loadedFromMemory(const Place& place);

    // --- Under the store lock --------------------------------------------------------------------
    // The preset at this place of the tree is the loaded one (a load from its file, a save). The
    // caller has given the location the preset's names as its loaded names.
    void take(const PresetTree& tree, const Place& place);
    // The rest of the identity of a preset loaded from memory: its folder, and the bank it comes
    // from when it is a preset of the "All" bank (empty otherwise).
    void adopt(bool inAllBank, std::string_view sourceBank, const FolderIdentity& folder);
    // A restored chunk names its preset by the three names only.
    void takeNamesOnly();
    // The preset is not in the store (or not known): every selection loads. Its identity stays,
    // so that it is found again should the store list it again (an entry left out while its name
    // file could not be read).
    void forget();
    // Where the preset is now: the place of its folder, in the "All" bank when it was loaded from
    // there, whatever its names; none when no entry has its folder. Without a folder, where the
    // location's loaded names lead, at the place it had when it is still the same preset there; an
    // identity of names only is looked for at `first` first, since nothing else tells namesakes
    // apart.
    std::optional<Place> find(const PresetTree& tree, const PresetLocation& at, const Place& first) const;
    // Any thread: the place of the preset loaded last, none when it is not known.
    std::optional<Place> place() const;
    // Under the store lock: the folder of the preset loaded last, unknown while only its names are.
    FolderIdentity folder() const { return namesOnly_ ? FolderIdentity{} : folder_; }

private:
    bool matches(const PresetTree& tree, const PresetLocation& at, const Place& place) const;

    // The place packed in one word (packPlace), -1 for none.
    std::atomic<std::int64_t> packed_{-1};
    // The identity beyond the loaded names: its folder, whether it is an "All" preset and the
    // bank it comes from, unless only the names are known.
    bool namesOnly_ = true;
    bool inAllBank_ = false;
    PresetLocation::Name sourceBank_{};
    FolderIdentity folder_{};
};

}  // namespace trelmon
