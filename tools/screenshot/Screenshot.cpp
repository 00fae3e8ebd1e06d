#include "Screenshot.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "AudioEffect.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorClock.h"
#include "HeadlessWindow.h"
#include "PlatformWindow.h"
#include "PopupMenu.h"
#include "SkinResources.h"
#include "StoreSettings.h"
#include "TrelmonToolbar.h"
#include "TrelmonvEditor.h"
#include "X11HostWindow.h"

namespace trelmon::screenshot {

namespace {

// The editor reads its height and view mode when an instance is made and its skin when it opens:
// the state goes into the settings for that time, and what was there is put back afterwards.
class ScopedEditorSettings {
public:
    explicit ScopedEditorSettings(const EditorState& state) {
        for (Saved& s : saved_) s.present = trelmon::readSettingDword(s.setting, 0, s.value) == 0;
        trelmon::writeSettingDword(trelmon::SettingValue::Skin, 0, static_cast<std::uint32_t>(state.skin));
        trelmon::writeSettingDword(trelmon::SettingValue::Page, 0, static_cast<std::uint32_t>(state.viewMode));
        trelmon::writeSettingDword(trelmon::SettingValue::Height, 0, static_cast<std::uint32_t>(state.height));
    }
    ~ScopedEditorSettings() {
        for (const Saved& s : saved_)
            if (s.present) trelmon::writeSettingDword(s.setting, 0, s.value);
    }

private:
    struct Saved {
        trelmon::SettingValue setting;
        std::uint32_t value = 0;
        bool present = false;
    };
    Saved saved_[3] = {{trelmon::SettingValue::Skin}, {trelmon::SettingValue::Page}, {trelmon::SettingValue::Height}};
};

// Writes the surface as a PNG file; on failure error says why in the system's words.
bool writeSurface(cairo_surface_t* surface, const std::string& png, std::string& error) {
    struct Sink {
        std::FILE* file;
        int failure;
    };
    Sink sink{std::fopen(png.c_str(), "wb"), 0};
    if (!sink.file) {
        error = "cannot write " + png + ": " + std::strerror(errno);
        return false;
    }
    const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* to = static_cast<Sink*>(closure);
        if (std::fwrite(data, 1, length, to->file) == length) return CAIRO_STATUS_SUCCESS;
        to->failure = errno;
        return CAIRO_STATUS_WRITE_ERROR;
    };
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write, &sink);
    if (std::fclose(sink.file) != 0 && sink.failure == 0) sink.failure = errno;
    if (status == CAIRO_STATUS_SUCCESS && sink.failure == 0) return true;
    error = "cannot write " + png + ": " +
            (sink.failure != 0 ? std::strerror(sink.failure) : cairo_status_to_string(status));
    return false;
}

bool writePixels(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& png,
                 std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + y * stride, pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool ok = writeSurface(surface, png, error);
    cairo_surface_destroy(surface);
    return ok;
}

// What the headless window shows, row by row.
std::vector<std::uint32_t> windowPixels(const gui::HeadlessWindow& window) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(window.width()) * window.height());
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            pixels[static_cast<std::size_t>(y) * window.width() + x] = window.pixel(x, y);
    return pixels;
}

constexpr int kToolbarRows = 27;
constexpr int kPanelRows = 1093;
constexpr int kIdlePassesAfterClicks = 16;

// While a picture is drawn headless the editor's clock is the tool's: each idle pass comes 60 ms
// after the one before without the tool waiting, so the cords hang as they do after a few seconds.
std::int64_t toolClock = 0;
bool toolClockInUse = false;
std::int64_t toolNow() {
    return toolClock;
}
constexpr int kIdleStepMs = 60;

// Idle passes as a host makes them; the editor does its periodic work at most every 50 ms. With
// `playing`, the instrument renders the audio of each pass too, so what notes drive moves on
// (the tracking views' trails).
void idlePasses(vsthost::HostedPlugin& plugin, int passes, bool playing = false) {
    constexpr int kFramesPerPass = 2646;  // 60 ms at 44100 Hz
    std::vector<float> left(kFramesPerPass), right(kFramesPerPass);
    float* outputs[2] = {left.data(), right.data()};
    for (int pass = 0; pass < passes; ++pass) {
        if (toolClockInUse)
            toolClock += kIdleStepMs;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleStepMs));
        if (playing) plugin.processReplacing(nullptr, outputs, kFramesPerPass);
        plugin.dispatch(effEditIdle);
    }
}

// The whole panel under its toolbar strip. The editor opens in view mode 2 at the panel's full
// height, where the window shows rows 27 to 1093 of the panel; scrolled to the top it shows rows
// 0 to 1066. The strip above is the top of the skin's background picture, where the toolbar sits.
bool captureWholePanel(vsthost::HostedPlugin& plugin, gui::HeadlessWindow& window, int skin, int settlePasses,
                       std::vector<std::uint32_t>& pixels) {
    const int frameRows = window.height() - kToolbarRows;
    if (window.width() != kWholeWidth || frameRows <= 0 || frameRows > kPanelRows) return false;
    pixels.assign(static_cast<std::size_t>(kWholeWidth) * kWholeHeight, 0xFF000000u);
    const auto copyRows = [&](int panelRow, int windowRow, int rows) {
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < kWholeWidth; ++x)
                pixels[static_cast<std::size_t>(kToolbarRows + panelRow + r) * kWholeWidth + x] =
                    window.pixel(x, windowRow + r);
    };
    // The bottom rows first, at the scroll the editor opened with.
    const int bottomScroll = kPanelRows - frameRows;
    copyRows(bottomScroll, kToolbarRows, frameRows);
    window.wheel({kWholeWidth / 2, kToolbarRows + frameRows / 2}, static_cast<float>(kPanelRows));
    // The scroll swings the cords a little: they come to rest again first.
    idlePasses(plugin, std::max(2, settlePasses));
    copyRows(0, kToolbarRows, frameRows);

    const std::span<const unsigned char> png = trelmon::skins::skinBitmapPng(1000 + 100 * skin);
    CBitmap background(png.data(), png.size());
    if (!background.isLoaded()) return false;
    COffscreenContext strip(kWholeWidth, kToolbarRows);
    background.draw(&strip, CRect(0, 0, kWholeWidth, kToolbarRows));
    for (int y = 0; y < kToolbarRows; ++y)
        for (int x = 0; x < kWholeWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kWholeWidth + x] = strip.pixelAt(x, y) | 0xFF000000u;
    return true;
}

// The preset and the held notes reach the instrument as MIDI, and a few blocks are rendered so
// that the preset loads and the notes sound (and the editor learns of them).
void playState(vsthost::HostedPlugin& plugin, const EditorState& state) {
    // As a renderer: a selected preset loads at once, not when a reader has fetched it.
    plugin.setProcessLevel(kVstProcessLevelOffline);
    plugin.dispatch(effMainsChanged, 0, 1);
    std::vector<vsthost::MidiMessage> midi;
    if (state.program >= 0) {
        if (state.bank >= 0) midi.push_back({0, 0xB0, 0, static_cast<unsigned char>(state.bank + 1)});
        if (state.subBank >= 0) midi.push_back({0, 0xB0, 32, static_cast<unsigned char>(state.subBank + 1)});
        midi.push_back({0, 0xC0, static_cast<unsigned char>(state.program), 0});
    }
    for (int note : state.heldNotes) midi.push_back({0, 0x90, static_cast<unsigned char>(note), 100});
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (const vsthost::MidiMessage& message : midi) {
        plugin.sendMidi({message});
        plugin.processReplacing(nullptr, outputs, 256);
    }
    plugin.processReplacing(nullptr, outputs, 256);
}


// Where the browse menu is clicked: the lower left of its button, so the menu opens under it.
constexpr CPoint kBrowseMenuPoint{81, 23};

// Pops the browse menu up and follows the current bank and sub-bank into their menus, which open
// beside their entries; false when the toolbar has no browse menu.
bool openBrowseMenu(vsthost::HostedPlugin& plugin, gui::HeadlessWindow& window) {
    auto* effect = static_cast<AudioEffect*>(plugin.effect()->object);
    auto* editor = dynamic_cast<TrelmonvEditor*>(effect->getEditor());
    if (!editor || !editor->toolbar() || !editor->toolbar()->browseMenu()) return false;
    COptionMenu* browse = editor->toolbar()->browseMenu();
    const int bank = browse->getCurrent();
    COptionMenu* subBanks = browse->getSubMenu(bank);
    const int subBank = subBanks ? subBanks->getCurrent() : -1;
    using Step = gui::HeadlessWindow::MenuStep;
    if (bank >= 0 && subBank >= 0) {
        window.queueMenuStep({Step::Kind::Hover, bank});
        window.queueMenuStep({Step::Kind::Hover, subBank});
    }
    window.queueMenuStep({Step::Kind::PressOutside});
    window.press(kBrowseMenuPoint, kLButton);
    window.release(kBrowseMenuPoint);
    return true;
}

// Draws the levels of the menu the window showed last over its picture, where the window showed
// them, and writes the PNG.
bool writeWithMenus(const gui::HeadlessWindow& window, const std::string& png, std::string& error) {
    const int width = window.width();
    const int height = window.height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = window.pixel(x, y);
            std::memcpy(data + y * stride + x * 4, &value, sizeof value);
        }
    cairo_surface_mark_dirty(surface);

    for (const gui::HeadlessWindow::ShownMenu& level : window.lastMenuLevels()) {
        const gui::MenuLayout layout(level.entries, level.perColumn, gui::menuTextWidth);
        cairo_surface_t* menu = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width(), layout.height());
        gui::paintMenu(menu, layout, level.entries, level.highlighted, level.checked);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_rectangle(cr, level.origin.x + 3, level.origin.y + 3, layout.width(), layout.height());
        cairo_fill(cr);
        cairo_set_source_surface(cr, menu, level.origin.x, level.origin.y);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(menu);
    }
    const bool ok = writeSurface(surface, png, error);
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

bool renderHeadless(vsthost::EntryPoint entry, const EditorState& state, const std::string& png, std::string& error) {
    EditorState opened = state;
    if (state.wholePanel) {
        opened.viewMode = 2;
        opened.height = kPanelRows;
    }
    ScopedEditorSettings settings(opened);
    gui::setBackend(gui::Backend::Headless);
    toolClock = 1000;
    toolClockInUse = true;
    setEditorClockSource(&toolNow);
    bool ok = false;
    {
        auto plugin = vsthost::HostedPlugin::create(entry);
        gui::HeadlessParent parent;
        if (!plugin) {
            error = kRefusedToStart;
        } else if (plugin->dispatch(effEditOpen, 0, 0, &parent) != 1 || !parent.child()) {
            error = "the editor did not open";
        } else {
            playState(*plugin, state);
            // Cords patched for the picture: after a preset the state selects, which would replace them.
            auto* effect = static_cast<AudioEffect*>(plugin->effect()->object);
            for (const auto& [id, value] : state.parameters) effect->setParameter(id, value);
            const bool playing = !state.heldNotes.empty();
            plugin->dispatch(effEditIdle);
            // One idle pass after each click, so two clicks make a double click; after the last,
            // time for what they set going (a lid slides open in 800 ms).
            for (const CPoint& at : state.clicks) {
                parent.child()->press(at, kLButton);
                parent.child()->release(at);
                idlePasses(*plugin, 1, playing);
            }
            if (!state.clicks.empty()) idlePasses(*plugin, kIdlePassesAfterClicks, playing);
            idlePasses(*plugin, 1, playing);
            bool menuOpened = false;
            if (state.browseMenuOpen) {
                menuOpened = openBrowseMenu(*plugin, *parent.child());
                idlePasses(*plugin, 1, playing);
            }
            idlePasses(*plugin, state.settlePasses, playing);
            if (state.browseMenuOpen) {
                if (!menuOpened)
                    error = "the toolbar has no browse menu";
                else
                    ok = writeWithMenus(*parent.child(), png, error);
            } else if (state.wholePanel) {
                std::vector<std::uint32_t> pixels;
                if (!captureWholePanel(*plugin, *parent.child(), state.skin, state.settlePasses, pixels))
                    error = "the editor did not show the whole panel";
                else
                    ok = writePixels(pixels, kWholeWidth, kWholeHeight, png, error);
            } else {
                const gui::HeadlessWindow& window = *parent.child();
                ok = writePixels(windowPixels(window), window.width(), window.height(), png, error);
            }
            plugin->dispatch(effEditClose);
        }
    }
    setEditorClockSource(nullptr);
    toolClockInUse = false;
    gui::setBackend(gui::Backend::X11);
    return ok;
}

bool renderX11(const std::string& library, const EditorState& state, const std::string& png, std::string& error) {
    if (state.wholePanel) {
        error = "the whole panel is drawn headless only";
        return false;
    }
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
        error = kRefusedToStart;
        return false;
    }
    X11HostWindow parent(920, 1120);
    if (!parent.isValid() || plugin->dispatch(effEditOpen, 0, 0, parent.parentHandle()) != 1) {
        error = std::string("the editor did not open") + (parent.isValid() ? "" : " (no parent window)");
        return false;
    }
    playState(*plugin, state);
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
    if (children.size() != 1) {
        error = "cannot read the editor's window: the host window holds " + std::to_string(children.size()) +
                " windows, not one";
    } else if (const std::vector<std::uint32_t> pixels = parent.capture(children[0], width, height); pixels.empty()) {
        error = "cannot read the editor's window: the X server gave no picture of it";
    } else {
        ok = writePixels(pixels, width, height, png, error);
    }
    plugin->dispatch(effEditClose);
    return ok;
}

}  // namespace trelmon::screenshot
