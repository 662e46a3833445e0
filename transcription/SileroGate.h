#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>
#include <variant>

// An edge of the speech gate: opened, or closed after standing open for durationMs.
struct STTGateEdge {
    enum class Type { opened, closed };
    Type type = Type::opened;
    quint64 durationMs = 0;
    bool operator==(const STTGateEdge &) const = default;
};

// Cuts 16 kHz mono audio into 32 ms windows, lets speech through with a short pre-roll before it and a
// tail after it, and emits every window that passes as 512 little-endian 16-bit samples. One per capture,
// used by one thread at a time.
class SileroGate {
public:
    static constexpr int windowSamples = 512;
    static constexpr int contextSamples = 64;
    static constexpr int prerollFrames = 10;
    static constexpr int tailWindows = 37;
    static constexpr float loudnessThreshold = 0.003f;

    using Probability = std::function<float(const QList<float> &frame576)>;

    struct Output {
        QList<QByteArray> framesToSend;
        QList<STTGateEdge> edges;
    };

    SileroGate(float threshold, Probability probability, bool usesModel = false);
    // The model's gate when the voice-activity model is shipped, else the loudness gate.
    static SileroGate make();

    bool usesModel() const { return m_usesModel; }
    Output process(const QList<float> &samples, quint64 nowMs);

    static QByteArray linear16(const float *samples, qsizetype count);
    static float loudness(const QList<float> &samples);

private:
    struct Closed {};
    struct Open {};
    struct Tail {
        int remaining;
    };

    float m_threshold;
    Probability m_probability;
    bool m_usesModel;
    std::variant<Closed, Open, Tail> m_phase = Closed{};
    QList<float> m_fifo;
    QList<float> m_window; // context followed by the current window
    std::deque<QByteArray> m_preroll;
    quint64 m_openedAtMs = 0;
};
