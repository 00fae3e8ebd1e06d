// The one road of every message box. Each box is written as one line on standard error; it is
// also shown through the dialog program when a display is there and the caller is not the audio
// thread, which must never wait for a user. Tests install a sink that records and answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trelmon::msgbox {

struct MessageBoxRequest {
    int type = 1;                      // 1 notice, 2 about box, 0 alert
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // one or two
    // Lines for standard error only, each after the title as the box's own line is, written right
    // below it before the box waits for its answer: what a reader at a terminal needs besides.
    std::vector<std::string> notes = {};
};

// The answer when a box was written to standard error only: no button was chosen.
inline constexpr int kNotShown = 0;

using Sink = std::function<int(const MessageBoxRequest&)>;
using Presenter = std::function<int(const MessageBoxRequest&)>;

// Shows the box; answers the button chosen (1 first, 2 second) or kNotShown. presenter shows it
// (the dialog program when empty); it is called only when a display is there and this is not the
// audio thread. An installed sink takes the place of the presenter in every case.
int show(const MessageBoxRequest& request, const Presenter& presenter = {});

// Installs or removes (empty sink) the test sink. With echo false the standard-error line is left
// out too, for tests that raise thousands of boxes.
void setSink(Sink sink, bool echo = true);

// Marks the calling thread as the audio thread for as long as the object lives.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool previous_;
};

bool isAudioThread();

}  // namespace trelmon::msgbox
