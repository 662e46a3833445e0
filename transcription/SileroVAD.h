#pragma once

#include <QList>

#include <array>
#include <memory>

namespace Ort {
struct Env;
struct Session;
} // namespace Ort

// The voice-activity model over onnxruntime: one speech probability per 32 ms window (with 64 samples
// of context), its recurrent state carried from window to window.
class SileroVAD {
public:
    static constexpr auto resourcePath = ":/models/silero-vad-v5.onnx";

    // Absent when the model resource is missing or onnxruntime cannot load it.
    static std::unique_ptr<SileroVAD> load();
    ~SileroVAD();

    // 0 for a list that is not 576 samples long and on any failed run.
    float probability(const QList<float> &frame576);

private:
    SileroVAD() = default;

    std::unique_ptr<Ort::Env> m_env;
    std::unique_ptr<Ort::Session> m_session;
    std::array<float, 256> m_state{};
};
