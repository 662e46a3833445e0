// The libpulse captures against a real audio server: the test session's PulseAudio, or PipeWire's pulse
// server, with its null sink "ci_sink" as the default output. Speech comes from espeak-ng and is played
// with paplay, or with pacat where the test feeds the player itself.
#include "AccountFixture.h"
#include "WavFileCapture.h"

#include "devcloud/STTRoutes.h"
#include "interview/MeetingPromptRules.h"
#include "interview/PaplayTestSound.h"
#include "support/VirtualClock.h"
#include "transcription/InterviewAudioLevel.h"
#include "transcription/MeetingTranscriptionService.h"
#include "transcription/PCMConverter.h"
#include "transcription/PulseApplicationCapture.h"
#include "transcription/PulseCaptureFactory.h"
#include "transcription/PulseMonitorCapture.h"
#include "transcription/SileroGate.h"
#include "transcription/SileroVAD.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

const QString speechApp = QStringLiteral("quillet-test-speech");
const QString toneApp = QStringLiteral("quillet-test-tone");
constexpr double toneHz = 3000;
// A faint tone a player plays until the capture is seen to hear it.
constexpr double markerHz = 1000;
constexpr double markerLevel = 0.02;

// Everything a capture delivered, converted to 16 kHz mono and passed through a speech gate that also
// notes, window by window, whether it heard speech. Filled on the capture's delivery thread.
class Recording {
public:
    Recording()
    {
        m_clock.start();
        std::shared_ptr<SileroVAD> model(SileroVAD::load());
        m_gate.emplace(0.5f, [this, model](const QList<float> &frame) {
            const float p = model ? model->probability(frame) : SileroGate::loudness(frame);
            m_speech.append(p >= 0.5f);
            return p;
        });
    }

    SystemAudioCapturing::PCMHandler handler()
    {
        return [this](const PCMBuffer &buffer) {
            QMutexLocker locker(&m_lock);
            m_arrivals.append({m_samples.size(), m_clock.elapsed()});
            m_levels.append(InterviewAudioLevel::normalized(buffer));
            m_formats.insert({buffer.sampleRate, buffer.channels});
            m_shortestMs = std::min(m_shortestMs, double(buffer.frameCount()) * 1000.0 / buffer.sampleRate);
            const auto converted = m_converter.convert(buffer);
            if (!converted) return;
            m_samples.append(*converted);
            const SileroGate::Output out = m_gate->process(*converted, quint64(m_samples.size() / 16));
            m_framesSent += int(out.framesToSend.size());
            m_edges.append(out.edges);
        };
    }

    qsizetype sampleCount() const
    {
        QMutexLocker locker(&m_lock);
        return m_samples.size();
    }
    QList<float> samples(qsizetype from = 0) const
    {
        QMutexLocker locker(&m_lock);
        return m_samples.mid(from);
    }
    int framesSent() const
    {
        QMutexLocker locker(&m_lock);
        return m_framesSent;
    }
    QList<STTGateEdge> edges() const
    {
        QMutexLocker locker(&m_lock);
        return m_edges;
    }
    QList<bool> speechWindows() const
    {
        QMutexLocker locker(&m_lock);
        return m_speech;
    }
    // The rates and channel counts of the buffers delivered, and the shortest buffer's length.
    QSet<std::pair<int, int>> formats() const
    {
        QMutexLocker locker(&m_lock);
        return m_formats;
    }
    double shortestBufferMs() const
    {
        QMutexLocker locker(&m_lock);
        return m_shortestMs;
    }
    // The loudest buffer, as the readiness check measures its level, from buffer `from` on.
    double loudestLevel(qsizetype from = 0) const
    {
        QMutexLocker locker(&m_lock);
        const QList<double> levels = m_levels.mid(from);
        return levels.isEmpty() ? 0 : *std::ranges::max_element(levels);
    }
    // Since it was made.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    qsizetype bufferCount() const
    {
        QMutexLocker locker(&m_lock);
        return m_levels.size();
    }
    // The longest wait for a buffer, from the one that followed the first `from` samples on.
    qint64 longestPauseMs(qsizetype from) const
    {
        QMutexLocker locker(&m_lock);
        qint64 longest = 0;
        for (qsizetype i = 1; i < m_arrivals.size(); ++i)
            if (m_arrivals[i].first >= from)
                longest = std::max(longest, m_arrivals[i].second - m_arrivals[i - 1].second);
        return longest;
    }

private:
    mutable QMutex m_lock;
    PCMConverter m_converter;
    std::optional<SileroGate> m_gate;
    QList<float> m_samples;
    QList<bool> m_speech;
    QSet<std::pair<int, int>> m_formats;
    double m_shortestMs = 1e9;
    QElapsedTimer m_clock;
    QList<std::pair<qsizetype, qint64>> m_arrivals; // samples before each buffer, and when it came
    QList<double> m_levels;                         // each buffer's
    int m_framesSent = 0;
    QList<STTGateEdge> m_edges;
};

struct Callbacks {
    std::atomic<int> reconnecting = 0;
    std::atomic<int> reconnected = 0;
    std::atomic<int> failed = 0;
    QMutex lock;
    QStringList reasons;
    QStringList failures;

    void attach(SystemAudioCapturing &capture)
    {
        capture.onReconnecting = [this](const QString &reason) {
            {
                QMutexLocker locker(&lock);
                reasons.append(reason);
            }
            ++reconnecting;
        };
        capture.onReconnected = [this] { ++reconnected; };
        capture.onRebuildFailed = [this](const CaptureError &error) {
            {
                QMutexLocker locker(&lock);
                failures.append(error.description());
            }
            ++failed;
        };
    }
};

double rms(const QList<float> &samples)
{
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return samples.isEmpty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Amplitude of one frequency in 16 kHz samples (Goertzel).
double toneAmplitude(const QList<float> &samples, double hz)
{
    const double w = 2 * M_PI * hz / PCMConverter::speechRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (float x : samples) {
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return samples.isEmpty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

// The tone's amplitude in the typical tenth of a second: a loaded server drops or shifts blocks of a
// recording, which breaks the phase a whole-recording measure relies on but leaves most blocks intact.
// With `carrying`, only among the tenths that carry the tone, leaving out the silence before and after.
double typicalToneAmplitude(const QList<float> &samples, double hz, bool carrying = false)
{
    const qsizetype block = PCMConverter::speechRate / 10;
    QList<double> amplitudes;
    for (qsizetype start = 0; start + block <= samples.size(); start += block)
        amplitudes.append(toneAmplitude(samples.mid(start, block), hz));
    if (amplitudes.isEmpty()) return 0;
    const double loudest = *std::ranges::max_element(amplitudes);
    if (carrying) amplitudes.removeIf([&](double a) { return a < loudest / 2; });
    std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2, amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}

// A 48 kHz stereo tone of the given amplitude on each channel.
PCMBuffer stereoTone(double left, double right, int ms)
{
    const int frames = 48 * ms;
    PCMBuffer tone{48000, 2, PCMBuffer::SampleType::int16, {}};
    tone.data.resize(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * toneHz * i / 48000.0);
        const auto l = qint16(std::lround(left * 32767 * s));
        const auto r = qint16(std::lround(right * 32767 * s));
        std::memcpy(tone.data.data() + i * 4, &l, 2);
        std::memcpy(tone.data.data() + i * 4 + 2, &r, 2);
    }
    return tone;
}

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr, int timeoutMs = 10'000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) return false;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

// Whether the application has a playing stream, and with `unlinked`, one that plays to no output.
bool sinkInputOf(const QString &application, bool unlinked = false)
{
    auto connection = PulseConnection::open();
    if (!connection) return false;
    const auto inputs = (*connection)->sinkInputs();
    return inputs && std::ranges::any_of(*inputs, [&](const PulseSinkInput &i) {
               return i.applicationName == application && (!unlinked || i.sink == PA_INVALID_INDEX);
           });
}

int sinkInputCount(const QString &application)
{
    auto connection = PulseConnection::open();
    if (!connection) return -1;
    const auto inputs = (*connection)->sinkInputs();
    return inputs ? int(std::ranges::count(*inputs, application, &PulseSinkInput::applicationName)) : -1;
}

// The playing stream of a player process, or PA_INVALID_INDEX.
quint32 sinkInputOf(const QProcess &player)
{
    auto connection = PulseConnection::open();
    if (!connection) return PA_INVALID_INDEX;
    const auto inputs = (*connection)->sinkInputs();
    if (!inputs) return PA_INVALID_INDEX;
    const auto found = std::ranges::find(*inputs, player.processId(), &PulseSinkInput::processId);
    return found == inputs->end() ? PA_INVALID_INDEX : found->index;
}

bool onPipeWire()
{
    QString info;
    return run(QStringLiteral("pactl"), {QStringLiteral("info")}, &info) && info.contains(u"on PipeWire");
}

int recordStreamCount()
{
    QString listing;
    if (!run(QStringLiteral("pactl"),
             {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &listing))
        return -1;
    return int(listing.split(u'\n', Qt::SkipEmptyParts).size());
}

// Whether a record stream of the server's records the monitor of the session's output "ci_sink" (the one
// the test session starts with, and the one its cases add back).
bool recordsTheSessionOutput()
{
    QString sources;
    QString outputs;
    if (!run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
             &sources) ||
        !run(QStringLiteral("pactl"),
             {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &outputs))
        return false;
    QString monitor;
    for (const QString &line : sources.split(u'\n'))
        if (line.section(u'\t', 1, 1) == u"ci_sink.monitor") monitor = line.section(u'\t', 0, 0);
    return !monitor.isEmpty() && std::ranges::any_of(outputs.split(u'\n'), [&](const QString &line) {
        return line.section(u'\t', 1, 1) == monitor;
    });
}

// Lets virtual time run past any debounce that waits, then tells whether `done` holds; for QTRY_*.
template <typename Capture, typename Done> bool settled(VirtualClock &clock, const Capture &capture, Done done)
{
    if (capture.rebuildPending()) clock.advance(1000);
    return done();
}

} // namespace

class PulseCaptureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unreachableServerFailsWithItsReason();
    void monitorCaptureGatesSpeechAndHoldsSilence();
    void capturedLevelIsTheChannelsAverage_data();
    void capturedLevelIsTheChannelsAverage();
    void applicationCaptureHearsOnlyItsApplication();
    void applicationCaptureFollowsItsApplication();
    void applicationCaptureHearsEveryStreamOfItsApplication_data();
    void applicationCaptureHearsEveryStreamOfItsApplication();
    void manyStreamsOfTheApplicationAreHeardWhole();
    void monitorCaptureFollowsTheDefaultOutput();
    void destroyingARunningCaptureEndsItsStream();
    void factoryPicksTheApplicationWhenItPlays_data();
    void factoryPicksTheApplicationWhenItPlays();
    void unlinkedApplicationStreamFallsBackToTheWholeOutput();
    void wholeOutputGivesWayToTheApplicationWhenItPlays_data();
    void wholeOutputGivesWayToTheApplicationWhenItPlays();
    void readinessCaptureHearsTheTestSound_data();
    void readinessCaptureHearsTheTestSound();
    void listeningResumesAfterTheAudioServerRestarts();
    void listeningGoesOnWhenOutputsAreRemoved();
    void listeningLeavesOtherApplicationsOutOnceTheMeetingApplicationPlaysAgain();
    void cleanup();

private:
    bool serverReachable() const { return m_serverError.isEmpty(); }
    // Plays with a 20 ms buffer, as a call's audio would. A loaded machine starves so short a buffer now and
    // then and the output plays silence in its place: a test that measures the level asks for a longer one.
    QProcess *play(const QString &file, const QString &application, const QString &device = {}, int latencyMs = 20);
    // A player whose stream is on the output before it has anything to play: the test writes the audio
    // once its capture runs and closes the player's input to end the stream. A file's player can be over
    // before a slow capture (a sanitizer build, a loaded machine) looks for its stream.
    QProcess *openStream(const QString &application);
    // Writes the speech into such a player; with `end`, its stream ends once the speech has played.
    void say(QProcess *player, bool end) const;
    // Writes a faint tone into such a player, a little at a time, until the capture is seen to hear it: the
    // player's stream is recorded and its record stream's first audio (more than a second late) has come.
    bool reaches(QProcess *player, const Recording &recording, VirtualClock &clock, const PulseAutoCapture &capture);
    // Stops and starts the test session's audio server as the session started it (same socket and null
    // sink); true when it is down or answering again.
    bool stopServer();
    bool startServer();
    // A second output, "quillet_other", 44.1 kHz mono, unloaded again at the end of the case.
    bool addOtherSink();
    // Takes the session's null sink away, or brings it back as the default output.
    bool removeSessionSink();
    bool addSessionSink();
    // The gate let the one utterance through with 10 windows of pre-roll and 38 of tail, and held the rest.
    void verifyGatedUtterance(const Recording &recording);

    QTemporaryDir m_dir;
    QString m_serverError;
    QString m_speech;        // 1.5 s silence, the question, 2 s silence
    PCMBuffer m_speechAudio; // the same, for a fed player
    QString m_tone;          // 20 s of a steady tone: it outlasts a test's recording even on a loaded machine
    QString m_silence;
    QString m_longSilence; // 2 minutes: a stream that outlasts any case
    QString m_talk;        // the question six times over, with its silences
    QByteArray m_marker;   // 100 ms of a faint tone, for a fed player
    QList<QProcess *> m_players;
    QString m_otherModule;
    bool m_serverStopped = false;
    bool m_sessionSinkRemoved = false;
};

void PulseCaptureTest::initTestCase()
{
    auto connection = PulseConnection::open();
    if (!connection) m_serverError = connection.error();
    // The test session always starts a server: there, not reaching it is a failure, not a reason to skip.
    if (qEnvironmentVariableIsSet("QUILLET_SESSION_INNER"))
        QVERIFY2(serverReachable(), qPrintable(QStringLiteral("The session's audio server: ") + m_serverError));
    if (!serverReachable()) return; // the tests that need the server skip themselves
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(), "espeak-ng is missing");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty(), "paplay is missing");

    const QString spoken = m_dir.filePath(QStringLiteral("spoken.wav"));
    QVERIFY(run(QStringLiteral("espeak-ng"),
                {QStringLiteral("-w"), spoken, QStringLiteral("What is your greatest strength?")}));
    const auto question = readWav(spoken);
    QVERIFY(question);
    PCMBuffer speech{question->sampleRate, question->channels, PCMBuffer::SampleType::int16, {}};
    appendSilence(speech, 1500);
    speech.data.append(question->data);
    appendSilence(speech, 2000);
    m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
    QVERIFY(writeWav(m_speech, speech));
    m_speechAudio = speech;
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty(), "pacat is missing");

    PCMBuffer tone{48000, 2, PCMBuffer::SampleType::int16, {}};
    tone.data.resize(48000 * 20 * 4);
    for (int i = 0; i < 48000 * 20; ++i) {
        const auto v = qint16(0.3 * 32767 * std::sin(2 * M_PI * toneHz * i / 48000.0));
        std::memcpy(tone.data.data() + i * 4, &v, 2);
        std::memcpy(tone.data.data() + i * 4 + 2, &v, 2);
    }
    m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(writeWav(m_tone, tone));

    PCMBuffer silence{48000, 2, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 2000);
    m_silence = m_dir.filePath(QStringLiteral("silence.wav"));
    QVERIFY(writeWav(m_silence, silence));
    PCMBuffer longSilence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(longSilence, 120'000);
    m_longSilence = m_dir.filePath(QStringLiteral("long-silence.wav"));
    QVERIFY(writeWav(m_longSilence, longSilence));

    PCMBuffer talk{speech.sampleRate, speech.channels, speech.sampleType, {}};
    for (int i = 0; i < 6; ++i)
        talk.data.append(speech.data);
    m_talk = m_dir.filePath(QStringLiteral("talk.wav"));
    QVERIFY(writeWav(m_talk, talk));

    QCOMPARE(m_speechAudio.channels, 1);
    const int markerFrames = m_speechAudio.sampleRate / 10;
    m_marker.resize(markerFrames * 2);
    for (int i = 0; i < markerFrames; ++i) {
        const auto v = qint16(markerLevel * 32767 * std::sin(2 * M_PI * markerHz * i / m_speechAudio.sampleRate));
        std::memcpy(m_marker.data() + i * 2, &v, 2);
    }
}

void PulseCaptureTest::cleanup()
{
    if (m_serverStopped) QVERIFY2(startServer(), "the audio server could not be started again");
    if (m_sessionSinkRemoved) QVERIFY2(addSessionSink(), "the session's null sink could not be added again");
    for (QProcess *player : std::as_const(m_players)) {
        player->kill();
        player->waitForFinished(5000);
        delete player;
    }
    m_players.clear();
    if (serverReachable())
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("ci_sink")});
    if (!m_otherModule.isEmpty())
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), std::exchange(m_otherModule, {})});
}

QProcess *PulseCaptureTest::play(const QString &file, const QString &application, const QString &device, int latencyMs)
{
    auto *player = new QProcess;
    QStringList arguments{QStringLiteral("--latency-msec=%1").arg(latencyMs),
                          QStringLiteral("--client-name=") + application,
                          QStringLiteral("--property=application.name=") + application};
    if (!device.isEmpty()) arguments << QStringLiteral("--device=") + device;
    player->start(QStringLiteral("paplay"), arguments << file);
    m_players.append(player);
    return player;
}

QProcess *PulseCaptureTest::openStream(const QString &application)
{
    auto *player = new QProcess;
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16ne"),
                   QStringLiteral("--rate=%1").arg(m_speechAudio.sampleRate),
                   QStringLiteral("--channels=%1").arg(m_speechAudio.channels), QStringLiteral("--latency-msec=20"),
                   QStringLiteral("--client-name=") + application,
                   QStringLiteral("--property=application.name=") + application});
    m_players.append(player);
    return player;
}

void PulseCaptureTest::say(QProcess *player, bool end) const
{
    player->write(m_speechAudio.data);
    if (end) player->closeWriteChannel();
}

bool PulseCaptureTest::reaches(QProcess *player, const Recording &recording, VirtualClock &clock,
                               const PulseAutoCapture &capture)
{
    const qsizetype from = recording.sampleCount();
    return QTest::qWaitFor(
        [&] {
            if (player->bytesToWrite() == 0) player->write(m_marker);
            return settled(clock, capture, [&] {
                return typicalToneAmplitude(recording.samples(from), markerHz, true) > markerLevel / 2;
            });
        },
        20'000);
}

void PulseCaptureTest::verifyGatedUtterance(const Recording &recording)
{
    const QList<bool> speech = recording.speechWindows();
    const qsizetype first = speech.indexOf(true);
    const qsizetype last = speech.lastIndexOf(true);
    QVERIFY2(first >= SileroGate::prerollFrames, "speech came before the pre-roll could fill");
    qsizetype gap = 0;
    for (qsizetype i = first, quiet = 0; i <= last; ++i) {
        quiet = speech[i] ? 0 : quiet + 1;
        gap = std::max(gap, quiet);
    }
    QVERIFY2(gap <= SileroGate::tailWindows, "the question was heard as two utterances");
    QVERIFY2(speech.size() - 1 - last > SileroGate::tailWindows + 1, "the tail did not run out");

    QCOMPARE(recording.framesSent(), int(SileroGate::prerollFrames + (last - first + 1) + SileroGate::tailWindows + 1));
    const QList<STTGateEdge> edges = recording.edges();
    QCOMPARE(edges.size(), 2);
    QCOMPARE(edges[0].type, STTGateEdge::Type::opened);
    QCOMPARE(edges[1].type, STTGateEdge::Type::closed);
}

void PulseCaptureTest::unreachableServerFailsWithItsReason()
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/quillet/native");
    Recording recording; // outlives the capture that fills it
    auto capture = PulseMonitorCapture::create(Clock::system());
    const auto started = QCoro::waitFor(capture->start(recording.handler()));
    saved.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", saved);
    QVERIFY(!started);
    QCOMPARE(started.error().description(), QStringLiteral("Could not tap system audio (Connection refused)."));
    QCoro::waitFor(capture->stop());
}

void PulseCaptureTest::monitorCaptureGatesSpeechAndHoldsSilence()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    Recording recording;
    auto capture = PulseMonitorCapture::create(Clock::system());
    const auto started = QCoro::waitFor(capture->start(recording.handler()));
    QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));

    // Silence, played and captured: it reaches the gate and nothing passes.
    QProcess *quiet = play(m_silence, toneApp);
    QTRY_COMPARE_WITH_TIMEOUT(quiet->state(), QProcess::NotRunning, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(recording.sampleCount() >= 2 * PCMConverter::speechRate, 10'000);
    QCOMPARE(recording.framesSent(), 0);
    QVERIFY(recording.edges().isEmpty());

    const qsizetype before = recording.sampleCount();
    QProcess *speaker = play(m_speech, speechApp);
    QTRY_COMPARE_WITH_TIMEOUT(speaker->state(), QProcess::NotRunning, 30'000);
    QTRY_COMPARE_WITH_TIMEOUT(recording.edges().size(), 2, 10'000);
    QCoro::waitFor(capture->stop());
    QCoro::waitFor(capture->stop()); // a second stop is harmless

    QVERIFY(rms(recording.samples(before)) > 0.01);
    verifyGatedUtterance(recording);
    // The output plays 48 kHz stereo; the server hands it over as it is, and the capture passes it on a
    // delivery period at a time however small the server's blocks.
    QCOMPARE(recording.formats(), (QSet<std::pair<int, int>>{{48000, 2}}));
    QVERIFY2(recording.shortestBufferMs() >= double(PulseConnection::deliveryPeriodUs) / 1000.0,
             qPrintable(QString::number(recording.shortestBufferMs())));
}

// The converter, not the server, makes the one channel: the level is the channels' average on every
// server (PipeWire's own mono is 3 dB louder, and clips loud speech).
void PulseCaptureTest::capturedLevelIsTheChannelsAverage_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("both channels") << 0.3 << 0.3;
    QTest::newRow("one channel") << 0.3 << 0.0;
    QTest::newRow("near full scale") << 0.9 << 0.9;
}

void PulseCaptureTest::capturedLevelIsTheChannelsAverage()
{
    QFETCH(double, left);
    QFETCH(double, right);
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    const QString file = m_dir.filePath(QStringLiteral("level.wav"));
    QVERIFY(writeWav(file, stereoTone(left, right, 3000)));
    Recording recording;
    auto capture = PulseMonitorCapture::create(Clock::system());
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    QTRY_VERIFY_WITH_TIMEOUT(recording.sampleCount() > 0, 10'000); // the monitor runs: none of the tone is lost
    QProcess *player = play(file, toneApp, {}, 200);
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), QProcess::NotRunning, 30'000);
    QCOMPARE(player->exitCode(), 0);
    QCoro::waitFor(capture->stop());

    const QList<float> samples = recording.samples();
    const double expected = (left + right) / 2;
    const double level = typicalToneAmplitude(samples, toneHz, true);
    const double offByDb = 20 * std::log10(level / expected);
    QVERIFY2(std::abs(offByDb) <= 0.5, qPrintable(QStringLiteral("%1 dB off").arg(offByDb)));
    const float peak = std::ranges::max(samples, {}, [](float x) { return std::abs(x); });
    QVERIFY2(std::abs(peak) < 1.0f, qPrintable(QString::number(peak)));
}

void PulseCaptureTest::applicationCaptureHearsOnlyItsApplication()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    play(m_tone, toneApp);
    QProcess *speaker = openStream(speechApp);
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp) && sinkInputOf(toneApp), 10'000);

    Recording heard;
    Recording all;
    auto application = PulseApplicationCapture::create(Clock::system(), {QStringLiteral("Speech"), 0, {}, {speechApp}});
    auto everything = PulseMonitorCapture::create(Clock::system());
    auto startedApplication = QCoro::waitFor(application->start(heard.handler()));
    QVERIFY2(startedApplication, qPrintable(startedApplication ? QString() : startedApplication.error().description()));
    auto startedEverything = QCoro::waitFor(everything->start(all.handler()));
    QVERIFY(startedEverything);

    say(speaker, true);
    QTRY_COMPARE_WITH_TIMEOUT(speaker->state(), QProcess::NotRunning, 30'000);
    QTRY_COMPARE_WITH_TIMEOUT(heard.edges().size(), 2, 10'000);
    QCoro::waitFor(application->stop());
    QCoro::waitFor(everything->stop());

    // The tone plays on the same output all along: the whole output carries it, the application's share not.
    QVERIFY2(typicalToneAmplitude(all.samples(), toneHz) > 0.05,
             qPrintable(QString::number(typicalToneAmplitude(all.samples(), toneHz))));
    QVERIFY2(toneAmplitude(heard.samples(), toneHz) < 0.005,
             qPrintable(QString::number(toneAmplitude(heard.samples(), toneHz))));
    QVERIFY(rms(heard.samples()) > 0.005);
    verifyGatedUtterance(heard);
}

void PulseCaptureTest::applicationCaptureFollowsItsApplication()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    VirtualClock clock;
    QProcess *first = openStream(speechApp);
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp), 10'000);
    Callbacks callbacks;
    Recording recording;
    auto capture = PulseApplicationCapture::create(clock, {QStringLiteral("Speech"), 0, {}, {speechApp}});
    callbacks.attach(*capture);
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));

    // Its stream ends: the capture's stream is ended with it and nothing else plays for the application.
    first->closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QProcess::NotRunning, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return callbacks.failed == 1; }), 10'000);
    QCOMPARE(callbacks.reconnecting.load(), 1);
    QCOMPARE(callbacks.failures, QStringList{QStringLiteral("Speech is not playing audio.")});

    // The application plays again with a new stream: the capture follows it.
    const qsizetype before = recording.sampleCount();
    QProcess *second = openStream(speechApp);
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return callbacks.reconnected == 1; }), 10'000);
    QCOMPARE(callbacks.reconnecting.load(), 2);
    QCOMPARE(callbacks.failed.load(), 1);
    say(second, true);
    QTRY_VERIFY_WITH_TIMEOUT(rms(recording.samples(before)) > 0.01, 20'000);
    QCoro::waitFor(capture->stop());
}

// A meeting client plays several streams at once (a ring tone, the call, a shared screen's sound, one per
// output): the capture hears each of them as they come, go and move, and nothing else.
void PulseCaptureTest::applicationCaptureHearsEveryStreamOfItsApplication_data()
{
    QTest::addColumn<int>("silentBefore");  // the application's silent streams when the capture starts
    QTest::addColumn<bool>("speakerFirst"); // the stream that speaks is older than those; else it opens later
    QTest::addColumn<int>("silentDuring");  // silent streams it opens after the start, before the speaking one
    QTest::addColumn<bool>("endOne");       // its first silent stream ends before the speech
    QTest::addColumn<bool>("moveSpeaker");  // the speaking stream moves to another output before the speech
    QTest::newRow("speech in a second stream, opened during the meeting") << 1 << false << 0 << false << false;
    QTest::newRow("speech in the older of two streams") << 1 << true << 0 << false << false;
    QTest::newRow("three streams") << 1 << false << 1 << false << false;
    QTest::newRow("one of three ends during the meeting") << 2 << false << 0 << true << false;
    QTest::newRow("the speaking stream moves to another output") << 1 << false << 0 << false << true;
}

void PulseCaptureTest::applicationCaptureHearsEveryStreamOfItsApplication()
{
    QFETCH(int, silentBefore);
    QFETCH(bool, speakerFirst);
    QFETCH(int, silentDuring);
    QFETCH(bool, endOne);
    QFETCH(bool, moveSpeaker);
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    if (moveSpeaker) QVERIFY(addOtherSink());
    // Another application plays a loud tone on the same output all along.
    play(m_tone, toneApp);
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(toneApp), 10'000);
    int streams = 0;
    QList<QProcess *> silent;
    QProcess *speaker = nullptr;
    // Each waits for the one before, so the server lists them in the order they were opened.
    const auto openSilent = [&] {
        silent.append(play(m_longSilence, speechApp));
        return QTest::qWaitFor([&] { return sinkInputCount(speechApp) == streams + 1; }, 10'000) && ++streams;
    };
    const auto openSpeaker = [&] {
        speaker = openStream(speechApp);
        return QTest::qWaitFor([&] { return sinkInputCount(speechApp) == streams + 1; }, 10'000) && ++streams;
    };
    if (speakerFirst) QVERIFY(openSpeaker());
    for (int i = 0; i < silentBefore; ++i)
        QVERIFY(openSilent());

    VirtualClock clock;
    Callbacks callbacks;
    Recording heard;
    auto capture = std::make_shared<PulseAutoCapture>(
        clock, QList<MeetingApplication>{{QStringLiteral("Speech"), 0, {}, {speechApp}}});
    callbacks.attach(*capture);
    const auto started = QCoro::waitFor(capture->start(heard.handler()));
    QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::application));
    QTRY_VERIFY_WITH_TIMEOUT(heard.sampleCount() > 0, 10'000);

    for (int i = 0; i < silentDuring; ++i)
        QVERIFY(openSilent());
    if (!speaker) QVERIFY(openSpeaker());
    QVERIFY2(reaches(speaker, heard, clock, *capture), "the speaking stream is not heard");
    if (endOne) {
        silent.first()->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputCount(speechApp) == streams - 1, 10'000);
    }
    if (moveSpeaker) {
        const quint32 index = sinkInputOf(*speaker);
        QVERIFY(index != PA_INVALID_INDEX);
        QVERIFY(run(QStringLiteral("pactl"),
                    {QStringLiteral("move-sink-input"), QString::number(index), QStringLiteral("quillet_other")}));
        QVERIFY2(reaches(speaker, heard, clock, *capture), "the speaking stream is not heard on its new output");
    }

    QVERIFY(heard.edges().isEmpty()); // the application's streams were silent so far
    const qsizetype before = heard.sampleCount();
    say(speaker, false);
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return heard.edges().size() == 2; }), 30'000);
    QVERIFY2(rms(heard.samples(before)) > 0.005, qPrintable(QString::number(rms(heard.samples(before)))));
    QVERIFY(sinkInputOf(toneApp)); // the tone played all along
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return !capture->rebuildPending(); }), 10'000);
    QCoro::waitFor(capture->stop());

    // The streams that went on were never interrupted, and the application was heard, alone, to the end.
    QCOMPARE(callbacks.reconnecting.load(), 0);
    QCOMPARE(callbacks.failed.load(), 0);
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::application));
    QCOMPARE(capture->heardSource(), QStringLiteral("Speech"));
    QVERIFY2(toneAmplitude(heard.samples(), toneHz) < 0.005,
             qPrintable(QString::number(toneAmplitude(heard.samples(), toneHz))));
}

// A meeting client with 32 streams, one of them speaking: the capture keeps to the time and hears the
// speech whole, against what the server played (its default output's monitor, recorded beside it). A
// server sends so many streams late and in bursts (PipeWire), or loses what it cannot send to a
// connection left unread too long (PulseAudio).
void PulseCaptureTest::manyStreamsOfTheApplicationAreHeardWhole()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    constexpr int streams = 32;
    // In the format meeting clients play: PulseAudio's loss shows only with that much audio to send.
    PCMBuffer wideSilence{48000, 2, PCMBuffer::SampleType::int16, {}};
    appendSilence(wideSilence, 120'000);
    const QString silence = m_dir.filePath(QStringLiteral("wide-silence.wav"));
    QVERIFY(writeWav(silence, wideSilence));
    for (int i = 1; i < streams; ++i) { // one at a time: a server refuses connections that come all at once
        play(silence, speechApp);
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputCount(speechApp), i, 10'000);
    }
    QProcess *speaker = openStream(speechApp);
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputCount(speechApp), streams, 10'000);
    Recording ear;
    auto output = PulseMonitorCapture::create(Clock::system());
    QVERIFY(QCoro::waitFor(output->start(ear.handler())));
    Recording heard;
    auto capture = PulseApplicationCapture::create(Clock::system(), {QStringLiteral("Speech"), 0, {}, {speechApp}});
    const auto started = QCoro::waitFor(capture->start(heard.handler()));
    QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));
    // Eight seconds in: what a server cannot send in time piles up for some seconds before it is lost.
    QTRY_VERIFY_WITH_TIMEOUT(heard.sampleCount() > 0 && ear.sampleCount() > 8 * PCMConverter::speechRate, 60'000);

    const qsizetype heardFrom = heard.sampleCount();
    const qsizetype earFrom = ear.sampleCount();
    const int heardFrames = heard.framesSent();
    const int earFrames = ear.framesSent();
    say(speaker, true);
    QTRY_COMPARE_WITH_TIMEOUT(speaker->state(), QProcess::NotRunning, 30'000);
    const qsizetype earTo = ear.sampleCount() + PCMConverter::speechRate; // a second after the speech
    QTRY_VERIFY_WITH_TIMEOUT(ear.sampleCount() >= earTo, 20'000);
    const qsizetype earSamples = ear.sampleCount() - earFrom;
    const int spoken = ear.framesSent() - earFrames;
    QVERIFY(spoken > 50);

    // As much audio as the output played meanwhile, give or take a delivery period of each, and the speech
    // frames the gate let through, as many as of what the output played. A loaded machine may hand them
    // over some seconds late, never fewer.
    const qsizetype slack = 2 * PCMConverter::speechRate * qsizetype(PulseConnection::deliveryPeriodUs) / 1'000'000;
    const auto heardWhole = [&] {
        return heard.sampleCount() - heardFrom >= earSamples - slack - earSamples / 100 &&
               heard.framesSent() - heardFrames >= spoken * 97 / 100;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(heardWhole(),
                              qPrintable(QStringLiteral("%1 samples and %2 speech frames heard of %3 and %4")
                                             .arg(heard.sampleCount() - heardFrom)
                                             .arg(heard.framesSent() - heardFrames)
                                             .arg(earSamples)
                                             .arg(spoken)),
                              20'000);
    // And never more than the time since the capture began.
    const qsizetype timeSamples = heard.elapsedMs() * PCMConverter::speechRate / 1000;
    QVERIFY2(heard.sampleCount() <= timeSamples + slack,
             qPrintable(QStringLiteral("%1 samples heard in %2").arg(heard.sampleCount()).arg(timeSamples)));
    QCoro::waitFor(capture->stop());
    QCoro::waitFor(output->stop());
}

void PulseCaptureTest::monitorCaptureFollowsTheDefaultOutput()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    QVERIFY(addOtherSink());
    VirtualClock clock;
    Callbacks callbacks;
    Recording recording;
    auto capture = PulseMonitorCapture::create(clock);
    callbacks.attach(*capture);
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    const auto setDefault = [](const char *sink) {
        return run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QString::fromLatin1(sink)});
    };

    // Away and back before the debounce ran out: the route is the same, nothing is rebuilt.
    QVERIFY(setDefault("quillet_other"));
    QVERIFY(setDefault("ci_sink"));
    QTRY_VERIFY_WITH_TIMEOUT(capture->rebuildPending(), 10'000);
    clock.advance(PulseMonitorCapture::debounceMs - 1);
    QVERIFY(capture->rebuildPending()); // both changes wait in one debounce
    while (capture->rebuildPending())
        clock.advance(PulseMonitorCapture::debounceMs);

    // A real change: rebuilt on the new output's monitor, which now carries what plays there.
    QVERIFY(setDefault("quillet_other"));
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return callbacks.reconnected == 1; }), 10'000);
    QCOMPARE(callbacks.reconnecting.load(), 1); // the way back and forth above asked for nothing
    QCOMPARE(callbacks.reasons, QStringList{QStringLiteral("output device changed")});
    const qsizetype before = recording.sampleCount();
    play(m_tone, toneApp, QStringLiteral("quillet_other"));
    QTRY_VERIFY_WITH_TIMEOUT(toneAmplitude(recording.samples(before), toneHz) > 0.1, 20'000);
    // The new output's rate and channels are followed (the first output's monitor may not have delivered yet).
    QSet<std::pair<int, int>> formats = recording.formats();
    QVERIFY(formats.contains({44100, 1}));
    QVERIFY2(formats.subtract({{48000, 2}, {44100, 1}}).isEmpty(), "a buffer in neither output's format");

    // The output goes away: the stream ends with it (never moved to another source) and is rebuilt on
    // the output the server falls back to.
    QVERIFY(run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), std::exchange(m_otherModule, {})}));
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return callbacks.reconnected == 2; }), 10'000);
    QCOMPARE(callbacks.failed.load(), 0);

    // Stopped while a rebuild waits: it never runs.
    QVERIFY(run(
        QStringLiteral("pactl"),
        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=quillet_third")},
        &m_otherModule));
    QTRY_VERIFY_WITH_TIMEOUT(capture->rebuildPending(), 10'000);
    QCoro::waitFor(capture->stop());
    QVERIFY(!capture->rebuildPending());
    clock.advance(10 * PulseMonitorCapture::debounceMs);
    QCOMPARE(callbacks.reconnecting.load(), 2);
}

void PulseCaptureTest::destroyingARunningCaptureEndsItsStream()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    const int idle = recordStreamCount();
    Recording recording;
    auto capture = PulseMonitorCapture::create(Clock::system());
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    QCOMPARE(recordStreamCount(), idle + 1);
    QTRY_VERIFY_WITH_TIMEOUT(recording.sampleCount() > 0, 10'000);
    capture.reset();
    QTRY_COMPARE_WITH_TIMEOUT(recordStreamCount(), idle, 10'000);
}

void PulseCaptureTest::factoryPicksTheApplicationWhenItPlays_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("hearsOtherApplications");
    QTest::newRow("meeting application playing") << true << int(PulseAutoCapture::Backend::application) << false;
    QTest::newRow("meeting application silent") << false << int(PulseAutoCapture::Backend::monitor) << true;
}

void PulseCaptureTest::factoryPicksTheApplicationWhenItPlays()
{
    QFETCH(bool, playing);
    QFETCH(int, backend);
    QFETCH(bool, hearsOtherApplications);
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    play(m_tone, toneApp);
    QProcess *speaker = playing ? openStream(speechApp) : nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(toneApp) && sinkInputOf(speechApp) == playing, 10'000);

    Recording recording;
    const SystemAudioCaptureFactory factory =
        PulseCaptureFactory::make(Clock::system(), {{QStringLiteral("Speech"), 0, {}, {speechApp}}});
    const std::shared_ptr<SystemAudioCapturing> made = factory();
    auto *capture = dynamic_cast<PulseAutoCapture *>(made.get());
    QVERIFY(capture);
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::undecided));
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    QCOMPARE(int(capture->backend()), backend);
    if (speaker) say(speaker, false); // its stream stays until the end of the case
    QTRY_VERIFY_WITH_TIMEOUT(recording.sampleCount() > PCMConverter::speechRate, 10'000);
    QCoro::waitFor(capture->stop());
    const double tone = toneAmplitude(recording.samples(), toneHz);
    QVERIFY2((tone > 0.1) == hearsOtherApplications, qPrintable(QString::number(tone)));
}

// The session's script knows how its server was started (PulseAudio, or PipeWire's pulse server) and
// waits until it is gone, or back with its null sink as the default output.
bool PulseCaptureTest::stopServer()
{
    m_serverStopped = true;
    return run(qEnvironmentVariable("QUILLET_AUDIO_CONTROL"), {QStringLiteral("stop")}, nullptr, 30'000);
}

bool PulseCaptureTest::startServer()
{
    if (!run(qEnvironmentVariable("QUILLET_AUDIO_CONTROL"), {QStringLiteral("start")}, nullptr, 30'000)) return false;
    m_serverStopped = false;
    return true;
}

bool PulseCaptureTest::addOtherSink()
{
    return run(QStringLiteral("pactl"),
               {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=quillet_other"), QStringLiteral("rate=44100"), QStringLiteral("channels=1")},
               &m_otherModule);
}

bool PulseCaptureTest::removeSessionSink()
{
    QString modules;
    if (!run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
             &modules))
        return false;
    for (const QString &line : modules.split(u'\n')) {
        if (!line.contains(u"sink_name=ci_sink")) continue;
        m_sessionSinkRemoved = true;
        return run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
    }
    return false;
}

bool PulseCaptureTest::addSessionSink()
{
    if (!run(QStringLiteral("pactl"),
             {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=ci_sink"),
              QStringLiteral("rate=48000"), QStringLiteral("channels=2")}))
        return false;
    m_sessionSinkRemoved = false;
    return run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("ci_sink")});
}

void PulseCaptureTest::unlinkedApplicationStreamFallsBackToTheWholeOutput()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    if (!onPipeWire()) QSKIP("Only PipeWire lists a playing stream that is linked to no output");
    // A player that asks to be linked nowhere: its stream is listed, on no output, like a meeting
    // client's before the session manager has placed it.
    auto *unlinked = new QProcess;
    m_players.append(unlinked);
    unlinked->start(QStringLiteral("pw-cat"),
                    {QStringLiteral("--playback"), QStringLiteral("--target=0"), QStringLiteral("--properties"),
                     QStringLiteral("{ application.name = \"%1\" }").arg(speechApp), m_tone});
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp, true), 10'000);

    Callbacks callbacks;
    Recording recording;
    auto capture = std::make_shared<PulseAutoCapture>(
        Clock::system(), QList<MeetingApplication>{{QStringLiteral("Speech"), 0, {}, {speechApp}}});
    callbacks.attach(*capture);
    const auto started = QCoro::waitFor(capture->start(recording.handler()));
    QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::monitor));
    QCOMPARE(capture->heardSource(), QStringLiteral("all system audio (Speech plays to no output)"));

    // What the output plays is heard.
    const qsizetype before = recording.sampleCount();
    play(m_tone, toneApp);
    QTRY_VERIFY_WITH_TIMEOUT(toneAmplitude(recording.samples(before), toneHz) > 0.1, 20'000);
    QCoro::waitFor(capture->stop());
    QCOMPARE(callbacks.failed.load(), 0);
}

// The meeting application's stream ends, or it has none at the start: the whole output is heard. It plays
// (again) meanwhile: its streams take over without a pause in what the consumer gets, and from then on
// the other applications stay out.
void PulseCaptureTest::wholeOutputGivesWayToTheApplicationWhenItPlays_data()
{
    QTest::addColumn<bool>("playedBefore"); // its only stream ended during the capture; else none at the start
    QTest::newRow("its only stream ended, then it plays a new one") << true;
    QTest::newRow("listening began before it played") << false;
}

void PulseCaptureTest::wholeOutputGivesWayToTheApplicationWhenItPlays()
{
    QFETCH(bool, playedBefore);
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    VirtualClock clock;
    QProcess *first = playedBefore ? openStream(speechApp) : nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp) == playedBefore, 10'000);
    Callbacks callbacks;
    Recording recording;
    auto capture = std::make_shared<PulseAutoCapture>(
        clock, QList<MeetingApplication>{{QStringLiteral("Speech"), 0, {}, {speechApp}}});
    callbacks.attach(*capture);
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    if (first) {
        QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::application));
        QCOMPARE(capture->heardSource(), QStringLiteral("Speech"));
        // Its stream ends and it plays no other: the whole output is heard instead, as a rebuild that
        // worked, not as a failure.
        first->closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(first->state(), QProcess::NotRunning, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return callbacks.reconnected == 1; }), 10'000);
        QCOMPARE(callbacks.failed.load(), 0);
    }
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::monitor));
    QCOMPARE(capture->heardSource(), PulseAutoCapture::allSystemAudio);

    // Another application plays all along, and is heard while the whole output is.
    const qsizetype wholeFrom = recording.sampleCount();
    play(m_tone, toneApp);
    QTRY_VERIFY_WITH_TIMEOUT(toneAmplitude(recording.samples(wholeFrom), toneHz) > 0.1, 20'000);

    // The meeting application plays a new stream: its first audio takes over from the whole output.
    const int reconnectedBefore = callbacks.reconnected;
    const int reconnectingBefore = callbacks.reconnecting;
    const qsizetype handOverFrom = recording.sampleCount();
    QProcess *second = openStream(speechApp);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (second->bytesToWrite() == 0) second->write(m_marker);
            return settled(clock, *capture,
                           [&] { return capture->backend() == PulseAutoCapture::Backend::application; });
        }(),
        20'000);
    const qsizetype applicationFrom = recording.sampleCount();
    QCOMPARE(capture->heardSource(), QStringLiteral("Speech"));
    // Reported as a rebuild that worked, so the status says what is heard; nothing was interrupted.
    QTRY_COMPARE_WITH_TIMEOUT(callbacks.reconnected.load(), reconnectedBefore + 1, 10'000);
    QCOMPARE(callbacks.reconnecting.load(), reconnectingBefore);
    QCOMPARE(callbacks.failed.load(), 0);

    // Its speech is heard, and the other application no longer, though it still plays.
    say(second, false);
    QTRY_VERIFY_WITH_TIMEOUT(settled(clock, *capture, [&] { return !recording.edges().isEmpty(); }), 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(recording.sampleCount() > applicationFrom + 2 * PCMConverter::speechRate, 20'000);
    QVERIFY(sinkInputOf(toneApp));
    QCoro::waitFor(capture->stop());
    QVERIFY2(rms(recording.samples(applicationFrom)) > 0.005,
             qPrintable(QString::number(rms(recording.samples(applicationFrom)))));
    QVERIFY2(toneAmplitude(recording.samples(applicationFrom), toneHz) < 0.005,
             qPrintable(QString::number(toneAmplitude(recording.samples(applicationFrom), toneHz))));
    // Audio came all through the change, as often as the server hands it over.
    QVERIFY2(recording.longestPauseMs(handOverFrom) < 1000,
             qPrintable(QString::number(recording.longestPauseMs(handOverFrom))));
    QCOMPARE(int(capture->backend()), int(PulseAutoCapture::Backend::application));
}

// The readiness check hears its test sound on the output the meeting plays to, whatever plays there: a
// meeting application playing silence does not keep the sound out.
void PulseCaptureTest::readinessCaptureHearsTheTestSound_data()
{
    QTest::addColumn<QString>("meetingOutput"); // where the meeting application plays; empty: it does not
    QTest::newRow("no meeting application") << QString();
    QTest::newRow("a meeting application on the default output") << QStringLiteral("ci_sink");
    QTest::newRow("a meeting application on another output") << QStringLiteral("quillet_other");
}

void PulseCaptureTest::readinessCaptureHearsTheTestSound()
{
    QFETCH(QString, meetingOutput);
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    if (meetingOutput == u"quillet_other") QVERIFY(addOtherSink());
    if (!meetingOutput.isEmpty()) {
        play(m_longSilence, speechApp, meetingOutput);
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp) && !sinkInputOf(speechApp, true), 10'000); // on an output
    }
    Recording recording;
    const SystemAudioCaptureFactory factory =
        PulseCaptureFactory::meetingOutput(Clock::system(), {{QStringLiteral("Speech"), 0, {}, {speechApp}}});
    const std::shared_ptr<SystemAudioCapturing> capture = factory();
    QVERIFY(QCoro::waitFor(capture->start(recording.handler())));
    QCOMPARE(capture->outputName(), meetingOutput.isEmpty() ? QStringLiteral("ci_sink") : meetingOutput);
    // Its first audio (more than a second late on PulseAudio), quiet: an earlier case's sound is over.
    QTRY_VERIFY_WITH_TIMEOUT(recording.bufferCount() > 0 && recording.loudestLevel(recording.bufferCount() - 1) <=
                                                                MeetingPromptRules::audibleLevel,
                             10'000);

    const qsizetype from = recording.bufferCount();
    PaplayTestSound sound(m_dir.filePath(QStringLiteral("cache")));
    QCOMPARE(sound.play(capture->outputName()), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(recording.loudestLevel(from) > MeetingPromptRules::audibleLevel, 20'000);
    QCoro::waitFor(capture->stop());
}

// A signed-in transcription service listening to the default output, with what it reported. The speech
// service answers the played question.
struct ListeningService {
    static inline const QString question = QStringLiteral("What is your greatest strength?");
    static inline const QString listening = QStringLiteral("Listening — meeting audio.");

    AccountFixture account;
    QList<MeetingApplication> applications; // the meeting applications it listens for
    std::unique_ptr<MeetingTranscriptionService> service;
    QStringList statuses;
    QStringList lines;
    int levels = 0;

    // Signs in and listens; true once the meeting audio and the speech service are both connected.
    bool start()
    {
        if (!account.signIn()) return false;
        auto *stt = account.cloud.findChild<devcloud::STTStreamState *>();
        if (!stt) return false;
        stt->framesPerFinal = 20;
        stt->lines = {question};
        service = std::make_unique<MeetingTranscriptionService>(*account.auth, *account.settings, account.reachability,
                                                                account.clock,
                                                                PulseCaptureFactory::make(account.clock, applications));
        service->start({}, {[this](const QString &line) { lines.append(line); },
                            {},
                            [this](const QString &status) { statuses.append(status); },
                            {},
                            [this](double) { ++levels; }});
        return account.advanceUntil([&] { return statuses.contains(listening) && service->isConnected(); });
    }
    static inline const QString noOutput =
        QStringLiteral("Meeting audio unavailable — No audio output device is available. Trying again…");

    // Listening again: a status after the first `from` says so while the capture records the session's
    // output, audio flows, and speech played now reaches the speech service. Statuses before `from` (a
    // "Listening" of the route before) do not count, nor does a late one of that route's that arrives after
    // `from`: statuses cross to this thread queued, after what caused them.
    bool listensAgain(qsizetype from, const std::function<QProcess *()> &playSpeech)
    {
        if (!account.advanceUntil(
                [&] { return statuses.size() > from && statuses.last() == listening && recordsTheSessionOutput(); },
                250))
            return false;
        const int levelsBack = levels;
        if (!account.advanceUntil([&] { return levels > levelsBack + 4; })) return false;
        if (!lines.isEmpty()) return false;
        QProcess *speaker = playSpeech();
        const bool heard = account.advanceUntil([&] { return !lines.isEmpty(); }) && lines.first() == question;
        speaker->waitForFinished(30'000);
        return heard;
    }
};

void PulseCaptureTest::listeningResumesAfterTheAudioServerRestarts()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    if (!qEnvironmentVariableIsSet("QUILLET_AUDIO_CONTROL")) QSKIP("Restarts only the test session's own audio server");
    ListeningService listening;
    QVERIFY(listening.start());
    QCOMPARE(listening.service->heardSource(), PulseAutoCapture::allSystemAudio);

    // The audio server goes away while listening: the status says so, and the capture keeps trying.
    QVERIFY(stopServer());
    const QString down = QStringLiteral("Meeting audio unavailable — the audio server stopped; trying again…");
    QVERIFY(listening.account.advanceUntil([&] { return listening.statuses.contains(down); }));
    QVERIFY(!listening.statuses.join(u'\n').contains(QStringLiteral("Meeting audio failed")));

    // Back with the same socket: the capture finds it again by itself.
    const qsizetype restarted = listening.statuses.size();
    QVERIFY(startServer());
    QVERIFY(listening.listensAgain(restarted, [&] { return play(m_speech, speechApp); }));
    listening.service->stop();
}

// Outputs taken away while listening, as when headphones are unplugged: the status never stays on
// "Trying again…" once an output is there to record.
void PulseCaptureTest::listeningGoesOnWhenOutputsAreRemoved()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    QVERIFY(addOtherSink());
    QVERIFY(run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("quillet_other")}));
    ListeningService listening;
    QVERIFY(listening.start());

    // The default output goes while another remains: listening goes on there, never unavailable.
    listening.statuses.clear();
    QVERIFY(run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), std::exchange(m_otherModule, {})}));
    QVERIFY(listening.account.advanceUntil(
        [&] { return !listening.statuses.isEmpty() && listening.statuses.last() == ListeningService::listening; }));
    QVERIFY2(!listening.statuses.join(u'\n').contains(QStringLiteral("Meeting audio unavailable")),
             qPrintable(listening.statuses.join(u'\n')));

    // The only output goes: the capture answers once it has looked again, listening to what the server
    // falls back to (PipeWire's own null output) or saying that there is nothing to record.
    listening.statuses.clear();
    QVERIFY(removeSessionSink());
    QVERIFY2(listening.account.advanceUntil([&] {
        const QStringList &statuses = listening.statuses;
        return !statuses.isEmpty() &&
               (statuses.last() == ListeningService::listening || statuses.last() == ListeningService::noOutput);
    }),
             qPrintable(listening.statuses.join(u'\n')));
    // It comes back: a status after its return says listening, and speech played to it is heard.
    const qsizetype readded = listening.statuses.size();
    QVERIFY(addSessionSink());
    QVERIFY2(listening.listensAgain(readded, [&] { return play(m_speech, speechApp); }),
             qPrintable(listening.statuses.join(u'\n')));
    listening.service->stop();
}

// Another application speaks all through a meeting whose application stopped playing and then plays
// again: once it does, what the other says no longer reaches the speech service, on the same stream.
void PulseCaptureTest::listeningLeavesOtherApplicationsOutOnceTheMeetingApplicationPlaysAgain()
{
    if (!serverReachable()) QSKIP(qPrintable(QStringLiteral("No PulseAudio server is reachable: ") + m_serverError));
    QProcess *first = openStream(speechApp);
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputOf(speechApp), 10'000);
    ListeningService listening;
    listening.applications = {{QStringLiteral("Speech"), 0, {}, {speechApp}}};
    QVERIFY(listening.start());
    QCOMPARE(listening.service->heardSource(), QStringLiteral("Speech"));
    auto *stt = listening.account.cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    const auto frames = [stt] { return stt->allFrames().size(); };

    // Its stream ends: the whole output is heard, and another application's speech with it.
    first->closeWriteChannel();
    QVERIFY(listening.account.advanceUntil(
        [&] { return listening.service->heardSource() == PulseAutoCapture::allSystemAudio; }));
    Recording ear; // what the output plays, to know when the other application has spoken again
    auto output = PulseMonitorCapture::create(Clock::system());
    QVERIFY(QCoro::waitFor(output->start(ear.handler())));
    QTRY_VERIFY_WITH_TIMEOUT(ear.sampleCount() > 0, 10'000);
    play(m_talk, toneApp);
    QVERIFY(listening.account.advanceUntil([&] { return frames() > 0; }));

    // It plays again: the status says so, and nothing was reconnected.
    const qsizetype statusesBefore = listening.statuses.size();
    play(m_longSilence, speechApp);
    QVERIFY(listening.account.advanceUntil([&] {
        return listening.service->heardSource() == QStringLiteral("Speech") &&
               listening.statuses.size() > statusesBefore && listening.statuses.last() == ListeningService::listening;
    }));
    QVERIFY2(!listening.statuses.mid(statusesBefore).join(u'\n').contains(QStringLiteral("Reconnecting")),
             qPrintable(listening.statuses.join(u'\n')));

    // The other application says a whole question more (some 60 speech frames) once what was heard before
    // the change has gone through (on a slow machine the gate may still be working on it then); of it, the
    // speech service gets nothing, give or take the gate's tail and preroll.
    const qsizetype edges = ear.edges().size();
    QVERIFY(listening.account.advanceUntil([&] { return ear.edges().size() >= edges + 2; }));
    const qsizetype heardBefore = frames();
    QVERIFY(listening.account.advanceUntil([&] { return ear.edges().size() >= edges + 4; }));
    QVERIFY2(frames() <= heardBefore + SileroGate::tailWindows + 1 + SileroGate::prerollFrames,
             qPrintable(QStringLiteral("%1 frames after %2").arg(frames()).arg(heardBefore)));
    QCOMPARE(stt->connections.size(), 1);
    QCoro::waitFor(output->stop());
    listening.service->stop();
}

QTEST_GUILESS_MAIN(PulseCaptureTest)
#include "tst_pulse_capture.moc"
