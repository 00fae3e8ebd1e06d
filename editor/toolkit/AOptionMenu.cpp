#include "AOptionMenu.h"

namespace trelmon {

AOptionMenu::AOptionMenu(const CRect& size, long tag, CControlListener* listener, void* userPointer, int userInteger)
    : COptionMenu(size, listener, tag), userPointer_(userPointer), userInteger_(userInteger) {
    tags_.fill(kNoTag);
}

bool AOptionMenu::addEntryWithTag(const std::string& text, int tag) {
    addEntry(text);
    // The entry just added, not the first one with its text: two outputs may share a name.
    const int index = getNbEntries() - 1;
    if (index < 0 || index >= kTagCapacity) return false;
    tags_[static_cast<std::size_t>(index)] = tag;
    return true;
}

int AOptionMenu::tagAt(int index) const {
    return index >= 0 && index < kTagCapacity ? tags_[static_cast<std::size_t>(index)] : kNoTag;
}

}  // namespace trelmon
