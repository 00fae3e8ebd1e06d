// The standalone program inside the test program, on GTK: an installation of its own with the
// built instrument linked in, the application with a fake MIDI system, and the program started
// with its first window, as a user starts it with no document. Include it before GtkDriving.h.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Application.h"
#include "Audio.h"
#include "FakeMidiInputSystem.h"
#include "GtkHost.h"
#include "InstalledInstruments.h"
#include "MainFrame.h"
#include "Midi.h"
#include "StandaloneApp.h"
#include "TestSupport.h"
#include "VstInstrument.h"

namespace trelmon::gtkdriving {

class InProcessProgram {
public:
    explicit InProcessProgram(const std::vector<testsupport::StoreBank>& store = testsupport::smallStore())
        : registry_(store) {}
    ~InProcessProgram() {
        if (app_) {
            // The window and its slot are closed, unasked: a test keeps no document.
            if (standalone::VstInstrument* played = frame_ ? application_.instrument(frame_->slot()) : nullptr)
                played->setModified(false);
            app_->exit();
        }
        app_.reset();
        host_.reset();
        if (started_) standalone::enumerateInstalledInstruments();
    }
    InProcessProgram(const InProcessProgram&) = delete;
    InProcessProgram& operator=(const InProcessProgram&) = delete;

    // The installation, whose store a test may change before start().
    testsupport::ScopedRegistry& registry() { return registry_; }

    // Starts the program with one window; fatal failures end the calling test.
    void start() {
        std::filesystem::create_symlink(testsupport::pluginPath("Trelmon V"), registry_.installFolder() / "Trelmon V.so");
        started_ = true;
        standalone::enumerateInstalledInstruments();
        application_.init(std::make_unique<standalone::Audio>(), std::make_unique<standalone::MidiDirectX>(midiSystem_));
        host_ = std::make_unique<gtkapp::GtkHost>(application_);
        app_ = std::make_unique<standalone::StandaloneApp>(application_, *host_);
        host_->setApp(*app_);
        ASSERT_EQ(app_->start({}, "/opt/Trelmon V", data_.path().string()), -1);
        ASSERT_EQ(app_->windows().size(), 1u);
        frame_ = app_->windows().front();
        ASSERT_NE(application_.instrument(frame_->slot()), nullptr);
    }

    standalone::Application& application() { return application_; }
    gtkapp::GtkHost& host() { return *host_; }
    standalone::MainFrame& frame() { return *frame_; }
    standalone::VstInstrument& instrument() { return *application_.instrument(frame_->slot()); }

private:
    testsupport::ScopedRegistry registry_;
    testsupport::TempFolder data_{"program-data"};
    midisys::FakeMidiInputSystem midiSystem_{{"Keyboard"}};
    standalone::Application application_;
    std::unique_ptr<gtkapp::GtkHost> host_;
    std::unique_ptr<standalone::StandaloneApp> app_;
    standalone::MainFrame* frame_ = nullptr;
    bool started_ = false;
};

}  // namespace trelmon::gtkdriving
