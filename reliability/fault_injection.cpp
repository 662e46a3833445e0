// The real app in a meeting, listening to speech played into the session's audio server, while the cloud
// stand-in drops and closes its speech-to-text connection and answers questions with error bursts, stalled,
// endless, malformed and huge streams. Prints faults injected and survived, frames lost and duplicated
// across reconnects, status lines that lied, answers mixed into one another, and how fast the app's
// event loop answered its inspection socket throughout (sampled every 50 ms).
// Run by scripts/fault-injection.sh inside the test session (display, keyring, audio server).

#include "AppProcess.h"
#include "InspectionPinger.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTFaults.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"
#include "transcription/STTReconnectPolicy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace devcloud;

namespace {

const QString listening = QStringLiteral("Listening — meeting audio.");
const QString reconnecting = QStringLiteral("Reconnecting live transcription…");
const QString gaveUp = QStringLiteral("Live transcription unavailable — check your connection and try again.");

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(double(values.size()) * share)));
}

// Plays the speech file into the default sink again and again.
class SpeechLoop {
public:
    SpeechLoop(QString paplay, QString file)
        : m_paplay(std::move(paplay))
        , m_file(std::move(file))
    {
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_running) play();
        });
    }
    ~SpeechLoop() { stop(); }
    void start()
    {
        m_running = true;
        play();
    }
    void stop()
    {
        m_running = false;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    void play() { m_process.start(m_paplay, {QStringLiteral("--latency-msec=20"), m_file}); }
    QString m_paplay;
    QString m_file;
    QProcess m_process;
    bool m_running = false;
};

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

struct Figures {
    int faults = 0;
    int survived = 0;
    QStringList failures;
    int stuckStatus = 0;
    qsizetype framesSent = 0;
    qsizetype framesReceived = 0;
    qsizetype lost = 0;
    qsizetype duplicated = 0;
    qsizetype unexpected = 0;
    int answers = 0;
    int mixed = 0;
    QList<double> latency;
};

// Watches the status line against the stand-in's side of the connection: a status that says listening
// with no connection, or reconnecting/unavailable with one, for more than a second is a status that lies.
class StatusWatch {
public:
    StatusWatch(InspectionClient &inspector, STTFaults &faults)
        : m_inspector(inspector)
        , m_faults(faults)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start(50);
    }
    void arm(bool on)
    {
        m_armed = on;
        m_lyingSince.invalidate();
        if (on) m_seen.clear();
    }
    bool seen(const QString &text) const { return m_seen.contains(text); }
    int stuck() const { return m_stuck; }
    QString last() const { return m_last; }
    QString refresh()
    {
        m_last = m_inspector.property("meetingStatusMessage").toString();
        return m_last;
    }

private:
    void sample()
    {
        const QString status = refresh();
        if (!m_armed) return;
        m_seen.insert(status);
        const bool open = m_faults.openConnections() > 0;
        const bool lies = (status == listening && !open) || ((status == reconnecting || status == gaveUp) && open);
        if (!lies) {
            m_lyingSince.invalidate();
            m_counted = false;
        } else if (!m_lyingSince.isValid()) {
            m_lyingSince.start();
        } else if (m_lyingSince.elapsed() > 1000 && !m_counted) {
            ++m_stuck;
            m_counted = true;
            say(QStringLiteral("  status lies: \"%1\" with %2 open connection(s)")
                    .arg(status)
                    .arg(m_faults.openConnections()));
        }
    }
    InspectionClient &m_inspector;
    STTFaults &m_faults;
    QTimer m_timer;
    bool m_armed = false;
    bool m_counted = false;
    QElapsedTimer m_lyingSince;
    int m_stuck = 0;
    QString m_last;
    QSet<QString> m_seen;
};

struct SpeechFault {
    STTFaults::Fault fault;
    QString label;
    bool terminal = false;
    std::optional<STTFaults::Fault> atReconnect; // a second fault for the next connection, at its opening
};

QList<SpeechFault> speechFaultPlan(int count)
{
    // Every close the app tells apart: a drop without a close frame, the protocol's own codes, and the
    // service's (4401 asks for a new ticket once; 4403, 4429, 4430 and a second 4401 end recovery).
    const QList<std::optional<int>> transient{std::nullopt, 1000, 1001, 1008, 1011, 4000, 4401, 4500};
    const QList<std::optional<int>> terminal{4403, 4429, 4430};
    QRandomGenerator random(31);
    QList<SpeechFault> plan;
    int injected = 0;
    for (int i = 0; injected < count; ++i) {
        SpeechFault next;
        if (i % 12 == 11) {
            const int which = (i / 12) % 4;
            next.terminal = true;
            next.fault.afterFrames = 1 + int(random.bounded(30));
            if (which < 3) {
                next.fault.closeCode = terminal.at(which);
            } else {
                // 4401, and 4401 again as soon as the new ticket's connection opens: the opening counts as a
                // successful reconnect, so the second is a first again and is retried.
                next.terminal = false;
                next.fault.closeCode = 4401;
                next.atReconnect = STTFaults::Fault{.closeCode = 4401};
            }
        } else {
            next.fault.closeCode = transient.at(i % transient.size());
            switch ((i / transient.size()) % 3) {
            case 0:
                next.fault.afterFrames = 1 + int(random.bounded(40));
                break; // mid-speech
            case 1:
                next.fault.afterMs = 50 + int(random.bounded(2000));
                break; // anywhere, also in pauses
            case 2:    // early in the reconnect's backlog, then again as the next connection opens
                next.fault.afterFrames = 1 + int(random.bounded(5));
                next.atReconnect = STTFaults::Fault{.closeCode = transient.at((i + 3) % transient.size())};
                break;
            }
        }
        next.label = next.fault.closeCode ? QString::number(*next.fault.closeCode) : QStringLiteral("drop");
        if (next.fault.afterFrames) next.label += QStringLiteral(" after %1 frames").arg(next.fault.afterFrames);
        if (next.fault.afterMs) next.label += QStringLiteral(" after %1 ms").arg(next.fault.afterMs);
        if (next.atReconnect)
            next.label += QStringLiteral(", then %1 at the reconnect")
                              .arg(next.atReconnect->closeCode ? QString::number(*next.atReconnect->closeCode)
                                                               : QStringLiteral("drop"));
        injected += next.atReconnect ? 2 : 1;
        plan.append(next);
    }
    return plan;
}

// The app's own record of the frames it sent, in order: one checksum per "sent frame" log line, less the
// frames it took back unwritten when a connection went ("returned frame").
QList<quint32> sentChecksums(const QString &logPath)
{
    QFile log(logPath);
    QList<std::pair<quint64, quint32>> sent;
    if (!log.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression sentLine(QStringLiteral("sent frame (\\d+) checksum (\\d+) stream (\\d+)"));
    static const QRegularExpression returnedLine(QStringLiteral("returned frame (\\d+)"));
    while (!log.atEnd()) {
        const QString text = QString::fromUtf8(log.readLine());
        if (const auto match = sentLine.match(text); match.hasMatch()) {
            sent.append({match.captured(1).toULongLong(), match.captured(2).toUInt()});
        } else if (const auto back = returnedLine.match(text); back.hasMatch()) {
            const quint64 seq = back.captured(1).toULongLong();
            for (qsizetype i = sent.size() - 1; i >= 0; --i)
                if (sent.at(i).first == seq) {
                    sent.removeAt(i);
                    break;
                }
        }
    }
    QList<quint32> checksums;
    for (const auto &[seq, checksum] : sent)
        checksums.append(checksum);
    return checksums;
}

// Frames the app's spool let go without sending: gaps in its sequence numbers (which start again at every
// start of listening). The spool keeps the newest 8 s, so a stream that is down more than it is up loses
// the oldest audio by design.
qsizetype spoolDrops(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression sentLine(QStringLiteral("sent frame (\\d+) checksum"));
    std::optional<quint64> last;
    qsizetype dropped = 0;
    while (!log.atEnd()) {
        const auto match = sentLine.match(QString::fromUtf8(log.readLine()));
        if (!match.hasMatch()) continue;
        const quint64 seq = match.captured(1).toULongLong();
        if (last && seq > *last + 1) dropped += qsizetype(seq - *last - 1);
        last = seq;
    }
    return dropped;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int speechFaults = arguments.size() > 1 ? arguments.at(1).toInt() : 100;

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        say(QStringLiteral("needs an X display: run it through scripts/fault-injection.sh"));
        return 2;
    }
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (espeak.isEmpty() || paplay.isEmpty() ||
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0) {
        say(QStringLiteral("needs espeak-ng, paplay and a running audio server (scripts/fault-injection.sh)"));
        return 2;
    }

    DevCloudServer cloud;
    installStandardRoutes(cloud);
    auto *stt = cloud.findChild<STTStreamState *>();
    auto *faults = cloud.findChild<STTFaults *>();
    stt->framesPerFinal = 30;
    if (!cloud.listen()) return 1;

    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.wav"));
    QProcess::execute(espeak, {QStringLiteral("-g"), QStringLiteral("12"), QStringLiteral("-w"), speech,
                               QStringLiteral("We shipped the billing service in March. The rollout took three weeks "
                                              "because the database migration had to run in small batches. "
                                              "After that we added caching, and the error rate fell by half.")});

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    const QString appLog = environment.root() + QStringLiteral("/app.log");
    app.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quillet.app.speechFrames.debug=true"));
    app.process().setProcessChannelMode(QProcess::SeparateChannels);
    app.process().setStandardErrorFile(appLog);
    if (!app.start({"--cloud-url", cloud.baseUrl()}) || !app.signInThroughBrowser()) {
        say(QStringLiteral("the app did not start and sign in"));
        return 1;
    }
    InspectionClient inspector(environment.root() + QStringLiteral("/inspect.sock"));
    app.invoke("startMeeting");
    StatusWatch status(inspector, *faults);
    const auto connected = [&] { return faults->openConnections() == 1 && status.last() == listening; };
    if (!waitUntil([&] { return inspector.property("systemAudioActive").toBool() && connected(); }, 30000)) {
        say(QStringLiteral("the meeting did not start listening (status \"%1\")").arg(status.last()));
        return 1;
    }
    SpeechLoop speaker(paplay, speech);
    speaker.start();
    InspectionPinger sampler(environment.root() + QStringLiteral("/inspect.sock"));
    sampler.start();

    Figures figures;
    QElapsedTimer runTime;
    runTime.start();

    // Part one: the speech-to-text connection, dropped and closed.
    say(QStringLiteral("speech-to-text faults:"));
    QList<std::pair<qsizetype, QString>> faultAt; // frames received when each fault was carried out
    for (const SpeechFault &planned : speechFaultPlan(speechFaults)) {
        if (!waitUntil(connected, 30000)) {
            figures.failures.append(
                QStringLiteral("not connected before \"%1\" (status \"%2\")").arg(planned.label, status.last()));
            break;
        }
        // Each fault is an outage of its own: the connection before it has held long enough for the app to
        // count the last outage as over (a connection broken sooner is a retry of the same outage).
        QTest::qWait(int(STTReconnectPolicy::stableConnectionMs) + 250);
        const int before = faults->injected();
        const int expected = planned.atReconnect ? 2 : 1;
        status.arm(true);
        faults->inject(planned.fault);
        if (!waitUntil([&] { return faults->injected() > before; }, 60000)) {
            figures.failures.append(QStringLiteral("\"%1\" never came (no speech frames?)").arg(planned.label));
            break;
        }
        if (planned.atReconnect) {
            // Armed once the closed connection has gone, so that it meets the reconnect attempt.
            waitUntil([&] { return faults->openConnections() == 0; }, 5000);
            faults->inject(*planned.atReconnect);
            waitUntil([&] { return faults->injected() > before + 1; }, 20000);
        }
        figures.faults += faults->injected() - before;
        faultAt.append({faults->ledger().frameCount(), planned.label});
        const qsizetype connectionsAfterFault = faults->ledger().connectionCount();
        bool survived = false;
        if (planned.terminal) {
            // Recovery ends: the status says so, the meeting's audio pauses with that warning, and no further
            // connection is tried until the user resumes.
            const qsizetype connections = faults->ledger().connectionCount();
            survived = waitUntil([&] { return status.seen(gaveUp) && faults->openConnections() == 0; }, 15000);
            QTest::qWait(1500);
            const QJsonObject meeting =
                QJsonDocument::fromJson(inspector.ask("state")).object().value("interviews").toObject();
            survived = survived && faults->ledger().connectionCount() == connections &&
                       meeting.value("paused").toBool() && meeting.value("warning").toString().contains(gaveUp);
            status.arm(false);
            const qsizetype beforeResume = faults->ledger().connectionCount();
            app.invoke("toggleListenMode"); // the user resumes the meeting's audio
            waitUntil([&] { return faults->ledger().connectionCount() > beforeResume && connected(); }, 30000);
        } else {
            // Back only once a new connection carries the stream and the status says so.
            survived = waitUntil(
                [&] { return faults->ledger().connectionCount() > connectionsAfterFault && connected(); }, 30000);
        }
        status.arm(false);
        if (survived)
            figures.survived += faults->injected() - before;
        else
            figures.failures.append(QStringLiteral("\"%1\": ended as \"%2\" with %3 open")
                                        .arg(planned.label, status.last())
                                        .arg(faults->openConnections()));
        say(QStringLiteral("  %1 %2").arg(survived ? QStringLiteral("ok    ") : QStringLiteral("FAILED"),
                                          planned.label));
        Q_UNUSED(expected);
    }
    figures.stuckStatus = status.stuck();
    const QList<double> speechLatency = sampler.samples();

    // Part two: answers under faults. Each scripted answer carries its own marker in every piece.
    say(QStringLiteral("answer faults:"));
    int answerNumber = 0;
    QStringList markers;
    const auto answerEvents = [&](const QString &marker, int pieces, int pieceBytes, int delayMs) {
        QList<ScriptedEvent> events;
        const QString filler = QString(std::max(0, pieceBytes - 24), QLatin1Char('x'));
        for (int i = 0; i < pieces; ++i)
            events.append(
                {QJsonDocument(QJsonObject{{"delta", QStringLiteral("%1 %2 %3. ").arg(marker).arg(i).arg(filler)}})
                     .toJson(QJsonDocument::Compact),
                 delayMs});
        return events;
    };
    const auto finalEvents = [](QList<ScriptedEvent> events) {
        events.append({R"({"done":true,"model":"devcloud"})", 0});
        events.append({"[DONE]", 0});
        return events;
    };
    const auto ask = [&](const QString &label, const std::function<void(const QString &marker)> &script,
                         int waitMs = 60000, const std::function<void()> &during = {}) {
        const QString marker = QStringLiteral("MARK%1Q").arg(++answerNumber);
        markers.append(marker);
        script(marker);
        const qsizetype samplesBefore = sampler.samples().size();
        app.type("questionField", QStringLiteral("Question %1: how did the rollout go?").arg(answerNumber));
        waitUntil([&] { return inspector.property("isLoading").toBool(); }, 5000);
        if (during) during();
        const bool ended = waitUntil([&] { return !inspector.property("isLoading").toBool(); }, waitMs);
        ++figures.faults;
        if (ended)
            ++figures.survived;
        else
            figures.failures.append(QStringLiteral("answer \"%1\" never ended").arg(label));
        const QList<double> window = sampler.samples().mid(samplesBefore);
        say(QStringLiteral("  %1 %2 (inspection max %3 ms)")
                .arg(ended ? QStringLiteral("ok    ") : QStringLiteral("FAILED"), label)
                .arg(window.isEmpty() ? 0.0 : *std::max_element(window.begin(), window.end()), 0, 'f', 1));
        cloud.clearScripts();
        QTest::qWait(300);
    };
    const auto post = [](int status, const QByteArray &body = {}, HttpHeaders headers = {}) {
        return ScriptedReply{
            .method = "POST", .path = "/v1/assist", .status = status, .headers = std::move(headers), .body = body};
    };
    const auto stream = [](QList<ScriptedEvent> events, std::optional<int> dropAfter = std::nullopt) {
        return ScriptedReply{
            .method = "POST", .path = "/v1/assist", .events = std::move(events), .dropAfterEvents = dropAfter};
    };

    ask("409, 409, then the answer", [&](const QString &m) {
        cloud.script(post(409, R"({"detail":"busy"})", {{"Retry-After", "1"}}));
        cloud.script(post(409, R"({"detail":"busy"})", {{"Retry-After", "1"}}));
        cloud.script(stream(finalEvents(answerEvents(m, 20, 40, 5))));
    });
    ask("429", [&](const QString &) { cloud.script(post(429, R"({"detail":"Too many requests"})")); });
    for (int code : {500, 503})
        ask(QString::number(code), [&](const QString &) { cloud.script(post(code, R"({"detail":"down"})")); });
    ask("502, then the answer", [&](const QString &m) {
        cloud.script(post(502));
        cloud.script(stream(finalEvents(answerEvents(m, 20, 40, 5))));
    });
    ask("504, 504", [&](const QString &) {
        cloud.script(post(504));
        cloud.script(post(504));
    });
    ask("malformed events around the answer", [&](const QString &m) {
        QList<ScriptedEvent> events{
            {"not json", 0}, {"[1,2,3]", 0}, {R"({"delta":)", 0}, {"\xff\xfe\x00", 0}, {R"({"delta": 42})", 0}};
        events.append(answerEvents(m, 10, 40, 5));
        events.append({"{}", 0});
        cloud.script(stream(finalEvents(events)));
    });
    ask("stream dropped half-way", [&](const QString &m) { cloud.script(stream(answerEvents(m, 10, 40, 5), 5)); });
    ask(
        "stalled stream (the answer's own watchdog ends it)",
        [&](const QString &m) {
            QList<ScriptedEvent> events = answerEvents(m, 5, 40, 5);
            events.append(
                {QJsonDocument(QJsonObject{{"delta", m + QStringLiteral(" late")}}).toJson(QJsonDocument::Compact),
                 600000});
            cloud.script(stream(finalEvents(events)));
        },
        90000);
    ask(
        "endless stream (listening stopped while it runs)",
        [&](const QString &m) { cloud.script(stream(finalEvents(answerEvents(m, 100000, 40, 10)))); }, 60000,
        [&] {
            QTest::qWait(3000);
            app.invoke("toggleListenMode"); // stopping listening cancels the answer in flight
        });
    app.invoke("toggleListenMode");
    waitUntil(connected, 30000);
    ask("the answer after the endless one",
        [&](const QString &m) { cloud.script(stream(finalEvents(answerEvents(m, 20, 40, 5)))); });
    ask(
        "50 MB answer", [&](const QString &m) { cloud.script(stream(finalEvents(answerEvents(m, 800, 65536, 0)))); },
        600000);
    ask("the answer after the large one",
        [&](const QString &m) { cloud.script(stream(finalEvents(answerEvents(m, 20, 40, 5)))); });

    sampler.stopSampling();
    const QList<double> allLatency = sampler.samples();

    // Every chat entry holds at most one answer's marker.
    const QJsonArray chat = QJsonDocument::fromJson(inspector.ask("chat", 120000)).array();
    static const QRegularExpression markerPattern(QStringLiteral("MARK(\\d+)Q"));
    for (const QJsonValue &entry : chat) {
        if (entry["isUser"].toBool()) continue;
        QSet<QString> found;
        for (auto it = markerPattern.globalMatch(entry["text"].toString()); it.hasNext();)
            found.insert(it.next().captured(1));
        ++figures.answers;
        if (found.size() > 1) {
            ++figures.mixed;
            say(QStringLiteral("  mixed answer: markers %1").arg(QStringList(found.begin(), found.end()).join(u',')));
        }
    }

    // Frames: stop speaking, let the spool drain, then line the app's record up with the stand-in's.
    speaker.stop();
    qsizetype lastCount = -1;
    waitUntil(
        [&] {
            const qsizetype now = faults->ledger().frameCount();
            const bool still = now == lastCount;
            lastCount = now;
            return still && sentChecksums(appLog).size() >= now;
        },
        60000);
    QTest::qWait(3000);
    const QList<quint32> sent = sentChecksums(appLog);
    // The app's log (its frame lines among them) stays beside the harness for a closer look.
    const QString keptLog = QCoreApplication::applicationDirPath() + QStringLiteral("/fault-injection-app.log");
    QFile::remove(keptLog);
    QFile::copy(appLog, keptLog);
    const STTFrameLedger::Comparison frames = faults->ledger().compare(sent);

    const auto latencyLine = [](const QList<double> &samples) {
        return QStringLiteral("max %1 ms, p99 %2 ms over %3 samples")
            .arg(samples.isEmpty() ? 0.0 : *std::max_element(samples.begin(), samples.end()), 0, 'f', 1)
            .arg(percentile(samples, 0.99), 0, 'f', 1)
            .arg(samples.size());
    };
    say(QString());
    say(QStringLiteral("faults injected: %1 (speech-to-text %2, answers %3)")
            .arg(figures.faults)
            .arg(faults->injected())
            .arg(answerNumber));
    say(QStringLiteral("survived: %1").arg(figures.survived));
    say(QStringLiteral("frames sent: %1, received: %2 over %3 connections")
            .arg(frames.sent)
            .arg(frames.received)
            .arg(faults->ledger().connectionCount()));
    say(QStringLiteral("frames lost = %1").arg(frames.lost));
    say(QStringLiteral("frames duplicated = %1").arg(frames.duplicated));
    say(QStringLiteral("frames never sent but received = %1").arg(frames.unexpected));
    say(QStringLiteral("frames the spool let go unsent (newest 8 s kept, by design) = %1").arg(spoolDrops(appLog)));
    say(QStringLiteral("status lies over 1 s = %1").arg(figures.stuckStatus));
    say(QStringLiteral("mixed answers = %1 (of %2 answers)").arg(figures.mixed).arg(figures.answers));
    say(QStringLiteral("inspection latency, speech faults: %1").arg(latencyLine(speechLatency)));
    say(QStringLiteral("inspection latency, whole run: %1").arg(latencyLine(allLatency)));
    say(QStringLiteral("run time: %1 s").arg(runTime.elapsed() / 1000));
    for (const QString &failure : figures.failures)
        say(QStringLiteral("failure: ") + failure);
    for (qsizetype seq : frames.lostAt) {
        QString near = QStringLiteral("before the first fault");
        for (const auto &[received, label] : faultAt)
            if (received <= seq) near = label;
        say(QStringLiteral("lost frame %1 (app's order), after \"%2\"").arg(seq).arg(near));
    }

    app.invoke("auth.signOut"); // leaves the session's keyring as it was
    waitUntil([&] { return inspector.property("messageCount").toInt() == 0; }, 20000);
    const bool clean = figures.failures.isEmpty() && frames.lost == 0 && frames.duplicated == 0 &&
                       frames.unexpected == 0 && figures.stuckStatus == 0 && figures.mixed == 0 &&
                       figures.survived == figures.faults;
    return clean ? 0 : 1;
}
