/*
 * Decides window by window which audio is passed on. process() queues samples, scores each full
 * window together with the samples just before it, and moves between closed, open and tail phases.
 * Leftover samples, context, phase and pre-roll carry over between calls, so audio must arrive in
 * stream order.
 */
#include "transcription/SileroGate.h"

#include "transcription/SileroVAD.h"

#include <cmath>
#include <memory>

SileroGate::SileroGate(float threshold, Probability probability, bool usesModel)
    : m_threshold(threshold)
    , m_probability(std::move(probability))
    , m_usesModel(usesModel)
    , m_window(contextSamples + windowSamples, 0.0f)
{
}

SileroGate SileroGate::make()
{
    // Without the model's weights the gate listens for loudness instead.
    if (auto vad = SileroVAD::load()) {
        // std::function needs a copyable callable, which a captured unique_ptr would prevent;
        // copies of the gate therefore share one model object.
        std::shared_ptr<SileroVAD> model(std::move(vad));
        return SileroGate(
            0.5f, [model](const QList<float> &frame) { return model->probability(frame); }, true);
    }
    return SileroGate(0.5f, &SileroGate::loudness, false);
}

SileroGate::Output SileroGate::process(const QList<float> &samples, quint64 nowMs)
{
    Output out;
    if (samples.isEmpty()) return out;
    m_fifo.append(samples);
    qsizetype offset = 0;
    // With an empty queue, 1300 samples give two windows and leave 276 for the next call.
    while (m_fifo.size() - offset >= windowSamples) {
        const float *window = m_fifo.constData() + offset;
        std::copy(window, window + windowSamples, m_window.begin() + contextSamples);
        const float p = m_probability(m_window);
        // The window's last 64 samples become the next one's context; doing this before scoring
        // would overwrite the context still in use.
        std::copy(window + windowSamples - contextSamples, window + windowSamples, m_window.begin());
        QByteArray frame = linear16(window, windowSamples);
        offset += windowSamples;
        const bool speech = p >= m_threshold;

        if (std::holds_alternative<Closed>(m_phase)) {
            if (speech) {
                m_phase = Open{};
                m_openedAtMs = nowMs;
                out.edges.append({STTGateEdge::Type::opened, 0});
                for (QByteArray &held : m_preroll)
                    out.framesToSend.append(std::move(held));
                m_preroll.clear();
                out.framesToSend.append(std::move(frame));
            } else {
                m_preroll.push_back(std::move(frame));
                if (m_preroll.size() > size_t(prerollFrames)) m_preroll.pop_front();
            }
        } else if (std::holds_alternative<Open>(m_phase)) {
            out.framesToSend.append(std::move(frame));
            // This quiet window is sent and starts the count; 37 more quiet ones are sent before
            // closing, 38 × 32 ms = 1216 ms in all.
            if (!speech) m_phase = Tail{tailWindows};
        } else {
            out.framesToSend.append(std::move(frame));
            const int remaining = std::get<Tail>(m_phase).remaining;
            if (speech) {
                m_phase = Open{};
            } else if (remaining > 1) {
                m_phase = Tail{remaining - 1};
            } else {
                m_phase = Closed{};
                // The times are unsigned, so a clock that stepped back would wrap to a huge
                // duration; it reports 0 instead.
                out.edges.append({STTGateEdge::Type::closed, nowMs >= m_openedAtMs ? nowMs - m_openedAtMs : 0});
            }
        }
    }
    m_fifo.remove(0, offset);
    return out;
}

QByteArray SileroGate::linear16(const float *samples, qsizetype count)
{
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const float x = samples[i];
        // Not-a-number is a broken sample, not a loud one: silence, never a full-scale click.
        const float y = std::isnan(x) ? 0.0f : x >= 1.0f ? 32767.0f : std::max(x, -1.0f) * 32767.0f;
        // Truncates toward zero: 0.5 becomes 16383, stored as bytes FF 3F, and -1 becomes -32767.
        const auto v = qint16(std::trunc(y));
        bytes[2 * i] = char(quint16(v) & 0xFF);
        bytes[2 * i + 1] = char(quint16(v) >> 8);
    }
    return bytes;
}

float SileroGate::loudness(const QList<float> &samples)
{
    if (samples.isEmpty()) return 0.0f;
    const qsizetype n = std::min<qsizetype>(samples.size(), windowSamples);
    double sum = 0;
    // Measures only the last 512 samples, so in a 576-sample frame the leading context does not
    // count.
    for (qsizetype i = samples.size() - n; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(n))) >= loudnessThreshold ? 1.0f : 0.0f;
}
