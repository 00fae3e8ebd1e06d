#include "GtkFrameWindow.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "Application.h"
#include "BoxOwner.h"
#include "GtkHost.h"
#include "GtkPrefsDialog.h"
#include "StringTable.h"

namespace trelmon::gtkapp {

namespace {

using standalone::Text;
using standalone::text;

struct KeyCode {
    guint keyval;
    int windowsKey;
};

// Keys outside the letter, digit, numeric-pad digit and function-key runs.
constexpr std::array kKeyCodes = {
    KeyCode{GDK_KEY_BackSpace, 8},    KeyCode{GDK_KEY_Tab, 9},         KeyCode{GDK_KEY_ISO_Left_Tab, 9},
    KeyCode{GDK_KEY_Clear, 12},       KeyCode{GDK_KEY_Return, 13},     KeyCode{GDK_KEY_KP_Enter, 13},
    KeyCode{GDK_KEY_Shift_L, 16},     KeyCode{GDK_KEY_Shift_R, 16},    KeyCode{GDK_KEY_Control_L, 17},
    KeyCode{GDK_KEY_Control_R, 17},   KeyCode{GDK_KEY_Alt_L, 18},      KeyCode{GDK_KEY_Alt_R, 18},
    KeyCode{GDK_KEY_Pause, 19},       KeyCode{GDK_KEY_Escape, 27},     KeyCode{GDK_KEY_space, 32},
    KeyCode{GDK_KEY_Page_Up, 33},     KeyCode{GDK_KEY_Page_Down, 34},  KeyCode{GDK_KEY_End, 35},
    KeyCode{GDK_KEY_Home, 36},        KeyCode{GDK_KEY_Left, 37},       KeyCode{GDK_KEY_Up, 38},
    KeyCode{GDK_KEY_Right, 39},       KeyCode{GDK_KEY_Down, 40},       KeyCode{GDK_KEY_Select, 41},
    KeyCode{GDK_KEY_Execute, 43},     KeyCode{GDK_KEY_Print, 44},      KeyCode{GDK_KEY_Insert, 45},
    KeyCode{GDK_KEY_Delete, 46},      KeyCode{GDK_KEY_Help, 47},       KeyCode{GDK_KEY_KP_Multiply, 106},
    KeyCode{GDK_KEY_KP_Add, 107},     KeyCode{GDK_KEY_KP_Separator, 108}, KeyCode{GDK_KEY_KP_Subtract, 109},
    KeyCode{GDK_KEY_KP_Decimal, 110}, KeyCode{GDK_KEY_KP_Divide, 111}, KeyCode{GDK_KEY_Num_Lock, 144},
    KeyCode{GDK_KEY_Scroll_Lock, 145},
};

constexpr int kWheelNotch = 120;
constexpr guint kMeterPeriodMs = 500;
constexpr int kMeterWidth = 40;
constexpr int kHighestKey = 127;

// Small toolbar controls, close to the sizes the toolbar was laid out for.
constexpr char kToolbarStyle[] =
    ".trelmon-toolbar { font-size: 8pt; padding: 1px 2px; }"
    ".trelmon-toolbar combobox button, .trelmon-toolbar button { min-height: 16px; padding: 0 2px; margin: 0; }"
    ".trelmon-toolbar spinbutton { min-height: 16px; padding: 0; margin: 0; }"
    ".trelmon-toolbar spinbutton entry { min-width: 16px; min-height: 16px; padding: 0 2px; margin: 0; }"
    ".trelmon-toolbar spinbutton button { min-width: 12px; min-height: 16px; padding: 0 1px; margin: 0; }"
    ".trelmon-toolbar spinbutton button image { -gtk-icon-transform: scale(0.6); }";

int modifiersOf(guint state) {
    int modifiers = 0;
    if (state & GDK_CONTROL_MASK) modifiers += standalone::kModifierControl;
    if (state & GDK_SHIFT_MASK) modifiers += standalone::kModifierShift;
    if (state & GDK_MOD1_MASK) modifiers += standalone::kModifierAlternate;
    return modifiers;
}

GtkWidget* label(Text id) {
    GtkWidget* widget = gtk_label_new(text(id));
    return widget;
}

// A GTK spin button that may not be edited ignores its arrows and keys as well, so the field stays
// editable; it takes digits and a sign only, and what is typed is held to the range.
GtkWidget* spin(int low, int high, int value) {
    GtkWidget* widget = gtk_spin_button_new_with_range(low, high, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), value);
    gtk_entry_set_width_chars(GTK_ENTRY(widget), 3);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(widget), TRUE);
    return widget;
}

void fillCombo(GtkWidget* combo, const std::vector<std::string>& items) {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const std::string& item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
}

void installToolbarStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kToolbarStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

template <typename Handler>
void connect(GtkWidget* widget, const char* signal, Handler handler, gpointer data) {
    g_signal_connect(widget, signal, G_CALLBACK(handler), data);
}

GtkWidget* menuItem(GtkWidget* menu, Text id, GtkAccelGroup* accelerators = nullptr, guint key = 0) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(text(id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    if (accelerators && key)
        gtk_widget_add_accelerator(item, "activate", accelerators, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    return item;
}

}  // namespace

int windowsKeyOf(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 96 + static_cast<int>(keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 112 + static_cast<int>(keyval - GDK_KEY_F1);
    for (const KeyCode& code : kKeyCodes)
        if (code.keyval == keyval) return code.windowsKey;
    return 0;
}

GtkFrameWindow::GtkFrameWindow(GtkHost& host) : host_(host), frame_(host.application(), *this) {
    installToolbarStyle();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    connect(window_, "realize", &GtkFrameWindow::onRealize, this);
    connect(window_, "unrealize", &GtkFrameWindow::onUnrealize, this);
    // No sizing border and no maximise box: the window is as large as its editor.
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_widget_add_events(window_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_box_pack_start(GTK_BOX(column), buildMenu(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), buildToolbar(), FALSE, FALSE, 0);
    editorArea_ = gtk_drawing_area_new();
    gtk_widget_set_halign(editorArea_, GTK_ALIGN_START);
    gtk_widget_set_can_focus(editorArea_, TRUE);
    gtk_box_pack_start(GTK_BOX(column), editorArea_, FALSE, FALSE, 0);
    gtk_widget_show_all(column);
    gtk_window_set_focus(GTK_WINDOW(window_), editorArea_);
    watchEditorPresses();
    if (GdkDisplay* display = gtk_widget_get_display(window_); GDK_IS_X11_DISPLAY(display)) {
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        boxMessage_ = XInternAtom(xdisplay, msgbox::kBoxMessage, False);
        int firstEvent = 0;
        int firstError = 0;
        if (!XQueryExtension(xdisplay, "XInputExtension", &deviceExtension_, &firstEvent, &firstError))
            deviceExtension_ = -1;
        gdk_window_add_filter(nullptr, &GtkFrameWindow::onEventWhileBoxed, this);
    }

    connect(window_, "delete-event", &GtkFrameWindow::onDelete, this);
    connect(window_, "key-press-event", &GtkFrameWindow::onKeyPress, this);
    connect(window_, "key-release-event", &GtkFrameWindow::onKeyRelease, this);
    connect(window_, "scroll-event", &GtkFrameWindow::onScroll, this);
    meterTimer_ = g_timeout_add(kMeterPeriodMs, &GtkFrameWindow::onMeterTimer, this);
}

GtkFrameWindow::~GtkFrameWindow() {
    if (meterTimer_) g_source_remove(meterTimer_);
    if (inputExtension_ >= 0) gdk_window_remove_filter(nullptr, &GtkFrameWindow::onDisplayEvent, this);
    if (boxMessage_) gdk_window_remove_filter(nullptr, &GtkFrameWindow::onEventWhileBoxed, this);
    gtk_widget_destroy(window_);
}

// A press in the editor's window goes to the editor's own connection to the X server, so GTK never
// sees it. The server's raw button events, which every client may ask for, say that a button went
// down; where the pointer then is says whether it was the editor's.
void GtkFrameWindow::watchEditorPresses() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(xdisplay, "XInputExtension", &opcode, &firstEvent, &firstError)) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(xdisplay, DefaultRootWindow(xdisplay), &mask, 1) != Success) return;
    inputExtension_ = opcode;
    gdk_window_add_filter(nullptr, &GtkFrameWindow::onDisplayEvent, this);
}

GdkFilterReturn GtkFrameWindow::onDisplayEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type == GenericEvent && event->xcookie.extension == window->inputExtension_ &&
        event->xcookie.evtype == XI_RawButtonPress)
        window->onPointerPressed();
    return GDK_FILTER_CONTINUE;
}

namespace {

// What an event of the pointer's or the keys' is, and the window it is aimed at.
struct Input {
    enum Kind { Nothing, Key, ButtonDown, ButtonUp, Motion, Touch } kind = Nothing;
    int device = -1;  // the input extension's device; -1 for the core pointer and keyboard
    unsigned button = 0;
    Window target = 0;
};

Input inputOf(const XEvent* event, int deviceExtension) {
    Input input;
    switch (event->type) {
        case KeyPress:
        case KeyRelease:
            input.kind = Input::Key;
            input.target = event->xkey.window;
            break;
        case ButtonPress:
        case ButtonRelease:
            input.kind = event->type == ButtonPress ? Input::ButtonDown : Input::ButtonUp;
            input.button = event->xbutton.button;
            input.target = event->xbutton.window;
            break;
        case MotionNotify:
            input.kind = Input::Motion;
            input.target = event->xmotion.window;
            break;
        case GenericEvent: {
            if (event->xcookie.extension != deviceExtension || !event->xcookie.data) break;
            const auto* device = static_cast<const XIDeviceEvent*>(event->xcookie.data);
            switch (event->xcookie.evtype) {
                case XI_KeyPress:
                case XI_KeyRelease:
                    input.kind = Input::Key;
                    break;
                case XI_ButtonPress:
                    input.kind = Input::ButtonDown;
                    break;
                case XI_ButtonRelease:
                    input.kind = Input::ButtonUp;
                    break;
                case XI_Motion:
                    input.kind = Input::Motion;
                    break;
                case XI_TouchBegin:
                case XI_TouchUpdate:
                case XI_TouchEnd:
                    input.kind = Input::Touch;
                    break;
                default:
                    return input;
            }
            input.device = device->deviceid;
            input.button = static_cast<unsigned>(device->detail);
            input.target = device->event;
            break;
        }
        default:
            break;
    }
    return input;
}

}  // namespace

// The box's messages, and the input that came between them: the pointer's and the keys' events in
// this window, which a window manager may have handed the keys meanwhile, wait in the queue while
// the program waits for the box and are dropped when it reads them. A button held down before the
// box came is let go as it was pressed: its release and the motion before it still reach the
// control that took the press, which would otherwise go on believing it held once the box has
// gone. Drawing and every other event go on as they come.
GdkFilterReturn GtkFrameWindow::onEventWhileBoxed(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type == ClientMessage && event->xclient.message_type == window->boxMessage_ &&
        event->xclient.format == 32 && window->isOwnWindow(event->xclient.window)) {
        // A message of another process's boxes (a window of ours it marked by mistake) is no box of ours.
        if (static_cast<unsigned long>(event->xclient.data.l[1]) != static_cast<unsigned long>(::getpid()))
            return GDK_FILTER_REMOVE;
        if (event->xclient.data.l[0] == msgbox::kBoxCame)
            ++window->boxesUp_;
        else if (window->boxesUp_ > 0)
            --window->boxesUp_;
        return GDK_FILTER_REMOVE;
    }
    window->followPointer(event);
    const Input input = inputOf(event, window->deviceExtension_);
    if (input.kind == Input::Nothing) return GDK_FILTER_CONTINUE;
    const bool boxed = window->boxesUp_ > 0;
    auto& held = window->buttonsHeld_;
    const auto heldAt = std::find(held.begin(), held.end(), std::make_pair(input.device, input.button));
    bool endsAnEarlierPress = false;
    switch (input.kind) {
        case Input::ButtonDown:
            // A press of a button already down means its release went elsewhere: it starts anew.
            if (heldAt != held.end()) held.erase(heldAt);
            if (!boxed) held.emplace_back(input.device, input.button);
            break;
        case Input::ButtonUp:
            endsAnEarlierPress = heldAt != held.end();
            if (endsAnEarlierPress) held.erase(heldAt);
            break;
        case Input::Motion:
            endsAnEarlierPress = std::any_of(held.begin(), held.end(), [&](const auto& down) { return down.first == input.device; });
            break;
        default:
            break;
    }
    if (!boxed || endsAnEarlierPress) return GDK_FILTER_CONTINUE;
    return input.target != None && window->isOwnWindow(input.target) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// Whether the pointer is in the window, as the crossings read so far say: where it was when the
// presses read so far were made, where the server's answer would say where it is now, after
// whatever the program waited for (a menu, a box) meanwhile.
void GtkFrameWindow::followPointer(const void* xevent) {
    const auto* event = static_cast<const XEvent*>(xevent);
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    if (!toplevel) return;
    const Window self = gdk_x11_window_get_xid(toplevel);
    if (event->type == EnterNotify || event->type == LeaveNotify) {
        if (event->xcrossing.window == self)
            pointerInside_ = event->type == EnterNotify || event->xcrossing.detail == NotifyInferior;
    } else if (event->type == GenericEvent && event->xcookie.extension == deviceExtension_ && event->xcookie.data &&
               (event->xcookie.evtype == XI_Enter || event->xcookie.evtype == XI_Leave)) {
        const auto* crossing = static_cast<const XIEnterEvent*>(event->xcookie.data);
        if (crossing->event == self)
            pointerInside_ = event->xcookie.evtype == XI_Enter || crossing->detail == XINotifyInferior;
    }
}

bool GtkFrameWindow::isOwnWindow(unsigned long xid) const {
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    if (!toplevel) return false;
    GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_window_get_display(toplevel), xid);
    return window && gdk_window_get_toplevel(window) == toplevel;
}

void GtkFrameWindow::onPointerPressed() {
    // A press made while a box was up, read once it has gone, moves nothing.
    if (boxesUp_ > 0) return;
    takeKeysOnPress();
    GdkWindow* area = gtk_widget_get_window(editorArea_);
    if (!area || !gdk_window_has_native(area) || editorHasFocus()) return;
    // The server answers with the child of the editor's area that is under the pointer, where no
    // other window covers it: the editor's window, or none.
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_window_get_display(area));
    Window root = 0;
    Window child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (XQueryPointer(xdisplay, gdk_x11_window_get_xid(area), &root, &child, &rootX, &rootY, &x, &y, &buttons) && child)
        gtk_widget_grab_focus(editorArea_);
}

// Without a window manager nobody gives the keyboard to a window that is clicked: it stays with
// the window that took it last, the program's newest, and goes nowhere once that one closes. A
// press in this window, on a toolbar field or in the editor, while the keys go elsewhere takes
// them for this window. Under a window manager, which hands the focus on a click itself, the
// keys are this window's by the time the press is seen, and nothing is done.
void GtkFrameWindow::takeKeysOnPress() {
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    if (!keyWindow_ || !toplevel) return;
    GdkDisplay* display = gdk_window_get_display(toplevel);
    // The press was in this window where no other covered it: the pointer was there as the press
    // was made, which may be long before it is read.
    if (!pointerInside_) return;
    // The focus may lie on the top-level window or on a window inside it, GTK's or this frame's.
    if (msgbox::keysWithin(xcbConnectionOf(display), static_cast<xcb_window_t>(gdk_x11_window_get_xid(toplevel)))) return;
    // When this window closes, the keys follow the pointer until another window is clicked.
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(keyWindow_), RevertToPointerRoot,
                   CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
}

// A window manager that asks GTK to take the focus has it put on a window of GTK's own inside the
// top-level window, which passes every key to GTK. Without a window manager, or with one that
// focuses the top-level window itself, the focus lies on the top-level window: the server then
// hands each key to the window under the pointer, the editor's own window among them, and the
// toolbar field or the editor whose turn it is never hears it. The focus is moved from there to a
// window of this frame's that does what GTK's own does.
void GtkFrameWindow::onRealize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkFrameWindow*>(data);
    GdkWindow* toplevel = gtk_widget_get_window(widget);
    if (!toplevel || !GDK_IS_X11_WINDOW(toplevel)) return;
    self->keepPictureWhileCovered();
    self->markHeldByBoxes();
    GdkWindowAttr attributes{};
    attributes.x = -1;
    attributes.y = -1;
    attributes.width = 1;
    attributes.height = 1;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.event_mask = GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK;
    GdkWindow* keys = gdk_window_new(toplevel, &attributes, GDK_WA_X | GDK_WA_Y);
    if (!gdk_window_ensure_native(keys)) {
        gdk_window_destroy(keys);
        return;
    }
    gtk_widget_register_window(widget, keys);
    gdk_window_show(keys);
    self->keyWindow_ = keys;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(gdk_x11_display_get_xdisplay(gdk_window_get_display(toplevel)), "XInputExtension",
                         &self->focusExtension_, &firstEvent, &firstError))
        self->focusExtension_ = -1;
    gdk_window_add_filter(toplevel, &GtkFrameWindow::onTopLevelEvent, self);
}

// While a box or file chooser is up, the instrument's editor may hold the GUI thread (its own
// boxes wait there), or the program's own modal box lets nothing but drawing through: the window
// would show what the box or a menu before it left behind. The server keeps the window's picture,
// the editor's included, while other windows cover it, and shows it again when they go.
void GtkFrameWindow::keepPictureWhileCovered() {
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    XSetWindowAttributes attributes{};
    attributes.backing_store = WhenMapped;
    XChangeWindowAttributes(gdk_x11_display_get_xdisplay(gdk_window_get_display(toplevel)),
                            gdk_x11_window_get_xid(toplevel), CWBackingStore, &attributes);
}

// A box shown for the window holds all of it while it is up, its toolbar and menus as well as the
// editor's area.
void GtkFrameWindow::markHeldByBoxes() {
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_window_get_display(toplevel));
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(xdisplay, gdk_x11_window_get_xid(toplevel), XInternAtom(xdisplay, msgbox::kHeldWindowProperty, False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

void GtkFrameWindow::onUnrealize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkFrameWindow*>(data);
    if (!self->keyWindow_) return;
    gdk_window_remove_filter(gtk_widget_get_window(widget), &GtkFrameWindow::onTopLevelEvent, self);
    gtk_widget_unregister_window(widget, self->keyWindow_);
    gdk_window_destroy(self->keyWindow_);
    self->keyWindow_ = nullptr;
}

GdkFilterReturn GtkFrameWindow::onTopLevelEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    const auto* event = static_cast<const XEvent*>(xevent);
    // GDK takes focus changes from the input extension where the server has it.
    if (event->type == FocusIn || (event->type == GenericEvent && event->xcookie.extension == window->focusExtension_ &&
                                   event->xcookie.evtype == XI_FocusIn))
        window->keepFocusOffTheTopLevel();
    return GDK_FILTER_CONTINUE;
}

void GtkFrameWindow::keepFocusOffTheTopLevel() {
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    if (!keyWindow_ || !toplevel) return;
    GdkDisplay* display = gdk_window_get_display(toplevel);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(xdisplay, &focus, &revert);
    if (focus != gdk_x11_window_get_xid(toplevel)) return;
    // The window may be going away under the server's hand: an error here is nobody's concern.
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(xdisplay, gdk_x11_window_get_xid(keyWindow_), RevertToPointerRoot, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
}

bool GtkFrameWindow::editorHasFocus() const {
    const GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    return !focus || focus == editorArea_;
}

GtkWidget* GtkFrameWindow::buildMenu() {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
    g_object_unref(accelerators);

    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* file = gtk_menu_item_new_with_mnemonic(text(Text::MenuFile));
    fileMenu_ = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), fileMenu_);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);

    connect(menuItem(fileMenu_, Text::MenuNew, accelerators, GDK_KEY_n), "activate",
            +[](GtkMenuItem*, gpointer self) { static_cast<GtkFrameWindow*>(self)->host_.app().onFileNew(); }, this);
    connect(menuItem(fileMenu_, Text::MenuOpen, accelerators, GDK_KEY_o), "activate",
            +[](GtkMenuItem*, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                std::string path;
                GtkHost& host = self->host_;
                if (host.chooseDocument(GTK_WINDOW(self->window_), false, path)) host.app().openDocumentByExtension(path);
            },
            this);
    connect(menuItem(fileMenu_, Text::MenuSave, accelerators, GDK_KEY_s), "activate",
            +[](GtkMenuItem*, gpointer self) { static_cast<GtkFrameWindow*>(self)->frame_.save(false); }, this);
    connect(menuItem(fileMenu_, Text::MenuSaveAs), "activate",
            +[](GtkMenuItem*, gpointer self) { static_cast<GtkFrameWindow*>(self)->frame_.save(true); }, this);
    connect(menuItem(fileMenu_, Text::MenuPreferences, accelerators, GDK_KEY_p), "activate",
            +[](GtkMenuItem*, gpointer self) { static_cast<GtkFrameWindow*>(self)->openPreferences(); }, this);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu_), gtk_separator_menu_item_new());
    recentEnd_ = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu_), recentEnd_);
    connect(menuItem(fileMenu_, Text::MenuExit), "activate",
            +[](GtkMenuItem*, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                self->host_.app().closeWindow(self->frame_);  // may destroy this window
            },
            this);
    connect(fileMenu_, "show", +[](GtkWidget*, gpointer self) { static_cast<GtkFrameWindow*>(self)->rebuildRecentItems(); },
            this);

    GtkWidget* help = gtk_menu_item_new_with_mnemonic(text(Text::MenuHelp));
    GtkWidget* helpMenu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(help), helpMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), help);
    connect(menuItem(helpMenu, Text::MenuAbout), "activate",
            +[](GtkMenuItem*, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                self->host_.messageBox(GTK_WINDOW(self->window_), GTK_MESSAGE_INFO, text(Text::AboutLine), {text(Text::Ok)});
            },
            this);
    return bar;
}

void GtkFrameWindow::rebuildRecentItems() {
    for (GtkWidget* item : recentItems_) gtk_widget_destroy(item);
    recentItems_.clear();
    GList* children = gtk_container_get_children(GTK_CONTAINER(fileMenu_));
    const gint position = g_list_index(children, recentEnd_);
    g_list_free(children);
    int number = 0;
    for (const std::string& path : host_.app().recentFiles().paths()) {
        ++number;
        const std::string caption = std::to_string(number) + " " + path;
        GtkWidget* item = gtk_menu_item_new_with_label(caption.c_str());
        g_object_set_data_full(G_OBJECT(item), "path", g_strdup(path.c_str()), g_free);
        connect(item, "activate",
                +[](GtkMenuItem* menuItem, gpointer self) {
                    const std::string chosen = static_cast<const char*>(g_object_get_data(G_OBJECT(menuItem), "path"));
                    static_cast<GtkFrameWindow*>(self)->host_.app().onOpenRecentFile(chosen);
                },
                this);
        gtk_menu_shell_insert(GTK_MENU_SHELL(fileMenu_), item, position + number - 1);
        gtk_widget_show(item);
        recentItems_.push_back(item);
    }
    gtk_widget_set_visible(recentEnd_, !recentItems_.empty());
}

GtkWidget* GtkFrameWindow::buildToolbar() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "trelmon-toolbar");
    auto add = [bar](GtkWidget* widget) { gtk_box_pack_start(GTK_BOX(bar), widget, FALSE, FALSE, 0); };

    add(label(Text::MidiIn));
    midiIn_ = gtk_combo_box_text_new();
    gtk_widget_set_size_request(midiIn_, 120, -1);
    add(midiIn_);
    add(label(Text::Channel));
    channel_ = gtk_combo_box_text_new();
    std::vector<std::string> channels{text(Text::All)};
    for (int channel = 1; channel <= 16; ++channel) channels.push_back(std::to_string(channel));
    fillCombo(channel_, channels);
    add(channel_);
    range_ = gtk_check_button_new_with_label(text(Text::Range));
    add(range_);
    rangeLow_ = spin(0, kHighestKey, 0);
    add(rangeLow_);
    rangeHigh_ = spin(0, kHighestKey, kHighestKey);
    add(rangeHigh_);
    add(label(Text::Octave));
    octave_ = spin(-3, 3, 0);
    add(octave_);
    add(label(Text::In));
    inPair_ = gtk_combo_box_text_new();
    gtk_widget_set_size_request(inPair_, 100, -1);
    add(inPair_);
    add(label(Text::Out));
    outPair_ = gtk_combo_box_text_new();
    gtk_widget_set_size_request(outPair_, 100, -1);
    add(outPair_);
    meter_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(meter_, kMeterWidth, -1);
    add(meter_);
    GtkWidget* panic = gtk_button_new_from_icon_name("process-stop", GTK_ICON_SIZE_SMALL_TOOLBAR);
    gtk_widget_set_tooltip_text(panic, text(Text::Panic));
    add(panic);

    // A choice made with the mouse leaves the keyboard where it was; only the fields take it.
    for (GtkWidget* control : {midiIn_, channel_, range_, inPair_, outPair_, panic})
        gtk_widget_set_focus_on_click(control, FALSE);

    connect(meter_, "draw", &GtkFrameWindow::onMeterDraw, this);
    connect(panic, "clicked", +[](GtkButton*, gpointer self) { static_cast<GtkFrameWindow*>(self)->frame_.onPanic(); }, this);
    connect(midiIn_, "changed",
            +[](GtkComboBox* combo, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onMidiInChange(gtk_combo_box_get_active(combo));
            },
            this);
    connect(channel_, "changed",
            +[](GtkComboBox* combo, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onChannelChange(gtk_combo_box_get_active(combo));
            },
            this);
    connect(range_, "toggled",
            +[](GtkToggleButton* button, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onRangeToggle(gtk_toggle_button_get_active(button));
            },
            this);
    connect(rangeLow_, "value-changed",
            +[](GtkSpinButton* button, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onRangeLowChange(gtk_spin_button_get_value_as_int(button));
            },
            this);
    connect(rangeHigh_, "value-changed",
            +[](GtkSpinButton* button, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onRangeHighChange(gtk_spin_button_get_value_as_int(button));
            },
            this);
    connect(octave_, "value-changed",
            +[](GtkSpinButton* button, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onOctaveChange(gtk_spin_button_get_value_as_int(button));
            },
            this);
    connect(inPair_, "changed",
            +[](GtkComboBox* combo, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onInPairChange(gtk_combo_box_get_active(combo));
            },
            this);
    connect(outPair_, "changed",
            +[](GtkComboBox* combo, gpointer data) {
                auto* self = static_cast<GtkFrameWindow*>(data);
                if (!self->updating_) self->frame_.onOutPairChange(gtk_combo_box_get_active(combo));
            },
            this);
    return bar;
}

void GtkFrameWindow::show() {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

void GtkFrameWindow::openPreferences() {
    runPreferencesDialog(host_, GTK_WINDOW(window_));
}

void GtkFrameWindow::setTitle(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void* GtkFrameWindow::editorParent() {
    gtk_widget_realize(editorArea_);
    GdkWindow* window = gtk_widget_get_window(editorArea_);
    if (!window || !gdk_window_ensure_native(window)) return nullptr;
    // The editor makes its window on a connection of its own: the server must know the parent.
    gdk_display_sync(gtk_widget_get_display(editorArea_));
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(gdk_x11_window_get_xid(window)));
}

void GtkFrameWindow::resizeEditorArea(int width, int height) {
    gtk_widget_set_size_request(editorArea_, width, height);
    // The window fits itself to what it holds.
    gtk_window_resize(GTK_WINDOW(window_), 1, 1);
}

void GtkFrameWindow::setToolbarLists(const standalone::ToolbarLists& lists) {
    updating_ = true;
    std::vector<std::string> inputs{text(Text::All)};
    inputs.insert(inputs.end(), lists.midiInputs.begin(), lists.midiInputs.end());
    fillCombo(midiIn_, lists.midiInputs.empty() ? std::vector<std::string>{} : inputs);
    gtk_widget_set_sensitive(midiIn_, !lists.midiInputs.empty());
    fillCombo(inPair_, lists.inPairs);
    fillCombo(outPair_, lists.outPairs);
    updating_ = false;
}

void GtkFrameWindow::showToolbarState(const standalone::ToolbarState& state) {
    updating_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(midiIn_), state.midiInItem);
    gtk_combo_box_set_active(GTK_COMBO_BOX(channel_), state.channelItem);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(range_), state.rangeOn);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(rangeLow_), state.lowKey);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(rangeHigh_), state.highKey);
    gtk_widget_set_sensitive(rangeLow_, state.rangeOn);
    gtk_widget_set_sensitive(rangeHigh_, state.rangeOn);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(octave_), state.octave);
    gtk_combo_box_set_active(GTK_COMBO_BOX(inPair_), state.inPairItem);
    gtk_combo_box_set_active(GTK_COMBO_BOX(outPair_), state.outPairItem);
    updating_ = false;
}

bool GtkFrameWindow::askYesNo(const std::string& question) {
    gtk_window_present(GTK_WINDOW(window_));
    return host_.messageBox(GTK_WINDOW(window_), GTK_MESSAGE_QUESTION, question, {text(Text::Yes), text(Text::No)}) == 1;
}

void GtkFrameWindow::showError(const std::string& message) {
    host_.messageBox(GTK_WINDOW(window_), GTK_MESSAGE_ERROR, message, {text(Text::Ok)});
}

bool GtkFrameWindow::chooseSavePath(std::string& path) {
    return host_.chooseDocument(GTK_WINDOW(window_), true, path);
}

void GtkFrameWindow::addRecentFile(const std::string& path) {
    host_.app().recentFiles().add(path);
}

void GtkFrameWindow::hide() {
    gtk_widget_hide(window_);
}

gboolean GtkFrameWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    window->host_.app().closeWindow(window->frame_);  // destroys this window unless the user keeps it
    return TRUE;
}

gboolean GtkFrameWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    // A toolbar field with the focus has the key to itself.
    if (!window->editorHasFocus()) return FALSE;
    const int key = windowsKeyOf(event->keyval);
    if (key && window->frame_.onKeyDown(key, modifiersOf(event->state))) return TRUE;
    // The menu's shortcuts still act; the window's own keys, which would move the focus into the
    // toolbar (Tab, the arrows), do not.
    gtk_window_activate_key(GTK_WINDOW(window->window_), event);
    return TRUE;
}

gboolean GtkFrameWindow::onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    if (!window->editorHasFocus()) return FALSE;
    const int key = windowsKeyOf(event->keyval);
    if (!key) return FALSE;
    return window->frame_.onKeyUp(key);
}

gboolean GtkFrameWindow::onScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    int delta = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            delta = kWheelNotch;
            break;
        case GDK_SCROLL_DOWN:
            delta = -kWheelNotch;
            break;
        case GDK_SCROLL_SMOOTH:
            if (std::isfinite(event->delta_y))
                delta = static_cast<int>(std::clamp(-event->delta_y * kWheelNotch, -32768.0, 32767.0));
            break;
        default:
            return FALSE;
    }
    if (delta) static_cast<GtkFrameWindow*>(self)->frame_.onMouseWheel(delta);
    return TRUE;
}

gboolean GtkFrameWindow::onMeterTimer(gpointer self) {
    auto* window = static_cast<GtkFrameWindow*>(self);
    if (!window->host_.isBoxOpen()) window->updateMeter();
    return G_SOURCE_CONTINUE;
}

void GtkFrameWindow::updateMeter() {
    const int percent = standalone::cpuMeterPercent(host_.application().cpuLoad());
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    gtk_widget_queue_draw(meter_);
}

gboolean GtkFrameWindow::onMeterDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const int percent = static_cast<GtkFrameWindow*>(self)->shownPercent_;
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Two sunken frames: grey over white outside, black over light grey inside.
    auto frame = [cr](double x0, double y0, double x1, double y1, double r1, double g1, double b1, double r2, double g2,
                      double b2) {
        cairo_set_source_rgb(cr, r1, g1, b1);
        cairo_move_to(cr, x0 + 0.5, y1 - 0.5);
        cairo_line_to(cr, x0 + 0.5, y0 + 0.5);
        cairo_line_to(cr, x1 - 0.5, y0 + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, r2, g2, b2);
        cairo_move_to(cr, x1 - 0.5, y0 + 0.5);
        cairo_line_to(cr, x1 - 0.5, y1 - 0.5);
        cairo_line_to(cr, x0 + 0.5, y1 - 0.5);
        cairo_stroke(cr);
    };
    frame(0, 0, width, height, 0x84 / 255.0, 0x82 / 255.0, 0x84 / 255.0, 1, 1, 1);
    frame(1, 1, width - 1, height - 1, 0, 0, 0, 0xD6 / 255.0, 0xD3 / 255.0, 0xCE / 255.0);

    switch (standalone::cpuMeterColour(percent)) {
        case standalone::MeterColour::Green:
            cairo_set_source_rgb(cr, 0, 1, 0);
            break;
        case standalone::MeterColour::Yellow:
            cairo_set_source_rgb(cr, 1, 1, 0);
            break;
        case standalone::MeterColour::Red:
            cairo_set_source_rgb(cr, 1, 0, 0);
            break;
    }
    const std::string caption = std::to_string(percent) + "%";
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, caption.c_str());
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    // Centred between 2 and 34 pixels right of the inner frame's left edge.
    cairo_move_to(cr, 1 + 2 + (32 - textWidth) / 2.0, (height - textHeight) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return TRUE;
}

}  // namespace trelmon::gtkapp
