// A meeting application with many streams, on a real audio server: one stream plays continuous
// espeak-ng speech while the same application plays silence on others; the application's capture records
// every one of them, mixes them, and the mix is converted, gated into speech frames and spooled. Per
// number of streams: the speech frames that reached the spool per second of speech (against the speech
// stream alone, and against what the server played: the default output's monitor, recorded and gated the
// same way beside it), and the process's CPU time as a share of one core, that reference's thread left out.
// Needs a PulseAudio server (or PipeWire's): run it inside the test session, for example
//   scripts/lib/test-session.sh build/bench/bench_application_streams 1 4 16 32
#include "BenchSupport.h"
#include "CapturePipeline.h"

#include "transcription/PulseApplicationCapture.h"
#include "transcription/PulseMonitorCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString application = QStringLiteral("quillet-bench-meeting");

// A stream of the application that plays what is written into it, 22.05 kHz mono as espeak-ng speaks.
QProcess *openStream()
{
    auto *player = new QProcess;
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                   QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                   QStringLiteral("--client-name=") + application,
                   QStringLiteral("--property=application.name=") + application});
    return player;
}

QProcess *play(const QString &file)
{
    auto *player = new QProcess;
    player->start(QStringLiteral("paplay"),
                  {QStringLiteral("--latency-msec=20"), QStringLiteral("--client-name=") + application,
                   QStringLiteral("--property=application.name=") + application, file});
    return player;
}

int streamsOfApplication()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(10'000);
    return int(QString::fromUtf8(pactl.readAllStandardOutput())
                   .count(QStringLiteral("application.name = \"%1\"").arg(application)));
}

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

struct Result {
    double framesPerSecond = 0;
    double outputFramesPerSecond = 0; // the same, heard through the whole output: what the server played
    double audioPerSecond = 0;        // seconds of audio delivered per second of wall time
    double cpuShare = 0;
};

// One speaking stream among `streams` of the application, the others silent.
std::optional<Result> measure(int streams, const QByteArray &speech, double speechSeconds, const QString &silence)
{
    // One at a time: a server refuses connections that come all at once.
    std::vector<std::unique_ptr<QProcess>> silent;
    for (int i = 1; i < streams; ++i) {
        silent.emplace_back(play(silence));
        waitFor([&] { return streamsOfApplication() == i; }, 20'000);
    }

    bench::CapturePipeline pipeline;
    auto capture = PulseApplicationCapture::create(Clock::system(), {QStringLiteral("Meeting"), 0, {}, {application}});
    // What the server really played, for comparison: with many streams on a loaded machine it can fall
    // behind and play less than was given to it.
    bench::CapturePipeline played;
    auto output = PulseMonitorCapture::create(Clock::system());
    if (!QCoro::waitFor(output->start([&played](const PCMBuffer &b) { played.append(b); }))) return std::nullopt;
    // Its audio thread, made now, is left out of the CPU figure.
    const QList<qint64> reference = bench::threadTimes().keys();
    qint64 buffers = 0;
    std::optional<Result> result;
    std::unique_ptr<QProcess> speaker(openStream());
    waitFor([&] { return streamsOfApplication() == streams; }, 20'000);
    const auto handler = [&](const PCMBuffer &b) {
        ++buffers;
        pipeline.append(b);
    };
    auto started = QCoro::waitFor(capture->start(handler));
    // PipeWire lists a new stream a moment before it links it to an output.
    for (int tries = 0; !started && started.error().kind == CaptureError::Kind::applicationUnlinked && tries < 20;
         ++tries) {
        waitFor([] { return false; }, 250);
        started = QCoro::waitFor(capture->start(handler));
    }
    if (!started) {
        std::fprintf(stderr, "capture did not start: %s\n", qPrintable(started.error().description()));
    } else {
        // The speech starts once the capture's audio flows (a record stream's first audio comes more than a
        // second late on PulseAudio): the frames counted are those of the whole speech.
        waitFor([&] { return buffers > 0; }, 20'000);
        waitFor([] { return false; }, 1000);
        speaker->write(speech);
        speaker->closeWriteChannel();
        QElapsedTimer wall;
        wall.start();
        const auto referenceNs = [&reference] {
            const QHash<qint64, bench::ThreadTime> times = bench::threadTimes();
            qint64 ns = 0;
            for (qint64 thread : reference)
                ns += times.value(thread).name == u"quillet-audio" ? times.value(thread).ns : 0;
            return ns;
        };
        const qint64 cpuBefore = bench::processCpuNs() - referenceNs();
        qint64 samplesBefore = 0;
        {
            QMutexLocker locker(&pipeline.lock);
            samplesBefore = pipeline.samples;
        }
        waitFor([&] { return speaker->state() == QProcess::NotRunning; }, int(speechSeconds * 1000) + 30'000);
        waitFor([] { return false; }, 2000); // the gate's tail and the last deliveries
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        QMutexLocker heard(&played.lock);
        QMutexLocker locker(&pipeline.lock);
        result = Result{double(pipeline.frames) / speechSeconds, double(played.frames) / speechSeconds,
                        double(pipeline.samples - samplesBefore) / PCMConverter::speechRate / elapsed,
                        double(bench::processCpuNs() - referenceNs() - cpuBefore) / 1e9 / elapsed};
    }
    QCoro::waitFor(capture->stop());
    QCoro::waitFor(output->stop());
    for (auto &player : silent) {
        player->kill();
        player->waitForFinished();
    }
    speaker->kill();
    speaker->waitForFinished();
    waitFor([] { return streamsOfApplication() == 0; }, 20'000);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(std::max(1, QByteArray(argv[i]).toInt()));
    if (counts.isEmpty()) counts = {1, 4, 16, 32};

    for (const char *tool : {"espeak-ng", "sox", "paplay", "pacat"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            bench::tableRow(QStringLiteral("application capture"), QStringLiteral("skipped"), {},
                            QStringLiteral("no %1").arg(QString::fromLatin1(tool)));
            return 0;
        }
    if (!PulseConnection::open()) {
        bench::tableRow(QStringLiteral("application capture"), QStringLiteral("skipped"), {},
                        QStringLiteral("no PulseAudio server"));
        return 0;
    }

    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    QString text;
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("What is your greatest strength? Tell me about a project you are proud of. ");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, text}) != 0) {
        std::fprintf(stderr, "espeak-ng could not make the speech\n");
        return 1;
    }
    QFile speechFile(speech);
    if (!speechFile.open(QIODevice::ReadOnly)) return 1;
    // espeak-ng's plain header off; 2 s of silence after the speech let the gate's tail run out.
    const QByteArray samples = speechFile.readAll().mid(44) + QByteArray(22050 * 2 * 2, '\0');
    const double speechSeconds = double(samples.size()) / (22050 * 2);
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    if (QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                           QStringLiteral("2"), silence, QStringLiteral("trim"), QStringLiteral("0"),
                           QString::number(speechSeconds + 120)}) != 0) {
        std::fprintf(stderr, "sox could not make the silence\n");
        return 1;
    }

    std::printf("%.1f s of speech in one stream; the application's other streams play silence\n", speechSeconds);
    std::optional<double> alone;
    for (int streams : counts) {
        const auto result = measure(streams, samples, speechSeconds, silence);
        if (!result) return 1;
        if (streams == 1) alone = result->framesPerSecond;
        const QString share = alone ? QStringLiteral(" (%1 % of the speech stream alone)")
                                          .arg(result->framesPerSecond / *alone * 100, 0, 'f', 1)
                                    : QString();
        std::printf("%2d stream(s): %5.1f speech frames a second%s (the output played %.1f), %.2f s of audio a "
                    "second, %.2f %% of one core\n",
                    streams, result->framesPerSecond, qPrintable(share), result->outputFramesPerSecond,
                    result->audioPerSecond, result->cpuShare * 100);
        bench::tableRow(
            QStringLiteral("application capture, %1 stream(s)").arg(streams),
            QStringLiteral("%1 frames/s%2, %3 s of audio/s, %4 % of one core")
                .arg(result->framesPerSecond, 0, 'f', 1)
                .arg(streams == 1 || !alone
                         ? QString()
                         : QStringLiteral(" (%1 %)").arg(result->framesPerSecond / *alone * 100, 0, 'f', 1))
                .arg(result->audioPerSecond, 0, 'f', 2)
                .arg(result->cpuShare * 100, 0, 'f', 2),
            streams == 1 ? QString() : QStringLiteral(">= 97 % of 1 stream's frames"),
            QStringLiteral("one speaking stream among %1 of the application's, mixed, gated and spooled").arg(streams));
    }
    return 0;
}
