// The application's window-system side on GTK 3: it makes and destroys the instrument windows,
// shows the message boxes and file dialogs, runs the editors' idle pass on the GUI thread, carries
// a driver's reset request over to the GUI thread, and on request writes pictures of the first
// window and of the preferences dialog.
#pragma once

#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandaloneApp.h"

namespace trelmon {

namespace standalone {
class Application;
class AsioManager;
}  // namespace standalone

namespace gtkapp {

class GtkFrameWindow;

// The editors' idle gate lets a pass through only after more than 50 whole milliseconds; the next
// pass is timed from the end of the one before, so every editor of the pass gets through.
inline constexpr guint kEditorIdleMs = 51;

// GDK's own connection to the X server, on which the box layer asks about the screen's windows
// for the program's GTK windows; null on a display of another window system.
xcb_connection_t* xcbConnectionOf(GdkDisplay* display);

class GtkHost : public standalone::AppPlatform {
public:
    explicit GtkHost(standalone::Application& application);
    ~GtkHost() override;
    GtkHost(const GtkHost&) = delete;
    GtkHost& operator=(const GtkHost&) = delete;

    void setApp(standalone::StandaloneApp& app) { app_ = &app; }
    standalone::StandaloneApp& app() { return *app_; }
    standalone::Application& application() { return application_; }

    // AppPlatform
    standalone::MainFrame* createWindow() override;
    void showWindow(standalone::MainFrame& window) override;
    void destroyWindow(standalone::MainFrame& window) override;
    void setWindowIcon(standalone::MainFrame& window, const std::string& iconPath) override;
    void showError(const std::string& text, const std::vector<std::string>& notes) override;
    void quit(int exitCode) override;
    int exitCode() const { return exitCode_; }

    void startEditorIdle();
    // A reset that the driver of the "Asio" protocol asks for runs on the GUI thread, after which
    // every instrument gets the rate the driver now runs at.
    void watchDriverResets(standalone::AsioManager* manager);

    // While one of the program's boxes or file choosers is up, the windows are only drawn (the
    // server keeps their pictures): the editors' idle passes, which would call the instruments
    // and hand the editors their input, and the CPU meters wait until it closes.
    bool isBoxOpen() const { return openBoxes_ > 0; }
    // A box through the message-box layer, shown as a GTK dialog: the button chosen, 1 or 2 (0
    // when nothing was shown). The notes go to standard error only.
    int messageBox(GtkWindow* parent, GtkMessageType type, const std::string& text,
                   const std::vector<std::string>& buttons, const std::vector<std::string>& notes = {});
    // The X window of the window the dialog is transient for; 0 for none.
    static std::uint32_t ownerOf(GtkDialog* dialog);
    // Runs a modal dialog while every window of the program waits, the editors' windows included,
    // and a window manager keeps the dialog in front of them; the dialog has the keys while it is
    // up, with or without a window manager: the answer of gtk_dialog_run.
    static gint runHeld(GtkDialog* dialog);
    // The open or save dialog for documents; false when cancelled.
    bool chooseDocument(GtkWindow* parent, bool save, std::string& path);

    // Pictures: the first window once its editor has drawn, then the preferences dialog over it;
    // the program then ends.
    void requestPictures(const std::string& windowPng, const std::string& preferencesPng);
    // While pictures are taken no box waits for a user: each goes to standard error only.
    void setPictureMode(bool on) { pictureMode_ = on; }
    // For the preferences dialog: the picture it should write of itself, empty when none.
    std::string takeDialogPicture();
    // Writes what the screen shows of the widget's window, child windows included. A picture
    // that cannot be written is named on standard error, and the program's exit code says so.
    bool writeWindowPicture(GtkWidget* widget, const std::string& png);

private:
    static gboolean onIdleTimer(gpointer self);
    static void onResetRequest(void* self);
    static gboolean runPendingReset(gpointer self);
    static gboolean onPictureTimer(gpointer self);
    // Runs a modal dialog of the program's as one of its boxes: the answer of gtk_dialog_run.
    gint runBox(GtkDialog* dialog);

    standalone::Application& application_;
    standalone::StandaloneApp* app_ = nullptr;
    std::map<standalone::MainFrame*, std::unique_ptr<GtkFrameWindow>> windows_;
    standalone::AsioManager* resettingManager_ = nullptr;
    guint idleTimer_ = 0;
    int exitCode_ = 0;
    int openBoxes_ = 0;
    bool quitting_ = false;
    bool pictureMode_ = false;
    bool pictureFailed_ = false;
    int picturePasses_ = -1;  // idle passes of the shown window while pictures wait; -1 for none
    std::string windowPicture_;
    std::string preferencesPicture_;
};

}  // namespace gtkapp

}  // namespace trelmon
