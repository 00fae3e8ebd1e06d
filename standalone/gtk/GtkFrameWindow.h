// An instrument window on GTK 3: menu, toolbar (MIDI routing, channel pairs, CPU meter, panic)
// and the editor's area, a native X11 child window that the instrument's editor opens in. It
// forwards the window's events to its MainFrame, which decides what they do.
//
// The keyboard goes to one of two places: a toolbar field that has the focus, or the editor.
// The editor's area takes the focus when the window opens and whenever the editor is clicked.
// Either way the keys come through GTK: the server's keyboard focus is kept off the top-level
// window itself, from where the server would hand keys to the editor's own window whenever the
// pointer rests over it. Where no window manager gives the keyboard to the window that is
// clicked, a press in the window takes it.
//
// While a box of the process's is up (shown from the program, or from the instrument's libraries),
// the window acts on no input given meanwhile, neither then nor once the box is answered: the box
// tells the window through the X server when it comes and goes (BoxOwner), in the order of the
// window's input, and the window drops what came between. Only what began while a box was up is
// dropped: a button held down before it keeps its release.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "MainFrame.h"

namespace trelmon::gtkapp {

class GtkHost;

// The Windows key code of a GDK key value (the instruments' key table is in those codes); 0 for a
// key without one.
int windowsKeyOf(guint keyval);

class GtkFrameWindow : public standalone::FrameView {
public:
    explicit GtkFrameWindow(GtkHost& host);
    ~GtkFrameWindow() override;
    GtkFrameWindow(const GtkFrameWindow&) = delete;
    GtkFrameWindow& operator=(const GtkFrameWindow&) = delete;

    standalone::MainFrame& frame() { return frame_; }
    GtkWidget* window() const { return window_; }
    void show();
    // The preferences dialog, modal to this window.
    void openPreferences();

    // FrameView
    void setTitle(const std::string& title) override;
    void* editorParent() override;
    void resizeEditorArea(int width, int height) override;
    void setToolbarLists(const standalone::ToolbarLists& lists) override;
    void showToolbarState(const standalone::ToolbarState& state) override;
    bool askYesNo(const std::string& text) override;
    void showError(const std::string& text) override;
    bool chooseSavePath(std::string& path) override;
    void addRecentFile(const std::string& path) override;
    void hide() override;

private:
    GtkWidget* buildMenu();
    GtkWidget* buildToolbar();
    void rebuildRecentItems();
    void updateMeter();
    bool editorHasFocus() const;
    void watchEditorPresses();
    void onPointerPressed();
    void takeKeysOnPress();
    void keepFocusOffTheTopLevel();
    void keepPictureWhileCovered();
    void markHeldByBoxes();

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static gboolean onMeterDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean onMeterTimer(gpointer self);
    static GdkFilterReturn onDisplayEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static void onRealize(GtkWidget* widget, gpointer self);
    static void onUnrealize(GtkWidget* widget, gpointer self);
    static GdkFilterReturn onTopLevelEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static GdkFilterReturn onEventWhileBoxed(GdkXEvent* xevent, GdkEvent*, gpointer self);
    void followPointer(const void* xevent);
    // Whether the X window is this window or one of GDK's inside it.
    bool isOwnWindow(unsigned long xid) const;

    GtkHost& host_;
    standalone::MainFrame frame_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fileMenu_ = nullptr;
    std::vector<GtkWidget*> recentItems_;
    GtkWidget* recentEnd_ = nullptr;  // the separator after the recent files
    GtkWidget* midiIn_ = nullptr;
    GtkWidget* channel_ = nullptr;
    GtkWidget* range_ = nullptr;
    GtkWidget* rangeLow_ = nullptr;
    GtkWidget* rangeHigh_ = nullptr;
    GtkWidget* octave_ = nullptr;
    GtkWidget* inPair_ = nullptr;
    GtkWidget* outPair_ = nullptr;
    GtkWidget* meter_ = nullptr;
    GtkWidget* editorArea_ = nullptr;
    guint meterTimer_ = 0;
    int inputExtension_ = -1;  // the X input extension's major opcode while presses are watched
    int focusExtension_ = -1;  // the X input extension's major opcode, which reports focus changes too
    int deviceExtension_ = -1;  // the X input extension's major opcode, through which GDK takes input
    unsigned long boxMessage_ = 0;  // the atom of the boxes' messages
    int boxesUp_ = 0;  // the process's boxes up, as the messages in the window's queue so far say
    // The pointer's buttons down, by device, as the presses and releases read so far say; only
    // those pressed while no box was up.
    std::vector<std::pair<int, unsigned>> buttonsHeld_;
    bool pointerInside_ = false;  // the pointer is in the window, as the crossings read so far say
    GdkWindow* keyWindow_ = nullptr;  // where the server's keyboard focus is kept, beside the editor
    int shownPercent_ = 0;
    bool updating_ = false;  // the toolbar is being set from the frame, not by the user
};

}  // namespace trelmon::gtkapp
