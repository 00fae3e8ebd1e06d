// The scripted double of the support library's dialogs, for tests. Its answers come from the
// environment, so they hold across the load and release of every operation:
//   QOV_DOUBLE_OPEN / QOV_DOUBLE_SAVE  the absolute path the open / save dialog answers (unset: cancel)
//   QOV_DOUBLE_ANSWER                  the button "ShowDialog" answers (default 1)
//   QOV_DOUBLE_LOG                     a file that receives one line per dialog call
// Built with QOV_DOUBLE_PARTIAL it exports only "ShowSaveDialogEx", as an incomplete library.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QovFfct.h"

#define QOV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

thread_local std::string tFolder;
thread_local std::string tFileName;
thread_local QovFileDialogResult tResult;

void log(const std::string& line) {
    const char* path = std::getenv("QOV_DOUBLE_LOG");
    if (!path || !*path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

const QovFileDialogResult* answer(const char* variable, const char* call, const char* extension, const char* filter) {
    log(std::string(call) + "|" + (extension ? extension : "") + "|" + (filter ? filter : ""));
    const char* path = std::getenv(variable);
    if (!path || !*path) return nullptr;
    const std::string chosen = path;
    const std::size_t slash = chosen.rfind('/');
    if (slash == std::string::npos) return nullptr;
    tFolder = chosen.substr(0, slash);
    tFileName = chosen.substr(slash + 1);
    tResult.folder = tFolder.c_str();
    tResult.fileName = tFileName.c_str();
    return &tResult;
}

}  // namespace

QOV_EXPORT const QovFileDialogResult* ShowSaveDialogEx(const char* extension, const char* filter) {
    return answer("QOV_DOUBLE_SAVE", "ShowSaveDialogEx", extension, filter);
}

#ifndef QOV_DOUBLE_PARTIAL
QOV_EXPORT const QovFileDialogResult* ShowOpenDialogEx(const char* extension, const char* filter) {
    return answer("QOV_DOUBLE_OPEN", "ShowOpenDialogEx", extension, filter);
}

QOV_EXPORT int ShowDialog(int type, const char* title, const char* message, const char* firstButton,
                          const char* secondButton) {
    log("ShowDialog|" + std::to_string(type) + "|" + (title ? title : "") + "|" + (message ? message : "") + "|" +
        (firstButton ? firstButton : "") + "|" + (secondButton ? secondButton : "(none)"));
    const char* answerText = std::getenv("QOV_DOUBLE_ANSWER");
    return answerText ? std::atoi(answerText) : 1;
}
#endif
