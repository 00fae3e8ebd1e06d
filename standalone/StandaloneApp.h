// The standalone program's application: start-up (the audio settings from the user's profile, the
// installed instruments, the file types, the document of the command line or a new window), the
// list of instrument windows, the recent files and the exit, which keeps the audio settings.
// The window system's side stands behind AppPlatform, which the GUI layer implements.
#pragma once

#include <string>
#include <vector>

#include "MainFrame.h"
#include "VstAbi.h"

namespace trelmon::standalone {

class Application;

// The audio settings of the profile: HKEY_CURRENT_USER "Software\Mervane\TrelmonV", "Settings".
struct AudioSettings {
    std::string protocol;
    std::string driver;
    int latency = -1;  // applied only above 0
    int sampleRate = 0;  // applied only above 0
    int knobMode = 0;
};
inline constexpr char kProfileKey[] = "Software\\Mervane\\TrelmonV";
AudioSettings readAudioSettings();

// The last ten documents, newest first, kept in the profile's "Recent File List".
class RecentFileList {
public:
    static constexpr int kSize = 10;
    void load();
    void add(const std::string& path);
    void remove(const std::string& path);
    const std::vector<std::string>& paths() const { return paths_; }

private:
    void store() const;
    std::vector<std::string> paths_;
};

class AppPlatform {
public:
    virtual ~AppPlatform() = default;
    // A new, hidden instrument window with its toolbar; none when it cannot be made.
    virtual MainFrame* createWindow() = 0;
    virtual void showWindow(MainFrame& window) = 0;
    virtual void destroyWindow(MainFrame& window) = 0;
    // The window's large icon from an icon file; nothing when it cannot be read.
    virtual void setWindowIcon(MainFrame& window, const std::string& iconPath) = 0;
    // A message box with an error icon that belongs to no window; the notes go to standard error
    // only, below the box's own line there.
    virtual void showError(const std::string& text, const std::vector<std::string>& notes) = 0;
    // Ends the main loop once the current event is handled.
    virtual void quit(int exitCode) = 0;
};

class StandaloneApp {
public:
    // The exit code when no instrument is installed (-1 as the process sees it).
    static constexpr int kNoInstrumentExitCode = 255;
    // The exit code when start-up opened no window.
    static constexpr int kStartFailedExitCode = 1;
    static constexpr char kNewWindowInstrument[] = "Trelmon V";

    // application is initialised (its audio protocols and MIDI inputs taken) already.
    StandaloneApp(Application& application, AppPlatform& platform);
    ~StandaloneApp();
    StandaloneApp(const StandaloneApp&) = delete;
    StandaloneApp& operator=(const StandaloneApp&) = delete;

    // Start-up: the audio settings, the installed instruments, the file types (for the program at
    // programPath, under dataHome), the document named by the command line (arguments without
    // the program), else a new window. -1 when the program runs on, else its exit code.
    int start(const std::vector<std::string>& arguments, const std::string& programPath, const std::string& dataHome);
    // The profile's protocol, driver, latency, rate and knob mode, applied as far as they go; silent.
    void loadAudioSettings();
    // Closes every window (each asks about unsaved changes), keeps the audio settings in the
    // profile and shuts the application down. The exit code.
    int exit();

    bool onFileNew();
    bool openDocumentByExtension(const std::string& path);
    void onOpenRecentFile(const std::string& path);
    // The window's close: false when the user keeps it. After the last window the program quits.
    bool closeWindow(MainFrame& window);

    MainFrame* findWindowBySlot(int slot) const;
    const std::vector<MainFrame*>& windows() const { return windows_; }
    RecentFileList& recentFiles() { return recentFiles_; }
    // Whether opening a document puts it on the recent-file list (a run that only takes
    // pictures leaves the list as it was).
    void setRecordsRecentFiles(bool records) { recordsRecentFiles_ = records; }
    // Whether start-up changed the MIME package, which the desktop's database then has to learn.
    bool fileTypesChanged() const { return fileTypesChanged_; }
    Application& application() { return application_; }

    // Requests of the instruments: audioMasterSizeWindow resizes the slot's window.
    VstIntPtr onInstrumentRequest(int slot, int opcode, int index, VstIntPtr value);
    // Another protocol or driver: every window lists the channels it now has.
    void onDevicesChanged();

private:
    void saveAudioSettings() const;
    void removeWindow(MainFrame& window);
    void setWindowIcon(MainFrame& window);

    Application& application_;
    AppPlatform& platform_;
    std::vector<MainFrame*> windows_;
    RecentFileList recentFiles_;
    bool fileTypesChanged_ = false;
    bool recordsRecentFiles_ = true;
};

}  // namespace trelmon::standalone
