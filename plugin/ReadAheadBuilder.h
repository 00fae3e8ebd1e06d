// The builder behind an instance's preset reader (PresetReadAhead): one pass reads the presets
// a MIDI program change or bank select can reach into a new snapshot. Under the store lock, which
// its preset session holds around plan, it notes the store's counts, the places it reads and the
// file of each; then read takes each file under the lock of its own, so that a save or a load on
// another thread waits for one file at most, and keeps the record of every file that is as it
// was at the last pass. A reader pass reads the whole store while the process's memory budget
// allows; the first pass, and any beyond the budget, read every preset of the current sub-bank,
// the first preset of every sub-bank of the current bank and the place the audio thread waits
// for.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PresetLocation.h"
#include "PresetReadAhead.h"
#include "ProgramRecord.h"

namespace trelmon {

class PresetTree;

// The selection words of a record read ahead hold this until the file names them: a load then
// takes the place's own selection values instead (a file may carry its own, as a load reads it).
inline constexpr std::uint32_t kSelectionNotInFile = 0x7FC0BEEFu;
// The record word of a selection parameter (bank, sub-bank, preset).
std::size_t selectionWord(int id);
// A place the audio thread waits for, in one atomic word (bank, sub-bank and preset, 20 bits each).
std::int64_t packPlace(std::int32_t bank, std::int32_t subBank, std::int32_t preset);
void unpackPlace(std::int64_t packed, std::int32_t& bank, std::int32_t& subBank, std::int32_t& preset);

class ReadAheadBuilder {
public:
    struct Spot {
        std::int32_t bank, subBank, preset;
        bool operator<(const Spot& other) const;
        bool operator==(const Spot& other) const = default;
    };
    struct PlaceFile {
        Spot place;
        Spot source;  // where the preset lives: an "All" place's own bank
        std::string path;
    };
    // What a pass reads: the snapshot without its records, and the file of each of its places.
    struct Plan {
        std::unique_ptr<ReadAheadSnapshot> next;
        std::vector<PlaceFile> files;
    };

    // The store's own change count (0 when unknown), without waiting for another process that
    // works on it; a reader pass takes a change made elsewhere into the tree first, which tells
    // every instance. False when the store is busy and a snapshot is published: the reader looks
    // again at the next poll.
    static bool readDiskGeneration(PresetTree& tree, const ReadAheadSnapshot* published, PresetReadAhead::Pass pass,
                                   std::uint64_t& disk);
    // Under the store lock: the counts and the places of the next snapshot, around the instance's
    // place and the place its audio thread waits for. No plan (a null snapshot) when the
    // published snapshot holds these places of the store as it is.
    Plan plan(PresetTree& tree, const ReadAheadSnapshot* published, PresetReadAhead::Pass pass, std::uint64_t generation,
              std::uint64_t disk, const PresetLocation& at, const std::atomic<std::int64_t>& wantedPlace) const;
    // The files, one at a time under the store lock, through the scratch record (which is used
    // only under that lock). A change of the store meanwhile ends the pass with nothing: the
    // change has woken the reader for the next one.
    std::unique_ptr<ReadAheadSnapshot> read(PresetTree& tree, Plan plan, const std::atomic<std::uint64_t>& storeGeneration,
                                            trelmon::ProgramRecord& scratch);

private:
    // The records of the last pass, by preset file, with the stamp each file had.
    struct CachedRecord {
        std::uint64_t stamp = 0;
        std::shared_ptr<const ReadAheadRecord> record;
        // The folder that holds the file; a renumbering that puts another preset's folder at the
        // path puts another file there too.
        trelmon::FolderIdentity folder;
    };
    std::map<std::string, CachedRecord> records_;
};

}  // namespace trelmon
