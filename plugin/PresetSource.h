// Where the preset session's selections count places and load presets from: the shared preset
// tree and its preset files. The session answers for the tree itself; a test stands in with
// counts of its own and records the loads, to pin the selection arithmetic without a store.
#pragma once

#include <cstdint>

namespace trelmon {

class PresetSource {
public:
    // Banks including the "All" bank.
    virtual std::int32_t bankCount() = 0;
    virtual std::int32_t subBankCount(std::int32_t bank) = 0;
    // -1 for a sub-bank of a real bank that does not exist, 0 for one of the "All" bank.
    virtual std::int32_t presetCount(std::int32_t bank, std::int32_t subBank) = 0;
    // Loads the preset at the session's current place: 0, or 1 when its file cannot be opened.
    virtual int loadCurrentPreset() = 0;

protected:
    ~PresetSource() = default;
};

}  // namespace trelmon
