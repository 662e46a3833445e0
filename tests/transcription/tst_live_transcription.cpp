/*
 * Tests of live meeting transcription, from single rules up to whole streams. The earlier tests
 * drive the parts directly, mostly with tables of inputs and results. The later ones run a session
 * or the service against an in-process server: a test capture hands in audio, the service converts
 * and gates it, the socket carries the frames, and texts come back through listeners that record
 * them. Backoff, budgets and deadlines there follow the account fixture's virtual clock, so such a
 * test has to advance that clock as well as turn the event loop. Expected frames are rebuilt with
 * a fresh converter and gate.
 */
#include "AccountFixture.h"
#include "HostileSpeechServer.h"
#include "WavFileCapture.h"

#include "devcloud/STTFaults.h"
#include "devcloud/STTRoutes.h"
#include "transcription/CaptureRouteChange.h"
#include "transcription/CloudSTTSession.h"
#include "transcription/MeetingApplication.h"
#include "transcription/MeetingAudioState.h"
#include "transcription/MeetingTranscriptionService.h"
#include "transcription/PCMConverter.h"
#include "transcription/PCMMixer.h"
#include "transcription/PulseCapture.h"
#include "transcription/STTAudioSpool.h"
#include "transcription/STTReconnectPolicy.h"
#include "transcription/STTRecoveryPartial.h"
#include "transcription/STTTrace.h"
#include "transcription/SileroGate.h"
#include "transcription/TranscriptBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <QCoroTask>

#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <random>
#include <thread>

// QTest keeps the values of a data column by metatype, so the types that the tables below put into
// addColumn and QFETCH are declared to it here.
Q_DECLARE_METATYPE(PulseSinkInput)
Q_DECLARE_METATYPE(MeetingApplication)
Q_DECLARE_METATYPE(CaptureRouteChange::Recorded)

// One step of a mixer's inputs at a moment (ms): samples of one value pushed, an input added, or one removed.
struct MixStep {
    // A remove reads only the input and an add reads only the time; count and value matter to a
    // push alone. The input is a position in the order of adding, which the test turns into the
    // mixer's own id.
    enum class Kind { push, add, remove } kind;
    int input = 0;
    int count = 0;
    float value = 0;
    qint64 atMs = 0;
};
Q_DECLARE_METATYPE(MixStep)
Q_DECLARE_METATYPE(HostileSpeechServer::Behaviour)

using Decision = STTReconnectAttempts::Decision;
using Retry = STTReconnectAttempts::Retry;
using GiveUp = STTReconnectAttempts::GiveUp;

namespace {

// The tests compare whole statuses, so these strings must match the service's wording to the
// letter, dash and ellipsis included. Change both together.
const QString reconnecting = QStringLiteral("Reconnecting live transcription…");
const QString listening = QStringLiteral("Listening — meeting audio.");
const QString gaveUp = QStringLiteral("Live transcription unavailable — check your connection and try again.");

// Speech made with espeak-ng: two questions, each followed by enough silence to close the gate.
std::optional<PCMBuffer> speechFixture(const QString &folder)
{
    // Empty when the speech cannot be made; callers then skip. Two questions let the outage test
    // stream the first while connected and spool the second while the server is away.
    return spokenSentences(folder, {QStringLiteral("Tell me about a time you handled a difficult deadline."),
                                    QStringLiteral("How would you design a rate limiter for a public API?")});
}

// What the capture path makes of the first `count` chunks: the frames the stream must carry.
QList<QByteArray> gatedFrames(const QList<PCMBuffer> &chunks, qsizetype count)
{
    // Converter and gate both carry state from one chunk to the next (filter delay, part windows,
    // preroll, the quiet tail), so the count always runs from the first chunk. To get the frames
    // of a later stretch, compute the whole and compare its end; starting in the middle would give
    // other frames.
    PCMConverter converter;
    SileroGate gate = SileroGate::make();
    QList<QByteArray> frames;
    // The time passed to the gate is always 0 here. It goes into the length reported with an edge,
    // and this function keeps only the frames.
    for (qsizetype i = 0; i < count; ++i)
        if (auto converted = converter.convert(chunks.at(i))) frames.append(gate.process(*converted, 0).framesToSend);
    return frames;
}

// The commas of a braced list would split the arguments of QCOMPARE, since the preprocessor knows
// no braces. Inside the parentheses of this call they are left alone.
QList<float> floats(std::initializer_list<float> values)
{
    return QList<float>(values);
}

// Keeps what the service reports so that a test can look at it afterwards. The lists hold the full
// history in order, which lets a test check that something was never said; transcript and latest
// hold only the newest publication.
struct Listened {
    using Notice = MeetingTranscriptionService::MeetingAudioNotice;
    QStringList statuses;
    QStringList lines;
    QString transcript;
    QString latest;
    QList<Notice> notices;
    QList<double> levels;

    // The callbacks capture this object's address, so it must stay in place for as long as the
    // service may call them. The entries are matched by position: their order has to follow the
    // declaration of Listeners. The receiver of the analysis recording stays unset.
    MeetingTranscriptionService::Listeners listeners()
    {
        return {[this](const QString &line) { lines.append(line); },
                [this](const QString &t, const QString &l) {
                    transcript = t;
                    latest = l;
                },
                [this](const QString &s) { statuses.append(s); }, [this](Notice n) { notices.append(n); },
                [this](double level) { levels.append(level); }};
    }
};

// The service against the in-process stand-in, signed in, with a capture that plays the speech fixture.
struct StreamFixture {
    // Declared ahead of the service, which is built from its parts, so that it is destroyed after
    // it.
    AccountFixture account;
    // Found among the cloud's children by prepare() and owned there; null until then.
    devcloud::STTStreamState *stt = nullptr;
    // Shared with the service, so the test can still feed the capture and read its state after the
    // service has let go of it.
    std::shared_ptr<WavFileCapture> capture;
    std::unique_ptr<MeetingTranscriptionService> service;
    Listened heard;

    // Must succeed before anything else here is used: until then the capture and the service are
    // null. It does not start the service, so a test can still set faults, scripts or another base
    // URL first.
    bool prepare(const PCMBuffer &audio)
    {
        if (!account.signIn()) return false;
        stt = account.cloud.findChild<devcloud::STTStreamState *>();
        capture = std::make_shared<WavFileCapture>(audio);
        // The factory holds its own copy of the pointer and hands out the same capture at each
        // start. A test that starts twice therefore sees both runs on one object, as
        // restartIgnoresTheOldCapture does.
        auto shared = capture;
        service = std::make_unique<MeetingTranscriptionService>(*account.auth, *account.settings, account.reachability,
                                                                account.clock, [shared] { return shared; });
        return stt != nullptr;
    }

    // Plays `ms` of audio in real time on the virtual clock.
    void play(int ms)
    {
        // Goes in steps of 100 ms, so a length that is no multiple is rounded up: 1250 plays 1300.
        // It ends early when the audio does, which makes play(100000) mean "all that is left".
        // Events are processed in each step so that timers and sockets keep up with the audio.
        for (int t = 0; t < ms && !capture->atEnd(); t += 100) {
            capture->feed(100);
            account.clock.advance(100);
            QCoreApplication::processEvents();
        }
    }

    // Advances the virtual clock by stepMs between looks at the condition. Use it for whatever
    // depends on backoff or pacing; QTRY_VERIFY only lets real time pass and would leave such
    // timers waiting.
    bool waitFor(const std::function<bool()> &condition, int stepMs = 50)
    {
        return account.advanceUntil(condition, stepMs);
    }
};

} // namespace

// QTest calls the private slots in the order of declaration, and a slot whose name ends in _data
// fills the table for the slot it is named after. The class has no fields: each test builds its
// own fixtures, so none depends on what another left behind.
class LiveTranscriptionTest : public QObject {
    Q_OBJECT
private slots:
    void spoolKeepsNewestEightSeconds();
    void spoolPacesRelease();
    void reconnectDecisions_data();
    void reconnectDecisions();
    void outageBudget();
    void heldPartial_data();
    void heldPartial();
    void segmentIds_data();
    void segmentIds();
    void disabledTraceRecordsNothing();
    void traceEventReadsBack();
    void traceEventReading_data();
    void traceEventReading();
    void keytermsHeader_data();
    void keytermsHeader();
    void streamAddress_data();
    void streamAddress();
    void linear16_data();
    void linear16();
    void gatePrerollAndTail();
    void loudnessFallback();
    void converterReadsEveryFormat();
    void committedLineDedup_data();
    void committedLineDedup();
    void partialAndFinalInTranscript();
    void bannerTexts();
    void meetingStreamChoice_data();
    void meetingStreamChoice();
    void mixerAlignsAndSums_data();
    void mixerAlignsAndSums();
    void mixerKeepsTimeWithManyUnevenInputs();
    void captureRouteChange_data();
    void captureRouteChange();

    // The slots above call the parts directly and open no stream. From here on a session or the
    // whole service is started, so most of these need a signed-in account.
    void sessionStoppedWhileFetchingTicketOpensNoSocket();
    void floodOfMessagesIsHandedOnOverSeveralPasses();
    void finishEndsWhenTheSessionGoesFirst();
    void streamsSpeechAndCommitsRemoteLines();
    void outageSpoolsAndResumesWithEveryFrameOnce();
    void serviceCloseMidSpeech_data();
    void serviceCloseMidSpeech();
    void longOutageGivesUp();
    void oversizedMessagesAreTheServicesFault();
    void hostileTranscriptsAreBounded_data();
    void hostileTranscriptsAreBounded();
    void audioLevelAtMostEveryQuarterSecond();
    void terminalCloseGivesUpAtOnce();
    void restartIgnoresTheOldCapture();
    void unansweredUpgradeIsRetried();
    void streamBrokenAtOnceBacksOff_data();
    void streamBrokenAtOnceBacksOff();
    void stopDoesNotWaitForTheVoiceModel();
    void orderlyStopWaitsForTheTicket();
    void analysisRecording_data();
    void analysisRecording();
};

// The audio is 16-bit mono at 16 kHz, so 1024 bytes are 512 samples or 32 ms, and 250 such frames
// make up the full 8000 ms. The 251st forces out the frame with sequence number 0, and number 1
// becomes the head.
void LiveTranscriptionTest::spoolKeepsNewestEightSeconds()
{
    STTAudioSpool spool(8000, 1.25, STTTrace::shared());
    for (int i = 0; i < 251; ++i)
        spool.enqueue(QByteArray(1024, char(i)), 0);
    QCOMPARE(spool.backlogMs(), 8000u);
    const auto first = spool.dequeueSendable(0);
    QVERIFY(first);
    QCOMPARE(first->captureSeq, 1u); // the oldest frame went, never the newest
    QCOMPARE(first->pcm.at(0), char(1));

    // 20 bytes are 10 samples, 0.6 ms: less than a millisecond, so the frame is not queued and
    // nothing is due. 48 bytes are 1.5 ms and count as 1. The first 20 bytes are not carried over;
    // together the 68 bytes would have made 2.
    STTAudioSpool small(8000, 1.25, STTTrace::shared());
    small.enqueue(QByteArray(20, 'x'), 0);
    QCOMPARE(small.backlogMs(), 0u);
    QVERIFY(!small.nextEligibleAtMs());
    small.enqueue(QByteArray(48, 'x'), 0);
    QCOMPARE(small.backlogMs(), 1u);
}

// A backlog leaves at 1.25 times real time: a frame of 32 ms takes up 32 / 1.25 = 25.6 ms. After
// the first at 5000 the second is due at 5025.6, rounded up to 5026, and the third at 5052. The
// time of enqueueing, 1000, plays no part in it.
void LiveTranscriptionTest::spoolPacesRelease()
{
    STTAudioSpool spool(8000, 1.25, STTTrace::shared());
    for (int i = 0; i < 3; ++i)
        spool.enqueue(QByteArray(1024, 'x'), 1000);
    QVERIFY(spool.dequeueSendable(5000)); // anchor at 0: leaves at once
    QCOMPARE(spool.nextEligibleAtMs(), std::optional<quint64>(5026));
    QVERIFY(!spool.dequeueSendable(5010));
    QVERIFY(spool.dequeueSendable(5026));
    QCOMPARE(spool.nextEligibleAtMs(), std::optional<quint64>(5052));
    // Well past its due time the last frame still goes out in one call. An empty spool then has no
    // next time at all, so a caller has no timer to set.
    QVERIFY(spool.dequeueSendable(6000));
    QVERIFY(!spool.nextEligibleAtMs());
    QCOMPARE(spool.backlogMs(), 0u);
}

void LiveTranscriptionTest::reconnectDecisions_data()
{
    // Each step: close code (-1: none), time, jitter, then the decision (-1 delay: give up); "ok" resets.
    QTest::addColumn<QList<QList<int>>>("steps");
    // The delays double from 500 to 8000 ms, and the jitter is added on top: 1000 + 7 = 1007 and
    // 2000 + 250 = 2250. An ordinary close code such as 1006 is treated like no code. After five
    // retries the sixth failure gives up, though only 9.1 s have gone by.
    QTest::newRow("backoff then give up")
        << QList<QList<int>>{{-1, 0, 0, 500, 1},       {-1, 1000, 7, 1007, 2}, {-1, 2000, 250, 2250, 3},
                             {1006, 5000, 0, 4000, 4}, {-1, 9000, 0, 8000, 5}, {-1, 9100, 0, -1, 0}};
    // A success resets both the delay and the count: the failure after it is attempt 1 with 500 ms
    // again, not attempt 3 with 2000.
    QTest::newRow("success starts over") << QList<QList<int>>{
        {-1, 0, 0, 500, 1}, {-1, 600, 0, 1000, 2}, {0, 0, 0, 0, 0}, {-1, 2000, 0, 500, 1}};
    // A refused ticket is worth one retry, as a new ticket may be accepted. A second refusal in
    // the same outage gives up at once, and only a success in between allows another try.
    QTest::newRow("ticket refused twice") << QList<QList<int>>{{4401, 0, 3, 503, 1}, {4401, 700, 0, -1, 0}};
    QTest::newRow("ticket refused after success")
        << QList<QList<int>>{{4401, 0, 0, 500, 1}, {0, 0, 0, 0, 0}, {4401, 900, 0, 500, 1}};
    // These codes are final from the first time on, with none of the retries used, and also in the
    // middle of an outage, as the 4430 row shows.
    QTest::newRow("4403") << QList<QList<int>>{{4403, 0, 0, -1, 0}};
    QTest::newRow("4429") << QList<QList<int>>{{4429, 0, 0, -1, 0}};
    QTest::newRow("4430 after a retry") << QList<QList<int>>{{-1, 0, 0, 500, 1}, {4430, 100, 0, -1, 0}};
    // The window is 30 s from the first failure, not from the last one. Starting at 1000 it ends
    // at 31000: a failure at that moment gives up, one at 30999 still gets its retry.
    QTest::newRow("window over") << QList<QList<int>>{{-1, 1000, 0, 500, 1}, {-1, 31000, 0, -1, 0}};
    QTest::newRow("window nearly over") << QList<QList<int>>{{-1, 1000, 0, 500, 1}, {-1, 30999, 0, 1000, 2}};
}

void LiveTranscriptionTest::reconnectDecisions()
{
    QFETCH(QList<QList<int>>, steps);
    // One object for all steps of a row, since the count, the start of the outage and an earlier
    // ticket refusal are what the steps build up.
    STTReconnectAttempts attempts;
    for (const QList<int> &step : steps) {
        // Code 0 stands for a success; the other numbers of such a step are not read.
        if (step.at(0) == 0) {
            attempts.succeeded();
            continue;
        }
        // A negative code becomes "no close code", which is how a connection lost without a close
        // frame is reported. A negative delay in turn stands for giving up, as no retry has one.
        const std::optional<int> code = step.at(0) < 0 ? std::nullopt : std::optional(step.at(0));
        const Decision decision = attempts.decide(code, quint64(step.at(1)), quint64(step.at(2)));
        const Decision expected =
            step.at(3) < 0 ? Decision(GiveUp{}) : Decision(Retry{quint64(step.at(3)), step.at(4)});
        QCOMPARE(decision == expected, true);
    }
}

// What is left of the 30 s window: 30'000 less the time since the outage began, 30'000 - 29'999 =
// 1 at the last moment. It stops at 0 rather than wrapping round, which matters because the values
// are unsigned. Without an outage there is no budget to report.
void LiveTranscriptionTest::outageBudget()
{
    using namespace STTReconnectPolicy;
    QVERIFY(!remainingEpisodeMs(std::nullopt, 5));
    QCOMPARE(remainingEpisodeMs(1000, 1000), std::optional<quint64>(30'000));
    QCOMPARE(remainingEpisodeMs(1000, 30'999), std::optional<quint64>(1));
    QCOMPARE(remainingEpisodeMs(1000, 31'000), std::optional<quint64>(0));
    QCOMPARE(remainingEpisodeMs(1000, 90'000), std::optional<quint64>(0));
}

// A partial that was on screen when the connection broke is compared with the next final. If the
// final contains it, or starts with at least ten characters of its end, it is dropped, since its
// words are already there; otherwise it is committed as a line of its own so that nothing said is
// lost.
void LiveTranscriptionTest::heldPartial_data()
{
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("committedSeparately");
    QTest::newRow("contained") << "design a rate"
                               << "How would you design a rate limiter?" << false;
    // Both sides are compared in lower case with punctuation read as a break between words:
    // "DESIGN, a-rate!" becomes "design a rate", which the final contains.
    QTest::newRow("case and punctuation vanish") << "DESIGN, a-rate!"
                                                 << "how would you design a rate limiter" << false;
    // The shared part is "about your", ten characters with the space. In the next row it is "bout
    // your", nine, which is one too few, so that partial is kept.
    QTest::newRow("overlap of 10") << "tell me about your"
                                   << "about your last project" << false;
    QTest::newRow("overlap of 9") << "what is the bout your"
                                  << "bout your x" << true;
    QTest::newRow("unrelated") << "tell me about yourself"
                               << "next question please" << true;
    // Characters as a reader sees them: an accent typed as a combining mark belongs to its letter.
    QTest::newRow("decomposed accents, final precomposed")
        << QString::fromUtf8("re\u0301sume\u0301 review") << QString::fromUtf8("the r\u00e9sum\u00e9 review went well")
        << false;
    // The accented and the plain letter count as different, so "cafe latte" is not found here.
    // Dropping the mark like punctuation would have made the two equal and lost the partial.
    QTest::newRow("an accent is no word break")
        << QString::fromUtf8("cafe\u0301 latte") << QStringLiteral("cafe latte please") << true;
    // Unicode has no single code point for q with an acute, so normalising leaves the mark on its
    // own. A search by code units would find "ask q" in the final; by characters the last letter
    // differs.
    QTest::newRow("a mark makes the last letter another one")
        << QStringLiteral("ask q") << QString::fromUtf8("ask q\u0301 now") << true;
    // Each of these five letters takes two UTF-16 units. The overlap is ten units but only five
    // characters, below the ten needed.
    QTest::newRow("overlap counts characters, not code units")
        << QString::fromUtf8("say \U00010400\U00010401\U00010402\U00010403\U00010404")
        << QString::fromUtf8("\U00010400\U00010401\U00010402\U00010403\U00010404 next") << true;
    // The family is one visible sign made of three emoji and two joiners. All of it has to go,
    // joiners included, to leave "great question".
    QTest::newRow("emoji vanish like punctuation")
        << QString::fromUtf8("great \U0001F468\u200D\U0001F469\u200D\U0001F467 question")
        << QStringLiteral("great question about teams") << false;
}

void LiveTranscriptionTest::heldPartial()
{
    QFETCH(QString, partial);
    QFETCH(QString, final);
    QFETCH(bool, committedSeparately);
    STTRecoveryPartial held;
    // The white space added around the partial must be gone in the result, which is compared with
    // the bare text below.
    held.freeze(QStringLiteral("  ") + partial + QStringLiteral("\n"));
    held.freeze(QStringLiteral("a later partial")); // the first one of an outage wins
    const auto resolved = held.resolve(final);
    QCOMPARE(resolved.has_value(), committedSeparately);
    if (resolved) QCOMPARE(*resolved, partial);
    // Resolving uses the held partial up whichever way it was decided, so it cannot be committed a
    // second time later.
    QVERIFY(!held.takeForCommit());
}

void LiveTranscriptionTest::segmentIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("kept");
    // An id is kept only in its exact form: a ULID of 26 upper-case characters without I, or a
    // plain UUID. Twenty-six characters of five bits are 130 bits for a value of 128, so the first
    // may be 7 at most, and one that starts with 8 is refused.
    QTest::newRow("ulid") << "01ARZ3NDEKTSV4RRFFQ69G5FAV" << true;
    QTest::newRow("ulid lower case") << "01arz3ndektsv4rrffq69g5fav" << false;
    QTest::newRow("ulid starting with 8") << "81ARZ3NDEKTSV4RRFFQ69G5FAV" << false;
    QTest::newRow("ulid with I") << "01ARZ3NDEKTSV4RRFFQ69G5FAI" << false;
    QTest::newRow("25 characters") << "01ARZ3NDEKTSV4RRFFQ69G5FA" << false;
    QTest::newRow("27 characters") << "01ARZ3NDEKTSV4RRFFQ69G5FAVV" << false;
    QTest::newRow("uuid lower case") << "3f2504e0-4f89-41d3-9a0c-0305e82c3301" << true;
    QTest::newRow("uuid in braces") << "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}" << false;
    QTest::newRow("garbage") << "seg 1" << false;
}

void LiveTranscriptionTest::segmentIds()
{
    QFETCH(QString, id);
    QFETCH(bool, kept);
    const auto result = STTTrace::sanitizedSegmentId(id);
    QCOMPARE(result.has_value(), kept);
    // A valid id comes back unchanged. Others are refused outright rather than repaired.
    if (kept) QCOMPARE(*result, id);
    QVERIFY(!STTTrace::sanitizedSegmentId(std::nullopt));
}

// The shared trace is one object for the whole process, and it is off unless something turns it
// on. While it is off, the record calls must leave no event behind.
void LiveTranscriptionTest::disabledTraceRecordsNothing()
{
    STTTrace::shared().recordLaneFailed(STTTraceReason::sendError, 4401);
    STTTrace::shared().recordConnected(3);
    QVERIFY(!STTTrace::shared().enabled());
    QVERIFY(STTTrace::shared().events().isEmpty());

    // Fields that were not set are left out of the JSON instead of being written as null or 0.
    // Only the kind, the sequence number and the time are always there.
    STTTraceEvent bare;
    bare.seq = 4;
    bare.tsMs = 9;
    const QStringList keys = bare.toJson().keys();
    QCOMPARE(keys, (QStringList{"kind", "seq", "ts_ms"}));
}

void LiveTranscriptionTest::traceEventReadsBack()
{
    // Each optional field gets a value of its own, so that a field that is not written, not read
    // or mixed up with another shows in the comparison at the end. A field added to the event
    // belongs here and in the key list below.
    STTTraceEvent full;
    full.seq = 7;
    full.tsMs = 123456;
    full.kind = STTTraceEvent::Kind::finalReceived;
    full.streamEpoch = 3;
    full.reasonCode = STTTraceReason::wsClosed;
    full.attempt = 2;
    full.backoffMs = 1000;
    full.downtimeMs = 4200;
    full.valueMs = 17;
    full.replayedMs = 800;
    full.latencySinceLastAudioMs = 350;
    full.charLen = 42;
    full.provider = STTTraceProvider::assemblyai;
    full.boundary = STTTraceBoundary::endOfTurn;
    full.segmentId = QStringLiteral("01ARZ3NDEKTSV4RRFFQ69G5FAV");
    full.durationMs = 2500;
    full.source = STTTraceAudioSource::system;
    full.infoCode = STTTraceInfoCode::dualDegraded;
    full.closeCode = 4429;

    // QJsonObject keeps its keys sorted, so the list below is in alphabetical order whatever order
    // toJson() writes in. Two names differ from their fields: attempt is stored as "n" and
    // infoCode as "code".
    const QJsonObject json = full.toJson();
    QCOMPARE(json.keys(),
             (QStringList{"backoff_ms", "boundary", "char_len", "close_code", "code", "downtime_ms", "duration_ms",
                          "kind", "latency_since_last_audio_ms", "n", "provider", "reason_code", "replayed_ms",
                          "segment_id", "seq", "source", "stream_epoch", "ts_ms", "value_ms"}));
    QCOMPARE(json.value("kind").toString(), "final_received");
    QCOMPARE(json.value("provider").toString(), "assemblyai");
    QCOMPARE(json.value("boundary").toString(), "end_of_turn");
    QCOMPARE(json.value("source").toString(), "system");
    QCOMPARE(json.value("reason_code").toString(), "ws_closed");
    QCOMPARE(json.value("code").toString(), "dual_degraded");
    // Through text, as a stored trace would be read.
    const auto read = STTTraceEvent::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    QVERIFY(read);
    QCOMPARE(*read, full);

    // The opposite case: an event with no optional field must read back with those fields still
    // empty, not filled with zeros.
    STTTraceEvent bare;
    bare.kind = STTTraceEvent::Kind::captureRebuildGap;
    QCOMPARE(STTTraceEvent::fromJson(bare.toJson()), std::optional(bare));
}

// Reading is all or nothing. One missing required key, unknown name, wrong type, negative length
// or fraction refuses the whole event, even where the bad field is optional.
void LiveTranscriptionTest::traceEventReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::newRow("required keys only") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_close"})") << true;
    QTest::newRow("no seq") << QByteArray(R"({"ts_ms":2,"kind":"gate_close"})") << false;
    QTest::newRow("no ts_ms") << QByteArray(R"({"seq":1,"kind":"gate_close"})") << false;
    QTest::newRow("no kind") << QByteArray(R"({"seq":1,"ts_ms":2})") << false;
    QTest::newRow("unknown kind") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_ajar"})") << false;
    QTest::newRow("unknown provider") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_open","provider":"whisper"})")
                                      << false;
    QTest::newRow("unknown boundary") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_open","boundary":"eof"})")
                                      << false;
    QTest::newRow("unknown source") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_open","source":"tv"})") << false;
    QTest::newRow("number as text") << QByteArray(R"({"seq":"1","ts_ms":2,"kind":"gate_open"})") << false;
    QTest::newRow("negative duration") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"gate_close","duration_ms":-5})")
                                       << false;
    QTest::newRow("fractional attempt") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"reconnect_attempt","n":1.5})")
                                        << false;
    QTest::newRow("segment id not text") << QByteArray(R"({"seq":1,"ts_ms":2,"kind":"final_received","segment_id":5})")
                                         << false;
}

void LiveTranscriptionTest::traceEventReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    // Text that did not parse as an object would become an empty object here, which the missing
    // keys then refuse.
    QCOMPARE(STTTraceEvent::fromJson(QJsonDocument::fromJson(json).object()).has_value(), reads);
}

void LiveTranscriptionTest::keytermsHeader_data()
{
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QStringList>("sent"); // empty: no header
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QStringLiteral("term%1").arg(i));
    QStringList long24;
    for (int i = 0; i < 24; ++i)
        long24.append(QStringLiteral("%1").arg(i, 2, 10, QChar(u'0')) + QString(48, u'x'));
    QTest::newRow("empty") << QStringList{} << QStringList{};
    QTest::newRow("blank") << QStringList{" ", "\n"} << QStringList{};
    // At most 24 terms are sent, and the first ones win, so the order of the list is an order of
    // importance.
    QTest::newRow("first 24") << thirty << thirty.mid(0, 24);
    // Terms that differ only in case count as one, and the spelling that came first is the one
    // sent.
    QTest::newRow("case duplicates") << QStringList{"GraphQL", "graphql", "Rust"} << QStringList{"GraphQL", "Rust"};
    // The first is 51 characters long. The second has only 41, but each é takes two bytes in
    // UTF-8, which makes 81 bytes, so length is limited in bytes too. The third holds a tab. The
    // last is valid once its spaces are trimmed.
    QTest::newRow("invalid dropped, trimmed kept")
        << QStringList{QString(51, u'a'), QString(40, QChar(0x00E9)) + "x", "a\tb", "  Kafka  "}
        << QStringList{"Kafka"};
    QTest::newRow("cut to 1536 bytes") << long24 << long24.mid(0, 1536 / 53);
}

void LiveTranscriptionTest::keytermsHeader()
{
    QFETCH(QStringList, terms);
    QFETCH(QStringList, sent);
    const auto header = CloudSTTSession::vocabularyHeader(terms);
    // When no term survives there is no header at all, rather than one with an empty list.
    QCOMPARE(header.has_value(), !sent.isEmpty());
    if (!header) return;
    const QByteArray json = QByteArray::fromBase64(*header);
    // The limit is on the JSON before base64, which adds a third to it on the wire.
    QVERIFY(json.size() <= 1536);
    QStringList decoded;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        decoded.append(v.toString());
    QCOMPARE(decoded, sent);
}

void LiveTranscriptionTest::streamAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected"); // empty: refused
    // Only scheme, host and port come from the base address. Its path and query are replaced,
    // https becomes wss, and the space in the ticket is escaped.
    QTest::newRow("https with a path") << "https://api.example.com:8443/base/v2?x=1"
                                       << "wss://api.example.com:8443/v1/stt/stream?ticket=t%20k&mode_id=coding&"
                                          "source=system&client_session_id=abc";
    QTest::newRow("upper-case https") << "HTTPS://api.example.com"
                                      << "wss://api.example.com/v1/stt/stream?ticket=t%20k&mode_id=coding&"
                                         "source=system&client_session_id=abc";
    // Plain http is accepted for a loopback address, where the ticket does not leave the machine.
    // Any other http host is refused, as the ticket would cross the network in clear text in the
    // address.
    QTest::newRow("loopback http") << "http://127.0.0.1:9000"
                                   << "ws://127.0.0.1:9000/v1/stt/stream?ticket=t%20k&mode_id=coding&"
                                      "source=system&client_session_id=abc";
    QTest::newRow("remote http keeps the ticket home") << "http://api.example.com"
                                                       << "";
    QTest::newRow("no host") << "https://"
                             << "";
}

void LiveTranscriptionTest::streamAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    // The ticket "t k" has a space so that a missing escape would show in the result.
    const CloudSTTSession::Options options{"coding", {}, AudioSource::system, "abc"};
    const auto url = CloudSTTSession::streamURL(QUrl(base), QStringLiteral("t k"), options);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url) QCOMPARE(url->toString(QUrl::FullyEncoded), expected);

    // An empty mode and an absent source leave their parameters out instead of sending them empty.
    // A client id of 100 characters is cut to 64, not refused.
    const CloudSTTSession::Options bare{"", {}, std::nullopt, QString(100, u'a')};
    const auto short64 = CloudSTTSession::streamURL(QUrl("https://h.example"), "t", bare);
    QCOMPARE(short64->query(), QStringLiteral("ticket=t&client_session_id=") + QString(64, u'a'));
}

void LiveTranscriptionTest::linear16_data()
{
    QTest::addColumn<float>("sample");
    QTest::addColumn<int>("value");
    // Samples are limited to ±1 and multiplied by 32767, so the lowest value is -32767 and never
    // -32768. The limit has to come before the conversion, because turning a float that is out of
    // range into an integer is undefined in C++.
    QTest::newRow("above full scale") << 1.5f << 32767;
    QTest::newRow("below full scale") << -1.5f << -32767;
    // 0.5 × 32767 is 16383.5; the fraction is cut off, not rounded. In the next row -0.33 becomes
    // 0 for the same reason, where rounding down would give -1.
    QTest::newRow("half") << 0.5f << 16383;
    QTest::newRow("tiny negative") << -0.00001f << 0;
    // NaN passes any test against the limits as false, so it needs a case of its own and becomes
    // silence.
    QTest::newRow("not a number") << std::nanf("") << 0;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 32767;
}

void LiveTranscriptionTest::linear16()
{
    QFETCH(float, sample);
    QFETCH(int, value);
    const QByteArray bytes = SileroGate::linear16(&sample, 1);
    QCOMPARE(bytes.size(), 2);
    // Puts the value together from low byte and high byte by hand, so the test pins little-endian
    // order whatever the byte order of the machine.
    QCOMPARE(int(qint16(quint16(quint8(bytes[0])) | quint16(quint8(bytes[1])) << 8)), value);
}

void LiveTranscriptionTest::gatePrerollAndTail()
{
    // Each window's first sample says whether it is speech.
    auto window = [](float p) { return QList<float>(SileroGate::windowSamples, p); };
    SileroGate gate(0.5f, [](const QList<float> &frame) { return frame.last(); });

    // 511 samples are one short of a window, so nothing is scored yet; the single sample after
    // them completes it. Part windows must be kept between calls, since captures do not deliver in
    // multiples of 512.
    auto half = gate.process(QList<float>(511, 0.0f), 0);
    QVERIFY(half.framesToSend.isEmpty());
    QCOMPARE(gate.process(QList<float>(1, 0.0f), 0).framesToSend.size(), 0); // a full silent window, held

    // With the window above, 20 quiet ones have passed. The gate keeps only the latest few of them
    // as preroll and sends them ahead of the first speech, so that the soft start of a word is not
    // cut off.
    for (int i = 0; i < 19; ++i)
        QVERIFY(gate.process(window(0.1f), 100).framesToSend.isEmpty());
    auto opened = gate.process(window(0.5f), 1000); // exactly the threshold counts as speech
    QCOMPARE(opened.framesToSend.size(), SileroGate::prerollFrames + 1);
    QCOMPARE(opened.edges, (QList<STTGateEdge>{{STTGateEdge::Type::opened, 0}}));

    // 37 quiet windows and speech again: all sent, no edge.
    for (int i = 0; i < 37; ++i) {
        auto out = gate.process(window(0.2f), 1100);
        QCOMPARE(out.framesToSend.size(), 1);
        QVERIFY(out.edges.isEmpty());
    }
    QCOMPARE(gate.process(window(0.9f), 1200).framesToSend.size(), 1);
    // 38 quiet windows: all sent, the 38th closes; the 39th is held back.
    for (int i = 0; i < 37; ++i)
        QVERIFY(gate.process(window(0.2f), 1300).edges.isEmpty());
    auto closing = gate.process(window(0.2f), 2500);
    QCOMPARE(closing.framesToSend.size(), 1);
    // 38 windows of 32 ms are about 1.2 s of quiet. The length on the edge is by the clock passed
    // in, from the opening at 1000 to 2500, and so includes the quiet tail.
    QCOMPARE(closing.edges, (QList<STTGateEdge>{{STTGateEdge::Type::closed, 1500}}));
    QVERIFY(gate.process(window(0.2f), 2600).framesToSend.isEmpty());

    // The clock goes backwards here: opened at 5000, closed at 10. The length has to come out as 0
    // and not as a negative or a huge unsigned number.
    SileroGate early(0.5f, [](const QList<float> &frame) { return frame.last(); });
    early.process(window(1.0f), 5000);
    for (int i = 0; i < 38; ++i) {
        auto out = early.process(window(0.0f), 10);
        if (i == 37) QCOMPARE(out.edges, (QList<STTGateEdge>{{STTGateEdge::Type::closed, 0}}));
    }
}

// Used in place of the model: it answers 1 or 0 by comparing the level with 0.003, that value
// included. Both answers are clear of the gate's threshold of 0.5.
void LiveTranscriptionTest::loudnessFallback()
{
    QCOMPARE(SileroGate::loudness({}), 0.0f);
    QCOMPARE(SileroGate::loudness(QList<float>(576, 0.0f)), 0.0f);
    QCOMPARE(SileroGate::loudness(QList<float>(576, 0.003f)), 1.0f);
    QCOMPARE(SileroGate::loudness(QList<float>(576, 0.0029f)), 0.0f);
    // The buffer is 64 samples of earlier audio followed by a window of 512. Only the 64 are loud;
    // if they counted, the window after a loud one would pass as speech.
    QList<float> loudThenQuiet(576, 0.5f);
    std::fill(loudThenQuiet.begin() + 64, loudThenQuiet.end(), 0.0f);
    QCOMPARE(SileroGate::loudness(loudThenQuiet), 0.0f); // only the last 512 samples count
}

void LiveTranscriptionTest::converterReadsEveryFormat()
{
    PCMConverter converter;
    // 16 kHz mono float is already the target format, yet it is not copied blindly: a NaN becomes
    // 0 so that it cannot spoil the sums later on. The 16 below is four floats of four bytes.
    PCMBuffer passthrough{16000, 1, PCMBuffer::SampleType::float32, {}};
    const QList<float> samples = floats({0.25f, -0.5f, std::nanf(""), 1.0f});
    passthrough.data = QByteArray(reinterpret_cast<const char *>(samples.constData()), 16);
    QCOMPARE(*converter.convert(passthrough), floats({0.25f, -0.5f, 0.0f, 1.0f})); // no spike from NaN

    // Already 16 kHz mono but 16-bit integer: converted to float, not passed on as it is (the gate would drop it).
    PCMBuffer integers{16000, 1, PCMBuffer::SampleType::int16, {}};
    // Integers are divided by 32768, so the lowest one gives exactly -1.0 and 16384 gives 0.5.
    const qint16 values[] = {16384, -32768, 0};
    integers.data = QByteArray(reinterpret_cast<const char *>(values), sizeof values);
    QCOMPARE(*converter.convert(integers), floats({0.5f, -1.0f, 0.0f}));

    // 48 kHz stereo 16-bit: converted, not dropped. A steady tone keeps its level through the resampler.
    PCMBuffer stereo{48000, 2, PCMBuffer::SampleType::int16, {}};
    double produced = 0;
    double energy = 0;
    for (int block = 0; block < 50; ++block) {
        // A block is 10 ms: 480 frames of two channels at two bytes each, 1920 bytes. Fifty blocks
        // are half a second, which is 8000 samples at 16 kHz.
        stereo.data.resize(480 * 2 * 2);
        for (int i = 0; i < 480; ++i) {
            // The phase runs on from block to block (block × 480 + i), so the tone has no jumps at
            // the seams. Both channels get the same value, so mixing them to mono keeps the level.
            const auto v = qint16(16384 * std::sin(2 * M_PI * 440 * (block * 480 + i) / 48000.0));
            std::memcpy(stereo.data.data() + i * 4, &v, 2);
            std::memcpy(stereo.data.data() + i * 4 + 2, &v, 2);
        }
        const auto out = converter.convert(stereo);
        QVERIFY(out);
        // A block of 10 ms is 160 samples at the new rate. The extra 256 leave room for what the
        // resampler held back and now releases.
        QVERIFY(out->size() <= 160 + 256);
        produced += double(out->size());
        for (float x : *out)
            energy += double(x) * x;
    }
    // The resampler holds back its filter delay, no more: the stream stays continuous across buffers.
    QVERIFY2(produced > 7600 && produced <= 8000, qPrintable(QString::number(produced)));
    // A sine with a peak of 16384, half of full scale, has an RMS of 0.5 / √2 = 0.354. Dividing by
    // the samples produced keeps the delay at the start from counting as silence.
    QVERIFY(std::abs(std::sqrt(energy / produced) - 0.5 / std::sqrt(2.0)) < 0.05);

    // A format with no channels is refused; there would be no frame size to divide the data by.
    QVERIFY(!converter.convert(PCMBuffer{48000, 0, PCMBuffer::SampleType::int16, QByteArray(8, '\0')}));
}

void LiveTranscriptionTest::committedLineDedup_data()
{
    // Committed in order; the last column says which were accepted.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("segmentIds"); // "" for none
    QTest::addColumn<QList<bool>>("accepted");
    // A segment id decides before the text does: the same id is refused even with other words, and
    // a new id is accepted even with the same words, since someone may really say a thing twice.
    QTest::newRow("same segment id twice")
        << QStringList{"one", "two"} << QStringList{"s1", "s1"} << QList<bool>{true, false};
    QTest::newRow("new segment id repeats text")
        << QStringList{"one", "one"} << QStringList{"s1", "s2"} << QList<bool>{true, true};
    // Without an id the text has to decide. A repeat of the very last line is refused whatever its
    // length.
    QTest::newRow("equal to the last line")
        << QStringList{"short", "short"} << QStringList{"", ""} << QList<bool>{true, false};
    // Further back, a short line is accepted again, as brief answers do recur in speech. The long
    // line of the next row is refused in the same place.
    QTest::newRow("short repeat of second-to-last")
        << QStringList{"short", "other", "short"} << QStringList{"", "", ""} << QList<bool>{true, true, true};
    QTest::newRow("long repeat of second-to-last") << QStringList{"a much longer line", "other", "a much longer line"}
                                                   << QStringList{"", "", ""} << QList<bool>{true, true, false};
    QTest::newRow("case and edge punctuation") << QStringList{"Tell me about React", "x", "  tell me about react?!"}
                                               << QStringList{"", "", ""} << QList<bool>{true, true, false};
    // Case and punctuation at the ends are ignored, but a comma inside makes it another line.
    QTest::newRow("inner punctuation differs") << QStringList{"Tell me about React", "x", "Tell me, about React"}
                                               << QStringList{"", "", ""} << QList<bool>{true, true, true};
    // Only the last three lines are searched. Here they are a, b and c, and the equal one lies
    // just before them.
    QTest::newRow("beyond the last three")
        << QStringList{"Tell me about React", "a", "b", "c", "Tell me about React"} << QStringList{"", "", "", "", ""}
        << QList<bool>{true, true, true, true, true};
    QTest::newRow("blank") << QStringList{"  "} << QStringList{""} << QList<bool>{false};
}

void LiveTranscriptionTest::committedLineDedup()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, segmentIds);
    QFETCH(QList<bool>, accepted);
    AccountFixture account;
    // No capture is given, which is enough because the service is never started: lines go straight
    // to the function under test. All rows build a new service, so the lines of one row are not
    // seen by the next.
    MeetingTranscriptionService service(*account.auth, *account.settings, account.reachability, account.clock, {});
    for (int i = 0; i < texts.size(); ++i) {
        const std::optional<QString> id = segmentIds.at(i).isEmpty() ? std::nullopt : std::optional(segmentIds.at(i));
        QCOMPARE(service.appendCommittedLine(texts.at(i), id), accepted.at(i));
    }
}

void LiveTranscriptionTest::partialAndFinalInTranscript()
{
    AccountFixture account;
    MeetingTranscriptionService service(*account.auth, *account.settings, account.reachability, account.clock, {});
    Listened heard;
    // Set by hand because start(), which normally takes the listeners, would open a capture and a
    // stream as well.
    service.m_listeners = heard.listeners();

    service.publishTranscript();
    QTRY_COMPARE(heard.transcript, QString());
    // A partial is trimmed and shown as the latest line with its speaker, but not committed: no
    // line has been reported up to here. The publication comes through the event loop, so the
    // checks wait for it.
    service.handleTranscript(QStringLiteral("  what is  "), false, std::nullopt);
    QTRY_COMPARE(heard.latest, QStringLiteral("Remote: what is"));
    service.handleTranscript(QStringLiteral("What is a closure?"), true, QStringLiteral("01ARZ3NDEKTSV4RRFFQ69G5FAV"));
    QTRY_COMPARE(heard.lines, QStringList{"What is a closure?"});
    QCOMPARE(heard.transcript, QStringLiteral("Remote: What is a closure?"));

    service.handleTranscript(QStringLiteral("What is a closure?"), false, std::nullopt); // equal to the last line
    service.handleTranscript(QStringLiteral(" "), true, std::nullopt);                   // empty final: no effect
    // Lets a publication that is already queued run. Without it the check below would pass before
    // a wrong one could arrive.
    QTest::qWait(0);
    QCOMPARE(heard.transcript, QStringLiteral("Remote: What is a closure?"));

    for (int i = 0; i < 81; ++i) {
        if (i % 20 == 0) account.clock.advance(1000); // finals spread over seconds, as speech brings them
        service.handleTranscript(QStringLiteral("line %1").arg(i), true, std::nullopt);
    }
    QCOMPARE(service.committedLines().size(), 80);
    QCOMPARE(service.committedLines().first(), QStringLiteral("line 1"));
}

// Only a failure needs a banner; the states on the way to a working capture have none.
void LiveTranscriptionTest::bannerTexts()
{
    QVERIFY(!MeetingAudioBanner::message(MeetingAudioState::notRequested));
    QVERIFY(!MeetingAudioBanner::message(MeetingAudioState::starting));
    QVERIFY(!MeetingAudioBanner::message(MeetingAudioState::active));
    QVERIFY(
        MeetingAudioBanner::message(MeetingAudioState::captureFailed)->startsWith("Could not capture meeting audio."));
}

void LiveTranscriptionTest::meetingStreamChoice_data()
{
    const PulseSinkInput zoom{4, 0, QStringLiteral("ZOOM VoiceEngine"), QStringLiteral("zoom"), 900};
    const PulseSinkInput zoomAgain{9, 1, QStringLiteral("ZOOM VoiceEngine"), QStringLiteral("zoom"), 900};
    // This stream has no name and another process id, so only its binary ties it to the
    // application. An application is recognised when any one of its marks fits: process, binary or
    // name.
    const PulseSinkInput zoomRinging{11, 0, {}, QStringLiteral("zoom"), 901};
    const PulseSinkInput music{5, 0, QStringLiteral("Music"), QStringLiteral("player"), 77};
    const PulseSinkInput browser{6, 0, QStringLiteral("Firefox"), QStringLiteral("FIREFOX-ESR"), 300};
    const MeetingApplication byName{QStringLiteral("Zoom"), 0, {}, {QStringLiteral("zoom voiceengine")}};
    const MeetingApplication byNameOrBinary{
        QStringLiteral("Zoom"), 0, {QStringLiteral("zoom")}, {QStringLiteral("zoom voiceengine")}};
    const MeetingApplication byBinary{QStringLiteral("Browser"), 0, {QStringLiteral("firefox-esr")}, {}};
    const MeetingApplication byProcess{QStringLiteral("Player"), 77, {}, {}};

    QTest::addColumn<QList<PulseSinkInput>>("inputs");
    QTest::addColumn<QList<MeetingApplication>>("applications");
    QTest::addColumn<QString>("playing");         // the application chosen, empty for none
    QTest::addColumn<QList<quint32>>("recorded"); // its streams, by index
    QTest::newRow("name, any case") << QList{music, zoom} << QList{byName} << "Zoom" << QList<quint32>{4};
    QTest::newRow("binary, any case") << QList{zoom, browser} << QList{byBinary} << "Browser" << QList<quint32>{6};
    QTest::newRow("process id") << QList{zoom, music} << QList{byProcess} << "Player" << QList<quint32>{5};
    QTest::newRow("not playing") << QList{music} << QList{byName, byBinary} << "" << QList<quint32>{};
    // The streams come out in the order in which the server lists them, 9 before 4, not sorted by
    // index.
    QTest::newRow("every stream of it, and no other")
        << QList{zoomAgain, music, zoom, browser} << QList{byName} << "Zoom" << QList<quint32>{9, 4};
    QTest::newRow("streams known by different names")
        << QList{zoomRinging, music, zoom} << QList{byNameOrBinary} << "Zoom" << QList<quint32>{11, 4};
    // The order of the applications decides, not that of the streams: Zoom's stream is listed
    // first, yet the browser is chosen because it comes first among the applications.
    QTest::newRow("first application first")
        << QList{zoom, browser} << QList{byBinary, byName} << "Browser" << QList<quint32>{6};
}

void LiveTranscriptionTest::meetingStreamChoice()
{
    QFETCH(QList<PulseSinkInput>, inputs);
    QFETCH(QList<MeetingApplication>, applications);
    QFETCH(QString, playing);
    QFETCH(QList<quint32>, recorded);
    const std::optional<MeetingApplication> chosen = playingApplication(inputs, applications);
    QCOMPARE(chosen ? chosen->displayName : QString(), playing);
    QList<quint32> streams;
    // Without a chosen application the list stays empty, which is what the "not playing" row
    // expects.
    if (chosen)
        for (const PulseSinkInput &input : applicationStreams(inputs, *chosen))
            streams.append(input.index);
    QCOMPARE(streams, recorded);
}

void LiveTranscriptionTest::mixerAlignsAndSums_data()
{
    using Kind = MixStep::Kind;
    const auto push = [](int input, int count, float value, qint64 atMs = 0) {
        return MixStep{Kind::push, input, count, value, atMs};
    };
    QTest::addColumn<int>("inputs");
    QTest::addColumn<QList<MixStep>>("steps"); // the mix is taken after each
    QTest::addColumn<QList<int>>("taken");     // how much each take gave
    QTest::addColumn<QList<float>>("mix");     // everything taken, in order
    // The mixer waits 100 ms for an input that brings nothing.
    QTest::newRow("one input passes through") << 1 << QList{push(0, 3, 0.25f)} << QList{3} << QList<float>(3, 0.25f);
    // The mix goes only as far as the shorter input. After the second push that is two samples;
    // the third push lets the remaining one out, and one sample of the second input is left
    // waiting.
    QTest::newRow("summed as far as both came") << 2 << QList{push(0, 3, 0.25f), push(1, 2, 0.5f), push(1, 2, 0.5f)}
                                                << QList{0, 2, 1} << QList<float>(3, 0.75f);
    // 0.75 + 0.5 is 1.25 and comes out as 1; the negative pair comes out as -1.
    QTest::newRow("sums clip") << 2 << QList{push(0, 2, 0.75f), push(1, 2, 0.5f), push(0, 1, -0.75f), push(1, 1, -0.5f)}
                               << QList{0, 2, 0, 1} << QList<float>{1, 1, -1};
    // The silent one comes back at the end of what was handed on: its audio lines up with what the other
    // plays then.
    QTest::newRow("a stalled input holds the mix back no longer than the wait")
        << 2
        << QList{push(0, 4, 0.25f), push(0, 1, 0.25f, 99), push(0, 1, 0.25f, 100), push(1, 2, 0.5f, 150),
                 push(0, 2, 0.25f, 160)}
        << QList{0, 0, 6, 0, 2} << (QList<float>(6, 0.25f) << 0.75f << 0.75f);
    // The server sends one stream's audio late and all at once: none of it is lost, and the others'
    // audio is not held back for it, nor mixed again.
    QTest::newRow("a late burst is mixed whole after what was handed on without it")
        << 2 << QList{push(0, 2, 0.25f),     push(1, 2, 0.5f),       push(0, 2, 0.25f, 64), push(0, 2, 0.25f, 128),
                      push(1, 4, 0.5f, 140), push(0, 2, 0.25f, 192), push(0, 2, 0.25f, 256)}
        << QList{0, 2, 0, 4, 0, 2, 2} << (QList<float>(2, 0.75f) << QList<float>(4, 0.25f) << QList<float>(4, 0.75f));
    // While both are there only one sample can be mixed. Removing the first input frees the other
    // two at once, without the 100 ms wait, and its 0.25 stays in the first.
    QTest::newRow("a removed input holds nothing back, and what it gave stays")
        << 2 << QList{push(1, 3, 0.5f), push(0, 1, 0.25f), MixStep{Kind::remove, 0}} << QList{0, 1, 2}
        << QList<float>{0.75f, 0.5f, 0.5f};
    // The new input has no past, so its first sample belongs to position four, not to the start of
    // the mix. Otherwise it would be added to audio already handed on.
    QTest::newRow("a new input starts at the end of what was handed on")
        << 1 << QList{push(0, 3, 0.25f), MixStep{Kind::add}, push(1, 2, 0.5f, 10), push(0, 2, 0.25f, 20)}
        << QList{3, 0, 0, 2} << (QList<float>(3, 0.25f) << 0.75f << 0.75f);
}

void LiveTranscriptionTest::mixerAlignsAndSums()
{
    QFETCH(int, inputs);
    QFETCH(QList<MixStep>, steps);
    QFETCH(QList<int>, taken);
    QFETCH(QList<float>, mix);
    PCMMixer mixer(100);
    // The ids are the mixer's own choice; the steps name inputs by position in this list. A
    // removed input keeps its place here, so later positions do not shift.
    QList<int> ids;
    for (int i = 0; i < inputs; ++i)
        ids.append(mixer.addInput(0));
    QList<int> sizes;
    QList<float> out;
    for (const MixStep &step : steps) {
        switch (step.kind) {
        case MixStep::Kind::push: {
            const QList<float> samples(step.count, step.value);
            mixer.push(ids[step.input], samples, step.atMs);
            break;
        }
        case MixStep::Kind::add:
            ids.append(mixer.addInput(step.atMs));
            break;
        case MixStep::Kind::remove:
            mixer.removeInput(ids[step.input]);
            break;
        }
        // Taken after every step, also where nothing is expected, since the table checks when
        // audio comes out and not only what. A span owns nothing, so it is copied before the next
        // step changes the mixer.
        const std::span<const float> got = mixer.take(step.atMs);
        sizes.append(int(got.size()));
        out.append(QList<float>(got.begin(), got.end()));
    }
    QCOMPARE(sizes, taken);
    QCOMPARE(out, mix);
}

// A meeting client's 32 streams as a pulse server delivers them when there are many: each a 64 ms
// chunk at a time, a few milliseconds apart, and half of them now and then held for up to three seconds
// and then sent all at once, the one that speaks among them. The mix keeps to real time, and the speech
// comes out whole, in order, each sample once.
void LiveTranscriptionTest::mixerKeepsTimeWithManyUnevenInputs()
{
    constexpr int inputs = 32;
    constexpr int chunk = 1024; // 64 ms at 16 kHz
    // 468 whole chunks, which is 29'952 ms; the division drops the rest.
    constexpr int chunks = 30 * 16'000 / chunk;
    constexpr int speaker = 1;
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(7);
    struct Delivery {
        qint64 atMs;
        int input;
        int chunk;
    };
    QList<Delivery> deliveries;
    for (int input = 0; input < inputs; ++input) {
        qint64 heldUntilMs = 0;
        for (int c = 0; c < chunks; ++c) {
            // A chunk can be delivered only once it has been played, so the first is due at 64 ms.
            // Up to 20 ms of unevenness comes on top.
            const qint64 dueMs = (qint64(c) + 1) * 64 + std::uniform_int_distribution<int>(0, 20)(random);
            // Odd inputs, the speaker included, stall with a chance of 1 in 41 per chunk, but only
            // when no stall is running. Chunks due during a stall are all delivered at its end by
            // the max() below, which makes the burst.
            if (input % 2 == 1 && dueMs > heldUntilMs && std::uniform_int_distribution<int>(0, 40)(random) == 0)
                heldUntilMs = dueMs + std::uniform_int_distribution<int>(500, 3000)(random);
            deliveries.append({std::max(dueMs, heldUntilMs), input, c});
        }
    }
    // Stable, because the chunks of a burst have the same time and must stay in the order in which
    // the input played them.
    std::ranges::stable_sort(deliveries, {}, &Delivery::atMs);

    // The values run from 1/4000 to 0.25 and are never 0, so speech can be told from silence in
    // the mix. The pattern repeats every 1000 samples, not every 1024, so a lost, doubled or
    // swapped chunk does not fit in unnoticed.
    const auto speech = [](int sample) { return float(sample % 1000 + 1) / 4000.0f; };
    PCMMixer mixer(PulseCapture::mixWaitMs);
    QList<int> ids;
    for (int input = 0; input < inputs; ++input)
        ids.append(mixer.addInput(0));
    QList<float> samples(chunk);
    QList<float> silence(chunk, 0.0f);
    qint64 mixed = 0;
    qint64 aheadMs = 0; // how far the mix ever was ahead of the time, while every input plays
    QList<float> heard;
    const auto take = [&](qint64 nowMs) {
        const std::span<const float> out = mixer.take(nowMs);
        mixed += qint64(out.size());
        // 16 samples are a millisecond. Checked only while all inputs still play; starting from 0
        // and taking the maximum, any positive value means that more was handed on than time had
        // passed.
        if (nowMs <= chunks * 64) aheadMs = std::max(aheadMs, mixed / 16 - nowMs);
        for (float x : out)
            if (x != 0) heard.append(x);
    };
    for (const Delivery &delivery : deliveries) {
        if (delivery.input == speaker)
            for (int i = 0; i < chunk; ++i)
                samples[i] = speech(delivery.chunk * chunk + i);
        mixer.push(ids[delivery.input], delivery.input == speaker ? samples : silence, delivery.atMs);
        take(delivery.atMs);
    }
    // With no input left to wait for, the last take must bring out all that is still held.
    for (int id : ids)
        mixer.removeInput(id);
    take(deliveries.last().atMs + 1000);

    QVERIFY2(aheadMs <= 0, qPrintable(QStringLiteral("the mix ran %1 ms ahead of the time").arg(aheadMs)));
    // Each late burst came out after what was handed on without it: no more than a burst's hold later.
    QVERIFY2(mixed <= (chunks * 64 + 3000 + PulseCapture::mixWaitMs) * 16, qPrintable(QString::number(mixed / 16)));
    QList<float> spoken;
    for (int i = 0; i < chunks * chunk; ++i)
        spoken.append(speech(i));
    QCOMPARE(heard.size(), spoken.size());
    // Exact comparison is right here: the other inputs add only zeros, which leave a float
    // unchanged. The sizes are compared first to tell missing speech from wrong speech.
    QVERIFY(heard == spoken);
}

void LiveTranscriptionTest::captureRouteChange_data()
{
    using Recorded = CaptureRouteChange::Recorded;
    QTest::addColumn<QList<Recorded>>("recorded");
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QList<qsizetype>>("close");
    QTest::addColumn<QList<qsizetype>>("open");
    QTest::addColumn<bool>("interrupted");
    // A key is the stream and its output together, and the bool says whether it still delivers.
    // "close" counts positions in the recorded list and "open" positions in the wanted one. The
    // order of the two lists does not matter, as this row shows.
    QTest::newRow("the same streams, delivering")
        << QList{Recorded{"4@a", true}, Recorded{"9@a", true}} << QStringList{"9@a", "4@a"} << QList<qsizetype>{}
        << QList<qsizetype>{} << false;
    QTest::newRow("a new stream of the application") << QList{Recorded{"4@a", true}} << QStringList{"4@a", "9@a"}
                                                     << QList<qsizetype>{} << QList<qsizetype>{1} << false;
    QTest::newRow("one of two ended") << QList{Recorded{"4@a", true}, Recorded{"9@a", true}} << QStringList{"9@a"}
                                      << QList<qsizetype>{0} << QList<qsizetype>{} << false;
    QTest::newRow("one the server ended is gone")
        << QList{Recorded{"4@a", false}, Recorded{"9@a", true}} << QStringList{"9@a"} << QList<qsizetype>{0}
        << QList<qsizetype>{} << false;
    // A recording that the server ended cannot go on, so it is closed and opened anew under the
    // same key. The other stream carries the audio meanwhile, so the meeting is not interrupted.
    QTest::newRow("one the server ended is still listed")
        << QList{Recorded{"4@a", false}, Recorded{"9@a", true}} << QStringList{"4@a", "9@a"} << QList<qsizetype>{0}
        << QList<qsizetype>{0} << false;
    QTest::newRow("one of two moved to another output")
        << QList{Recorded{"4@a", true}, Recorded{"9@a", true}} << QStringList{"4@b", "9@a"} << QList<qsizetype>{0}
        << QList<qsizetype>{0} << false;
    // The new output changes the key, so the stream is closed and opened. Nothing else is recorded
    // that could bridge the change, hence interrupted.
    QTest::newRow("the only stream moved to another output")
        << QList{Recorded{"4@a", true}} << QStringList{"4@b"} << QList<qsizetype>{0} << QList<qsizetype>{0} << true;
    QTest::newRow("nothing recorded yet")
        << QList<Recorded>{} << QStringList{"4@a"} << QList<qsizetype>{} << QList<qsizetype>{0} << true;
    QTest::newRow("every stream ended by the server")
        << QList{Recorded{"4@a", false}} << QStringList{"4@a"} << QList<qsizetype>{0} << QList<qsizetype>{0} << true;
}

void LiveTranscriptionTest::captureRouteChange()
{
    QFETCH(QList<CaptureRouteChange::Recorded>, recorded);
    QFETCH(QStringList, wanted);
    QFETCH(QList<qsizetype>, close);
    QFETCH(QList<qsizetype>, open);
    QFETCH(bool, interrupted);
    const CaptureRouteChange change = CaptureRouteChange::between(recorded, wanted);
    QCOMPARE(change.close, close);
    QCOMPARE(change.open, open);
    QCOMPARE(change.interrupted, interrupted);
}

namespace {

// A QCoro task runs at once up to its first wait, so start() has already asked for the ticket when
// stop() is called. The result is awaited afterwards, and must arrive although the session was
// stopped.
QCoro::Task<std::expected<void, CloudSTTError>> startThenStop(CloudSTTSession &session)
{
    auto task = session.start({"general", {}, AudioSource::system, {}}, {}, {}, {});
    session.stop(); // before the ticket arrives
    co_return co_await std::move(task);
}

} // namespace

void LiveTranscriptionTest::sessionStoppedWhileFetchingTicketOpensNoSocket()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    CloudSTTSession session(*f.auth, f.clock);
    const auto result = QCoro::waitFor(startThenStop(session));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, CloudSTTError::Kind::cancelled);
    QVERIFY(!session.isOpen());
    // Gives a ticket that arrives late time to open a socket, so that the check for no stream
    // request means something.
    QTest::qWait(50);
    QCOMPARE(f.cloud.requests("GET", "/v1/stt/stream").size(), 0);
}

// Thousands of messages that arrive at once are handed on in order, a slice of time at a time, so the event
// loop draws and answers input between them; the lost connection comes after the last of them.
void LiveTranscriptionTest::floodOfMessagesIsHandedOnOverSeveralPasses()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    auto *stt = f.cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    QPointer<QWebSocket> server;
    connect(stt, &devcloud::STTStreamState::connectionOpened, this, [&](QWebSocket *socket) { server = socket; });
    int passes = 0; // event loop passes, counted by a zero-delay timer
    QTimer pass;
    pass.setInterval(0);
    connect(&pass, &QTimer::timeout, this, [&] { ++passes; });
    QStringList heard;
    int firstPass = -1;
    int lastPass = -1;
    std::optional<qsizetype> heardAtClose;
    bool connected = false;
    // Declared after everything its callbacks refer to, so that it is destroyed first.
    CloudSTTSession session(*f.auth, f.clock);
    auto started = session.start(
        {"general", {}, AudioSource::system, {}},
        [&](const QString &text, bool, std::optional<QString>) {
            if (heard.isEmpty()) firstPass = passes;
            lastPass = passes;
            heard.append(text);
            // Moves the clock by hand, since the time slice is measured on the session's clock.
            // This makes the number of slices independent of the speed of the machine.
            f.clock.advance(1); // each takes the window a millisecond
        },
        [&] { connected = true; }, [&](std::optional<int>) { heardAtClose = heard.size(); });
    QTRY_VERIFY(connected && server);
    pass.start();
    QStringList sent;
    // The loop never returns to the event loop, so all 60 messages and the close are under way
    // before the session reads the first.
    for (int i = 0; i < 60; ++i) {
        sent.append(QStringLiteral("Line %1.").arg(i));
        server->sendTextMessage(QStringLiteral(R"({"type":"final","text":"%1"})").arg(sent.last()));
    }
    server->close();
    QTRY_VERIFY(heardAtClose);
    QCOMPARE(heard, sent);
    // Recorded inside the disconnect callback: all 60 lines had been handed on by then, so none
    // came after the close or was lost to it.
    QCOMPARE(*heardAtClose, sent.size());
    // 60 ms of callbacks on the session's clock, in slices of 8 ms: the loop ran between them.
    QVERIFY2(lastPass - firstPass >= 3, qPrintable(QStringLiteral("%1 passes").arg(lastPass - firstPass)));
}

// A session torn down while it waits for the service to confirm the end (at quit, no event loop after)
// must end that wait then and there, not leave it and its callers suspended for good.
void LiveTranscriptionTest::finishEndsWhenTheSessionGoesFirst()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    auto session = std::make_unique<CloudSTTSession>(*f.auth, f.clock);
    bool connected = false;
    auto started = session->start({"general", {}, AudioSource::system, {}}, {}, [&] { connected = true; }, {});
    QTRY_VERIFY(connected);
    QCoro::Task<> finishing = session->finishAndStop();
    // Still waiting for the server's answer to the finish. No event loop runs between here and the
    // last check, so only the destructor can have ended the wait.
    QVERIFY(!finishing.isReady());
    session.reset();
    QVERIFY(finishing.isReady());
}

void LiveTranscriptionTest::streamsSpeechAndCommitsRemoteLines()
{
    QTemporaryDir folder;
    const auto audio = speechFixture(folder.path());
    if (!audio) QSKIP("espeak-ng is not available to make the speech fixture");
    StreamFixture f;
    QVERIFY(f.prepare(*audio));
    f.stt->framesPerFinal = 40;
    f.stt->lines = {"Tell me about a time",
                    "you handled a deadline",
                    "How would you design",
                    "a rate limiter",
                    "for an API",
                    "extra one",
                    "extra two",
                    "extra three",
                    "extra four"};
    const QStringList script = f.stt->lines;
    const QList<QByteArray> expected = gatedFrames(f.capture->chunks(), f.capture->chunks().size());
    // More than 80 frames give at least two finals; with fewer the comparison of lines would prove
    // little.
    QVERIFY(expected.size() > 80);

    STTVocabulary vocabulary{"coding", {"Kubernetes", "React"}, 2};
    f.service->start(vocabulary, f.heard.listeners(), QStringLiteral("client-7"));
    QVERIFY(f.service->gateUsesModel()); // the model is among the app's resources
    f.play(100000);                      // audio flows before the socket is open: it waits in the spool
    QVERIFY(f.waitFor([&] { return f.stt->allFrames().size() >= expected.size(); }));
    QCOMPARE(f.stt->allFrames(), expected);
    QCOMPARE(f.stt->connections.size(), 1);

    const auto &upgrade = f.stt->connections.first().upgrade;
    QCOMPARE(upgrade.queryItem("mode_id"), QStringLiteral("coding"));
    QCOMPARE(upgrade.queryItem("source"), QStringLiteral("system"));
    QCOMPARE(upgrade.queryItem("client_session_id"), QStringLiteral("client-7"));
    // The terms travel as base64 of a JSON array, since a header cannot carry arbitrary text.
    QCOMPARE(QByteArray::fromBase64(upgrade.header("X-Quillet-STT-Keyterms")), R"(["Kubernetes","React"])");

    // Whole groups of 40 only: 130 frames would bring three finals, and the last ten none.
    const qsizetype finals = expected.size() / 40;
    QVERIFY(f.waitFor([&] { return f.heard.lines.size() == finals; }));
    QCOMPARE(f.heard.lines, script.mid(0, finals));
    QCOMPARE(f.heard.latest.startsWith(QStringLiteral("Remote: ")), true);
    QCOMPARE(f.heard.transcript.split(u'\n').first(), QStringLiteral("Remote: Tell me about a time"));
    QVERIFY(f.heard.statuses.contains(listening));

    QCoro::waitFor(f.service->stopAndWait());
    QVERIFY(f.stt->connections.first().finished);
    QVERIFY(!f.capture->running());
}

void LiveTranscriptionTest::outageSpoolsAndResumesWithEveryFrameOnce()
{
    QTemporaryDir folder;
    const auto audio = speechFixture(folder.path());
    if (!audio) QSKIP("espeak-ng is not available to make the speech fixture");
    StreamFixture f;
    QVERIFY(f.prepare(*audio));
    f.service->start({}, f.heard.listeners());
    QVERIFY(f.waitFor([&] { return f.service->isConnected(); }));

    // The first question while connected.
    const qsizetype half = f.capture->chunks().size() / 2;
    // The chunks are 20 ms long. play() rounds up to 100 ms, so the next line asks the capture for
    // its real position instead of using half.
    f.play(int(half) * 20);
    const QList<QByteArray> before = gatedFrames(f.capture->chunks(), f.capture->position());
    QVERIFY(f.waitFor([&] { return f.stt->allFrames().size() >= before.size(); }));

    // The stand-in dies; the second question is spooled while it is away.
    const quint16 port = f.account.cloud.port();
    f.account.cloud.shutDown();
    // Waits until the loss has been noticed, so that the second question is played into an outage
    // and not into a socket that still seems open.
    QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(reconnecting); }));
    f.play(100000);
    QVERIFY(f.capture->atEnd());

    QVERIFY(f.account.cloud.listen(port));
    QVERIFY(f.waitFor([&] { return f.service->isConnected(); }));
    // Computed from the first chunk again, because the gate's state carries over the outage:
    // frames from before and after belong to one run.
    const QList<QByteArray> expected = gatedFrames(f.capture->chunks(), f.capture->chunks().size());
    QVERIFY(f.waitFor([&] { return f.stt->allFrames().size() >= expected.size(); }));
    QCOMPARE(f.heard.statuses.last(), listening);
    QVERIFY(!f.heard.statuses.contains(gaveUp));
    // The finish message follows the frames on the same socket: once the stand-in has answered it, a frame
    // sent twice would have been counted.
    QCoro::waitFor(f.service->stopAndWait());
    QVERIFY(f.stt->connections.last().finished);
    QCOMPARE(f.stt->allFrames().size(), expected.size());
    QCOMPARE(f.stt->allFrames(), expected); // every frame once, in order
    // Proves that the frames did come over more than one connection.
    QVERIFY(f.stt->connections.size() >= 2);
}

void LiveTranscriptionTest::serviceCloseMidSpeech_data()
{
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<bool>("recovers");
    QTest::newRow("dropped without a close frame") << 0 << true;
    // Codes the reconnect policy does not know as final are retried, whoever defined them.
    QTest::newRow("the service's own transient code") << 4000 << true;
    QTest::newRow("internal error") << 1011 << true;
    QTest::newRow("rate limited: terminal") << 4429 << false;
}

// The service closes or drops the stream while speech is flowing. Frames the socket no longer takes once
// the close has come, or had not written when the connection went, wait for the next connection; the
// close is reported with the service's code, not as a failed send.
void LiveTranscriptionTest::serviceCloseMidSpeech()
{
    QFETCH(int, closeCode);
    QFETCH(bool, recovers);
    QTemporaryDir folder;
    const auto audio = speechFixture(folder.path());
    if (!audio) QSKIP("espeak-ng is not available to make the speech fixture");
    StreamFixture f;
    QVERIFY(f.prepare(*audio));
    auto *faults = f.account.cloud.findChild<devcloud::STTFaults *>();
    QVERIFY(faults);
    f.service->start({}, f.heard.listeners());
    QVERIFY(f.waitFor([&] { return f.service->isConnected(); }));
    faults->inject({.closeCode = closeCode ? std::optional(closeCode) : std::nullopt, .afterFrames = 20});
    f.play(100000);
    // Guards the test itself: with too little speech the fault would never strike, and the rest
    // would pass without having tested anything.
    QCOMPARE(faults->injected(), 1);
    const QList<QByteArray> expected = gatedFrames(f.capture->chunks(), f.capture->chunks().size());
    if (recovers) {
        QVERIFY(f.waitFor([&] { return f.stt->allFrames().size() >= expected.size(); }));
        QCOMPARE(f.heard.statuses.last(), listening);
        // Every frame sent before the finish message has arrived once the stand-in has answered it.
        QCoro::waitFor(f.service->stopAndWait());
        QVERIFY(f.stt->connections.last().finished);
        QCOMPARE(f.stt->allFrames(), expected); // every frame once, in order, across the two connections
        QCOMPARE(f.stt->connections.size(), 2);
    } else {
        QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(gaveUp); }));
        // A final code goes straight to giving up; the user never sees a message about
        // reconnecting.
        QVERIFY(!f.heard.statuses.contains(reconnecting));
        QCOMPARE(f.stt->connections.size(), 1);
        // How many frames arrived before the close depends on timing, but they must be the first
        // ones, in order and without a gap.
        QCOMPARE(f.stt->allFrames(), expected.mid(0, f.stt->allFrames().size()));
    }
    f.service->stop();
}

void LiveTranscriptionTest::hostileTranscriptsAreBounded_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("lines");       // committed
    QTest::addColumn<int>("longest");     // of the committed lines and the latest, in UTF-16 units
    QTest::addColumn<bool>("reconnects"); // the connection ended
    QTest::addColumn<QString>("logged");
    const QString refused = QStringLiteral("are refused for the rest of this second");
    // Too large for the socket to accept at all: the connection ends and is made anew, and no line
    // is committed. The next row is below that bound and is only cut, with the connection kept.
    QTest::newRow("a final past the socket's bound")
        << "final" << 1 << 1'100'000 << 0 << 0 << true << QStringLiteral("past 1048576 bytes was refused");
    QTest::newRow("a final longer than any utterance")
        << "final" << 1 << 100'000 << 1 << 2000 << false << QStringLiteral("of 100000 UTF-16 units cut to 2000");
    QTest::newRow("20,000 finals in a second") << "final" << 20'000 << 30 << 20 << 30 << false << refused;
    // A second limit, on characters per second: two texts of 1500 pass and the third does not,
    // although ten messages are far from the 20 allowed.
    QTest::newRow("finals past the characters of a second") << "final" << 10 << 1500 << 2 << 1500 << false << refused;
    QTest::newRow("20,000 partials in a second") << "partial" << 20'000 << 30 << 0 << 30 << false << refused;
}

void LiveTranscriptionTest::hostileTranscriptsAreBounded()
{
    QFETCH(QString, type);
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(int, lines);
    QFETCH(int, longest);
    QFETCH(bool, reconnects);
    QFETCH(QString, logged);
    // This is a check as well: QTest fails a test in which an expected message never appears. The
    // text is escaped because it is not meant as a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 1000);
    QVERIFY(f.prepare(silence));
    QPointer<QWebSocket> server;
    connect(f.stt, &devcloud::STTStreamState::connectionOpened, this,
            [&server](QWebSocket *socket) { server = socket; });
    int published = 0;
    auto listeners = f.heard.listeners();
    // Counts the publications and passes each on to the recorder, so that the other checks still
    // see the newest text.
    listeners.onTranscript = [&, inner = listeners.onTranscript](const QString &t, const QString &l) {
        ++published;
        inner(t, l);
    };
    f.service->start({}, listeners);
    QVERIFY(f.waitFor([&] { return f.service->isConnected() && server; }));

    // Texts that differ from the first character on, so that none is a repeat of another.
    const auto text = [length](int n) {
        const QString number = QString::number(n) + QLatin1Char(' ');
        return number + QString(std::max<qsizetype>(0, length - number.size()), QLatin1Char('w'));
    };
    const int publishedBefore = published;
    for (int n = 0; n < count; ++n)
        server->sendTextMessage(QJsonDocument(QJsonObject{{"type", type}, {"text", text(n)}}).toJson());
    if (reconnects) {
        QVERIFY(f.waitFor([&] { return f.stt->connections.size() == 2 && f.service->isConnected(); }));
        QCOMPARE(f.heard.lines, QStringList{});
        f.service->stop();
        return;
    }
    // A message of the other kind, on a budget of its own, says that the flood has been read.
    const QString otherType = type == QLatin1String("final") ? QStringLiteral("partial") : QStringLiteral("final");
    server->sendTextMessage(QJsonDocument(QJsonObject{{"type", otherType}, {"text", "the end"}}).toJson());
    // QTRY_VERIFY and not waitFor, which would advance the clock: the whole flood has to fall into
    // one second of the service's time.
    QTRY_VERIFY(f.heard.latest == QStringLiteral("Remote: the end"));
    QCOMPARE(f.heard.lines.size(), lines + (otherType == QLatin1String("final") ? 1 : 0));
    for (int n = 0; n < lines; ++n)
        QCOMPARE(f.heard.lines.at(n), text(n).left(longest));
    // The one added is the final "the end", which is published too. So even the partials that
    // passed are all that reached the screen, and the rest caused no work there.
    if (type == QLatin1String("partial"))
        QCOMPARE(published - publishedBefore, TranscriptBudget::partials.messagesPerSecond + 1);
    QCOMPARE(f.stt->connections.size(), 1);

    // The next second takes results again.
    f.account.clock.advance(1000);
    server->sendTextMessage(QJsonDocument(QJsonObject{{"type", type}, {"text", "next second"}}).toJson());
    QTRY_VERIFY(f.heard.latest == QStringLiteral("Remote: next second"));
    f.service->stop();
}

void LiveTranscriptionTest::longOutageGivesUp()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 1000);
    QVERIFY(f.prepare(silence));
    f.service->start({}, f.heard.listeners());
    QVERIFY(f.waitFor([&] { return f.service->isConnected(); }));
    f.account.cloud.shutDown();
    // Steps of 250 ms get through the 30 s window quickly. No audio is played meanwhile; the
    // retries alone must lead to the end.
    QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(gaveUp); }, 250));
    QVERIFY(f.heard.statuses.count(reconnecting) >= 1);
    // There are five backoff steps, so the message can appear five times at most in one outage.
    QVERIFY(f.heard.statuses.count(reconnecting) <= 5);
    QVERIFY(!f.service->isConnected());
    // The capture goes on, but nothing of it is heard: meeting audio counts as failed.
    QTRY_COMPARE(f.heard.notices, (QList<Listened::Notice>{Listened::Notice::started, Listened::Notice::failed}));
    f.service->stop();
}

// A service that breaks every stream with a message past the size bound: recovery gives up in the end,
// and the text names the service as the cause, not the connection.
void LiveTranscriptionTest::oversizedMessagesAreTheServicesFault()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 1000);
    QVERIFY(f.prepare(silence));
    // One byte over the bound in the text alone, and the JSON around it adds a few more.
    const QString oversized =
        QJsonDocument(QJsonObject{{"type", "final"}, {"text", QString(CloudSTTSession::maxMessageBytes + 1, 'w')}})
            .toJson();
    // Connected to the opening of each stream, so the reconnected ones break in the same way as
    // the first.
    connect(f.stt, &devcloud::STTStreamState::connectionOpened, this,
            [&oversized](QWebSocket *socket) { socket->sendTextMessage(oversized); });
    f.service->start({}, f.heard.listeners());
    const QString named = QStringLiteral("Live transcription unavailable — the speech service sent a message too "
                                         "large to read. Try again later.");
    QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(named); }, 250));
    QVERIFY(f.stt->connections.size() > 1); // tried again first
    QVERIFY(!f.heard.statuses.contains(gaveUp));
    f.service->stop();
}

void LiveTranscriptionTest::audioLevelAtMostEveryQuarterSecond()
{
    // A steady tone of amplitude 0.05: its level is the RMS (0.05 / sqrt 2) times 8.
    PCMBuffer tone{16000, 1, PCMBuffer::SampleType::int16, {}};
    tone.data.resize(16000 * 2);
    for (int i = 0; i < 16000; ++i) {
        // 0.05 of full scale is a peak of about 1638; over a second the tone has 440 whole
        // periods.
        const auto v = qint16(std::lround(0.05 * 32767 * std::sin(2 * M_PI * 440 * i / 16000.0)));
        std::memcpy(tone.data.data() + i * 2, &v, 2);
    }
    StreamFixture f;
    QVERIFY(f.prepare(tone));
    f.service->start({}, f.heard.listeners());
    QTRY_VERIFY(f.capture->running());
    // Feeds first and advances afterwards, so the three blocks below are measured at 0, 249 and
    // 250 ms. The events are processed in between, to have each block handled at its own time.
    const auto blockThenWait = [&](int advanceMs) {
        f.capture->feed(20);
        QCoreApplication::processEvents();
        f.account.clock.advance(advanceMs);
    };
    blockThenWait(249);
    blockThenWait(1);
    QTRY_COMPARE(f.heard.levels.size(), 1); // the block 249 ms after the first report was not measured
    blockThenWait(100);
    QTRY_COMPARE(f.heard.levels.size(), 2); // this one, 250 ms after it, was
    QCoreApplication::processEvents();
    QCOMPARE(f.heard.levels.size(), 2);
    // 0.05 / √2 × 8 is about 0.283.
    QVERIFY2(std::abs(f.heard.levels.first() - 0.05 / std::sqrt(2.0) * 8) < 0.01,
             qPrintable(QString::number(f.heard.levels.first())));
    f.service->stop();
}

void LiveTranscriptionTest::terminalCloseGivesUpAtOnce()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 100);
    QVERIFY(f.prepare(silence));
    // Set before the start, so that it meets the very first connection.
    f.stt->closeNextWith = 4403;
    f.service->start({}, f.heard.listeners());
    QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(gaveUp); }));
    QVERIFY(!f.heard.statuses.contains(reconnecting));
    f.service->stop();
}

void LiveTranscriptionTest::restartIgnoresTheOldCapture()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 200);
    QVERIFY(f.prepare(silence));
    // The text ends up in the status after "Meeting audio failed — ", so it is checked word for
    // word below.
    f.capture->failStart = CaptureError{QStringLiteral("Connection refused")};
    f.service->start({}, f.heard.listeners());
    QTRY_VERIFY(f.heard.statuses.contains(QStringLiteral("Meeting audio failed — Connection refused")));
    QCOMPARE(f.heard.statuses.first(), QStringLiteral("Listening — connecting meeting audio…"));

    // The next start gets the same capture object, now able to start. Anything the failed run
    // still did to it would show as a capture that is not running.
    f.capture->failStart.reset();
    f.service->start({}, f.heard.listeners());
    QTRY_VERIFY(f.capture->running());
    f.service->stop();
    QTRY_VERIFY(!f.capture->running());
    QVERIFY(f.capture->stopCount >= 2);
}

// A service that takes the connection and never answers the upgrade: the first attempt, like any other,
// ends at its deadline and goes through the reconnect policy; once the service answers, listening resumes.
void LiveTranscriptionTest::unansweredUpgradeIsRetried()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 100);
    QVERIFY(f.prepare(silence));
    HostileSpeechServer hostile(HostileSpeechServer::Behaviour::silentUpgrade);
    // Set before the start. The service must read the address anew for each attempt, or the change
    // back below would have no effect.
    f.account.settings->setCloudBaseURL(hostile.baseUrl());
    f.service->start({}, f.heard.listeners());
    QTRY_COMPARE(hostile.upgrades(), 1);
    // Just short of the deadline nothing may happen yet. The real wait of 100 ms gives a timer
    // that fired too early the chance to show itself.
    f.account.clock.advance(CloudSTTSession::upgradeTimeoutMs - 100);
    QTest::qWait(100);
    QVERIFY(!f.heard.statuses.contains(reconnecting));
    f.account.clock.advance(100);
    QTRY_VERIFY(f.heard.statuses.contains(reconnecting));
    QVERIFY(!f.heard.statuses.contains(gaveUp));

    f.account.settings->setCloudBaseURL(f.account.cloud.baseUrl()); // the service is back
    QVERIFY(f.waitFor([&] { return f.service->isConnected(); }));
    QTRY_COMPARE(f.heard.statuses.last(), listening);
    QCOMPARE(hostile.upgrades(), 1);
    QCOMPARE(f.stt->connections.size(), 1);
    f.service->stop();
}

void LiveTranscriptionTest::streamBrokenAtOnceBacksOff_data()
{
    QTest::addColumn<HostileSpeechServer::Behaviour>("behaviour");
    QTest::newRow("a frame of no known kind") << HostileSpeechServer::Behaviour::unknownOpcode;
    QTest::newRow("an error message") << HostileSpeechServer::Behaviour::errorAfterOpen;
}

// Every connection opens and breaks at once: each one is a retry of the same outage, on the backoff,
// until the budget is spent; it never earns the budget back.
void LiveTranscriptionTest::streamBrokenAtOnceBacksOff()
{
    QFETCH(HostileSpeechServer::Behaviour, behaviour);
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 100);
    QVERIFY(f.prepare(silence));
    HostileSpeechServer hostile(behaviour);
    f.account.settings->setCloudBaseURL(hostile.baseUrl());
    const qint64 startedAt = f.account.clock.elapsedMs();
    f.service->start({}, f.heard.listeners());
    QVERIFY(f.waitFor([&] { return f.heard.statuses.contains(gaveUp); }, 100));
    const int retries = int(STTReconnectPolicy::backoffMs.size());
    // The first connection plus one for each backoff step. If a short-lived opening counted as a
    // success, the count would start over each time and the service would never give up.
    QCOMPARE(hostile.upgrades(), 1 + retries);
    QCOMPARE(f.heard.statuses.count(reconnecting), retries);
    // 0.5 + 1 + 2 + 4 + 8 s of backoff at least.
    QVERIFY(f.account.clock.elapsedMs() - startedAt >= 15'500);
    f.service->stop();
}

namespace {

// A capture whose buffers the test hands in from a thread of its own; stopping it never waits for that
// thread, as a real backend stops off the main thread.
class HandedCapture final : public SystemAudioCapturing {
public:
    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override
    {
        // The handler is stored before the flag is raised. deliver() reads them the other way
        // round, so once it sees the flag it also sees the handler.
        m_onPCM = std::move(onPCM);
        m_running = true;
        co_return {};
    }
    QCoro::Task<> stop() override
    {
        m_running = false;
        co_return;
    }
    bool running() const { return m_running; }
    void deliver(const PCMBuffer &buffer)
    {
        // Checked once, before the call: stopping does not break off a delivery that has already
        // begun.
        if (m_running) m_onPCM(buffer);
    }

private:
    PCMHandler m_onPCM;
    std::atomic<bool> m_running = false;
};

} // namespace

// The first windows wait for the voice model while it loads, on the capture's thread; stopping then must
// not wait with them.
void LiveTranscriptionTest::stopDoesNotWaitForTheVoiceModel()
{
    AccountFixture account;
    QVERIFY(account.signIn());
    auto capture = std::make_shared<HandedCapture>();
    MeetingTranscriptionService service(*account.auth, *account.settings, account.reachability, account.clock,
                                        [capture] { return capture; });
    std::promise<void> loaded;
    // Shared, because the scorer is called once per window and a plain future can be read only
    // once. The flag beside it is held by pointer for the copies of the lambda.
    std::shared_future<void> ready = loaded.get_future().share();
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    service.m_makeGate = [ready, waiting] {
        return SileroGate(
            0.5f,
            [ready, waiting](const QList<float> &) {
                *waiting = true;
                // The limit keeps a failing run from hanging: a stop that waited here would return
                // after seconds and fail the check of 1000 ms.
                ready.wait_for(std::chrono::seconds(5)); // a slow load
                return 0.0f;
            },
            true);
    };
    Listened heard;
    service.start({}, heard.listeners());
    QTRY_VERIFY(capture->running());
    PCMBuffer audio{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(audio, 100);
    // 100 ms are 1600 samples or three full windows; the first one blocks this thread inside the
    // scorer.
    std::thread delivery([capture, audio] { capture->deliver(audio); });
    QTRY_VERIFY(*waiting);
    QElapsedTimer stopping;
    stopping.start();
    service.stop();
    // Measured before the model is released, as otherwise the release could hide a stop that had
    // waited. After it the thread can end and be joined.
    const qint64 stopMs = stopping.elapsed();
    loaded.set_value();
    delivery.join();
    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
    QVERIFY(!capture->running());
}

// Ending while the session still waits for its ticket: the orderly stop ends that start and waits for it,
// and no socket is opened once the ticket comes.
void LiveTranscriptionTest::orderlyStopWaitsForTheTicket()
{
    StreamFixture f;
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 100);
    QVERIFY(f.prepare(silence));
    QList<devcloud::ResponseWriter> held;
    // Replaces the ticket route with one that keeps the request open, so the test decides when the
    // answer comes.
    f.account.cloud.route(
        "POST", QStringLiteral("/v1/auth/stt-ticket"),
        [&held](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) { held.append(writer); });
    f.service->start({}, f.heard.listeners());
    QTRY_COMPARE(held.size(), 1);
    QCoro::Task<> stopping = f.service->stopAndWait();
    // Real time passes without an answer, and the stop must still be waiting: the request is under
    // way and its coroutine has not ended.
    QTest::qWait(50);
    QVERIFY(!stopping.isReady());
    held.first().sendJson(200, QJsonObject{{"ticket", "late-ticket"}});
    QTRY_VERIFY(stopping.isReady());
    // Time for a socket to open after the ticket, if the ended start still tried to.
    QTest::qWait(50);
    QCOMPARE(f.stt->connections.size(), 0);
    QVERIFY(!f.capture->running());
}

void LiveTranscriptionTest::analysisRecording_data()
{
    QTest::addColumn<bool>("received");
    QTest::newRow("handed to its receiver") << true;
    QTest::newRow("nobody to receive it") << false;
}

// With captureForAnalysis the capture's speech-format audio goes to a WAV file of the user's own, handed
// over once the capture ends; one nobody receives is not left behind.
void LiveTranscriptionTest::analysisRecording()
{
    QFETCH(bool, received);
    const QStringList pattern{QStringLiteral("quillet-meeting-*.wav")};
    // Other recordings may already lie in the temporary folder, so the test without a receiver
    // compares with this list instead of expecting none.
    const QStringList before = QDir::temp().entryList(pattern, QDir::Files);
    StreamFixture f;
    // 48 kHz stereo on purpose: the file must hold the converted audio, 16 kHz mono, and not what
    // the capture delivered.
    PCMBuffer silence{48000, 2, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 1000);
    QVERIFY(f.prepare(silence));
    QStringList ready;
    auto listeners = f.heard.listeners();
    // Setting this listener is all that tells the two rows apart; recording itself is asked for in
    // both by the last argument of start().
    if (received) listeners.onAnalysisAudioReady = [&](const QString &path) { ready.append(path); };
    f.service->start({}, listeners, {}, true);
    QTRY_VERIFY(f.capture->running());
    f.play(1000);
    f.service->stop();
    if (!received) {
        QCoreApplication::processEvents();
        QCOMPARE(QDir::temp().entryList(pattern, QDir::Files), before);
        return;
    }
    // The path comes only after the capture has ended, so the file is complete when it is opened
    // below.
    QTRY_COMPARE(ready.size(), 1);
    const QFileInfo file(ready.first());
    QCOMPARE(file.absolutePath(), QDir::temp().absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^quillet-meeting-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))
                 .match(file.fileName())
                 .hasMatch(),
             qPrintable(file.fileName()));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(file.filePath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600)); // the user's alone
    SF_INFO info{};
    SNDFILE *wav = sf_open(QFile::encodeName(file.filePath()).constData(), SFM_READ, &info);
    QVERIFY(wav);
    sf_close(wav);
    // The format is checked whole, container and sample type, since a reader relies on float
    // samples in a WAV file.
    QCOMPARE(info.samplerate, 16000);
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The second that was played, less what the resampler still held.
    QVERIFY2(info.frames > 14000 && info.frames <= 16000, qPrintable(QString::number(info.frames)));
    // Once handed over, the file belongs to its receiver, and the service does not delete it. Here
    // the test is the receiver.
    QFile::remove(file.filePath());
}

// Called by a runner that has a main() of its own, so the program's arguments are passed on to
// QTest. The result is 0 when all tests passed.
int runLiveTranscriptionTests(int argc, char **argv)
{
    LiveTranscriptionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_live_transcription.moc"
