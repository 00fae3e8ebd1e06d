/*
 * Computes spectra for the tests: window values, FFTW power spectra of one frame, dB levels of a
 * whole buffer, and the amplitude of one component by direct correlation. A PowerSpectrum owns its
 * FFTW buffers and a plan, made and destroyed under one process-wide mutex, and compute copies
 * each frame in and runs that same plan. levelsDb windows the whole buffer and builds a one-off
 * PowerSpectrum of its length. toneAmplitude uses no FFTW at all: it sums the windowed samples
 * against a complex exponential at the exact frequency.
 */
#include "Spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace testsupport {

namespace {

// FFTW's planner is not thread-safe; the transforms themselves are.
std::mutex& plannerMutex() {
    // A function-local static, so the one mutex exists before the first constructor locks it and
    // is shared by every instance.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

double windowValue(Window window, std::size_t i, std::size_t n) {
    // Divides by n, not n - 1, for the periodic form: with n = 4 and i = 2 the phase is pi and
    // Hann gives 1.
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    switch (window) {
        case Window::Hann:
            return 0.5 - 0.5 * std::cos(phase);
        case Window::BlackmanHarris:
            return 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) - 0.01168 * std::cos(3 * phase);
    }
    // Reached only for a value outside the enumerators; it then acts as a rectangular window.
    return 1.0;
}

PowerSpectrum::PowerSpectrum(std::size_t length) : length_(length) {
    std::lock_guard<std::mutex> lock(plannerMutex());
    input_ = fftw_alloc_real(length);
    // A real transform of length n has n/2 + 1 complex bins: length 8 gives 5.
    fftw_complex* output = fftw_alloc_complex(length / 2 + 1);
    output_ = output;
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(length), input_, output, FFTW_ESTIMATE);
}

PowerSpectrum::~PowerSpectrum() {
    std::lock_guard<std::mutex> lock(plannerMutex());
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(output_);
    fftw_free(input_);
}

void PowerSpectrum::compute(const std::vector<double>& frame, std::vector<double>& power) {
    // A shorter frame is padded with zeros; samples past length_ are ignored.
    for (std::size_t i = 0; i < length_; ++i) input_[i] = i < frame.size() ? frame[i] : 0.0;
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* output = static_cast<const fftw_complex*>(output_);
    power.resize(length_ / 2 + 1);
    // Not normalised, so the power of a given sine grows with the square of the length.
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = output[k][0] * output[k][0] + output[k][1] * output[k][1];
}

std::vector<double> levelsDb(const std::vector<float>& x, Window window) {
    const std::size_t n = x.size();
    std::vector<double> frame(n);
    for (std::size_t i = 0; i < n; ++i) frame[i] = windowValue(window, i, n) * static_cast<double>(x[i]);
    std::vector<double> power;
    PowerSpectrum(n).compute(frame, power);
    // The tiny offset keeps log10 finite for an empty bin: 10 * log10(1e-300) = -3000.
    for (double& p : power) p = 10.0 * std::log10(p + 1e-300);
    return power;
}

double toneAmplitude(const std::vector<float>& x, double frequency, double rate, std::size_t begin, Window window) {
    if (begin >= x.size()) return 0.0;
    const std::size_t n = x.size() - begin;
    std::complex<double> sum = 0.0;
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = windowValue(window, i, n);
        sum += static_cast<double>(x[begin + i]) * w *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        norm += w;
    }
    // A sine of amplitude A at the frequency gives |sum| of about A * norm / 2, so doubling and
    // dividing by the window's sum reads back A.
    return 2.0 * std::abs(sum) / norm;
}

}  // namespace testsupport
