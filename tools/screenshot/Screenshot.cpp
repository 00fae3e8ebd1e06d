#include "Screenshot.h"

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "HeadlessWindow.h"
#include "PlatformWindow.h"
#include "StoreSettings.h"
#include "X11HostWindow.h"

namespace screenshot {

namespace {

// The editor reads its height and view mode when an instance is made and its skin when it opens:
// the state goes into the settings for that time, and what was there is put back afterwards.
class ScopedEditorSettings {
public:
    explicit ScopedEditorSettings(const EditorState& state) {
        for (Saved& s : saved_) s.present = readSettingDword(s.setting, 0, s.value) == 0;
        writeSettingDword(SettingValue::Skin, 0, static_cast<std::uint32_t>(state.skin));
        writeSettingDword(SettingValue::Page, 0, static_cast<std::uint32_t>(state.viewMode));
        writeSettingDword(SettingValue::Height, 0, static_cast<std::uint32_t>(state.height));
    }
    ~ScopedEditorSettings() {
        for (const Saved& s : saved_)
            if (s.present) writeSettingDword(s.setting, 0, s.value);
    }

private:
    struct Saved {
        SettingValue setting;
        std::uint32_t value = 0;
        bool present = false;
    };
    Saved saved_[3] = {{SettingValue::Skin}, {SettingValue::Page}, {SettingValue::Height}};
};

bool writePixels(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& png) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + y * stride, pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

bool renderHeadless(vsthost::EntryPoint entry, const EditorState& state, const std::string& png, std::string& error) {
    ScopedEditorSettings settings(state);
    gui::setBackend(gui::Backend::Headless);
    bool ok = false;
    {
        auto plugin = vsthost::HostedPlugin::create(entry);
        gui::HeadlessParent parent;
        if (!plugin) {
            error = "the plug-in refused to start (is the instrument installed?)";
        } else if (plugin->dispatch(effEditOpen, 0, 0, &parent) != 1 || !parent.child()) {
            error = "the editor did not open";
        } else {
            plugin->dispatch(effEditIdle);
            ok = parent.child()->writePng(png);
            if (!ok) error = "cannot write " + png;
            plugin->dispatch(effEditClose);
        }
    }
    gui::setBackend(gui::Backend::X11);
    return ok;
}

bool renderX11(const std::string& library, const EditorState& state, const std::string& png, std::string& error) {
    if (!X11HostWindow::displayAvailable()) {
        error = "no X display";
        return false;
    }
    ScopedEditorSettings settings(state);
    vsthost::PluginLibrary loaded;
    if (!loaded.load(library)) {
        error = loaded.error();
        return false;
    }
    auto plugin = vsthost::HostedPlugin::create(loaded);
    if (!plugin) {
        error = "the plug-in refused to start (is the instrument installed?)";
        return false;
    }
    X11HostWindow parent(920, 1120);
    if (!parent.isValid() || plugin->dispatch(effEditOpen, 0, 0, parent.parentHandle()) != 1) {
        error = std::string("the editor did not open") + (parent.isValid() ? "" : " (no parent window)");
        return false;
    }
    // Idle passes as a host makes them, until the window has been shown and drawn.
    for (int pass = 0; pass < 10; ++pass) {
        parent.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        plugin->dispatch(effEditIdle);
    }
    parent.sync();
    bool ok = false;
    const std::vector<std::uint32_t> children = parent.children();
    int width = 0, height = 0;
    if (children.size() == 1) {
        const std::vector<std::uint32_t> pixels = parent.capture(children[0], width, height);
        ok = !pixels.empty() && writePixels(pixels, width, height, png);
    }
    if (!ok) error = "cannot read the editor's window";
    plugin->dispatch(effEditClose);
    return ok;
}

}  // namespace screenshot
