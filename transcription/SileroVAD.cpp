#include "transcription/SileroVAD.h"

#include "support/ProgramFiles.h"
#include "transcription/HannSpectrum.h"
#include "transcription/VoiceModelLayout.h"

#include <QFile>
#include <QLoggingCategory>

#include <Eigen/Core>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcTranscription, "com.quillet.app.transcription")

// Weights as the file lays them out, and activations as channels × time: both row by row.
using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstMatrix = Eigen::Map<const Matrix>;
using ConstVector = Eigen::Map<const Eigen::VectorXf>;

constexpr int inputSamples = 576; // a window and its context
constexpr int reflectedSamples = 64;
constexpr int stftHop = 128;
constexpr int stftFrames = (inputSamples + reflectedSamples - HannSpectrum::length) / stftHop + 1;
constexpr int hiddenSize = 128;

} // namespace

struct SileroVAD::Model {
    QFile file; // mapped; the tensors below point into it
    const float *weights = nullptr;

    // A tensor as a matrix of its first dimension's rows.
    ConstMatrix matrix(int index) const
    {
        const VoiceModelLayout::Tensor &tensor = VoiceModelLayout::tensors[std::size_t(index)];
        return ConstMatrix(weights + VoiceModelLayout::offset(index), tensor.dims[0],
                           Eigen::Index(tensor.count()) / tensor.dims[0]);
    }
    ConstVector vector(int index) const
    {
        const VoiceModelLayout::Tensor &tensor = VoiceModelLayout::tensors[std::size_t(index)];
        return ConstVector(weights + VoiceModelLayout::offset(index), Eigen::Index(tensor.count()));
    }
};

namespace {

std::shared_ptr<const SileroVAD::Model> mapModel()
{
    auto model = std::make_shared<SileroVAD::Model>();
    model->file.setFileName(SileroVAD::modelPath());
    if (!model->file.open(QIODevice::ReadOnly) || model->file.size() != qint64(VoiceModelLayout::fileBytes)) {
        qCWarning(lcTranscription) << "the voice-activity model could not be read:" << model->file.fileName();
        return nullptr;
    }
    const uchar *bytes = model->file.map(0, model->file.size());
    if (!bytes || std::memcmp(bytes, VoiceModelLayout::magic.data(), VoiceModelLayout::magic.size()) != 0) {
        qCWarning(lcTranscription) << "the voice-activity model is not in this build's layout:"
                                   << model->file.fileName();
        return nullptr;
    }
    model->weights = reinterpret_cast<const float *>(bytes + VoiceModelLayout::magic.size());
    return model;
}

// A convolution of kernel 3 with one step of zero padding on each side, then ReLU. Its weights are laid
// out as output × (input × tap), so each output step is one matrix-vector product with the inputs' three
// taps stacked; products with a vector read the weights in place, where a matrix product would copy them.
Matrix convolve(const SileroVAD::Model &model, int weights, const Matrix &input, int stride)
{
    const Eigen::Index channels = input.rows();
    const Eigen::Index length = input.cols();
    const Eigen::Index outLength = (length + 2 - 3) / stride + 1;
    const ConstVector bias = model.vector(weights + 1);
    const ConstMatrix kernel = model.matrix(weights);
    Matrix out(bias.size(), outLength);
    Eigen::VectorXf taps(channels * 3);
    for (Eigen::Index t = 0; t < outLength; ++t) {
        for (int k = 0; k < 3; ++k) {
            const Eigen::Index at = t * stride + k - 1;
            for (Eigen::Index c = 0; c < channels; ++c)
                taps[c * 3 + k] = at < 0 || at >= length ? 0.0f : input(c, at);
        }
        out.col(t) = (kernel * taps + bias).cwiseMax(0.0f);
    }
    return out;
}

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

std::mutex &sharedLock()
{
    static std::mutex lock;
    return lock;
}

std::weak_ptr<const SileroVAD::Model> &sharedModel()
{
    static std::weak_ptr<const SileroVAD::Model> model;
    return model;
}

} // namespace

QString SileroVAD::modelPath()
{
    return ProgramFiles::dataFile(QStringLiteral("silero_vad_v5.weights"));
}

SileroVAD::SileroVAD(std::shared_ptr<const Model> model)
    : m_model(std::move(model))
    , m_spectrum(std::make_unique<HannSpectrum>())
{
}

SileroVAD::~SileroVAD() = default;

std::unique_ptr<SileroVAD> SileroVAD::load()
{
    const std::lock_guard locker(sharedLock());
    std::shared_ptr<const Model> model = sharedModel().lock();
    if (!model) {
        model = mapModel();
        if (!model) return nullptr;
        sharedModel() = model;
    }
    return std::unique_ptr<SileroVAD>(new SileroVAD(std::move(model)));
}

float SileroVAD::probability(const QList<float> &frame576)
{
    if (frame576.size() != inputSamples) return 0.0f;
    using namespace VoiceModelLayout;
    const Model &model = *m_model;

    // The short-time spectrum's magnitudes over the window, reflected at its end.
    std::array<float, inputSamples + reflectedSamples> padded;
    std::copy(frame576.cbegin(), frame576.cend(), padded.begin());
    for (int i = 0; i < reflectedSamples; ++i)
        padded[std::size_t(inputSamples + i)] = frame576[inputSamples - 2 - i];
    // Column-major: each frame's spectrum is one contiguous column.
    Eigen::Matrix<float, HannSpectrum::bins, stftFrames> spectra;
    for (int t = 0; t < stftFrames; ++t)
        m_spectrum->magnitudes(padded.data() + t * stftHop, spectra.col(t).data());
    Matrix x = spectra;

    x = convolve(model, conv0W, x, 1);
    x = convolve(model, conv1W, x, 2);
    x = convolve(model, conv2W, x, 2);
    x = convolve(model, conv3W, x, 1);

    // One step of the recurrent cell over the encoder's last step; its gates are input, forget, cell, output.
    const Eigen::Map<const Eigen::VectorXf> hidden(m_hidden.data(), hiddenSize);
    const Eigen::VectorXf input = x.col(x.cols() - 1);
    const Eigen::VectorXf gates = model.matrix(lstmInputW) * input + model.vector(lstmInputB) +
                                  model.matrix(lstmHiddenW) * hidden + model.vector(lstmHiddenB);
    for (int i = 0; i < hiddenSize; ++i) {
        const float in = sigmoid(gates[i]);
        const float forget = sigmoid(gates[hiddenSize + i]);
        const float candidate = std::tanh(gates[2 * hiddenSize + i]);
        const float out = sigmoid(gates[3 * hiddenSize + i]);
        m_cell[std::size_t(i)] = forget * m_cell[std::size_t(i)] + in * candidate;
        m_hidden[std::size_t(i)] = out * std::tanh(m_cell[std::size_t(i)]);
    }

    const float logit = model.vector(outW).dot(hidden.cwiseMax(0.0f)) + model.vector(outB)[0];
    return sigmoid(logit);
}
