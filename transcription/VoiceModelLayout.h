#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The voice-activity model's weights as the app reads them: the model's 16 kHz tensors, float32 in the
// machine's byte order, one after another in this order, after the magic. Written at build time from the
// published model (extract-voice-model.cpp), read in place where the file is mapped (SileroVAD.cpp).
namespace VoiceModelLayout {

inline constexpr std::string_view magic = "QVADW002";

struct Tensor {
    std::string_view name;   // as the published model names it
    std::array<int, 3> dims; // unused dimensions are 1
    constexpr std::size_t count() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
};

// Four convolutions of kernel 3, the recurrent cell (its gates in the order input, forget, cell, output)
// and the output layer. The model's first layer, its Fourier basis, is not kept: the app computes the same
// spectrum (HannSpectrum.h), and the build checks that the basis is that one.
enum Index {
    conv0W,
    conv0B,
    conv1W,
    conv1B,
    conv2W,
    conv2B,
    conv3W,
    conv3B,
    lstmInputW,
    lstmHiddenW,
    lstmInputB,
    lstmHiddenB,
    outW,
    outB,
    tensorCount
};

inline constexpr std::array<Tensor, tensorCount> tensors{{
    {"encoder.0.reparam_conv.weight", {128, 129, 3}},
    {"encoder.0.reparam_conv.bias", {128, 1, 1}},
    {"encoder.1.reparam_conv.weight", {64, 128, 3}},
    {"encoder.1.reparam_conv.bias", {64, 1, 1}},
    {"encoder.2.reparam_conv.weight", {64, 64, 3}},
    {"encoder.2.reparam_conv.bias", {64, 1, 1}},
    {"encoder.3.reparam_conv.weight", {128, 64, 3}},
    {"encoder.3.reparam_conv.bias", {128, 1, 1}},
    {"decoder.rnn.weight_ih", {512, 128, 1}},
    {"decoder.rnn.weight_hh", {512, 128, 1}},
    {"decoder.rnn.bias_ih", {512, 1, 1}},
    {"decoder.rnn.bias_hh", {512, 1, 1}},
    {"decoder.decoder.2.weight", {1, 128, 1}},
    {"decoder.decoder.2.bias", {1, 1, 1}},
}};

// The Fourier basis of the model's first layer: 129 rows of the periodic Hann window times cos(2πfn/256),
// then 129 of it times −sin.
inline constexpr Tensor spectrumBasis{"stft.forward_basis_buffer", {258, 1, 256}};

// Where each tensor starts, in floats after the magic, and the file's whole size in bytes.
constexpr std::size_t offset(int index)
{
    std::size_t at = 0;
    for (int i = 0; i < index; ++i)
        at += tensors[std::size_t(i)].count();
    return at;
}
inline constexpr std::size_t fileBytes = magic.size() + offset(tensorCount) * sizeof(float);

} // namespace VoiceModelLayout
