// "Trelmon V": the standalone program. One window per instrument, each with the instrument's
// editor; audio through the "Direct X" (ALSA) or "Asio" (driver libraries) protocol, MIDI from
// every input of the ALSA sequencer.
//   Trelmon V [document.qovzol]
//   Trelmon V --screenshot <window.png> [--screenshot-preferences <dialog.png>] [document]
// The second form writes pictures of the first window and of the preferences dialog, then ends.
#include <gtk/gtk.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "AsioManager.h"
#include "AudioProtocols.h"
#include "FileTypes.h"
#include "GtkHost.h"
#include "Midi.h"
#include "StandaloneApp.h"
#include "StringTable.h"

namespace gtkapp = trelmon::gtkapp;
namespace standalone = trelmon::standalone;

namespace {

std::string programPath(const char* argv0) {
    char path[PATH_MAX];
    if (realpath("/proc/self/exe", path)) return path;
    return argv0 && realpath(argv0, path) ? path : std::string();
}

int usage() {
    std::fprintf(stderr,
                 "usage: Trelmon V [--screenshot <window.png>] [--screenshot-preferences <dialog.png>] [document]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    std::string windowPicture;
    std::string preferencesPicture;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--screenshot" && i + 1 < argc) windowPicture = argv[++i];
        else if (argument == "--screenshot-preferences" && i + 1 < argc) preferencesPicture = argv[++i];
        else if (argument.starts_with("--")) return usage();
        else arguments.push_back(argument);
    }

    // The editors draw into X11 windows, so GTK runs on X11 (through XWayland on a Wayland
    // desktop). The instruments share the process: GTK must not set the process's locale.
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "Trelmon V: cannot open the X11 display\n");
        return 1;
    }
    standalone::setLanguage(standalone::languageFromEnvironment());

    standalone::Application& application = standalone::Application::getInstance();
    auto audio = std::make_unique<standalone::Audio>();
    audio->openProtocols(standalone::makeAudioProtocols(*audio, nullptr));
    auto* asio = dynamic_cast<standalone::AsioManager*>(audio->protocol(1));
    application.init(std::move(audio), std::make_unique<standalone::MidiDirectX>());

    gtkapp::GtkHost host(application);
    host.watchDriverResets(asio);
    standalone::StandaloneApp app(application, host);
    host.setApp(app);
    host.startEditorIdle();
    host.setPictureMode(!windowPicture.empty() || !preferencesPicture.empty());

    const int refused = app.start(arguments, programPath(argv[0]), standalone::userDataHome());
    if (refused >= 0) {
        application.shutdown();
        if (standalone::Audio* playing = application.audio()) playing->closeProtocol();
        return refused;
    }
    if (app.fileTypesChanged()) {
        // The desktop learns the new types from its MIME database; without the tool they wait.
        const std::string data = standalone::userDataHome() + "/mime";
        gchar* quoted = g_shell_quote(data.c_str());
        const std::string command = std::string("update-mime-database ") + quoted;
        g_free(quoted);
        g_spawn_command_line_async(command.c_str(), nullptr);
    }
    host.requestPictures(windowPicture, preferencesPicture);
    gtk_main();
    const int exitCode = host.exitCode();
    app.exit();
    // The application lives on to the process's end; its driver thread must not.
    if (standalone::Audio* playing = application.audio()) playing->closeProtocol();
    return exitCode;
}
