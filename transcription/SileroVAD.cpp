#include "transcription/SileroVAD.h"

#include <QFile>

#include <onnxruntime_cxx_api.h>

#include <cstring>

std::unique_ptr<SileroVAD> SileroVAD::load()
{
    QFile file(QString::fromLatin1(resourcePath));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray model = file.readAll();
    try {
        std::unique_ptr<SileroVAD> vad(new SileroVAD);
        vad->m_env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_WARNING, "quillet-vad");
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        vad->m_session = std::make_unique<Ort::Session>(*vad->m_env, model.constData(), size_t(model.size()), options);
        return vad;
    } catch (const Ort::Exception &) {
        return nullptr;
    }
}

SileroVAD::~SileroVAD() = default;

float SileroVAD::probability(const QList<float> &frame576)
{
    if (frame576.size() != 576) return 0.0f;
    try {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<int64_t, 2> inputShape{1, 576};
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        int64_t sampleRate = 16000;
        std::array<Ort::Value, 3> inputs{Ort::Value::CreateTensor<float>(memory,
                                                                         const_cast<float *>(frame576.constData()), 576,
                                                                         inputShape.data(), inputShape.size()),
                                         Ort::Value::CreateTensor<float>(memory, m_state.data(), m_state.size(),
                                                                         stateShape.data(), stateShape.size()),
                                         Ort::Value::CreateTensor<int64_t>(memory, &sampleRate, 1, nullptr, 0)};
        const std::array<const char *, 3> inputNames{"input", "state", "sr"};
        const std::array<const char *, 2> outputNames{"output", "stateN"};
        std::vector<Ort::Value> outputs = m_session->Run(Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(),
                                                         inputs.size(), outputNames.data(), outputNames.size());
        if (outputs.size() != 2) return 0.0f;
        if (outputs[1].GetTensorTypeAndShapeInfo().GetElementCount() == m_state.size())
            std::memcpy(m_state.data(), outputs[1].GetTensorData<float>(), m_state.size() * sizeof(float));
        if (outputs[0].GetTensorTypeAndShapeInfo().GetElementCount() == 0) return 0.0f;
        return outputs[0].GetTensorData<float>()[0];
    } catch (const Ort::Exception &) {
        return 0.0f;
    }
}
