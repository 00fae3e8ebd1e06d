/*
 * Test helpers for scratch folders, a private registry location and simple signal measures. A
 * TempFolder makes, and later deletes, a folder with a unique name. ScopedRegistry owns one,
 * points MERVANE_REGISTRY at it, and keeps the earlier value for its destructor to put back. The
 * measures only read their sample vectors.
 */
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

namespace {
std::atomic<int> gFolderCounter{0};
}

TempFolder::TempFolder(const std::string& tag) {
    const std::filesystem::path root = TRELMON_TEST_TEMP_ROOT;
    std::filesystem::create_directories(root);
    // The process id plus a per-process counter keep names apart between parallel test programs
    // and between the folders of one program.
    path_ = root / (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(gFolderCounter.fetch_add(1)));
    // Clears whatever an earlier run with the same name left behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedRegistry::ScopedRegistry() : folder_("registry") {
    if (const char* old = std::getenv("MERVANE_REGISTRY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("MERVANE_REGISTRY", folder_.path().c_str(), 1);
}

ScopedRegistry::~ScopedRegistry() {
    if (hadPrevious_)
        ::setenv("MERVANE_REGISTRY", previous_.c_str(), 1);
    else
        ::unsetenv("MERVANE_REGISTRY");
}

std::string pluginPath(const std::string& name) {
    return std::string(TRELMON_PLUGIN_DIR) + "/" + name + ".so";
}

double measureFrequency(const std::vector<float>& samples, double sampleRate) {
    // Rising zero crossings, each placed by linear interpolation; the frequency is the number of
    // whole periods between the first and the last crossing over the time they span.
    double first = -1.0;
    double last = -1.0;
    // Starts at -1 so the first crossing counts no period. For example, crossings at 2.5, 50.5 and
    // 98.5 at 48000 Hz give 2 periods over 96 samples, which is 1000 Hz.
    int periods = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0.0) first = t;
            last = t;
            ++periods;
        }
    }
    // Fewer than two crossings leave no period to time.
    if (periods <= 0) return 0.0;
    return periods * sampleRate / (last - first);
}

double rms(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
    end = std::min(end, samples.size());
    if (begin >= end) return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double peak(const std::vector<float>& samples) {
    double result = 0.0;
    for (float s : samples) result = std::max(result, static_cast<double>(std::fabs(s)));
    return result;
}

bool allFinite(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); });
}

}  // namespace testsupport
