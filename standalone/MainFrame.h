// An instrument window: one loaded instrument, its toolbar (MIDI routing, channel pairs, CPU load,
// panic), the editor's parent, keys and wheel forwarded to the instrument, the close question and
// the window's document. The window system's side (widgets, dialogs, boxes) stands behind
// FrameView, which the GUI layer implements; everything the window decides lives here.
#pragma once

#include <string>
#include <vector>

#include "StandaloneDocument.h"

namespace trelmon::standalone {

class Application;

// What the toolbar shows, item by item.
struct ToolbarState {
    int midiInItem = 0;   // 0 "All", then the MIDI inputs
    int channelItem = 0;  // 0 "All", 1-16
    bool rangeOn = false;
    int lowKey = 0;
    int highKey = 127;
    int octave = 0;
    int inPairItem = 0;
    int outPairItem = 0;

    bool operator==(const ToolbarState&) const = default;
};

// The toolbar's lists, filled when the window is made and again when the device channels change.
struct ToolbarLists {
    std::vector<std::string> midiInputs;  // without "All"
    std::vector<std::string> inPairs;
    std::vector<std::string> outPairs;
};

class FrameView {
public:
    virtual ~FrameView() = default;
    virtual void setTitle(const std::string& title) = 0;
    // The native window that the editor opens in (an X11 window id as a pointer).
    virtual void* editorParent() = 0;
    // The editor area becomes width x height; the window fits itself around it and the toolbar.
    virtual void resizeEditorArea(int width, int height) = 0;
    virtual void setToolbarLists(const ToolbarLists& lists) = 0;
    // Shows the state without calling back into the window's handlers.
    virtual void showToolbarState(const ToolbarState& state) = 0;
    // Brings the window to the top and asks text with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    virtual void showError(const std::string& text) = 0;
    // The save dialog; false when cancelled.
    virtual bool chooseSavePath(std::string& path) = 0;
    virtual void addRecentFile(const std::string& path) = 0;
    virtual void hide() = 0;
};

// Windows key codes (the host's keys arrive as these) to VST virtual keys; 0 for the others.
int toVstVirtualKey(int windowsKey);
// The modifier bits of effEditKeyDown.
inline constexpr int kModifierShift = 1;
inline constexpr int kModifierAlternate = 2;
inline constexpr int kModifierControl = 8;

// One item per pair of channels 2i and 2i + 1 (an odd last channel has none): the first name when
// both are equal, else "first / " and the rest of the second after their common beginning.
std::vector<std::string> pairListItems(const std::vector<std::string>& channelNames);

// The CPU meter: the load in whole percent, 0 to 100, and its colour.
int cpuMeterPercent(float load);
enum class MeterColour { Green, Yellow, Red };
MeterColour cpuMeterColour(int percent);

class MainFrame : public DocumentWindow {
public:
    MainFrame(Application& application, FrameView& view);
    ~MainFrame() override = default;
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // Fills the toolbar's lists from the MIDI inputs and the current driver's channels.
    void createControls();
    // The current driver's channels after a change of protocol or driver: the pair lists again,
    // each keeping its chosen pair where the channels still have it, else on the first pair.
    void followDevices();
    // A new window's instrument: a slot, the title, the editor. On failure the message is shown.
    bool openInstrument(const std::string& name);
    // A document's window: the instrument, its state and the window's settings. On failure the
    // message is shown and no slot stays open.
    bool openDocumentFile(const std::string& path);
    void openEditor();

    int slot() const { return slot_; }
    bool isModified() const;

    // The toolbar's handlers, with the item or value the user chose; nothing while no instrument
    // is loaded.
    void onMidiInChange(int item);
    void onChannelChange(int item);
    void onRangeToggle(bool on);
    void onRangeLowChange(int low);
    void onRangeHighChange(int high);
    void onOctaveChange(int octave);
    void onOutPairChange(int item);
    void onInPairChange(int item);
    void onPanic();
    const ToolbarState& toolbarState() const { return toolbar_; }

    // True when the instrument took the key (it answered -1): the key then goes no further.
    bool onKeyDown(int windowsKey, int modifiers);
    bool onKeyUp(int windowsKey);
    // delta in Windows wheel units, 120 a notch.
    void onMouseWheel(int delta);

    // The close question for a modified instrument; false when the user keeps the window. Then
    // the window is hidden and its slot closed.
    bool close();
    // audioMasterSizeWindow and the opened editor.
    void resizeToEditor(int width, int height);
    // Save and Save As.
    bool save(bool chooseNewPath);

    // DocumentWindow
    std::string instrumentName() const override { return instrumentName_; }
    void setInstrumentName(const std::string& name) override;
    WindowSettings windowSettings() const override { return settings_; }
    void applyWindowSettings(int slot, const WindowSettings& settings) override;
    std::string documentPath() const override { return documentPath_; }
    void setDocumentPath(const std::string& path) override { documentPath_ = path; }
    bool chooseSavePath(std::string& path) override { return view_.chooseSavePath(path); }
    void addRecentFile(const std::string& path) override { view_.addRecentFile(path); }
    void showDocumentError(DocumentError error) override;

private:
    void showOpenError(int hostError);
    void readChannelNames();
    void showLists();

    Application& application_;
    FrameView& view_;
    int slot_ = -1;
    std::string instrumentName_;
    WindowSettings settings_;
    ToolbarState toolbar_;
    std::string documentPath_;
    int editorWidth_ = 0;
    int editorHeight_ = 0;
    // The device channel names that the pair lists were made from.
    std::vector<std::string> outputNames_;
    std::vector<std::string> inputNames_;
};

}  // namespace trelmon::standalone
