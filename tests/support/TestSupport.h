// Helpers for the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// Points MERVANE_REGISTRY at a registry folder of its own for as long as it lives, so nothing a
// test does reaches the user's settings. Create it before any thread of the test starts.
class ScopedRegistry {
public:
    ScopedRegistry();
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TempFolder folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The path of one of the built plug-in libraries: "Trelmon V" or "Trelmonv Efx".
std::string pluginPath(const std::string& name);

// Frequency of a steady tone from its rising zero crossings, each placed by interpolation, over
// the whole buffer (a small fraction of a cent for a clean periodic signal).
double measureFrequency(const std::vector<float>& samples, double sampleRate);
double rms(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX);
double peak(const std::vector<float>& samples);
bool allFinite(const std::vector<float>& samples);

}  // namespace testsupport
