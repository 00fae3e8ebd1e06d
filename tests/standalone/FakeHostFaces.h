// The window system's faces of the application, recorded: instrument windows that remember what
// they were told and answer questions as the test says, the platform that makes them, the
// preferences dialog's face, and audio protocols named as the host's with drivers that open, fail
// or run at their own rates.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeAudioDevice.h"
#include "MainFrame.h"
#include "PrefsDialog.h"
#include "StandaloneApp.h"

namespace standalonetest {

struct FakeFrameView : trelmon::standalone::FrameView {
    void setTitle(const std::string& value) override { title = value; }
    void* editorParent() override { return nullptr; }
    void resizeEditorArea(int width, int height) override { editorSize = {width, height}; }
    void setToolbarLists(const trelmon::standalone::ToolbarLists& value) override { lists = value; }
    void showToolbarState(const trelmon::standalone::ToolbarState& value) override { shown = value; }
    bool askYesNo(const std::string& text) override {
        questions.push_back(text);
        return answerYes;
    }
    void showError(const std::string& text) override { errors->push_back(text); }
    bool chooseSavePath(std::string& path) override {
        path = savePath;
        return !savePath.empty();
    }
    void addRecentFile(const std::string&) override {}
    void hide() override { hidden = true; }

    std::string title;
    std::pair<int, int> editorSize{0, 0};
    trelmon::standalone::ToolbarLists lists;
    trelmon::standalone::ToolbarState shown;
    std::vector<std::string> questions;
    std::vector<std::string>* errors = nullptr;  // the platform's list
    bool answerYes = true;
    bool hidden = false;
    std::string savePath;
};

struct FakePlatform : trelmon::standalone::AppPlatform {
    explicit FakePlatform(trelmon::standalone::Application& app) : application(app) {}
    trelmon::standalone::MainFrame* createWindow() override {
        auto view = std::make_unique<FakeFrameView>();
        view->errors = &errors;
        auto frame = std::make_unique<trelmon::standalone::MainFrame>(application, *view);
        frame->createControls();
        trelmon::standalone::MainFrame* made = frame.get();
        views[made] = std::move(view);
        frames[made] = std::move(frame);
        return made;
    }
    void showWindow(trelmon::standalone::MainFrame& window) override { shown.insert(&window); }
    void destroyWindow(trelmon::standalone::MainFrame& window) override {
        shown.erase(&window);
        frames.erase(&window);
        views.erase(&window);
    }
    void setWindowIcon(trelmon::standalone::MainFrame&, const std::string& path) override { icons.push_back(path); }
    void showError(const std::string& text, const std::vector<std::string>& notes) override {
        errors.push_back(text);
        errorNotes.push_back(notes);
    }
    void quit(int code) override { quitCode = code; }
    FakeFrameView& view(trelmon::standalone::MainFrame& window) { return *views.at(&window); }

    trelmon::standalone::Application& application;
    std::map<trelmon::standalone::MainFrame*, std::unique_ptr<trelmon::standalone::MainFrame>> frames;
    std::map<trelmon::standalone::MainFrame*, std::unique_ptr<FakeFrameView>> views;
    std::set<trelmon::standalone::MainFrame*> shown;
    std::vector<std::string> icons;
    std::vector<std::string> errors;
    std::vector<std::vector<std::string>> errorNotes;  // each error's lines for standard error
    int quitCode = -1;
};

struct FakePrefsView : trelmon::standalone::PrefsView {
    void show(const trelmon::standalone::PrefsContents& value) override { shown = value; }
    void showError(const std::string& text) override { errors.push_back(text); }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    trelmon::standalone::PrefsContents shown;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
};

// A protocol of the host's name with drivers of its own: each driver runs at the protocol's
// rate with its outputs "Out 1" on and inputs "In 1" on, accepts the listed rates while it is
// open, and a driver named "Broken" fails to open.
struct ProtocolShape {
    std::string name;
    std::vector<std::string> drivers;
    std::set<int> rates;
    float rate = 44100.0f;
    int outputs = 4;
    int inputs = 2;
    int minLatency = 256;
    int maxLatency = 256;
    bool controlPanel = false;
    bool latencyRefused = false;
};

class FakeProtocol : public FakeAudioManager {
public:
    FakeProtocol(trelmon::standalone::Audio& audio, ProtocolShape shape)
        : FakeAudioManager(audio,
                           {.outputs = shape.outputs, .inputs = shape.inputs, .blockFrames = 256, .sampleRate = shape.rate}),
          shape_(std::move(shape)) {
        minLatency_ = shape_.minLatency;
        maxLatency_ = shape_.maxLatency;
        latency_ = shape_.maxLatency;
    }
    std::string getName() override { return shape_.name; }
    int getDriverCount() override { return static_cast<int>(shape_.drivers.size()); }
    std::string getDriverName(int index) override {
        return index >= 0 && index < getDriverCount() ? shape_.drivers[static_cast<std::size_t>(index)] : std::string();
    }
    int openDriver(int index) override {
        open_ = false;
        if (getDriverName(index) == "Broken") return trelmon::standalone::errAsioOpenFailed;
        const int result = FakeAudioManager::openDriver(0);
        open_ = result == 0;
        return result;
    }
    int closeDriver() override {
        open_ = false;
        return FakeAudioManager::closeDriver();
    }
    int setLatency(int frames) override {
        if (shape_.latencyRefused) return trelmon::standalone::errAsioInvalidParameter;
        latency_ = frames;
        return 0;
    }
    bool hasControlPanel() override { return shape_.controlPanel; }
    int canSampleRate(float rate) override {
        return open_ && shape_.rates.count(static_cast<int>(rate)) ? 0 : trelmon::standalone::errSampleRateUnsupported;
    }

private:
    ProtocolShape shape_;
    bool open_ = false;
};

// "Direct X": one device at 44100 Hz with a latency of 220 to 4400 frames; "Asio": a control
// panel, two rates, a driver that opens and one that fails.
inline std::vector<ProtocolShape> hostProtocols() {
    return {
        {.name = "Direct X", .drivers = {"default", "Card 2"}, .rates = {44100}, .rate = 44100.0f, .minLatency = 220,
         .maxLatency = 4400},
        {.name = "Asio", .drivers = {"Fake Asio", "Broken"}, .rates = {44100, 48000}, .rate = 48000.0f,
         .controlPanel = true},
    };
}

inline std::unique_ptr<trelmon::standalone::Audio> makeAudio(const std::vector<ProtocolShape>& shapes) {
    auto audio = std::make_unique<trelmon::standalone::Audio>();
    std::vector<std::unique_ptr<trelmon::standalone::AudioManager>> protocols;
    for (const ProtocolShape& shape : shapes) protocols.push_back(std::make_unique<FakeProtocol>(*audio, shape));
    audio->openProtocols(std::move(protocols));
    return audio;
}

}  // namespace standalonetest
