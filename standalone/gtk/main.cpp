// "Trelmon V": the standalone program. One window per instrument, each with the instrument's
// editor; audio through the "Direct X" (ALSA) or "Asio" (driver libraries) protocol, MIDI from
// every input of the ALSA sequencer.
//   Trelmon V [document.qovzol]
//   Trelmon V --screenshot <window.png> [--screenshot-preferences <dialog.png>] [document]
// The second form writes pictures of the first window and of the preferences dialog, then ends;
// it needs a display as the first does (a virtual one will do: xvfb-run).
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
#include "MidiInputSystem.h"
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

constexpr char kUsage[] =
    "usage: Trelmon V [document.qovzol]\n"
    "       Trelmon V --screenshot <window.png> [--screenshot-preferences <dialog.png>] [document]\n"
    "  Opens one window with the installed instrument, or the document's windows. The second form\n"
    "  writes pictures of the first window and of the preferences dialog and ends; both need an X11\n"
    "  display (xvfb-run gives a virtual one).\n";

int usage(const std::string& why) {
    std::fprintf(stderr, "Trelmon V: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    std::string windowPicture;
    std::string preferencesPicture;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool picture = argument == "--screenshot" || argument == "--screenshot-preferences";
        if (picture && i + 1 >= argc) return usage(argument + " needs a file name");
        if (argument == "--screenshot") windowPicture = argv[++i];
        else if (argument == "--screenshot-preferences") preferencesPicture = argv[++i];
        else if (argument.starts_with("--")) return usage("unknown option " + argument);
        else arguments.push_back(argument);
    }

    // The editors draw into X11 windows, so GTK runs on X11 (through XWayland on a Wayland
    // desktop). The instruments share the process: GTK must not set the process's locale.
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    const bool pictureMode = !windowPicture.empty() || !preferencesPicture.empty();
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        const std::string which = display && *display ? std::string("\"") + display + "\"" : std::string("(DISPLAY is not set)");
        std::fprintf(stderr, "Trelmon V: cannot open the X11 display %s%s\n", which.c_str(),
                     pictureMode ? ": --screenshot needs a display as well (xvfb-run -a gives a virtual one)"
                                 : "");
        return 1;
    }
    standalone::setLanguage(standalone::languageFromEnvironment());

    standalone::Application& application = standalone::Application::getInstance();
    auto audio = std::make_unique<standalone::Audio>();
    audio->openProtocols(standalone::makeAudioProtocols(*audio, nullptr));
    auto* asio = dynamic_cast<standalone::AsioManager*>(audio->protocol(1));
    application.init(std::move(audio), std::make_unique<standalone::MidiDirectX>());
    if (const std::string why = trelmon::midisys::systemMidi().unavailableReason(); !why.empty())
        std::fprintf(stderr, "Trelmon V: no MIDI input is available: %s\n", why.c_str());

    gtkapp::GtkHost host(application);
    host.watchDriverResets(asio);
    standalone::StandaloneApp app(application, host);
    host.setApp(app);
    host.startEditorIdle();
    host.setPictureMode(pictureMode);
    app.setRecordsRecentFiles(!pictureMode);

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
