/*
 * Feeds the same audio to two implementations of the voice model, onnxruntime and SileroVAD, and
 * requires their probabilities to agree window by window. It also holds the number of windows at
 * or above 0.5 against what each data row expects. The rows are put together from a recording,
 * generated noise, a tone and silence, as float samples at 16 kHz. State is carried from one
 * window to the next, so both models start fresh for each row and must see the same windows in the
 * same order.
 */
#include "SpeechRecordings.h"
#include "WavFileCapture.h"

#include "transcription/PCMConverter.h"
#include "transcription/SileroGate.h"
#include "transcription/SileroVAD.h"

#include <QTest>

#include <onnxruntime_cxx_api.h>

#include <cmath>
#include <random>

namespace {

using Samples = std::vector<float>;

// The published model as onnxruntime runs it, its state carried from window to window.
class ReferenceModel {
public:
    ReferenceModel()
        : m_env(ORT_LOGGING_LEVEL_WARNING, "tst_voice_model")
        , m_session(m_env, QUILLET_VAD_MODEL, sessionOptions())
    {
    }

    // The window is taken by value because its tensor wraps the caller's memory without copying it
    // and needs a mutable pointer. Each call also advances m_state, so the result depends on the
    // windows that came before.
    float probability(std::vector<float> window)
    {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<int64_t, 2> inputShape{1, int64_t(window.size())};
        // 2 * 1 * 128 = 256 values, the size of m_state; the two must change together.
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        // A plain local, because the tensor points at it until Run returns. Its null shape of rank
        // 0 makes it a scalar.
        int64_t sampleRate = 16000;
        std::array<Ort::Value, 3> inputs{
            Ort::Value::CreateTensor<float>(memory, window.data(), window.size(), inputShape.data(), 2),
            Ort::Value::CreateTensor<float>(memory, m_state.data(), m_state.size(), stateShape.data(), 3),
            Ort::Value::CreateTensor<int64_t>(memory, &sampleRate, 1, nullptr, 0)};
        const std::array<const char *, 3> inputNames{"input", "state", "sr"};
        const std::array<const char *, 2> outputNames{"output", "stateN"};
        std::vector<Ort::Value> outputs =
            m_session.Run(Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(), 3, outputNames.data(), 2);
        // The new state becomes the input of the next call. Without this copy each window would be
        // judged as if it opened the stream.
        std::copy_n(outputs[1].GetTensorData<float>(), m_state.size(), m_state.begin());
        return outputs[0].GetTensorData<float>()[0];
    }

private:
    static Ort::SessionOptions sessionOptions()
    {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        return options;
    }

    // Declared ahead of m_session, which is constructed from it and has to be destroyed first.
    Ort::Env m_env;
    Ort::Session m_session;
    // All zeros is the state at the start of a stream.
    std::array<float, 256> m_state{};
};

// A recording as the capture path hands it to the gate.
Samples recording(const QString &id)
{
    // An unreadable or unconvertible recording gives an empty result here; the size check in the
    // test turns that into a failure.
    const std::optional<PCMBuffer> wav = readWav(SpeechRecordings::path(id));
    PCMConverter converter;
    const QList<float> *samples = wav ? converter.convert(*wav) : nullptr;
    return samples ? Samples(samples->cbegin(), samples->cend()) : Samples();
}

Samples noise(std::size_t count, float amplitude)
{
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    Samples samples(count);
    for (float &s : samples)
        s = uniform(random);
    return samples;
}

Samples tone(std::size_t count, double hz, float amplitude)
{
    // Nothing is clamped: an amplitude of 2.0 swings between -2 and 2, beyond the usual range of
    // float audio.
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / 16000.0));
    return samples;
}

Samples joined(std::initializer_list<Samples> parts)
{
    Samples all;
    for (const Samples &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

class VoiceModelTest : public QObject {
    Q_OBJECT

private slots:
    void runsAsThePublishedModel_data();
    void runsAsThePublishedModel();
};

void VoiceModelTest::runsAsThePublishedModel_data()
{
    QTest::addColumn<std::vector<float>>("audio");
    QTest::addColumn<int>("leastSpeechWindows"); // 0: no window is speech
    const Samples speech = recording(QStringLiteral("sense_and_sensibility_01_austen_64kb-0870"));
    // The reading is speech nearly throughout (the model calls 200 of its 221 windows speech): three in four
    // at least. Without speech, even full-scale noise stays under 0.2.
    const int spoken = int(speech.size() / SileroGate::windowSamples * 3 / 4);
    // The divisions are in integers: 221 windows give 221 * 3 / 4 = 165 as the least count.
    QTest::newRow("read speech, then silence") << joined({speech, Samples(16000, 0.0f)}) << spoken;
    QTest::newRow("silence") << Samples(32000, 0.0f) << 0;
    QTest::newRow("quiet noise") << noise(32000, 0.001f) << 0;
    QTest::newRow("noise at full scale") << noise(32000, 1.0f) << 0;
    QTest::newRow("a tone past full scale") << tone(32000, 440, 2.0f) << 0;
    QTest::newRow("speech after noise") << joined({noise(16000, 0.05f), speech}) << spoken;
}

// Window by window over a stream as the gate cuts it (each window after the 64 samples before it), with the
// recurrent state carried: the probabilities agree to float rounding, so the gate decides the same; and what
// it decides is right: speech where there is speech, and none where there is none.
void VoiceModelTest::runsAsThePublishedModel()
{
    QFETCH(std::vector<float>, audio);
    QFETCH(int, leastSpeechWindows);
    // The generated rows hold 32000 samples. A speech row whose recording is empty holds just its
    // 16000 of silence or noise, which is why the bound is strict.
    QVERIFY2(audio.size() > 16000, "the recording could not be read");
    auto model = SileroVAD::load();
    QVERIFY2(model, "the voice model's weights did not load");
    ReferenceModel reference;

    const std::size_t context = SileroGate::contextSamples;
    const std::size_t window = SileroGate::windowSamples;
    double largest = 0;
    int speechWindows = 0;
    // Samples at the end that don't fill a window are left out.
    for (std::size_t start = 0; start + window <= audio.size(); start += window) {
        // Starts as zeros because the first window has nothing before it: at start 0 with a
        // context of 64, entries 0 to 63 stay zero and entry 64 takes audio[0]. The condition in
        // the loop also keeps the unsigned index from wrapping below zero.
        QList<float> frame(qsizetype(context + window), 0.0f);
        for (std::size_t i = 0; i < context + window; ++i)
            if (start + i >= context) frame[qsizetype(i)] = audio[start + i - context];
        const float expected = reference.probability(std::vector<float>(frame.cbegin(), frame.cend()));
        const float actual = model->probability(frame);
        largest = std::max(largest, double(std::abs(actual - expected)));
        QVERIFY2(std::abs(actual - expected) < 1e-5f,
                 qPrintable(
                     QStringLiteral("window at %1: %2, the published model %3").arg(start).arg(actual).arg(expected)));
        speechWindows += actual >= 0.5f;
    }
    qInfo("largest difference %.2g over %zu windows, %d of them speech", largest, audio.size() / window, speechWindows);
    // Zero means exactly none; as a lower bound it would pass whatever the model said.
    if (leastSpeechWindows == 0)
        QCOMPARE(speechWindows, 0);
    else
        QVERIFY2(
            speechWindows >= leastSpeechWindows,
            qPrintable(
                QStringLiteral("%1 speech windows, at least %2 expected").arg(speechWindows).arg(leastSpeechWindows)));
}

QTEST_GUILESS_MAIN(VoiceModelTest)
#include "tst_voice_model.moc"
