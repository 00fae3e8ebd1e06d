#include "SignalMeasures.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

double measureFrequency(const std::vector<float>& samples, double sampleRate) {
    // Rising zero crossings, each placed by linear interpolation; the frequency is the number of
    // whole periods between the first and the last crossing over the time they span.
    double first = -1.0;
    double last = -1.0;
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
