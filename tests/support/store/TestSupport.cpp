/*
 * Builds the tests' installations on disk and in the process: temporary folders and files, a
 * forked renaming process, and ScopedRegistry. ScopedRegistry points MERVANE_REGISTRY at a folder
 * of its own, writes an installation with its preset store, and routes message boxes into its own
 * State. Installations nest through a global list under a mutex. Each install pushes its State and
 * applies it; each destructor removes its own and applies the newest one left, or clears the
 * overrides when none remain. A static initialiser turns durable store writes off as the program
 * starts.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "FileFaults.h"
#include "MessageBox.h"
#include "PresetTree.h"
#include "StoreSettings.h"
#include "SupportLibrary.h"

namespace testsupport {

namespace {
// Together with the process id, this gives unique folder names across the threads of one process
// and across test processes that share the root.
std::atomic<int> gFolderCounter{0};

// The tests' stores live in the page cache that every test process shares; forcing each file to
// the disk would only cost time. The file layer's tests turn it on where they show it.
const bool gStoreWritesCached = [] {
    trelmon::presets::setDurableWrites(false);
    return true;
}();
}

TempFolder::TempFolder(const std::string& tag) {
    const std::filesystem::path root = TRELMON_TEST_TEMP_ROOT;
    std::filesystem::create_directories(root);
    // For example, tag "registry" in process 1234 with counter 0 gives "registry-1234-0".
    path_ = root / (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(gFolderCounter.fetch_add(1)));
    // Clears anything an earlier process with the same id left there.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened reads as an empty string.
    out << in.rdbuf();
    return out.str();
}

RenamingProcess::RenamingProcess(int level, int bank, int subBank, int preset, std::string name) {
    // When the pipe cannot be made, pid_ stays -1 and rename() returns false.
    if (::pipe(go_) != 0) return;
    // A failed fork (-1) also takes the parent branch, and rename() then returns false because
    // pid_ is not positive.
    pid_ = ::fork();
    if (pid_ != 0) {
        ::close(go_[0]);
        go_[0] = -1;
        return;
    }
    ::close(go_[1]);
    char byte = 0;
    // The child blocks here until told. When the parent closes the write end without writing, read
    // returns 0 and the child exits with 3 and renames nothing.
    if (::read(go_[0], &byte, 1) != 1) ::_exit(3);
    trelmon::PresetTree tree;
    // Level 0 renames the bank, 1 the sub-bank, and any other value the preset.
    const int result = level == 0   ? tree.renameBank(name, bank)
                       : level == 1 ? tree.renameSubBank(name, bank, subBank)
                                    : tree.renamePreset(name, bank, subBank, preset);
    ::_exit(result == 0 ? 0 : 1);
}

RenamingProcess::~RenamingProcess() {
    finish();
}

bool RenamingProcess::rename() {
    if (pid_ <= 0) return false;
    const char byte = 1;
    const bool told = ::write(go_[1], &byte, 1) == 1;
    int status = 0;
    // Waits only once the byte has gone out, so a failed write cannot block on a child that is
    // still waiting.
    const bool ended = told && ::waitpid(pid_, &status, 0) == pid_;
    // The child is already reaped, so finish() must not wait on it again.
    if (ended) pid_ = -1;
    finish();
    // True only when the child exited normally with status 0, that is, the tree's rename returned
    // 0.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process never told ends when its pipe closes, without renaming.
void RenamingProcess::finish() {
    for (int& fd : go_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // The pipe is closed first: a child still blocked in read sees end of file and exits, so this
    // wait cannot hang.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string parametresText(trelmon::PresetTree& tree, int bank, int subBank, int preset) {
    std::string text;
    // A preset that cannot be opened yields an empty string.
    if (auto file = tree.openParametresForRead(bank, subBank, preset)) {
        char c;
        while (file->read(&c, 1, 1) == 1) text += c;
        file->close();
    }
    return text;
}

std::vector<StoreBank> smallStore() {
    return {
        {"Factory", true, {{"Basses", {{"Deep", ""}, {"Round", ""}}}, {"Leads", {{"Saw", ""}}}}},
        {"User", false, {{"Leads", {{"Mine", ""}}}}},
    };
}

// Shared by the registry and its message-box sink. The mutex guards boxes, answer and whileOpen,
// because a box may be raised on any thread.
struct ScopedRegistry::State {
    std::filesystem::path install;
    std::mutex mutex;
    std::vector<std::string> boxes;
    int answer = trelmon::msgbox::kNotShown;
    std::function<void()> whileOpen;
};

namespace {

// The installations in force, the newest last.
std::mutex gInstallsMutex;
std::vector<std::shared_ptr<ScopedRegistry::State>> gInstalls;

void applyInstall(const std::shared_ptr<ScopedRegistry::State>& state) {
    trelmon::closeSettingsKeys();
    // With no installation left, the support-library override and the box sink are cleared.
    if (!state) {
        trelmon::SupportLibrary::setPathOverride("");
        trelmon::msgbox::setSink({});
        return;
    }
    trelmon::SupportLibrary::setPathOverride((state->install / "QovFfct.so").string());
    // The lambda holds a shared pointer, so State stays alive as long as this sink is installed,
    // even after its registry has gone.
    trelmon::msgbox::setSink([state](const trelmon::msgbox::MessageBoxRequest& box) {
        std::function<void()> whileOpen;
        int answer;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->boxes.push_back(box.title + "|" + box.text);
            // Swapping the action out makes it run for only one box. It runs after the lock is
            // released, so it may itself call boxes() or answerBoxes() without deadlocking.
            whileOpen.swap(state->whileOpen);
            answer = state->answer;
        }
        if (whileOpen) whileOpen();
        return answer;
    });
}

}  // namespace

ScopedRegistry::ScopedRegistry() : ScopedRegistry(smallStore()) {}

// Delegates to the registry-only constructor first, so MERVANE_REGISTRY already points at the new
// folder when install records the installation folder.
ScopedRegistry::ScopedRegistry(const std::vector<StoreBank>& store) : ScopedRegistry(kRegistryOnly) {
    install(store);
}

ScopedRegistry::ScopedRegistry(RegistryOnly) : folder_("registry") {
    // The old value is kept so the destructor can restore it, or unset the variable when there was
    // none.
    if (const char* old = std::getenv("MERVANE_REGISTRY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("MERVANE_REGISTRY", folder_.path().c_str(), 1);
    trelmon::closeSettingsKeys();
}

void ScopedRegistry::install(const std::vector<StoreBank>& store) {
    installFolder_ = std::make_unique<TempFolder>("install");
    installPath_ = installFolder_->path();
    // Writing this file also creates the "save" folder.
    writeFile(storeFolder() / "controlMidi", "");
    std::error_code ec;
    std::filesystem::create_symlink(TRELMON_SUPPORT_LIBRARY, installPath_ / "QovFfct.so", ec);
    // Failures are reported to the test, but the installation is still completed.
    if (ec) ADD_FAILURE() << "cannot link the support library: " << ec.message();
    if (const int result = trelmon::writeInstallDir(installPath_.string()); result != 0)
        ADD_FAILURE() << "cannot record the installation folder: " << result;
    // Banks are written in order as P0, P1 and so on.
    for (std::size_t n = 0; n < store.size(); ++n) writeBank(static_cast<int>(n), store[n]);
    state_ = std::make_shared<State>();
    state_->install = installPath_;
    // Held while pushing and applying, so installations made or ended on other threads do not
    // interleave with this one.
    std::lock_guard<std::mutex> lock(gInstallsMutex);
    gInstalls.push_back(state_);
    applyInstall(state_);
}

ScopedRegistry::~ScopedRegistry() {
    if (state_) {
        std::lock_guard<std::mutex> lock(gInstallsMutex);
        gInstalls.erase(std::find(gInstalls.begin(), gInstalls.end(), state_));
        // Removing one that is not newest leaves the newest in force, because the back of the list
        // is applied again.
        applyInstall(gInstalls.empty() ? nullptr : gInstalls.back());
    }
    if (hadPrevious_)
        ::setenv("MERVANE_REGISTRY", previous_.c_str(), 1);
    else
        ::unsetenv("MERVANE_REGISTRY");
    trelmon::closeSettingsKeys();
}

std::filesystem::path ScopedRegistry::storeFolder() const {
    return installPath_.empty() ? std::filesystem::path() : installPath_ / "save";
}

void ScopedRegistry::writeBank(int n, const StoreBank& bank) const {
    const std::filesystem::path folder = storeFolder() / ("P" + std::to_string(n));
    // A factory bank's name gains " FACTORY" and a NUL byte: "Factory" becomes the 16 bytes
    // "Factory FACTORY\0".
    writeFile(folder / "NomPreset", bank.factory ? bank.name + " FACTORY" + std::string(1, '\0') : bank.name);
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m) {
        const std::filesystem::path subFolder = folder / ("B" + std::to_string(m));
        writeFile(subFolder / "NomBanque", bank.subBanks[m].name);
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k) {
            const std::filesystem::path presetFolder = subFolder / ("I" + std::to_string(k));
            writeFile(presetFolder / "NomInstrument", bank.subBanks[m].presets[k].name);
            writeFile(presetFolder / "Parametres", bank.subBanks[m].presets[k].parametres);
        }
    }
}

std::vector<std::string> ScopedRegistry::boxes() const {
    // A registry-only installation has no State, so nothing is recorded, and answerBoxes and
    // whileNextBoxIsOpen do nothing.
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes;
}

void ScopedRegistry::answerBoxes(int button) {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = button;
}

void ScopedRegistry::whileNextBoxIsOpen(std::function<void()> action) {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->whileOpen = std::move(action);
}

std::string pluginPath(const std::string& name) {
    return std::string(TRELMON_PLUGIN_DIR) + "/" + name + ".so";
}

std::string taggedRecord(const std::string& tag, const std::string& payload) {
    std::string bytes = tag;
    // The length is written as two bytes, high byte first: a 300-byte payload gives 0x01 then
    // 0x2C.
    bytes += static_cast<char>(payload.size() >> 8);
    bytes += static_cast<char>(payload.size() & 0xFF);
    return bytes + payload;
}

}  // namespace testsupport
