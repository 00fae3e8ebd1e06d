// The plug-in's editor: the object through which the host opens, idles and closes the editor
// window, and through which the plug-in tells the editor of every parameter change, played note
// and preset change. It lives as long as the plug-in object; open builds the window's objects and
// close takes them down.
//
// The editor's handlers call the host back (window sizes, display updates, edit brackets,
// automation, idle time), and a host may close the editor, or close and reopen it, in its answer.
// So a close takes the window itself down at once, which ends every tracking loop and stops all
// drawing, but the window's objects only when the outermost of the editor's handlers under way
// returns: nothing a handler still uses is freed under it. A reopen meanwhile builds objects of
// its own.
//
// Threads: the GUI thread is the thread of open and idle. A parameter change made on it reaches
// the receptors at once; one made on any other thread (the audio thread for MIDI, a host's
// automation thread) only stores the value in a lock-free slot per id, and the next idle pass
// hands on the latest value of each id. Played notes are atomic flags. So the receptors, the
// widgets and the window are touched by the GUI thread alone, and open and close take no lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "AEffGUIEditor.h"
#include "CFrame.h"
#include "CView.h"
#include "EditorCommands.h"
#include "TrelmonToolbar.h"

namespace trelmon {

class AudioEffectX;
class AFrame;
class EditorHost;
class TrelmonGuiInterface;
class TrelmonInterface;
class TrelmonPanel;
class CableConnectionManager;

class TrelmonvEditor : public AEffGUIEditor, public CControlListener {
public:
    // Registers itself as the plug-in's editor (which raises the has-editor flag) and reads the
    // height and view mode from the settings.
    TrelmonvEditor(AudioEffectX* effect, trelmon::EditorHost* host);
    ~TrelmonvEditor() override;

    // effEditOpen with the host's window: true when the window opened; an unusable parent
    // answers false and leaves the editor closed.
    bool open(void* parentWindow) override;
    void close() override;
    // effEditIdle: the deferred changes, a pending resize, and at most every 50 ms hover, the
    // tree's periodic work, events and redraws; the store's reload check on one pass in 42.
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    void valueChanged(CDrawContext*, CControl*) override {}

    // Every parameter change, from any thread (see above); ids 266 to 277 are the editor's commands.
    void setParameter(int id, float value);
    // Keys of the on-screen keyboard, lit from the audio thread without allocation; note -1
    // clears every key.
    void displayNoteOn(int note);
    void displayNoteOff(int note);
    bool isNoteLit(int note) const;
    // The preset names changed by MIDI (any thread): the toolbar shows the new names on its next
    // idle pass.
    void refreshPresetDisplay();
    // The MIDI channel a restored chunk brought; the editor shows none.
    void setMidiChannel(int channel);

    // --- Read-outs -----------------------------------------------------------------------------
    int width() const { return kEditorWidth; }
    // The editor height (toolbar included) as the window has it now.
    int height() const { return frame ? frame->getViewSize().height() : height_; }
    int viewMode() const;
    int customHeight() const;
    AFrame* frameView() const { return frameView_; }
    TrelmonPanel* rootPanel() const { return rootPanel_; }
    trelmon::TrelmonToolbar* toolbar() const { return toolbar_; }
    TrelmonGuiInterface* guiInterface() const { return gui_; }
    CableConnectionManager* connectionManager() const { return connections_; }
    int lastParameterId() const { return lastParameterId_.load(std::memory_order_relaxed); }
    float lastParameterValue() const { return lastParameterValue_.load(std::memory_order_relaxed); }
    int parameterChanges() const { return parameterChanges_.load(std::memory_order_relaxed); }
    int presetDisplayRefreshes() const { return presetRefreshes_.load(std::memory_order_relaxed); }
    int midiChannel() const { return midiChannel_.load(std::memory_order_relaxed); }

private:
    // What an open window is made of, from the frame down to the adaptors.
    struct WindowObjects {
        CFrame* frame = nullptr;
        AFrame* frameView = nullptr;
        TrelmonPanel* rootPanel = nullptr;
        trelmon::TrelmonToolbar* toolbar = nullptr;
        TrelmonInterface* interface = nullptr;
        TrelmonGuiInterface* gui = nullptr;
        CableConnectionManager* connections = nullptr;
    };
    // Marks one of the editor's handlers under way for as long as it lives: the host's calls
    // into the editor that run them, and close, whose teardown calls the host too (a knob's last
    // edit bracket). The outermost one, as it ends, takes down what closes left behind.
    class HandlerScope {
    public:
        explicit HandlerScope(TrelmonvEditor& editor) : editor_(editor) { ++editor_.handlerDepth_; }
        ~HandlerScope() { editor_.leaveHandler(); }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TrelmonvEditor& editor_;
    };

    void buildEditorViews(int x, int y);
    void releaseAdaptors();
    // Moves the window's objects out of the editor, which is left with none.
    WindowObjects takeWindowObjects();
    static void destroy(const WindowObjects& objects);
    void leaveHandler();
    void deliver(int id, float value);
    void deliverPending();
    void deliverNotes();
    bool onGuiThread() const;
    void writeSkin(float value);
    void setEditorRect(int height);

    static constexpr int kDeferredIds = kLastEditorCommand + 1;
    static constexpr int kIdleIntervalMs = 50;
    static constexpr int kReloadCheckInterval = 40;

    trelmon::EditorHost* host_;
    TrelmonInterface* interface_ = nullptr;
    TrelmonGuiInterface* gui_ = nullptr;
    CableConnectionManager* connections_ = nullptr;
    AFrame* frameView_ = nullptr;
    TrelmonPanel* rootPanel_ = nullptr;
    trelmon::TrelmonToolbar* toolbar_ = nullptr;
    // The toolbar's requests live here, with the editor, so a notice from another thread never
    // reaches a toolbar that a close has deleted.
    trelmon::ToolbarRequests toolbarRequests_;
    // The reload check runs when the countdown passes below 0: the first one after 41 passes.
    int reloadCountdown_ = kReloadCheckInterval;
    int height_ = kDefaultEditorHeight;
    int savedHeight_ = kDefaultEditorHeight;
    int customHeight_ = kDefaultEditorHeight;
    int viewMode_ = 2;
    bool pendingResize_ = false;
    std::int64_t lastIdleTime_ = 0;
    std::atomic<bool> closing_{false};
    // GUI thread only: the handlers under way, and the closed windows' objects that wait for the
    // outermost to return.
    int handlerDepth_ = 0;
    std::vector<WindowObjects> closedWindows_;
    std::atomic<std::thread::id> guiThread_{};

    // Changes made off the GUI thread, per id: the latest value and whether it waits.
    std::array<std::atomic<float>, kDeferredIds> deferredValues_{};
    std::array<std::atomic<bool>, kDeferredIds> deferredFlags_{};
    std::atomic<bool> anyDeferred_{false};

    std::array<std::atomic<std::uint8_t>, 128> litNotes_{};
    std::array<std::uint8_t, 128> shownNotes_{};
    std::atomic<int> lastParameterId_{-1};
    std::atomic<float> lastParameterValue_{0.0f};
    std::atomic<int> parameterChanges_{0};
    std::atomic<int> presetRefreshes_{0};
    std::atomic<int> midiChannel_{0};
};

}  // namespace trelmon
