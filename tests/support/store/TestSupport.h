// Test installations: temporary folders and files, the preset store of a test, and a registry and
// installation of the test's own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelmon {
class PresetTree;
}

namespace testsupport {

// A fresh folder under the build's test area, removed when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "tmp");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A preset store for a test installation: banks of sub-banks of presets, each preset with the
// text of its "Parametres" file.
struct StorePreset {
    std::string name;
    std::string parametres;
};
struct StoreSubBank {
    std::string name;
    std::vector<StorePreset> presets;
};
struct StoreBank {
    std::string name;
    bool factory = false;
    std::vector<StoreSubBank> subBanks;
};

// The store a plug-in test gets unless it asks for another: the factory bank "Factory" with the
// sub-banks "Basses" (presets "Deep" and "Round") and "Leads" ("Saw"), and the user bank "User"
// with "Leads" ("Mine"). Every "Parametres" is empty, so every preset is the default program.
std::vector<StoreBank> smallStore();

struct RegistryOnly {};
inline constexpr RegistryOnly kRegistryOnly{};

// A test installation of the instrument for as long as it lives: MERVANE_REGISTRY points at a
// registry folder of its own (nothing a test does reaches the user's settings), and, unless made
// with kRegistryOnly, a temporary installation folder recorded as "installdir" holds the support
// library, "save/controlMidi" (empty) and a preset store, as an installation has them. Message
// boxes are recorded instead of shown, and answered as answerBoxes says.
//
// Where the plug-in finds the support library: a loaded plug-in library looks next to its own
// file, and the built libraries have QovFfct.so next to them in build/plugins. A plug-in object
// built into the test program would look next to the test program; for it the installation
// points the support-library lookup at its own copy (a link to the built library), the override
// that only tests use.
//
// Every plug-in test creates one before any instance, and before any thread of the test starts.
// They nest: the newest one holds until it goes, then the one before it holds again.
class ScopedRegistry {
public:
    ScopedRegistry();
    explicit ScopedRegistry(const std::vector<StoreBank>& store);
    explicit ScopedRegistry(RegistryOnly);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    // The registry folder.
    const std::filesystem::path& path() const { return folder_.path(); }
    // The installation folder and its "save" folder; empty paths for a registry only.
    const std::filesystem::path& installFolder() const { return installPath_; }
    std::filesystem::path storeFolder() const;
    // Writes bank folder P<n> of the store as the store's own writers do.
    void writeBank(int n, const StoreBank& bank) const;
    // The message boxes raised while this installation held, as "title|text".
    std::vector<std::string> boxes() const;
    // The button every box answers from now on: 1 the first, 2 the second; 0 (as at the start)
    // as when no dialog program is there.
    void answerBoxes(int button);
    // Runs once, as the next box is shown and before it is answered: what happens elsewhere while
    // a user reads a question.
    void whileNextBoxIsOpen(std::function<void()> action);

    struct State;

private:
    void install(const std::vector<StoreBank>& store);

    TempFolder folder_;
    std::unique_ptr<TempFolder> installFolder_;
    std::filesystem::path installPath_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::shared_ptr<State> state_;
};

// Writes a file whole, making its folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// A preset's "Parametres" text as the store reads it; empty when it cannot be opened.
std::string parametresText(trelmon::PresetTree& tree, int bank, int subBank, int preset);

// Another program on the test's store: a process forked when this is made, before the test starts
// an instance (a fork copies none of an instance's threads), that renames one level of a preset
// (0 its bank, 1 its sub-bank, 2 the preset) when told, with a tree of its own.
class RenamingProcess {
public:
    RenamingProcess(int level, int bank, int subBank, int preset, std::string name);
    ~RenamingProcess();
    RenamingProcess(const RenamingProcess&) = delete;
    RenamingProcess& operator=(const RenamingProcess&) = delete;
    // Renames and waits for the process to end: whether the rename was made.
    bool rename();

private:
    void finish();

    int pid_ = -1;
    int go_[2] = {-1, -1};
};

// The path of one of the built plug-in libraries: "Trelmon V" or "Trelmonv Efx".
std::string pluginPath(const std::string& name);

// The bytes of one tagged record of a bank file or the tree cache, as the store writes it: the
// 4-byte tag, the payload's length as 2 bytes big-endian, then the payload.
std::string taggedRecord(const std::string& tag, const std::string& payload);

}  // namespace testsupport
