// Writes the voice-activity model's 16 kHz weights in the app's own layout (VoiceModelLayout.h), at build
// time, after checking that its first layer is the spectrum the app computes itself. The app runs the
// model's few layers over the weights where the file is mapped: a general inference runtime cost it about
// 26 MB while listening (its code and its environment's heap) and a cold run every window.
//
// Usage: quillet-extract-voice-model MODEL.onnx OUT.weights
#include "transcription/VoiceModelLayout.h"

#include <onnx/onnx_pb.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Weights = std::map<std::string, std::vector<float>>;

bool fail(const std::string &message)
{
    std::fprintf(stderr, "quillet-extract-voice-model: %s\n", message.c_str());
    return false;
}

// The constants of the branch the model takes at 16 kHz: the graph's top-level If, its then-branch (the
// condition is the sample rate being 16000). Their names carry the branch's prefix before the tensor's own.
bool readBranch(const onnx::ModelProto &model, Weights &weights)
{
    for (const onnx::NodeProto &node : model.graph().node()) {
        if (node.op_type() != "If") continue;
        for (const onnx::AttributeProto &attribute : node.attribute()) {
            if (attribute.name() != "then_branch") continue;
            for (const onnx::NodeProto &constant : attribute.g().node()) {
                if (constant.op_type() != "Constant" || constant.output_size() != 1) continue;
                for (const onnx::AttributeProto &value : constant.attribute()) {
                    if (value.name() != "value" || !value.has_t()) continue;
                    const onnx::TensorProto &tensor = value.t();
                    if (tensor.data_type() != onnx::TensorProto::FLOAT) continue;
                    std::vector<float> data;
                    if (tensor.has_raw_data()) {
                        const std::string &raw = tensor.raw_data();
                        data.resize(raw.size() / sizeof(float));
                        std::memcpy(data.data(), raw.data(), data.size() * sizeof(float));
                    } else {
                        data.assign(tensor.float_data().begin(), tensor.float_data().end());
                    }
                    weights[constant.output(0)] = std::move(data);
                }
            }
            return true;
        }
    }
    return fail("the model has no 16 kHz branch");
}

const std::vector<float> *find(const Weights &weights, std::string_view name)
{
    for (const auto &[key, data] : weights)
        if (key.size() > name.size() + 2 && key.ends_with(name) &&
            key.compare(key.size() - name.size() - 2, 2, "__") == 0)
            return &data;
    return nullptr;
}

// The app computes the first layer's spectrum with an FFT under the periodic Hann window: a model whose
// basis is another one cannot be read this way.
bool checkSpectrumBasis(const Weights &weights)
{
    const VoiceModelLayout::Tensor &tensor = VoiceModelLayout::spectrumBasis;
    const std::vector<float> *basis = find(weights, tensor.name);
    if (!basis || basis->size() != tensor.count()) return fail("the model has no Fourier basis of 258 × 256");
    const int length = tensor.dims[2];
    const int bins = tensor.dims[0] / 2;
    for (int f = 0; f < bins; ++f)
        for (int n = 0; n < length; ++n) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / length);
            const double angle = 2.0 * M_PI * f * n / length;
            const double re = (*basis)[std::size_t(f * length + n)];
            const double im = (*basis)[std::size_t((bins + f) * length + n)];
            if (std::abs(re - window * std::cos(angle)) > 1e-6 || std::abs(im + window * std::sin(angle)) > 1e-6)
                return fail("the model's Fourier basis is not the periodic Hann window's");
        }
    return true;
}

bool extract(const char *modelPath, const char *outPath)
{
    onnx::ModelProto model;
    std::ifstream in(modelPath, std::ios::binary);
    if (!in || !model.ParseFromIstream(&in)) return fail(std::string("cannot read ") + modelPath);
    Weights weights;
    if (!readBranch(model, weights) || !checkSpectrumBasis(weights)) return false;

    const std::filesystem::path partial = std::filesystem::path(outPath).concat(".part");
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(VoiceModelLayout::magic.data(), std::streamsize(VoiceModelLayout::magic.size()));
    for (const VoiceModelLayout::Tensor &tensor : VoiceModelLayout::tensors) {
        const std::vector<float> *data = find(weights, tensor.name);
        if (!data) return fail("the model has no " + std::string(tensor.name));
        if (data->size() != tensor.count())
            return fail(std::string(tensor.name) + " holds " + std::to_string(data->size()) + " values, not " +
                        std::to_string(tensor.count()));
        out.write(reinterpret_cast<const char *>(data->data()), std::streamsize(data->size() * sizeof(float)));
    }
    out.close();
    if (!out) return fail(std::string("cannot write ") + partial.string());
    std::error_code error;
    std::filesystem::rename(partial, outPath, error);
    if (error) return fail(error.message());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillet-extract-voice-model MODEL.onnx OUT.weights\n");
        return 2;
    }
    return extract(argv[1], argv[2]) ? 0 : 1;
}
