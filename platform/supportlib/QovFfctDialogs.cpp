// The dialogs of the support library. They run in the dialog program's own process; with no
// display or no dialog program they answer as if cancelled.
#include <string>

#include "DialogProgram.h"
#include "QovFfct.h"

// These thread-local strings own the text that tResult points to, so the pointers handed out stay
// valid until the same thread's next dialog call, and a dialog on another thread cannot overwrite
// them.
#define QOV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

thread_local std::string tFolder;
thread_local std::string tFileName;
thread_local QovFileDialogResult tResult;

// Splits the chosen absolute path at its last slash into folder and file name; null means the
// dialog was cancelled or failed.
const QovFileDialogResult* choose(bool save, const char* extension, const char* filter) {
    std::string path;
    if (!trelmon::dialogprogram::chooseFile(save, extension ? extension : "", filter ? filter : "", path)) return nullptr;
    const std::size_t slash = path.rfind('/');
    // For a chosen path "/a.zolbank" the slash is at 0, so the folder becomes "/" rather than
    // empty and the file name "a.zolbank".
    tFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
    tFileName = path.substr(slash + 1);
    // A path ending in a slash has no file name and is answered as cancelled.
    if (tFileName.empty()) return nullptr;
    tResult.folder = tFolder.c_str();
    tResult.fileName = tFileName.c_str();
    return &tResult;
}

}  // namespace

QOV_EXPORT const QovFileDialogResult* ShowOpenDialogEx(const char* extension, const char* filter) {
    return choose(false, extension, filter);
}

QOV_EXPORT const QovFileDialogResult* ShowSaveDialogEx(const char* extension, const char* filter) {
    return choose(true, extension, filter);
}

QOV_EXPORT int ShowDialog(int type, const char* title, const char* message, const char* firstButton,
                          const char* secondButton) {
    return trelmon::dialogprogram::showMessage(type, title ? title : "", message ? message : "",
                                      firstButton ? firstButton : "OK", secondButton ? secondButton : "");
}
