#pragma once

#include <memory>

// The magnitudes of a frame's spectrum under the periodic Hann window: what the voice model's first layer
// computes with its Fourier basis (the build checks that it is this one), at the cost of a real FFT instead
// of a product with a 258 × 256 matrix. Used by one thread at a time.
class HannSpectrum {
public:
    static constexpr int length = 256;
    static constexpr int bins = length / 2 + 1;

    HannSpectrum();
    ~HannSpectrum();
    HannSpectrum(const HannSpectrum &) = delete;
    HannSpectrum &operator=(const HannSpectrum &) = delete;

    // `frame` holds `length` samples, `magnitudes` receives `bins` values.
    void magnitudes(const float *frame, float *magnitudes);

private:
    struct Plan;
    std::unique_ptr<Plan> m_plan;
};
