#include "AppProcess.h"
#include "SpeechRecordings.h"
#include "TestEnvironment.h"
#include "TestWaits.h"
#include "WavFileCapture.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/SpeechRecognizer.h"
#include "devcloud/StandardRoutes.h"
#include "transcription/SileroGate.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {

// Three read sentences of 14 to 22 words (5 to 7 s); a shorter one, heard first, lets the capture settle.
const QString warmUp = QStringLiteral("sense_and_sensibility_01_austen_64kb-0880");
const QStringList measured = {QStringLiteral("sense_and_sensibility_01_austen_64kb-0870"),
                              QStringLiteral("sense_and_sensibility_01_austen_64kb-0890"),
                              QStringLiteral("sense_and_sensibility_01_austen_64kb-0920")};
constexpr int waitMs = 60'000;

// The warm-up and the measured recordings decoded one after another by one recogniser, each shifted by
// `shift` samples of silence; empty texts for a file that cannot be read.
QStringList decodeInOrder(int shift)
{
    devcloud::SpeechRecognizer recognizer;
    const QByteArray frame(SileroGate::windowSamples * 2, '\0');
    QStringList texts;
    for (const QString &id : QStringList{warmUp} + measured) {
        const std::optional<PCMBuffer> original = readWav(SpeechRecordings::path(id));
        if (!original || original->sampleRate != 16000 || original->channels != 1 || !recognizer.isValid()) {
            texts << QString();
            continue;
        }
        texts << recognizer
                     .decode(QByteArray(shift * 2, '\0') + frame.repeated(SileroGate::prerollFrames) + original->data +
                             frame.repeated(SileroGate::tailWindows))
                     .join(' ');
    }
    return texts;
}

QString withoutFirstWord(const QString &text)
{
    return text.section(u' ', 1);
}

QString liveTranscriptOf(const AppProcess &app)
{
    return app.state().value("appState").toObject().value("liveTranscript").toString();
}

} // namespace

// Real speech played into the desktop's default output reaches the speech-to-text service as the app
// heard it: through the output's monitor, the converter (which downmixes), the speech gate, the
// spool and the web socket. A capture that drops, repeats, clips or mis-resamples audio changes what the
// recogniser hears.
class SpeechFidelityTest : public QObject {
    Q_OBJECT
private slots:
    void playedSpeechIsHeardAsTheRecordingSays();

private:
    // Plays one file and waits until the stand-in has decoded all it was sent for it; its finals.
    QStringList playAndCollect(const QString &paplay, const QString &id, devcloud::STTStreamState &stt);

    QStringList m_finals;
    qsizetype m_framesAtFlush = -1;
};

QStringList SpeechFidelityTest::playAndCollect(const QString &paplay, const QString &id, devcloud::STTStreamState &stt)
{
    const qsizetype before = m_finals.size();
    QProcess player;
    // A second of buffer: a player starved for longer than its buffer holds (20 ms was too little on a loaded
    // machine) leaves the server to fill the gap with silence, mid-word, and the capture hears that silence.
    // The capture asks for low latency itself, so the output's audio still reaches it in small pieces.
    player.start(paplay, {QStringLiteral("--latency-msec=1000"), SpeechRecordings::path(id)});
    if (!player.waitForStarted(10'000)) return {};
    QSignalSpy played(&player, &QProcess::finished);
    if (!played.wait(waitMs) || player.exitCode() != 0) return {};
    // Heard once the app has sent the silence after the recording (the files hold no frame of digital
    // silence, the idle output only that) and the recogniser has ended an utterance after it. A capture
    // running late under load may still be inside the recording when the recogniser ends an utterance at
    // a pause between words: the rest of the sentence belongs to this file, not to the next.
    const auto pastTheRecording = [&stt] {
        const QList<QByteArray> frames = stt.allFrames();
        return !frames.isEmpty() &&
               std::all_of(frames.last().cbegin(), frames.last().cend(), [](char byte) { return byte == 0; });
    };
    const bool heard = QTest::qWaitFor(
        [&] { return m_finals.size() > before && m_framesAtFlush == stt.allFrames().size() && pastTheRecording(); },
        waitMs);
    return heard ? m_finals.mid(before) : QStringList();
}

void SpeechFidelityTest::playedSpeechIsHeardAsTheRecordingSays()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (paplay.isEmpty()) QSKIP("needs paplay (scripts/setup-deps.sh installs it)");
    if (!QFile::exists(SpeechRecordings::path(warmUp)))
        QSKIP("needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)");
    if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
        QSKIP("needs a PulseAudio or PipeWire pulse server (scripts/test.sh starts one)");

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    stt->recognise = true;
    connect(stt, &devcloud::STTStreamState::finalSent, this, [this](const QString &text) { m_finals << text; });
    connect(stt, &devcloud::STTStreamState::recogniserFlushed, this,
            [this, stt] { m_framesAtFlush = stt->allFrames().size(); });
    QVERIFY(cloud.listen());

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());
    QVERIFY(app.invoke("startMeeting"));
    QTRY_VERIFY_WITH_TIMEOUT(app.state().value("appState").toObject().value("systemAudioActive").toBool(),
                             scaledWaitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!stt->connections.isEmpty(), scaledWaitMs(20000));

    // The files themselves, heard by the same recogniser in the same order, framed by the silence the
    // speech gate sends around speech (its pre-roll and tail). Where the capture's samples fall against
    // the recogniser's 10 ms analysis frames is chance, and moves a few words of its text: the files are
    // decoded at eight alignments an eighth of a frame apart, and the app's text is compared with the closest. The
    // gate opens a little into the first syllable, at a point that is chance too, so the first word of
    // each text is left out of the comparison.
    std::vector<std::future<QStringList>> decodes;
    for (int shift = 0; shift < 160; shift += 20)
        decodes.push_back(std::async(std::launch::async, decodeInOrder, shift));
    QList<QStringList> direct;
    for (std::future<QStringList> &decode : decodes)
        direct << decode.get();
    QVERIFY(std::all_of(direct.cbegin(), direct.cend(),
                        [](const QStringList &texts) { return texts.size() == 1 + measured.size(); }));

    // The output's monitor starts delivering a second or two after the capture connects.
    QVERIFY2(!playAndCollect(paplay, warmUp, *stt).isEmpty(), "nothing of the first recording was heard");

    // Word errors and words of the three sentences together: one word the recogniser hears differently
    // (a chance of where the capture's samples fall) costs a short sentence more than a tenth on its own.
    double wordErrors = 0.0;
    qsizetype words = 0;
    for (qsizetype index = 0; index < measured.size(); ++index) {
        const QString &id = measured[index];
        const qsizetype framesBefore = stt->allFrames().size();
        const QStringList heard = playAndCollect(paplay, id, *stt);
        const std::optional<PCMBuffer> file = readWav(SpeechRecordings::path(id));
        std::printf("%s: %lld frames sent for a file of %lld frames\n", qPrintable(id),
                    qint64(stt->allFrames().size() - framesBefore),
                    qint64(file->frameCount() / SileroGate::windowSamples));
        QVERIFY2(!heard.isEmpty(), qPrintable(id + QStringLiteral(": nothing was heard")));
        QString original;
        double wer = 1.0;
        for (const QStringList &texts : direct) {
            const double rate =
                SpeechRecordings::wordErrorRate(withoutFirstWord(texts[index + 1]), withoutFirstWord(heard.join(' ')));
            if (rate < wer || original.isEmpty()) std::tie(wer, original) = std::pair(rate, texts[index + 1]);
        }
        std::printf("%s: word error rate %.1f %% (app's frames \"%s\", original file \"%s\")\n", qPrintable(id),
                    wer * 100.0, qPrintable(heard.join(' ')), qPrintable(original));
        std::fflush(stdout);
        const qsizetype sentenceWords = SpeechRecordings::words(withoutFirstWord(original)).size();
        wordErrors += wer * double(sentenceWords);
        words += sentenceWords;

        // What the recogniser heard is what the user reads.
        for (const QString &line : heard) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                liveTranscriptOf(app).contains(QStringLiteral("Remote: ") + line, Qt::CaseInsensitive),
                qPrintable(line), scaledWaitMs(20000));
        }
    }

    // A capture that drops, repeats or mis-resamples audio garbles far more than a word in ten.
    QVERIFY(words > 0);
    QVERIFY2(wordErrors <= 0.10 * double(words),
             qPrintable(QStringLiteral("%1 % of the words differ").arg(100.0 * wordErrors / double(words))));

    // Signing out leaves the shared secret service as it was for the tests that follow.
    QVERIFY(app.invoke("auth.signOut"));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, scaledWaitMs(20000));
    app.process().terminate();
    QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
    QCOMPARE(app.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(SpeechFidelityTest)
#include "tst_speech_fidelity.moc"
