// Spectra of rendered sound for the tests: power spectra of whole windows through FFTW, and the
// amplitude of one component at an exact frequency.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

enum class Window { Hann, BlackmanHarris };

// The window's value at sample i of n (periodic form: the sample after the last would be the
// first again).
double windowValue(Window window, std::size_t i, std::size_t n);

// The power |X[k]|^2 of the real transform of one frame, for the bins 0 to n/2, computed by FFTW.
// One plan serves every frame of a length, so long analyses stay fast.
class PowerSpectrum {
public:
    explicit PowerSpectrum(std::size_t length);
    ~PowerSpectrum();
    PowerSpectrum(const PowerSpectrum&) = delete;
    PowerSpectrum& operator=(const PowerSpectrum&) = delete;

    std::size_t length() const { return length_; }
    // The frame's samples, length() of them, go in; bin k's power comes out at power[k], which
    // is sized to length() / 2 + 1.
    void compute(const std::vector<double>& frame, std::vector<double>& power);

private:
    std::size_t length_;
    double* input_;
    void* output_;  // fftw_complex[length / 2 + 1]
    void* plan_;    // fftw_plan
};

// The level in dB of every bin 0 to n/2 of x windowed whole (n = x.size()): 10 log10 of its
// power, for comparing components with each other; a bin without any power reads -3000 dB.
std::vector<double> levelsDb(const std::vector<float>& x, Window window);

// The amplitude of the component at exactly frequency in x from sample begin on (a sine of
// amplitude A reads A), weighted by the window. The frequency need not fall on a bin of any
// transform length: a measured frequency is read where it is, without the scalloping loss that
// the nearest bin of an FFT would add.
double toneAmplitude(const std::vector<float>& x, double frequency, double rate, std::size_t begin = 0,
                     Window window = Window::Hann);

}  // namespace testsupport
