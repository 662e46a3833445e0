// The real app hears read speech played into the desktop's default output (PulseAudio) and shows its
// transcript line: the time from the end of a recording's playback to its final "Remote: " line in the
// app, through the cloud stand-in's speech recogniser. Informative: the recogniser is a stand-in of the
// cloud service's, slower than ours would ever be allowed to be, and the speech gate's tail is in it.
//   bench_spoken_line [rounds]   (default 2: each round plays three recordings)
// Prints its details and an "@row" line for bench/run.sh's table.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "SpeechRecordings.h"
#include "TestEnvironment.h"
#include "WavFileCapture.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {

const QString what = QStringLiteral("(a) end of played speech -> its final line in the app (stand-in recogniser)");
const QStringList recordings = {QStringLiteral("sense_and_sensibility_01_austen_64kb-0880"),
                                QStringLiteral("sense_and_sensibility_01_austen_64kb-0890"),
                                QStringLiteral("sense_and_sensibility_01_austen_64kb-0930")};

// Where the recording's speech ends: the end of its last 10 ms window within 30 dB of its loudest one
// (silence and the room's noise follow).
double speechEndMs(const QString &id)
{
    const std::optional<PCMBuffer> wav = readWav(SpeechRecordings::path(id));
    if (!wav || wav->sampleType != PCMBuffer::SampleType::int16 || wav->channels != 1) return 0;
    const auto *samples = reinterpret_cast<const qint16 *>(wav->data.constData());
    const qsizetype window = wav->sampleRate / 100;
    QList<double> energies;
    for (qsizetype start = 0; start + window <= wav->frameCount(); start += window) {
        double sum = 0;
        for (qsizetype i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        energies << sum / double(window);
    }
    if (energies.isEmpty()) return 0;
    const double loudest = *std::max_element(energies.cbegin(), energies.cend());
    qsizetype last = energies.size() - 1;
    while (last > 0 && energies[last] < loudest / 1000.0) // 30 dB below, in energy
        --last;
    return double((last + 1) * window) * 1000.0 / wav->sampleRate;
}

QString transcriptOf(const AppProcess &app)
{
    return app.state().value("appState").toObject().value("liveTranscript").toString();
}

int skipped(const QString &reason)
{
    bench::tableRow(what, QStringLiteral("skipped"), QString(), reason);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return skipped(QStringLiteral("no X display"));
    if (paplay.isEmpty() || QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
        return skipped(QStringLiteral("no PulseAudio server or paplay"));
    if (!QFile::exists(SpeechRecordings::path(recordings.first())))
        return skipped(QStringLiteral("no pocketsphinx-testdata"));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    stt->recognise = true;
    int finals = 0;
    QString lastFinal;
    qsizetype framesAtFlush = -1;
    QObject::connect(stt, &devcloud::STTStreamState::finalSent, [&finals, &lastFinal](const QString &text) {
        ++finals;
        lastFinal = text;
    });
    QObject::connect(stt, &devcloud::STTStreamState::recogniserFlushed,
                     [&framesAtFlush, stt] { framesAtFlush = stt->allFrames().size(); });
    if (!cloud.listen()) return skipped(QStringLiteral("the stand-in cannot listen"));

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    if (!app.start({"--cloud-url", cloud.baseUrl()}) || !app.signInThroughBrowser())
        return skipped(QStringLiteral("the sign-in did not finish"));
    app.invoke("startMeeting");
    if (!QTest::qWaitFor([&] { return !stt->connections.isEmpty(); }, 20000))
        return skipped(QStringLiteral("listening did not start"));

    QList<double> latencies;
    for (int round = 0; round <= rounds; ++round) {
        for (const QString &id : recordings) {
            const int finalsBefore = finals;
            QProcess player;
            player.start(paplay, {QStringLiteral("--latency-msec=20"), SpeechRecordings::path(id)});
            if (!player.waitForStarted(10000)) return skipped(QStringLiteral("paplay did not start"));
            QElapsedTimer sincePlay;
            sincePlay.start();
            // The moment the app shows the recording's last final line: after the recogniser has decoded all
            // it was sent, the first look at the transcript that holds that line's text.
            if (!QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 60000))
                return skipped(QStringLiteral("paplay did not finish"));
            const bool decoded = QTest::qWaitFor(
                [&] { return finals > finalsBefore && framesAtFlush == stt->allFrames().size(); }, 60000);
            double lastLineMs = -1;
            const bool shown = decoded && QTest::qWaitFor(
                                              [&] {
                                                  const QString line = QStringLiteral("Remote: ") + lastFinal;
                                                  if (!transcriptOf(app).contains(line, Qt::CaseInsensitive))
                                                      return false;
                                                  lastLineMs = double(sincePlay.nsecsElapsed()) / 1e6;
                                                  return true;
                                              },
                                              20000);
            if (!shown) continue;
            const double ms = lastLineMs - speechEndMs(id);
            if (round == 0) continue; // the first round warms the capture and the recogniser up
            latencies << ms;
            std::printf("%s: %.0f ms\n", qPrintable(id), ms);
        }
    }
    app.invoke("auth.signOut");
    if (!QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000))
        std::printf("the sign-out did not finish\n");

    const bench::Spread spread = bench::spreadOf(latencies);
    bench::tableRow(
        what, QStringLiteral("%1 ms (max %2)").arg(spread.median, 0, 'f', 0).arg(spread.max, 0, 'f', 0),
        QStringLiteral("informative"),
        QStringLiteral("the recording's speech ended (its last 10 ms within 30 dB of its loudest) -> the app's "
                       "transcript holds its last final line; median of %1 recordings; the speech gate's tail, the "
                       "recogniser's own end of speech and its decoding in it")
            .arg(spread.count));
    return 0;
}
