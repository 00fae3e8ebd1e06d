// [StandaloneWindow] the standalone window with the instrument's editor, on GTK in this process,
// worked by the pointer and keys of the X server's test extension: keys typed into a toolbar
// field stay there while the editor's keys reach the editor, whoever gave the window the focus;
// on a display without a window manager a click gives the keys to a field of any of the
// program's windows, also after one of them closed; a cord dragged in the editor is drawn all the
// way, before the button is let go; and a second button pressed during the drag ends it where the
// pointer then was, with nothing left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CableParameters.h"
#include "EditorTestSupport.h"
#include "InProcessProgram.h"
#include "ParameterIds.h"
#include "ProgramRecord.h"

// Last: Xlib's macros would clash with names above.
#include "GtkDriving.h"

namespace trelmon {

namespace {

using namespace gtkdriving;

// Points of the editor's window (its toolbar strip included) in the synthesizer view of the first
// preset, Analog_Brass: a point on the cord from oscillator 1's SAW to the filter's IN1, and the
// jacks of oscillator 3's TRI and the mixer's IN1.
constexpr int kCordX = 280, kCordY = 211;
constexpr int kTriX = 411, kTriY = 155;
constexpr int kMixerInX = 812, kMixerInY = 306;
// Far from every cord.
constexpr int kBarePanelX = 150, kBarePanelY = 420;
// The middle of the voltage processors' IN 7, an input far from the cords and the drags here.
constexpr int kFarInputX = 332, kFarInputY = 483;

// Runs GTK's main loop, and with it the editors' idle passes, for a while.
void pump(std::chrono::milliseconds time) {
    runUntil([] { return false; }, time);
}

class StandaloneWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        ASSERT_TRUE(openGtk());

        program_.emplace(std::vector<testsupport::StoreBank>{});
        // The factory presets as an installation has them.
        std::filesystem::copy(std::filesystem::path(TRELMON_FACTORY_STORE) / "save" / "P0",
                              program_->registry().storeFolder() / "P0", std::filesystem::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(program_->start());

        window_ = shownWindow();
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(runUntil([this] { return gtk_widget_get_mapped(window_); }));
        // The editor's area is the window's last drawing area (the CPU meter is the other).
        const std::vector<GtkWidget*> areas = widgetsOf(window_, GTK_TYPE_DRAWING_AREA);
        ASSERT_EQ(areas.size(), 2u);
        screenOrigin(areas.back(), editorX_, editorY_);
        program_->host().startEditorIdle();
        // The cords hang still once they have swung into place.
        pump(std::chrono::milliseconds(1500));
    }

    void TearDown() override { program_.reset(); }

    standalone::VstInstrument* instrument() { return &program_->instrument(); }
    // A parameter as the instance keeps it, from its chunk: the host's face shows only the first
    // 118, and a cord is the value of its input's parameter.
    float stored(int id) {
        void* chunk = nullptr;
        const int size = instrument()->getChunk(&chunk);
        ProgramRecord record;
        if (!chunk || size <= 0) return std::nanf("");
        record.copyFrom(static_cast<const unsigned char*>(chunk), static_cast<std::size_t>(size));
        return record.parameter(id);
    }

    std::optional<InProcessProgram> program_;
    GtkWidget* window_ = nullptr;
    int editorX_ = 0;  // the editor's window on the screen
    int editorY_ = 0;
};

// How the window came by the keyboard's focus.
enum class FocusGiven {
    // As a window manager gives it to a window that asks to take the focus: GTK puts it on a
    // window of its own inside the top-level window.
    ByAWindowManagerThatAsksGtkToTakeIt,
    // On the top-level window itself, as a window manager without that protocol or "xdotool
    // windowfocus" puts it. The server then hands each key to the window under the pointer.
    OnTheTopLevelWindow,
};

const char* nameOf(FocusGiven given) {
    return given == FocusGiven::OnTheTopLevelWindow ? "FocusOnTheTopLevelWindow" : "FocusTakenAtAWindowManagersRequest";
}

void PrintTo(FocusGiven given, std::ostream* out) {
    *out << nameOf(given);
}

class StandaloneWindowKeys : public StandaloneWindow, public ::testing::WithParamInterface<FocusGiven> {
protected:
    void giveFocus() {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
        if (GetParam() == FocusGiven::OnTheTopLevelWindow) {
            XSetInputFocus(display, toplevel, RevertToParent, CurrentTime);
        } else {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = toplevel;
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_TAKE_FOCUS", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, toplevel, False, NoEventMask, &event);
        }
        settle();
    }
};

TEST_P(StandaloneWindowKeys, KeysTypedIntoAToolbarFieldStayThereAndTheEditorsKeysReachIt) {
    const std::vector<GtkWidget*> spins = widgetsOf(window_, GTK_TYPE_SPIN_BUTTON);
    ASSERT_EQ(spins.size(), 3u);
    GtkWidget* octave = spins[2];
    const std::vector<GtkWidget*> labels = widgetsOf(window_, GTK_TYPE_LABEL);
    ASSERT_FALSE(labels.empty());
    ASSERT_EQ(stored(ParamId::InAudio1Filter), static_cast<float>(OUTPUT_SAW_OSC1));
    TestInput input;
    giveFocus();

    // The cord is selected, then the Octave field is clicked and its "0" deleted while the
    // pointer rests over the editor, away from every cord (cords move away from a pointer that
    // rests near them).
    input.clickAt(editorX_ + kCordX, editorY_ + kCordY);
    input.click(octave, 4, gtk_widget_get_allocated_height(octave) / 2);
    input.moveTo(editorX_ + kBarePanelX, editorY_ + kBarePanelY);
    settle();
    input.key(XK_End);
    input.key(XK_BackSpace);
    pump(std::chrono::milliseconds(300));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(octave)), "");
    EXPECT_EQ(stored(ParamId::InAudio1Filter), static_cast<float>(OUTPUT_SAW_OSC1)) << "the editor deleted its cord";

    // Once the cord hangs still again, a click on it gives the keys back to the editor, wherever
    // the pointer is when they come.
    pump(std::chrono::milliseconds(1500));
    input.clickAt(editorX_ + kCordX, editorY_ + kCordY);
    int labelX = 0;
    int labelY = 0;
    screenOrigin(labels.front(), labelX, labelY);
    input.moveTo(labelX + 4, labelY + 4);
    pump(std::chrono::milliseconds(300));
    input.key(XK_Delete);
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(stored(ParamId::InAudio1Filter), kCablePreWired) << "the Delete key did not reach the editor";
}

INSTANTIATE_TEST_SUITE_P(StandaloneWindow, StandaloneWindowKeys,
                         ::testing::Values(FocusGiven::ByAWindowManagerThatAsksGtkToTakeIt, FocusGiven::OnTheTopLevelWindow),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST_F(StandaloneWindow, WithoutAWindowManagerAClickGivesAFieldOfAnyWindowTheKeys) {
    // The test's display has no window manager. A second window opens over the first, and is
    // moved below it, as a user would place it.
    standalone::StandaloneApp& app = program_->host().app();
    ASSERT_TRUE(app.onFileNew());
    ASSERT_EQ(app.windows().size(), 2u);
    standalone::MainFrame* second = app.windows().back();
    GtkWidget* secondWindow = nullptr;
    ASSERT_TRUE(runUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (item->data != window_ && gtk_widget_get_mapped(GTK_WIDGET(item->data)) &&
                gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL)
                secondWindow = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        return secondWindow != nullptr;
    }));
    gtk_window_move(GTK_WINDOW(secondWindow), 0, gtk_widget_get_allocated_height(window_) + 40);
    settle();
    TestInput input;
    // Clicks the window's Octave field, types a digit in place of its value and answers what the
    // field then reads.
    const auto typeOctave = [&](GtkWidget* window, KeySym digit) {
        GtkWidget* octave = widgetsOf(window, GTK_TYPE_SPIN_BUTTON)[2];
        input.click(octave, 4, gtk_widget_get_allocated_height(octave) / 2);
        input.key(XK_End);
        input.key(XK_BackSpace);
        input.key(digit);
        pump(std::chrono::milliseconds(100));
        return std::string(gtk_entry_get_text(GTK_ENTRY(octave)));
    };

    EXPECT_EQ(typeOctave(window_, XK_3), "3") << "the older of two windows";
    EXPECT_EQ(typeOctave(secondWindow, XK_1), "1") << "the newer of two windows";
    EXPECT_EQ(typeOctave(window_, XK_2), "2") << "the older again";
    // The newer window closes while it has the keys (it is not asked about its changes).
    program_->application().instrument(second->slot())->setModified(false);
    ASSERT_TRUE(app.closeWindow(*second));
    settle();
    EXPECT_EQ(typeOctave(window_, XK_1), "1") << "the window left after the other closed";
}

// What the screen shows in a square around a point, read over a connection of its own (the GUI
// thread is inside the editor's drag).
class ScreenReader {
public:
    ScreenReader() : display_(XOpenDisplay(nullptr)) {}
    ~ScreenReader() {
        if (display_) XCloseDisplay(display_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    Display* display() const { return display_; }

    std::vector<std::uint32_t> square(int x, int y, int half) const {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x - half, y - half,
                                  static_cast<unsigned>(2 * half + 1), static_cast<unsigned>(2 * half + 1), AllPlanes,
                                  ZPixmap);
        if (!image) return pixels;
        for (int row = 0; row < image->height; ++row)
            for (int column = 0; column < image->width; ++column)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* display_;
};

int differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

TEST_F(StandaloneWindow, ACordDraggedInTheEditorIsDrawnBeforeTheRelease) {
    ScreenReader screen;
    ASSERT_NE(screen.display(), nullptr);
    Display* display = screen.display();
    constexpr int kHalf = 3;
    // Stops along the drag, on the bare panel between the two jacks.
    const double stops[] = {0.3, 0.5, 0.7};
    struct Stop {
        int x;
        int y;
        std::vector<std::uint32_t> before;
        int changed = 0;
    };
    std::vector<Stop> path;
    ASSERT_EQ(stored(ParamId::InAudio1Mixer), kCablePreWired);
    for (double f : stops) {
        Stop stop;
        stop.x = editorX_ + kTriX + static_cast<int>(f * (kMixerInX - kTriX));
        stop.y = editorY_ + kTriY + static_cast<int>(f * (kMixerInY - kTriY));
        stop.before = screen.square(stop.x, stop.y, kHalf);
        path.push_back(std::move(stop));
    }

    // The GUI thread runs the editor's drag loop until the release, so the pointer is worked and
    // the screen read from another thread, over the reader's connection.
    std::atomic<bool> released{false};
    std::thread user([&] {
        auto moveTo = [display](int x, int y) {
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        };
        moveTo(editorX_ + kTriX, editorY_ + kTriY);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int x = editorX_ + kTriX;
        int y = editorY_ + kTriY;
        for (Stop& stop : path) {
            // In small steps, as a hand moves.
            for (int step = 1; step <= 10; ++step)
                moveTo(x + (stop.x - x) * step / 10, y + (stop.y - y) * step / 10);
            x = stop.x;
            y = stop.y;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < deadline) {
                stop.changed = differences(stop.before, screen.square(stop.x, stop.y, kHalf));
                if (stop.changed >= 2 * kHalf + 1) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        moveTo(editorX_ + kMixerInX, editorY_ + kMixerInY);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        released = true;
    });
    const bool done = runUntil([&released] { return released.load(); }, std::chrono::seconds(30));
    user.join();
    ASSERT_TRUE(done);
    pump(std::chrono::milliseconds(300));

    // The cord's end follows the pointer: at each stop it covers at least a line of the square.
    for (const Stop& stop : path)
        EXPECT_GE(stop.changed, 2 * kHalf + 1) << "nothing drawn at " << stop.x - editorX_ << ", " << stop.y - editorY_;
    // The drag itself went where it was meant to: the mixer's IN1 now takes the TRI output.
    EXPECT_EQ(stored(ParamId::InAudio1Mixer), static_cast<float>(OUTPUT_TRIANGLE_OSC3));
}

TEST_F(StandaloneWindow, ASecondButtonDuringACordDragEndsItWhereThePointerWasAndAKeyWaitsForTheEnd) {
    ASSERT_EQ(stored(ParamId::InAudio1Mixer), kCablePreWired);
    // An input far from the drag and from every cord, which the drag lights with the others.
    ScreenReader screen;
    ASSERT_NE(screen.display(), nullptr);
    const std::vector<std::uint32_t> unlit = screen.square(editorX_ + kFarInputX, editorY_ + kFarInputY, 10);
    // The GUI thread runs the editor's drag loop until the buttons change, so the pointer and the
    // keys are worked from another thread.
    std::atomic<bool> released{false};
    std::thread user([&] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            released = true;
            return;
        }
        auto moveTo = [display](int x, int y) {
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        };
        moveTo(editorX_ + kTriX, editorY_ + kTriY);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int step = 1; step <= 10; ++step)
            moveTo(editorX_ + kTriX + (kMixerInX - kTriX) * step / 10, editorY_ + kTriY + (kMixerInY - kTriY) * step / 10);
        // The drag's idle passes draw the cord meanwhile; a key typed now and the middle button
        // pressed over the mixer's IN1 arrive while they run.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const KeyCode backSpace = XKeysymToKeycode(display, XK_BackSpace);
        XTestFakeKeyEvent(display, backSpace, True, CurrentTime);
        XTestFakeKeyEvent(display, backSpace, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(display, 2, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Where the pointer goes after the drag ended changes nothing.
        moveTo(editorX_ + kBarePanelX, editorY_ + kBarePanelY);
        XTestFakeButtonEvent(display, 2, False, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
        released = true;
    });
    const bool done = runUntil([&released] { return released.load(); }, std::chrono::seconds(30));
    user.join();
    ASSERT_TRUE(done);
    pump(std::chrono::milliseconds(600));

    // The drag ended at the second press, over the mixer's IN1: the cord landed there, and the
    // key, handled after the drag, took nothing away. No drag is left: the inputs are dark again.
    EXPECT_EQ(stored(ParamId::InAudio1Mixer), static_cast<float>(OUTPUT_TRIANGLE_OSC3));
    EXPECT_EQ(differences(unlit, screen.square(editorX_ + kFarInputX, editorY_ + kFarInputY, 10)), 0)
        << "the inputs stayed lit";
}

}  // namespace

}  // namespace trelmon
