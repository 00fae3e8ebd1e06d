/*
 * Keeps the process-wide choice of back-end and opens a child window through it: a null parent, or
 * a width or height outside 1 to kCoordinateLimit, gives no window, and any other request goes to
 * the headless or X11 back-end that was last stored.
 */
#include "PlatformWindow.h"

#include <atomic>

#include "HeadlessWindow.h"
#include "X11Window.h"

namespace trelmon::gui {

namespace {
std::atomic<Backend> gBackend{Backend::X11};
}

void setBackend(Backend b) {
    gBackend.store(b, std::memory_order_relaxed);
}

Backend backend() {
    return gBackend.load(std::memory_order_relaxed);
}

std::unique_ptr<PlatformWindow> openPlatformWindow(void* parent, int width, int height) {
    if (!parent || width <= 0 || height <= 0 || width > kCoordinateLimit || height > kCoordinateLimit) return nullptr;
    if (backend() == Backend::Headless) return HeadlessWindow::open(static_cast<HeadlessParent*>(parent), width, height);
    // With X11 the pointer's value is the host's window id itself, not an address.
    return X11Window::open(reinterpret_cast<std::uintptr_t>(parent), width, height);
}

}  // namespace trelmon::gui
