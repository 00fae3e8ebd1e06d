/*
 * Runs the standalone program's life cycle over an Application and an AppPlatform. start applies
 * the profile's audio settings, checks for installed instruments, registers file types and opens
 * the command-line document or a new window. exit closes every window, stores the settings and
 * shuts the application down. windows_ holds each open instrument window, and a window leaves it
 * before it is destroyed. Registry helpers read and write the profile's Settings and Recent File
 * List sections, and two free callbacks route the application's window and device notifications
 * back to this object.
 */
#include "StandaloneApp.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "Application.h"
#include "FileTypes.h"
#include "InstallCommand.h"
#include "InstalledInstruments.h"
#include "Registry.h"
#include "StringTable.h"

namespace trelmon::standalone {

namespace {

constexpr char kSettingsSection[] = "Settings";
constexpr char kRecentSection[] = "Recent File List";
constexpr char kBankExtension[] = ".zolbank";

mreg::RegistryKey profileSection(const char* section, mreg::Access access) {
    mreg::RegistryKey key;
    const std::string path = std::string(kProfileKey) + "\\" + section;
    const auto root = mreg::RegistryKey::root(mreg::Hive::CurrentUser);
    // Reading only opens the section, so a missing section is not created; any other access
    // creates it.
    if (access == mreg::Access::Read) mreg::openKey(root, path, access, key);
    else mreg::createKey(root, path, access, key);
    return key;
}

// DWORD values hold the int's bits, as the profile always did.
int queryInt(const mreg::RegistryKey& key, const char* name, int missing) {
    std::uint32_t value = 0;
    // A stored -1 reads back as 0xFFFFFFFF and casts to -1 again; a missing or failed value yields
    // missing.
    return mreg::queryDword(key, name, value) == mreg::kSuccess ? static_cast<int>(value) : missing;
}

void setInt(const mreg::RegistryKey& key, const char* name, int value) {
    mreg::setDword(key, name, static_cast<std::uint32_t>(value));
}

// For a reader at a terminal: where the instruments were looked for, and how to install one.
std::vector<std::string> missingInstallationNotes() {
    return {"no installation is recorded in the registry folder " + mreg::registryFolder() + " (no key under HKLM \"" +
                kInstrumentsKey + "\" has a value \"installdir\")",
            tools::installAdvice()};
}

// The extension with the dot, compared byte for byte: from the last '.' of the file name.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/a.b/c" has no extension, while
    // "x.tar.zolbank" gives ".zolbank".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

// A document's path as the recent-file list keeps it, so that it names the same file whatever
// folder the program starts in later: absolute, with "." and ".." taken out as the desktop's own
// file layer (GIO) takes them out of a path given on a command line.
std::string absoluteDocumentPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // From /work/sub, "../docs/./a" becomes "/work/docs/a"; when the absolute path cannot be
    // formed, the path stays as typed.
    return ec ? path : absolute.lexically_normal().string();
}

VstIntPtr instrumentWindowCallback(int slot, int opcode, int index, VstIntPtr value, void* user) {
    // user is the StandaloneApp that the constructor registered.
    return static_cast<StandaloneApp*>(user)->onInstrumentRequest(slot, opcode, index, value);
}

void devicesChangedCallback(void* user) {
    static_cast<StandaloneApp*>(user)->onDevicesChanged();
}

std::string recentValueName(int index) {
    // Value names count from 1: index 0 is File1.
    return "File" + std::to_string(index + 1);
}

}  // namespace

AudioSettings readAudioSettings() {
    AudioSettings settings;
    const mreg::RegistryKey key = profileSection(kSettingsSection, mreg::Access::Read);
    mreg::queryString(key, "protocol", settings.protocol);
    mreg::queryString(key, "driver", settings.driver);
    settings.latency = queryInt(key, "latency", -1);
    settings.knobMode = queryInt(key, "knobmode", 0);
    settings.sampleRate = queryInt(key, "srate", 0);
    return settings;
}

void RecentFileList::load() {
    paths_.clear();
    const mreg::RegistryKey key = profileSection(kRecentSection, mreg::Access::Read);
    for (int i = 0; i < kSize; ++i) {
        std::string path;
        // Missing or empty values are skipped, so the list closes up around gaps.
        if (mreg::queryString(key, recentValueName(i), path) == mreg::kSuccess && !path.empty()) paths_.push_back(path);
    }
}

void RecentFileList::add(const std::string& path) {
    // Removing first keeps each path once and moves a reopened one to the front; an eleventh entry
    // falls off the end.
    remove(path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > static_cast<std::size_t>(kSize)) paths_.resize(kSize);
    store();
}

void RecentFileList::remove(const std::string& path) {
    const auto end = std::remove(paths_.begin(), paths_.end(), path);
    // When nothing matched, the profile is left unwritten.
    if (end == paths_.end()) return;
    paths_.erase(end, paths_.end());
    store();
}

void RecentFileList::store() const {
    const mreg::RegistryKey key = profileSection(kRecentSection, mreg::Access::ReadWrite);
    // Values past the list's length are deleted, so entries of an earlier, longer list do not come
    // back on load.
    for (int i = 0; i < kSize; ++i) {
        if (i < static_cast<int>(paths_.size())) mreg::setString(key, recentValueName(i), paths_[static_cast<std::size_t>(i)]);
        else mreg::deleteValue(key, recentValueName(i));
    }
}

StandaloneApp::StandaloneApp(Application& application, AppPlatform& platform)
    : application_(application), platform_(platform) {
    application_.setWindowCallback(&instrumentWindowCallback, this);
    application_.setDevicesCallback(&devicesChangedCallback, this);
    recentFiles_.load();
}

StandaloneApp::~StandaloneApp() {
    // Both callbacks carry this as their user pointer, so they are cleared here.
    application_.setDevicesCallback(nullptr, nullptr);
    application_.setWindowCallback(nullptr, nullptr);
}

void StandaloneApp::loadAudioSettings() {
    const AudioSettings settings = readAudioSettings();
    // The knob mode is applied even when the audio part below stops early.
    application_.setKnobMode(settings.knobMode);
    // Without a stored protocol and driver the host stays silent until one is chosen.
    if (settings.protocol.empty() || settings.driver.empty()) return;
    const Audio* audio = application_.audio();
    if (!audio) return;

    int protocol = -1;
    for (int i = 0; i < audio->getProtocolCount() && protocol < 0; ++i)
        if (audio->getProtocolName(i) == settings.protocol) protocol = i;
    // The drivers are searched only after the protocol is selected, since the driver names are
    // read from the audio object in that state. A name not found or a failed selection leaves the
    // later settings unapplied.
    if (protocol < 0 || application_.selectProtocol(protocol) != 0) return;
    int driver = -1;
    for (int i = 0; i < audio->getDriverCount() && driver < 0; ++i)
        if (audio->getDriverName(i) == settings.driver) driver = i;
    if (driver < 0 || application_.selectDriver(driver) != 0) return;

    // Latency goes in before the rate, and both the audio and the instruments get the stored rate.
    if (settings.latency > 0) application_.setLatency(settings.latency);
    if (settings.sampleRate > 0) {
        application_.setAudioSampleRate(static_cast<float>(settings.sampleRate));
        application_.setInstrumentsSampleRate(static_cast<float>(settings.sampleRate));
    }
}

void StandaloneApp::saveAudioSettings() const {
    const mreg::RegistryKey key = profileSection(kSettingsSection, mreg::Access::ReadWrite);
    const Audio* audio = application_.audio();
    if (audio && audio->current() && audio->currentDriverIndex() >= 0) {
        mreg::setString(key, "protocol", audio->getProtocolName(audio->currentProtocolIndex()));
        mreg::setString(key, "driver", audio->getDriverName(audio->currentDriverIndex()));
        setInt(key, "latency", audio->getLatency());
        const float rate = audio->getSampleRate();
        // The bound keeps the cast within int: 44100.0 stores 44100, and a rate not above 0 stores
        // 0.
        setInt(key, "srate", rate > 0.0f && rate < 2.0e9f ? static_cast<int>(rate) : 0);
    }
    // Stored whether or not a driver is open.
    setInt(key, "knobmode", application_.knobMode());
}

int StandaloneApp::start(const std::vector<std::string>& arguments, const std::string& programPath,
                         const std::string& dataHome) {
    loadAudioSettings();

    enumerateInstalledInstruments();
    // With nothing installed, the program stops before any window exists and returns 255.
    if (countInstalledInstruments() == 0) {
        platform_.showError(text(Text::InstrumentNotFound), missingInstallationNotes());
        return kNoInstrumentExitCode;
    }

    fileTypesChanged_ = registerFileTypes(dataHome, programPath);

    // Only a file to open acts; a bank file is accepted and opens nothing.
    if (!arguments.empty()) openDocumentByExtension(arguments.front());
    if (windows_.empty()) onFileNew();
    // -1 tells the caller to run the main loop.
    return windows_.empty() ? kStartFailedExitCode : -1;
}

int StandaloneApp::exit() {
    // A copy, since closeWindow erases from windows_ while the loop runs.
    const std::vector<MainFrame*> open = windows_;
    for (MainFrame* window : open) closeWindow(*window);
    // Windows whose close was declined go all the same; their slots close with the application.
    const std::vector<MainFrame*> declined = windows_;
    windows_.clear();
    for (MainFrame* window : declined) platform_.destroyWindow(*window);
    // The settings are read from the audio state before shutdown.
    saveAudioSettings();
    application_.shutdown();
    return 0;
}

bool StandaloneApp::onFileNew() {
    MainFrame* window = platform_.createWindow();
    if (!window) return false;
    // On a failed instrument open the window leaves the list and is destroyed, so windows_ keeps
    // only windows that opened.
    windows_.push_back(window);
    if (!window->openInstrument(kNewWindowInstrument)) {
        removeWindow(*window);
        platform_.destroyWindow(*window);
        return false;
    }
    platform_.showWindow(*window);
    return true;
}

bool StandaloneApp::openDocumentByExtension(const std::string& typedPath) {
    const std::string extension = extensionOf(typedPath);
    // A bank extension returns true with nothing opened, and any other extension returns false.
    if (extension != StandaloneDocument::kExtension) return extension == kBankExtension;
    const std::string path = absoluteDocumentPath(typedPath);
    MainFrame* window = platform_.createWindow();
    if (!window) return false;
    windows_.push_back(window);
    if (!window->openDocumentFile(path)) {
        removeWindow(*window);
        platform_.destroyWindow(*window);
        return false;
    }
    // Only a successful open reaches the recent list, under its absolute path.
    if (recordsRecentFiles_) recentFiles_.add(path);
    window->openEditor();
    setWindowIcon(*window);
    platform_.showWindow(*window);
    return true;
}

void StandaloneApp::onOpenRecentFile(const std::string& path) {
    // An entry that is not a document, or that fails to open, is dropped from the list.
    if (extensionOf(path) != StandaloneDocument::kExtension || !openDocumentByExtension(path)) recentFiles_.remove(path);
}

bool StandaloneApp::closeWindow(MainFrame& window) {
    if (!window.close()) return false;
    removeWindow(window);
    // quit only ends the loop after the current event, so the window is still destroyed below.
    if (windows_.empty()) platform_.quit(0);
    platform_.destroyWindow(window);
    return true;
}

void StandaloneApp::removeWindow(MainFrame& window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
}

void StandaloneApp::setWindowIcon(MainFrame& window) {
    // The name comes from a document: only an installed instrument's own icon file is read.
    const std::string name = window.instrumentName();
    const InstalledInstrument* installed = lookupInstalledInstrument(name);
    // The icon path is built from the document's name only when both checks pass: name X under
    // /opt/i gives /opt/i/X.ico.
    if (!installed || !isSafeInstrumentName(name)) return;
    platform_.setWindowIcon(window, installed->installDir + "/" + name + ".ico");
}

MainFrame* StandaloneApp::findWindowBySlot(int slot) const {
    // Returns the first window with that slot, or null when none has it.
    for (MainFrame* window : windows_)
        if (window->slot() == slot) return window;
    return nullptr;
}

void StandaloneApp::onDevicesChanged() {
    for (MainFrame* window : windows_) window->followDevices();
}

VstIntPtr StandaloneApp::onInstrumentRequest(int slot, int opcode, int index, VstIntPtr value) {
    if (opcode != audioMasterSizeWindow) return 0;
    // Other opcodes are ignored with 0. Index and value are cut to 16 bits, so 70000 arrives as
    // 4464.
    if (MainFrame* window = findWindowBySlot(slot))
        window->resizeToEditor(static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(value));
    return 0;
}

}  // namespace trelmon::standalone
