/*
 * Shows a dialog through the support library's "ShowDialog" export, wrapped by msgbox::show. When
 * this thread holds the store lock, the dialog is queued with runWhenStoreUnlocked instead, and
 * msgbox::kNotShown is returned at once.
 */
#include "MessageDialog.h"

#include "MessageBox.h"
#include "QovFfct.h"
#include "StoreLock.h"
#include "SupportLibrary.h"

namespace trelmon {

namespace {

int showNow(int type, const std::string& title, const std::string& message, const std::string& firstButton,
            const std::string* secondButton) {
    // The library is loaded anew for each dialog. Without it or its export the answer is -1 and
    // nothing is shown.
    SupportLibrary library;
    if (!library.loaded()) return -1;
    const auto function = library.find<QovShowDialogFn>("ShowDialog");
    if (!function) return -1;
    msgbox::MessageBoxRequest box;
    box.type = type;
    box.title = title;
    box.text = message;
    box.buttons.push_back(firstButton);
    if (secondButton) box.buttons.push_back(*secondButton);
    return msgbox::show(box, [&](const msgbox::MessageBoxRequest&) {
        return function(type, title.c_str(), message.c_str(), firstButton.c_str(),
                        secondButton ? secondButton->c_str() : nullptr);
    });
}

}  // namespace

int MessageDialog::show(int type, const std::string& title, const std::string& message,
                        const std::string& firstButton, const char* secondButton) {
    const bool hasSecond = secondButton != nullptr;
    // The second button is copied into a string, so the deferred lambda, which captures by value,
    // does not depend on the caller's pointer.
    const std::string second = hasSecond ? secondButton : "";
    if (!presets::storeLockHeld()) return showNow(type, title, message, firstButton, hasSecond ? &second : nullptr);
    presets::runWhenStoreUnlocked("dialog:" + title + "\n" + message, [=] {
        showNow(type, title, message, firstButton, hasSecond ? &second : nullptr);
    });
    return msgbox::kNotShown;
}

}  // namespace trelmon
