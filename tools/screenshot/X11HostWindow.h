// A top-level X11 window that plays the host's window for an editor, and reads back what a window
// shows. Test and tool code only: the plug-in libraries and the VST 2 host library know no X11.
#pragma once

#include <cstdint>
#include <vector>

namespace trelmon::screenshot {

class X11HostWindow {
public:
    // With a visual id, the window takes that visual (and a colormap of its own) in place of the
    // root's, as toolkits that pick a GL visual do.
    X11HostWindow(int width, int height, std::uint32_t visual = 0);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;
    bool isValid() const { return window_ != 0; }
    std::uint32_t id() const { return window_; }
    // The Window id as the host's pointer argument of effEditOpen.
    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }
    std::vector<std::uint32_t> children() const;
    // The pixels of a window (0xffRRGGBB, row by row); empty when it cannot be read.
    std::vector<std::uint32_t> capture(std::uint32_t window, int& width, int& height) const;
    // Waits until the server has handled every request so far.
    void sync() const;

    static bool displayAvailable();

private:
    void* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t colormap_ = 0;
};

}  // namespace trelmon::screenshot
