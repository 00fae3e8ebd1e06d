// [Trelmon V] the standalone program starts from an installation, shows the instrument's editor in
// its window and the preferences dialog, writes pictures of both and ends; the desktop has learnt
// its file types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <set>
#include <string>

#include "EditorTestSupport.h"
#include "TestSupport.h"

// Last: Xlib's macros would clash with names above.
#include "ScreenWindows.h"

namespace trelmon {

namespace {

using screenwindows::focusWithin;
using screenwindows::windowNamed;

struct Picture {
    int width = 0;
    int height = 0;
    std::set<std::uint32_t> editorColours;  // of the rows the editor covers
};

Picture readPicture(const std::string& path, int editorHeight) {
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = std::max(0, picture.height - editorHeight); y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.editorColours.insert(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffffu);
    }
    cairo_surface_destroy(surface);
    return picture;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The shell command that runs the program with its data in the folder and then the arguments
// (redirections included). Under AddressSanitizer, what GTK keeps to the process's end is no leak
// of ours.
std::string programCommand(const std::filesystem::path& folder, const std::string& arguments) {
    return "XDG_DATA_HOME=" + quoted((folder / "data").string()) + " LSAN_OPTIONS=suppressions=" +
           quoted(TRELMON_GTK_LEAKS) + " exec " + quoted(TRELMON_STANDALONE_PROGRAM) + " " + arguments;
}

}  // namespace

TEST(StandaloneProgram, ShowsTheEditorAndThePreferencesAndWritesTheirPictures) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    std::filesystem::create_symlink(testsupport::pluginPath("Trelmon V"), registry.installFolder() / "Trelmon V.so");
    testsupport::TempFolder folder("program");
    const std::string window = (folder.path() / "window.png").string();
    const std::string preferences = (folder.path() / "preferences.png").string();
    const std::string command =
        programCommand(folder.path(), "--screenshot " + quoted(window) + " --screenshot-preferences " + quoted(preferences) +
                                          " > " + quoted((folder.path() / "log").string()) + " 2>&1");
    // A fresh virtual display refuses a share of first connections on a loaded machine, and GTK
    // then cannot open it; under the sanitizers the window can also be grabbed before the editor
    // has drawn into it. The program gets three tries.
    int status = 0;
    Picture shown;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) continue;
        shown = readPicture(window, 500);
        if (shown.editorColours.size() > 100u) break;
    }
    ASSERT_TRUE(WIFEXITED(status)) << testsupport::readFile(folder.path() / "log");
    ASSERT_EQ(WEXITSTATUS(status), 0) << testsupport::readFile(folder.path() / "log");

    EXPECT_EQ(shown.width, 920);
    EXPECT_GT(shown.height, 527 + 20);  // the editor below the menu and the toolbar
    // The editor's panels, not an empty window.
    EXPECT_GT(shown.editorColours.size(), 100u);
    const Picture dialog = readPicture(preferences, 0);
    EXPECT_GT(dialog.width, 200);
    EXPECT_GT(dialog.height, 100);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "applications" / "TrelmonV.desktop"));
    // Without a sequencer, as on CI machines, the program says so once in its own words and the
    // ALSA library's own line stays away.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        const std::string log = testsupport::readFile(folder.path() / "log");
        const std::string line = "Trelmon V: no MIDI input is available";
        const std::size_t said = log.find(line);
        EXPECT_NE(said, std::string::npos) << log;
        EXPECT_EQ(log.find(line, said + 1), std::string::npos) << log;
        EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    }
}

// Without an installation the program says so in its box and ends. On standard error the box's
// line comes first, then where the instruments were looked for and the command that installs. With
// --screenshot no box waits for a user, so the program ends by itself here.
TEST(StandaloneProgram, WithoutAnInstallationNamesTheRegistryFolderAndTheInstallCommand) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::TempFolder folder("program-uninstalled");
    const std::string log = (folder.path() / "log").string();
    const std::string command =
        programCommand(folder.path(), "--screenshot " + quoted((folder.path() / "window.png").string()) + " 2> " + quoted(log));
    // A fresh virtual display may refuse the first connection (exit code 1): three tries.
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) break;
    }
    ASSERT_TRUE(WIFEXITED(status)) << testsupport::readFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 255) << testsupport::readFile(log);

    const std::string said = testsupport::readFile(log);
    const std::string lines[] = {
        "Trelmon V: Instrument DLL not found. Please try to reinstall the software.\n",
        "Trelmon V: no installation is recorded in the registry folder " + registry.path().string() +
            " (no key under HKLM \"SOFTWARE\\Mervane\" has a value \"installdir\")\n",
        "Trelmon V: install it with: cmake --install \""};
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = said.find(line, at);
        ASSERT_NE(at, std::string::npos) << "wanted, in this order, \"" << line << "\" in:\n" << said;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "window.png"));
}

// A box shown before any window takes the keyboard on a display without a window manager, wherever
// the pointer rests: Return answers "Instrument DLL not found." with the pointer far from it.
TEST(StandaloneProgram, ABoxBeforeAnyWindowTakesTheKeysWithoutAWindowManager) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::TempFolder folder("program-box-keys");
    const std::string log = (folder.path() / "log").string();
    const std::string command = programCommand(folder.path(), "2> " + quoted(log));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Far from the box, which comes at the screen's top left.
    XTestFakeMotionEvent(display, -1, WidthOfScreen(DefaultScreenOfDisplay(display)) - 20,
                         HeightOfScreen(DefaultScreenOfDisplay(display)) - 20, CurrentTime);
    XSync(display, False);
    pid_t program = -1;
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&program, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    bool ended = false;
    const auto ends = [&] { return ended = ended || ::waitpid(program, &status, WNOHANG) == program; };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Window box = 0;
    while (!ends() && !(box = windowNamed(display, "Trelmon V")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (box) {
        // The box takes the keyboard once it is mapped; on a loaded machine that can take a while,
        // and a key typed before it would go elsewhere.
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ends() && !focusWithin(display, box) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const KeyCode enter = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, enter, True, CurrentTime);
        XTestFakeKeyEvent(display, enter, False, CurrentTime);
        XSync(display, False);
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ends() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
    if (!ended) {
        ::kill(program, SIGTERM);
        ::waitpid(program, &status, 0);
    }
    ASSERT_NE(box, 0u) << "no box was shown: " << testsupport::readFile(log);
    EXPECT_TRUE(ended) << "Return did not reach the box";
    if (ended) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << testsupport::readFile(log);
    }
}

}  // namespace trelmon
