// [StandaloneDialogKeys] the program's own dialogs on GTK have the keys while they are up, with
// or without a window manager: Escape closes the preferences dialog, the About box and the open
// chooser, and a path typed into the save chooser names the document, while a key typed meanwhile
// acts on no window of the program; once a dialog has gone the keys are the window's again,
// unclicked, with the pointer off every window of the program, also when the program closed the
// dialog itself, and a box shown from the preferences gives them back to the preferences first;
// without a window manager the window that a path typed into the open chooser opens has them.
// [StandaloneBoxedInput] while a box of the dialog program's is up for the window, with no window
// manager: a button held on a toolbar control before the box came is let go with it, and keys
// that reach the window meanwhile (some other client handed it the keyboard) act neither then nor
// after.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialogProgram.h"
#include "EditorTestSupport.h"
#include "InProcessProgram.h"
#include "MessageBox.h"
#include "ScopedVariable.h"
#include "StringTable.h"

// Last: Xlib's macros would clash with names above.
#include "GtkDriving.h"
#include "ScreenWindows.h"
#include "WindowManager.h"
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace trelmon {

namespace {

using namespace gtkdriving;
using screenwindows::focusWithin;
using screenwindows::windowNamed;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void typeKey(Display* display, KeySym symbol, bool shifted = false) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
}

// Printable ASCII, each character's key with Shift where the keyboard's map wants it.
void typeText(Display* display, const std::string& text) {
    for (const char c : text) {
        const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display, symbol);
        typeKey(display, symbol, XkbKeycodeToKeysym(display, code, 0, 0) != symbol);
    }
}

// A key with Control held: the menus' shortcuts.
void typeControl(Display* display, KeySym symbol) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    typeKey(display, symbol);
    // Sent at once: a release left behind would hold Control for every test after this one.
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
}

// Runs GTK's main loop for a while.
void pump(std::chrono::milliseconds time) {
    runUntil([] { return false; }, time);
}

// Moves the pointer onto the bare screen, to its bottom right corner, off every window of the
// program's: keys typed then reach a window of the program's only through the keyboard's focus,
// never by following the pointer. False when a window of the program's covers the corner.
bool pointerOffTheProgram(Display* display) {
    const int x = DisplayWidth(display, DefaultScreen(display)) - 1;
    const int y = DisplayHeight(display, DefaultScreen(display)) - 1;
    bool covered = false;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!gtk_widget_get_mapped(window)) continue;
        GdkRectangle frame;
        gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
        covered = covered || (x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height);
    }
    g_list_free(toplevels);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    return !covered;
}

enum class Manager { Absent, Openbox };

// The program started with its window on the display, as the user left it after a click in its
// menu bar: the window has the keys.
class ProgramOnTheDisplay {
protected:
    bool startProgram() {
        if (!openGtk()) return false;
        display_ = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        program_.start();
        if (::testing::Test::HasFatalFailure()) return false;
        window_ = shownWindow();
        if (!window_ || !runUntil([&] { return gtk_widget_get_mapped(window_); })) return false;
        pump(std::chrono::milliseconds(300));
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
        // On the menu bar, right of its menus.
        TestInput().clickAt(x + 400, y + 8);
        const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
        return runUntil([&] { return focusWithin(display_, toplevel); });
    }
    std::size_t windows() { return program_.host().app().windows().size(); }

    InProcessProgram program_;
    Display* display_ = nullptr;
    GtkWidget* window_ = nullptr;
};

class StandaloneDialogKeys : public ::testing::TestWithParam<Manager>, protected ProgramOnTheDisplay {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        if (GetParam() == Manager::Openbox) TRELMON_START_WINDOW_MANAGER(manager_);
        ASSERT_TRUE(startProgram()) << "the program's window did not come with the keys";
    }

    struct Outcome {
        bool shown = false;    // a dialog came
        bool hadKeys = false;  // it had the keyboard's focus
        bool closed = false;   // what the hand did closed it
    };
    // What the program's thread, inside the dialog's wait, shows the hand of the dialog.
    struct DialogState {
        std::atomic<Window> dialog{0};
        std::atomic<bool> handDone{false};
        bool leftOpen = false;
        std::mutex mutex;
        std::string entryText;  // of the dialog's field with the focus, once it is on the screen
        bool popupUp = false;   // a completion's list, say
        // Whether the field shows the text, within a few seconds.
        bool shows(const std::string& text) {
            return waitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    return entryText == text;
                },
                std::chrono::seconds(5));
        }
        // Whether the field reads the text with nothing popped up over it, and still did a moment
        // later: the file chooser reads the folders typed and lists its completions meanwhile,
        // and Return would go to such a list.
        bool reads(const std::string& text) {
            const auto now = [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return entryText == text && !popupUp;
            };
            if (!waitFor(now, std::chrono::seconds(5))) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return now() || waitFor(now, std::chrono::seconds(5));
        }
    };
    // Types the absolute path into the chooser's name field and answers with Return once the
    // field reads it. The open chooser shows its field for a path on the first "/" (with the
    // completions of the screen's folders), and a key typed before the field is on the screen
    // would be lost.
    static void answerWithPath(Display* display, DialogState& dialog, const std::string& path) {
        ASSERT_EQ(path.front(), '/');
        typeText(display, "/");
        ASSERT_TRUE(dialog.shows("/")) << "the chooser showed no field for the path";
        typeText(display, path.substr(1));
        ASSERT_TRUE(dialog.reads(path)) << "the name field did not read the path typed";
        typeKey(display, XK_Return);
    }

    // The program's other shown window, beside the one it started with; null for none.
    GtkWidget* otherWindow() {
        GtkWidget* other = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item && !other; item = item->next)
            if (item->data != window_ && gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL &&
                !GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                other = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        return other;
    }

    // Opens a dialog with `open`, which returns once it has gone and the hand is done (it is told
    // when); `atTheDialog` works the dialog from another thread once it is up. A dialog that the
    // hand left open is closed after it.
    Outcome withDialog(const std::function<void(const std::atomic<bool>& handDone)>& open,
                       const std::function<void(Display*, DialogState&)>& atTheDialog) {
        DialogState state;
        const guint source = g_timeout_add(20, +[](gpointer data) -> gboolean {
            auto* at = static_cast<DialogState*>(data);
            bool popup = false;
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next) {
                auto* widget = GTK_WIDGET(item->data);
                if (gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(widget))
                    popup = true;
                if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_mapped(widget)) continue;
                if (!at->dialog) at->dialog = gdk_x11_window_get_xid(gtk_widget_get_window(widget));
                // A field the chooser has only just shown is not on the screen yet, and a key
                // reaching it then is lost.
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
                const bool shownField = focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus);
                {
                    std::lock_guard<std::mutex> lock(at->mutex);
                    at->entryText = shownField ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
                }
                if (at->handDone) {
                    at->leftOpen = true;
                    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
                }
            }
            g_list_free(toplevels);
            std::lock_guard<std::mutex> lock(at->mutex);
            at->popupUp = popup;
            return G_SOURCE_CONTINUE;
        }, &state);
        Outcome outcome;
        std::atomic<bool> handGone{false};
        std::thread hand([&] {
            Display* display = XOpenDisplay(nullptr);
            if (display && waitFor([&] { return state.dialog != 0; }, std::chrono::seconds(10))) {
                outcome.shown = true;
                const Window dialog = state.dialog;
                outcome.hadKeys = waitFor([&] { return focusWithin(display, dialog); }, std::chrono::seconds(3));
                atTheDialog(display, state);
                waitFor([&] { return !viewable(display, dialog); }, std::chrono::seconds(3));
            }
            if (display) XCloseDisplay(display);
            state.handDone = true;
            handGone = true;
        });
        open(state.handDone);
        // The program's requests, the dialog's going among them, reach the server while its loop runs.
        runUntil([&] { return handGone.load(); }, std::chrono::seconds(20));
        hand.join();
        g_source_remove(source);
        outcome.closed = outcome.shown && !state.leftOpen;
        settle();
        return outcome;
    }

    windowmanager::ScopedWindowManager manager_;
};

// How a dialog of the table below is opened: by its shortcut, or by its menu entry when it has none.
struct DialogCase {
    const char* what;
    KeySym shortcut;  // with Control; 0 for none
    standalone::Text entry;
};

constexpr DialogCase kDialogCases[] = {
    {"the preferences dialog", XK_p, standalone::Text::MenuPreferences},
    {"GTK's message box of Help > About", 0, standalone::Text::MenuAbout},
    {"the open chooser", XK_o, standalone::Text::MenuOpen},
};

GtkWidget* menuEntry(GtkWidget* window, standalone::Text entryText) {
    for (GtkWidget* top : widgetsOf(window, GTK_TYPE_MENU_ITEM)) {
        GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
        for (GtkWidget* entry : menu ? widgetsOf(menu, GTK_TYPE_MENU_ITEM) : std::vector<GtkWidget*>{}) {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry));
            if (label && std::string(label) == standalone::text(entryText)) return entry;
        }
    }
    return nullptr;
}

// Each dialog in turn, opened by the keys where it has a shortcut, which the window has again
// after the dialog before it, unclicked.
TEST_P(StandaloneDialogKeys, EscapeClosesEachDialogAndTheKeysComeBackToTheWindow) {
    // The program's message boxes are shown, not recorded.
    msgbox::setSink({});
    // Where the dialogs leave the keys is all that brings the shortcuts to the window.
    ASSERT_TRUE(pointerOffTheProgram(display_)) << "a window of the program covers the corner of the screen";
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    for (const DialogCase& c : kDialogCases) {
        SCOPED_TRACE(c.what);
        GtkWidget* entry = menuEntry(window_, c.entry);
        ASSERT_NE(entry, nullptr);
        const Outcome outcome = withDialog(
            [&](const std::atomic<bool>& handDone) {
                if (c.shortcut) {
                    typeControl(display_, c.shortcut);
                    runUntil([&] { return handDone.load(); }, std::chrono::seconds(20));
                } else {
                    gtk_menu_item_activate(GTK_MENU_ITEM(entry));
                }
            },
            [&](Display* display, DialogState&) {
                // Acts on no window of the program, then or after.
                typeControl(display, XK_n);
                typeKey(display, XK_Escape);
            });
        ASSERT_TRUE(outcome.shown) << "the dialog did not come";
        EXPECT_TRUE(outcome.hadKeys) << "the dialog did not have the keys";
        EXPECT_TRUE(outcome.closed) << "Escape did not close the dialog";
        EXPECT_TRUE(runUntil([&] { return focusWithin(display_, toplevel); })) << "the keys did not come back to the window";
        pump(std::chrono::milliseconds(300));
        EXPECT_EQ(windows(), 1u) << "Ctrl+N typed into the dialog opened a window";
    }
    ASSERT_TRUE(pointerOffTheProgram(display_)) << "a window of the program covers the corner of the screen";
    typeControl(display_, XK_n);
    runUntil([&] { return windows() == 2; });
    EXPECT_EQ(windows(), 2u) << "Ctrl+N after the dialogs did not reach the window";
}

// A dialog that the program closes itself, with no key or click of the user's since it came (the
// preferences do once their picture is taken), gives the keys back to its window as well.
TEST_P(StandaloneDialogKeys, ADialogThatTheProgramClosesGivesTheKeysBackToo) {
    msgbox::setSink({});
    ASSERT_TRUE(pointerOffTheProgram(display_)) << "a window of the program covers the corner of the screen";
    GtkWidget* about = menuEntry(window_, standalone::Text::MenuAbout);
    ASSERT_NE(about, nullptr);
    const Outcome outcome = withDialog([&](const std::atomic<bool>&) { gtk_menu_item_activate(GTK_MENU_ITEM(about)); },
                                       // The hand is done at once: the program closes the dialog.
                                       [](Display*, DialogState& dialog) { dialog.handDone = true; });
    ASSERT_TRUE(outcome.shown) << "the About box did not come";
    EXPECT_TRUE(outcome.hadKeys) << "the About box did not have the keys";
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    EXPECT_TRUE(runUntil([&] { return focusWithin(display_, toplevel); })) << "the keys did not come back to the window";
}

// A box that the preferences show gives the keys back to them when it is answered, and they give
// them back to the window: the box is answered by Return and the preferences closed by Escape, each
// a key of the user's given after the one before.
TEST_P(StandaloneDialogKeys, ABoxShownFromThePreferencesGivesTheKeysBackToThemThenToTheWindow) {
    msgbox::setSink({});
    ASSERT_TRUE(pointerOffTheProgram(display_)) << "a window of the program covers the corner of the screen";
    struct BoxInside {
        gtkapp::GtkHost* host;
        std::atomic<bool> ask{false};  // the hand saw the preferences with the keys
        std::atomic<Window> box{0};
        bool asked = false;
    } inside{&program_.host()};
    // Once the hand asks, the preferences show a box (from a source of its own: the box waits
    // inside it).
    const guint asker = g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* at = static_cast<BoxInside*>(data);
        if (!at->ask) return G_SOURCE_CONTINUE;
        GtkWidget* preferences = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item && !preferences; item = item->next)
            if (GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) preferences = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        if (!preferences) return G_SOURCE_CONTINUE;
        at->asked = true;
        at->host->messageBox(GTK_WINDOW(preferences), GTK_MESSAGE_INFO, "A box of the preferences", {"OK"});
        return G_SOURCE_REMOVE;
    }, &inside);
    const guint finder = g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* at = static_cast<BoxInside*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                at->box = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(item->data)));
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
    }, &inside);
    bool boxHadKeys = false;
    bool preferencesHadThemAgain = false;
    const Outcome outcome = withDialog(
        [&](const std::atomic<bool>& handDone) {
            typeControl(display_, XK_p);
            runUntil([&] { return handDone.load(); }, std::chrono::seconds(20));
        },
        [&](Display* display, DialogState& dialog) {
            inside.ask = true;
            if (!waitFor([&] { return inside.box != 0; }, std::chrono::seconds(5))) return;
            boxHadKeys = waitFor([&] { return focusWithin(display, inside.box); }, std::chrono::seconds(3));
            typeKey(display, XK_Return);
            preferencesHadThemAgain = waitFor([&] { return focusWithin(display, dialog.dialog); }, std::chrono::seconds(3));
            typeKey(display, XK_Escape);
        });
    if (!inside.asked) g_source_remove(asker);
    g_source_remove(finder);
    ASSERT_TRUE(outcome.shown) << "Ctrl+P opened no preferences";
    EXPECT_TRUE(outcome.hadKeys) << "the preferences did not have the keys";
    ASSERT_NE(inside.box, 0u) << "the preferences' box did not come";
    EXPECT_TRUE(boxHadKeys) << "the box did not have the keys";
    EXPECT_TRUE(preferencesHadThemAgain) << "the keys did not come back to the preferences";
    EXPECT_TRUE(outcome.closed) << "Escape did not close the preferences";
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    EXPECT_TRUE(runUntil([&] { return focusWithin(display_, toplevel); })) << "the keys did not come back to the window";
}

TEST_P(StandaloneDialogKeys, APathTypedIntoTheSaveChooserNamesTheDocument) {
    testsupport::TempFolder folder("saved-by-keys");
    const std::filesystem::path named = folder.path() / "typed";
    bool saved = false;
    const Outcome outcome = withDialog([&](const std::atomic<bool>&) { saved = program_.frame().save(true); },
                                       [&](Display* display, DialogState& dialog) {
                                           typeControl(display, XK_n);
                                           answerWithPath(display, dialog, named.string());
                                       });
    ASSERT_TRUE(outcome.shown) << "no save chooser came";
    EXPECT_TRUE(outcome.hadKeys) << "the save chooser did not have the keys";
    EXPECT_TRUE(outcome.closed) << "Return did not answer the save chooser";
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(named.string() + ".qovzol")) << "the document was not saved where typed";
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(windows(), 1u) << "Ctrl+N typed into the save chooser opened a window";
}

std::string managerName(const ::testing::TestParamInfo<Manager>& info) {
    return info.param == Manager::Absent ? "WithoutAWindowManager" : "UnderOpenbox";
}

INSTANTIATE_TEST_SUITE_P(StandaloneDialogKeys, StandaloneDialogKeys, ::testing::Values(Manager::Absent, Manager::Openbox),
                         managerName);

// Without a window manager, where the program itself hands the keys on: a window manager decides
// by its own rules which window has them once the chooser has gone.
class StandaloneOpenedWindowKeys : public StandaloneDialogKeys {};

// A document saved, then opened again by Ctrl+O, its path typed and Return, with the pointer on
// the bare screen: the window that opens for it has the keys, and Ctrl+P opens the preferences for
// it, not for the window under it.
TEST_P(StandaloneOpenedWindowKeys, TheWindowThatAPathTypedIntoTheOpenChooserOpensHasTheKeys) {
    testsupport::TempFolder folder("opened-by-keys");
    const std::string document = (folder.path() / "typed").string() + ".qovzol";
    const Outcome save = withDialog([&](const std::atomic<bool>&) { program_.frame().save(true); },
                                    [&](Display* display, DialogState& dialog) { answerWithPath(display, dialog, document); });
    ASSERT_TRUE(save.closed && std::filesystem::exists(document)) << "the document was not saved";
    ASSERT_TRUE(pointerOffTheProgram(display_)) << "a window of the program covers the corner of the screen";

    const Outcome open = withDialog(
        [&](const std::atomic<bool>& handDone) {
            typeControl(display_, XK_o);
            runUntil([&] { return handDone.load(); }, std::chrono::seconds(20));
        },
        [&](Display* display, DialogState& dialog) { answerWithPath(display, dialog, document); });
    ASSERT_TRUE(open.shown) << "Ctrl+O brought no open chooser";
    ASSERT_TRUE(open.closed) << "Return did not answer the open chooser";
    GtkWidget* opened = nullptr;
    ASSERT_TRUE(runUntil([&] { return windows() == 2 && (opened = otherWindow()) != nullptr; }))
        << "the document did not open in a window of its own";
    const Window openedWindow = gdk_x11_window_get_xid(gtk_widget_get_window(opened));
    EXPECT_TRUE(runUntil([&] { return focusWithin(display_, openedWindow); }))
        << "the keys stayed with the window under the document's";

    Window preferencesFor = 0;
    const Outcome preferences = withDialog(
        [&](const std::atomic<bool>& handDone) {
            typeControl(display_, XK_p);
            runUntil([&] { return handDone.load(); }, std::chrono::seconds(20));
        },
        [&](Display* display, DialogState& dialog) {
            XGetTransientForHint(display, dialog.dialog, &preferencesFor);
            typeKey(display, XK_Escape);
        });
    ASSERT_TRUE(preferences.shown) << "Ctrl+P opened no preferences";
    EXPECT_TRUE(preferences.closed) << "Escape did not close the preferences";
    EXPECT_EQ(preferencesFor, openedWindow) << "Ctrl+P opened the preferences for another window than the document's";
}

INSTANTIATE_TEST_SUITE_P(StandaloneDialogKeys, StandaloneOpenedWindowKeys, ::testing::Values(Manager::Absent), managerName);

// The dialog program whose box is shown: the tests' stand-in, or the desktop's own zenity.
enum class DialogProgram { StandIn, Zenity };

// A box of the dialog program's shown from the program's thread, as the instrument's libraries
// show theirs, on a display without a window manager.
class StandaloneBoxedInput : public ::testing::TestWithParam<DialogProgram>, protected ProgramOnTheDisplay {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        if (GetParam() == DialogProgram::Zenity && !windowmanager::zenityInstalled())
            GTEST_SKIP() << "zenity is not installed";
        dialogProgram_.emplace("MERVANE_DIALOG_PROGRAM",
                               GetParam() == DialogProgram::Zenity ? std::string("zenity") : std::string(TRELMON_STAND_IN_DIALOG));
        ASSERT_TRUE(startProgram()) << "the program's window did not come with the keys";
    }

    // Shows the box and, once it is up, runs `atTheBox` on another thread, after which the box is
    // answered: whether it was shown.
    bool showBox(const std::function<void(Display*)>& atTheBox) {
        std::atomic<bool> shown{false};
        std::thread hand([&] {
            Display* display = XOpenDisplay(nullptr);
            Window box = 0;
            if (display && waitFor([&] { return (box = windowNamed(display, kTitle)) != 0; }, std::chrono::seconds(20))) {
                shown = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                atTheBox(display);
                // Escape answers it, once it has the keys again.
                XSetInputFocus(display, box, RevertToParent, CurrentTime);
                typeKey(display, XK_Escape);
                if (!waitFor([&] { return windowNamed(display, kTitle) == 0; }, std::chrono::seconds(3))) {
                    XKillClient(display, box);
                    XSync(display, False);
                }
            }
            if (display) XCloseDisplay(display);
        });
        dialogprogram::showMessage(1, kTitle, "A box of the instrument's", "OK", "");
        hand.join();
        return shown;
    }

    static constexpr const char* kTitle = "Boxed input";
    std::optional<ScopedVariable> dialogProgram_;
};

// The Octave field's "+", at its lowest, is held down when the box comes and let go while it is
// up: once the box has gone the field is held no more, far from its end. The program reads nothing
// while the box is up, so the field's own repeat, due by the time it has gone, may step once
// before the release is read.
TEST_P(StandaloneBoxedInput, AButtonHeldWhenTheBoxComesIsLetGoWithIt) {
    GtkWidget* octave = nullptr;
    for (GtkWidget* spin : widgetsOf(window_, GTK_TYPE_SPIN_BUTTON)) {
        double low = 0, high = 0;
        gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &low, &high);
        if (low == -3 && high == 3) octave = spin;
    }
    ASSERT_NE(octave, nullptr);
    const auto value = [octave] { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(octave)); };
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(octave), -3);
    int x = 0, y = 0;
    screenOrigin(octave, x, y);
    XTestFakeMotionEvent(display_, -1, x + gtk_widget_get_allocated_width(octave) - 8,
                         y + gtk_widget_get_allocated_height(octave) / 2, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(runUntil([&] { return value() == -2; })) << "the press on + did not step the field";
    const bool shown = showBox([](Display* display) {
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    });
    ASSERT_TRUE(shown) << "no box was shown";
    pump(std::chrono::milliseconds(300));
    const int after = value();
    pump(std::chrono::milliseconds(600));
    EXPECT_EQ(value(), after) << "the Octave field went on as if its + were still held";
    EXPECT_LE(after, -1) << "the Octave field went on as if its + were still held";
}

// With no window manager nothing but the drop keeps the window from keys handed to it while a box
// is up: another client gives it the keyboard, as a pager would, and Ctrl+N is typed.
TEST_P(StandaloneBoxedInput, KeysHandedToTheWindowWhileTheBoxIsUpActNeitherThenNorAfter) {
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    const bool shown = showBox([toplevel](Display* display) {
        XSetInputFocus(display, toplevel, RevertToParent, CurrentTime);
        typeControl(display, XK_n);
    });
    ASSERT_TRUE(shown) << "no box was shown";
    pump(std::chrono::milliseconds(800));
    EXPECT_EQ(windows(), 1u) << "Ctrl+N typed while the box was up opened a window";
}

INSTANTIATE_TEST_SUITE_P(StandaloneBoxedInput, StandaloneBoxedInput,
                         ::testing::Values(DialogProgram::StandIn, DialogProgram::Zenity), [](const auto& info) {
                             return std::string(info.param == DialogProgram::StandIn ? "StandIn" : "Zenity");
                         });

}  // namespace

}  // namespace trelmon
