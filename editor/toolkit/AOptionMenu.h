// An option menu whose entries carry integer tags (the jack menus: each entry names the output
// or command it stands for), with a user pointer and integer for its owner.
#pragma once

#include <array>
#include <string>

#include "CControls.h"

namespace trelmon {

class AOptionMenu : public COptionMenu {
public:
    static constexpr int kTagCapacity = 256;
    static constexpr int kNoTag = -1;

    AOptionMenu(const CRect& size, long tag, CControlListener* listener, void* userPointer, int userInteger);

    // Adds the entry and gives it the tag; false (and no tag) beyond the 256th entry. Entries with
    // the same text keep their own tags.
    bool addEntryWithTag(const std::string& text, int tag);
    // The tag of entry i; none outside the table or for an entry without one.
    int tagAt(int index) const;

    void* userPointer() const { return userPointer_; }
    int userInteger() const { return userInteger_; }

private:
    std::array<int, kTagCapacity> tags_;
    void* userPointer_;
    int userInteger_;
};

}  // namespace trelmon
