/*
 * Hands each message box to the installed test sink if there is one, and otherwise to the
 * presenter or the dialog program. show() first copies the sink and echo flag under the mutex that
 * setSink() writes them under. It then echoes the box to standard error, unless a sink turned the
 * echo off. Without a sink it answers kNotShown on a thread marked by AudioThreadScope, or when no
 * display is present.
 */
#include "MessageBox.h"

#include <cstdio>
#include <mutex>

#include "DialogProgram.h"

namespace trelmon::msgbox {

namespace {

std::mutex gSinkMutex;
Sink gSink;
bool gEcho = true;
// One flag per thread; AudioThreadScope saves and restores it, so nested scopes unwind to the
// outer value.
thread_local bool tAudioThread = false;

// Line breaks become spaces, so each box and each note stays a single standard-error line.
std::string oneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

int show(const MessageBoxRequest& request, const Presenter& presenter) {
    Sink sink;
    bool echo;
    {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        // Copied under the lock so the sink runs without holding it.
        sink = gSink;
        echo = gEcho;
    }
    if (echo) {
        const std::string title = oneLine(request.title);
        std::fprintf(stderr, "%s: %s\n", title.c_str(), oneLine(request.text).c_str());
        for (const std::string& note : request.notes) std::fprintf(stderr, "%s: %s\n", title.c_str(), oneLine(note).c_str());
    }
    if (sink) return sink(request);
    if (tAudioThread || !dialogprogram::displayPresent()) return kNotShown;
    if (presenter) return presenter(request);
    // No buttons means one "OK"; an empty second label gives dialogprogram a one-button box.
    const std::string first = request.buttons.empty() ? std::string("OK") : request.buttons[0];
    const std::string second = request.buttons.size() > 1 ? request.buttons[1] : std::string();
    return dialogprogram::showMessage(request.type, request.title, request.text, first, second);
}

void setSink(Sink sink, bool echo) {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = std::move(sink);
    // Removing the sink always turns the echo back on, whatever echo says.
    gEcho = gSink ? echo : true;
}

AudioThreadScope::AudioThreadScope() : previous_(tAudioThread) { tAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { tAudioThread = previous_; }

bool isAudioThread() { return tAudioThread; }

}  // namespace trelmon::msgbox
