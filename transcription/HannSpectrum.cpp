/*
 * Multiplies a frame of samples by a window built once in the constructor, runs a forward real FFT
 * into buffers kept in the plan, and writes the magnitudes.
 */
#include "transcription/HannSpectrum.h"

#include <unsupported/Eigen/FFT>

#include <array>
#include <cmath>
#include <complex>

struct HannSpectrum::Plan {
    Eigen::FFT<float> fft;
    std::array<float, length> window{};
    std::array<float, length> windowed{};
    std::array<std::complex<float>, bins> spectrum{};
};

HannSpectrum::HannSpectrum()
    : m_plan(std::make_unique<Plan>())
{
    // Leaves out the mirrored upper half: 256 samples give 129 values, exactly what `spectrum`
    // holds.
    m_plan->fft.SetFlag(Eigen::FFT<float>::HalfSpectrum);
    // Dividing by length, not length - 1, makes the window periodic: 0 at n = 0, 1 at n = 128.
    for (int n = 0; n < length; ++n)
        m_plan->window[std::size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / length));
}

HannSpectrum::~HannSpectrum() = default;

void HannSpectrum::magnitudes(const float *frame, float *magnitudes)
{
    Plan &plan = *m_plan;
    for (std::size_t n = 0; n < length; ++n)
        plan.windowed[n] = frame[n] * plan.window[n];
    plan.fft.fwd(plan.spectrum.data(), plan.windowed.data(), length);
    for (std::size_t f = 0; f < bins; ++f)
        magnitudes[f] = std::sqrt(std::norm(plan.spectrum[f]));
}
