// Message dialogs of the editor and the preset library, shown through the support library's
// "ShowDialog" and the message-box layer.
#pragma once

#include <string>

namespace trelmon {

class MessageDialog {
public:
    // type 1 notice, 2 about box; secondButton may be none. Answers the button chosen (1 or 2),
    // 0 when nobody could answer (no display, the audio thread, or shown later because the store
    // lock is held by this thread), -1 when the support library or its export is missing (then
    // nothing is shown).
    static int show(int type, const std::string& title, const std::string& message, const std::string& firstButton,
                    const char* secondButton);
};

}  // namespace trelmon
