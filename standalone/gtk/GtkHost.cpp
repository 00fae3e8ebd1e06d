#include "GtkHost.h"

#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Application.h"
#include "AsioManager.h"
#include "BoxInFront.h"
#include "BoxOwner.h"
#include "GtkFrameWindow.h"
#include "MessageBox.h"
#include "StringTable.h"

namespace trelmon::gtkapp {

namespace {

using standalone::Text;
using standalone::text;

// Idle passes of a shown window before its picture: the editor draws in its idle passes.
constexpr int kPassesBeforePicture = 8;

}  // namespace

xcb_connection_t* xcbConnectionOf(GdkDisplay* display) {
    return GDK_IS_X11_DISPLAY(display) ? XGetXCBConnection(gdk_x11_display_get_xdisplay(display)) : nullptr;
}

GtkHost::GtkHost(standalone::Application& application) : application_(application) {}

GtkHost::~GtkHost() {
    if (resettingManager_) resettingManager_->setResetNotifier(nullptr, nullptr);
    if (idleTimer_) g_source_remove(idleTimer_);
}

standalone::MainFrame* GtkHost::createWindow() {
    auto window = std::make_unique<GtkFrameWindow>(*this);
    standalone::MainFrame* frame = &window->frame();
    frame->createControls();
    windows_[frame] = std::move(window);
    return frame;
}

void GtkHost::showWindow(standalone::MainFrame& window) {
    if (auto found = windows_.find(&window); found != windows_.end()) found->second->show();
}

void GtkHost::destroyWindow(standalone::MainFrame& window) {
    windows_.erase(&window);
}

void GtkHost::setWindowIcon(standalone::MainFrame& window, const std::string& iconPath) {
    auto found = windows_.find(&window);
    if (found == windows_.end()) return;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(iconPath.c_str(), 64, 64, nullptr);
    if (!icon) return;
    gtk_window_set_icon(GTK_WINDOW(found->second->window()), icon);
    g_object_unref(icon);
}

void GtkHost::showError(const std::string& text, const std::vector<std::string>& notes) {
    messageBox(nullptr, GTK_MESSAGE_ERROR, text, {standalone::text(Text::Ok)}, notes);
}

void GtkHost::quit(int exitCode) {
    exitCode_ = exitCode;
    if (!quitting_ && gtk_main_level() > 0) gtk_main_quit();
    quitting_ = true;
}

void GtkHost::startEditorIdle() {
    idleTimer_ = g_timeout_add(kEditorIdleMs, &GtkHost::onIdleTimer, this);
}

gboolean GtkHost::onIdleTimer(gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    host->idleTimer_ = 0;  // this timer ends with this pass
    if (!host->isBoxOpen()) host->application_.idleEditors();
    if (host->picturePasses_ >= 0 && !host->windows_.empty() &&
        gtk_widget_get_mapped(host->windows_.begin()->second->window()) &&
        ++host->picturePasses_ == kPassesBeforePicture)
        g_idle_add(&GtkHost::onPictureTimer, host);
    // A new timer from now: the gap to the next pass never shrinks by the length of this one.
    if (!host->quitting_) host->startEditorIdle();
    return G_SOURCE_REMOVE;
}

void GtkHost::watchDriverResets(standalone::AsioManager* manager) {
    resettingManager_ = manager;
    if (manager) manager->setResetNotifier(&GtkHost::onResetRequest, this);
}

void GtkHost::onResetRequest(void* self) {
    // Any thread, the driver's own included: the main loop picks the reset up.
    g_idle_add(&GtkHost::runPendingReset, self);
}

gboolean GtkHost::runPendingReset(gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    if (host->resettingManager_ && host->resettingManager_->runPendingReset()) {
        const standalone::Audio* audio = host->application_.audio();
        if (audio && audio->getSampleRate() > 0.0f) host->application_.setInstrumentsSampleRate(audio->getSampleRate());
        // A driver asks for a reset when its settings changed, its channels among them.
        host->application_.devicesChanged();
    }
    return G_SOURCE_REMOVE;
}

int GtkHost::messageBox(GtkWindow* parent, GtkMessageType type, const std::string& text,
                        const std::vector<std::string>& buttons, const std::vector<std::string>& notes) {
    msgbox::MessageBoxRequest request;
    request.type = type == GTK_MESSAGE_ERROR ? 0 : 1;
    request.title = "Trelmon V";
    request.text = text;
    request.buttons = buttons;
    request.notes = notes;
    return msgbox::show(request, [this, parent, type](const msgbox::MessageBoxRequest& box) {
        if (pictureMode_) return msgbox::kNotShown;
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", box.text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
        for (std::size_t i = 0; i < box.buttons.size(); ++i)
            gtk_dialog_add_button(GTK_DIALOG(dialog), box.buttons[i].c_str(), static_cast<gint>(i + 1));
        const gint answer = runBox(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return answer > 0 ? static_cast<int>(answer) : static_cast<int>(box.buttons.size());
    });
}

bool GtkHost::chooseDocument(GtkWindow* parent, bool save, std::string& path) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, text(Text::Cancel),
        GTK_RESPONSE_CANCEL, text(save ? Text::SaveButton : Text::OpenButton), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    GtkFileFilter* documents = gtk_file_filter_new();
    gtk_file_filter_set_name(documents, text(Text::FileFilter));
    gtk_file_filter_add_pattern(documents, "*.qovzol");
    gtk_file_chooser_add_filter(chooser, documents);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, text(Text::AllFiles));
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
    if (save && !path.empty()) gtk_file_chooser_set_filename(chooser, path.c_str());

    bool chosen = false;
    if (runBox(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            path = name;
            g_free(name);
            // The default extension, for a name typed without one.
            const std::size_t slash = path.find_last_of('/');
            if (save && path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
                path += standalone::StandaloneDocument::kExtension;
            chosen = true;
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

gint GtkHost::runBox(GtkDialog* dialog) {
    ++openBoxes_;
    const gint answer = runHeld(dialog);
    --openBoxes_;
    return answer;
}

namespace {

// Without a window manager nobody hands a new window the keyboard: it stays where it was, on the
// window the dialog is shown for, whose input is dropped while any box of the process is up. The
// dialog takes the keys once it is on the screen, wherever the pointer rests, and gives them back
// to that window when it is answered, unless something else took them meanwhile (a box shown
// before any window has none to give them back to). A window manager does both itself.
//
// The keys are given back as of the user's answer, not as of now. The X server refuses a request
// for the keys that is older than the last change of their place, and GTK asks for them, for a
// window that the answer opens or brings to the front (File > Open's new window), with the time
// of the user's last key or click: the answer itself. Given back as of now, they would stay with
// the window the dialog was shown for, under the new one.
class DialogKeys {
public:
    // Both the dialog and its window are kept for as long as this lives, whoever destroys them.
    explicit DialogKeys(GtkDialog* dialog) : dialog_(GTK_WIDGET(g_object_ref(dialog))) {
        GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        GdkWindow* window = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
        parent_ = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
        mapped_ = g_signal_connect(dialog_, "map-event", G_CALLBACK(&DialogKeys::onMap), this);
    }
    ~DialogKeys() {
        g_signal_handler_disconnect(dialog_, mapped_);
        if (parent_) g_object_unref(parent_);
        g_object_unref(dialog_);
    }
    DialogKeys(const DialogKeys&) = delete;
    DialogKeys& operator=(const DialogKeys&) = delete;

    void giveBack() {
        GdkWindow* window = gtk_widget_get_window(dialog_);
        if (!taken_ || !window || !parent_ || !GDK_IS_X11_WINDOW(parent_)) return;
        GdkDisplay* display = gdk_window_get_display(window);
        xcb_connection_t* connection = xcbConnectionOf(display);
        const auto dialog = static_cast<xcb_window_t>(gdk_x11_window_get_xid(window));
        // The keys are the dialog's still, or lie on no window: nothing else took them meanwhile.
        const auto here = [connection, dialog] {
            return msgbox::keysWindow(connection) == XCB_NONE || msgbox::keysWithin(connection, dialog);
        };
        if (!here() || !gdk_window_is_viewable(parent_)) return;
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        const Window parent = gdk_x11_window_get_xid(parent_);
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(xdisplay, parent, RevertToParent, gdk_x11_display_get_user_time(display));
        // A dialog answered by no key or click of the user's since it took the keys (closed from
        // the program) leaves a time older than its own taking, which the server refused.
        if (here()) XSetInputFocus(xdisplay, parent, RevertToParent, CurrentTime);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

private:
    static gboolean onMap(GtkWidget* widget, GdkEvent*, gpointer self) {
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!window || !GDK_IS_X11_WINDOW(window)) return FALSE;
        GdkDisplay* display = gdk_window_get_display(window);
        if (msgbox::windowManagerRuns(xcbConnectionOf(display))) return FALSE;
        // Should the dialog go without giving them back, they go to the screen and follow the pointer.
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(window), RevertToParent, CurrentTime);
        gdk_x11_display_error_trap_pop_ignored(display);
        static_cast<DialogKeys*>(self)->taken_ = true;
        return FALSE;
    }

    GtkWidget* dialog_;
    GdkWindow* parent_;
    gulong mapped_ = 0;
    bool taken_ = false;
};

}  // namespace

gint GtkHost::runHeld(GtkDialog* dialog) {
    // GTK's modal dialog keeps input from GTK's widgets, but the editors' windows get theirs on
    // connections of the instrument's, which their next idle passes would hand them: every window
    // of the program is held, not only the dialog's own.
    const msgbox::BoxOwner owner(ownerOf(dialog));
    DialogKeys keys(dialog);
    // A window manager keeps the dialog in front of its own window only; it is asked to keep it in
    // front of the others too.
    msgbox::BoxInFront inFront;
    gtk_widget_realize(GTK_WIDGET(dialog));
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
    guint watch = 0;
    if (window && GDK_IS_X11_WINDOW(window) && inFront.descriptor() >= 0) {
        inFront.setBoxWindow(static_cast<std::uint32_t>(gdk_x11_window_get_xid(window)));
        watch = g_unix_fd_add(inFront.descriptor(), G_IO_IN, +[](gint, GIOCondition, gpointer watcher) -> gboolean {
            static_cast<msgbox::BoxInFront*>(watcher)->handleEvents();
            return G_SOURCE_CONTINUE;
        }, &inFront);
    }
    const gint answer = gtk_dialog_run(dialog);
    if (watch) g_source_remove(watch);
    keys.giveBack();
    return answer;
}

std::uint32_t GtkHost::ownerOf(GtkDialog* dialog) {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    GdkWindow* window = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    return window && GDK_IS_X11_WINDOW(window) ? static_cast<std::uint32_t>(gdk_x11_window_get_xid(window)) : 0;
}

void GtkHost::requestPictures(const std::string& windowPng, const std::string& preferencesPng) {
    windowPicture_ = windowPng;
    preferencesPicture_ = preferencesPng;
    if (!windowPng.empty() || !preferencesPng.empty()) picturePasses_ = 0;
}

std::string GtkHost::takeDialogPicture() {
    std::string picture;
    picture.swap(preferencesPicture_);
    return picture;
}

gboolean GtkHost::onPictureTimer(gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    if (host->windows_.empty()) return G_SOURCE_REMOVE;
    GtkFrameWindow& window = *host->windows_.begin()->second;
    if (!host->windowPicture_.empty()) host->writeWindowPicture(window.window(), host->windowPicture_);
    // The dialog writes its own picture while it runs.
    if (!host->preferencesPicture_.empty()) window.openPreferences();
    host->quit(host->pictureFailed_ ? 1 : 0);
    return G_SOURCE_REMOVE;
}

bool GtkHost::writeWindowPicture(GtkWidget* widget, const std::string& png) {
    GdkPixbuf* pixels = nullptr;
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        gdk_display_sync(gdk_window_get_display(window));
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        const int width = gdk_window_get_width(window);
        const int height = gdk_window_get_height(window);
        // Read from the screen, so that the editor's window (another client's) is in the picture.
        pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    }
    // Encoded here and written apart, so that a refusal reads as the system's own reason, free
    // of the toolkit's quotes, which a terminal without UTF-8 would show as "?".
    std::string reason = "the window could not be read from the screen";
    gchar* encoded = nullptr;
    gsize size = 0;
    if (pixels && gdk_pixbuf_save_to_buffer(pixels, &encoded, &size, "png", nullptr, nullptr)) {
        reason.clear();
        FILE* file = std::fopen(png.c_str(), "wbe");
        if (!file || std::fwrite(encoded, 1, size, file) != size) reason = std::strerror(errno);
        if (file && std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
    } else if (pixels) {
        reason = "the picture could not be encoded as PNG";
    }
    g_free(encoded);
    if (pixels) g_object_unref(pixels);
    if (reason.empty()) {
        g_print("%s\n", png.c_str());
        return true;
    }
    std::fprintf(stderr, "Trelmon V: cannot write the picture %s: %s\n", png.c_str(), reason.c_str());
    pictureFailed_ = true;
    return false;
}

}  // namespace trelmon::gtkapp
