#include "AppProcess.h"
#include "InspectionPinger.h"
#include "SpeechDesktop.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// How long the app may take to answer one ping while a service misbehaves. Generous, so that a loaded
// two-core machine passes; scripts/hostile-services.sh runs the same cases at the figure the app meets
// on a quiet one (100 ms).
int pingBoundMs()
{
    const int set = qEnvironmentVariableIntValue("QUILLET_PING_BOUND_MS");
    return scaledWaitMs(set > 0 ? set : 1000);
}

// What the app may hold beyond what it held before a case, at its peak.
constexpr qint64 memoryBoundBytes = 150LL * 1024 * 1024;

// A field of /proc/PID/status in bytes (VmRSS, VmHWM).
qint64 statusBytes(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// From here on the peak (VmHWM) counts anew from what the app holds now.
bool resetPeak(qint64 pid)
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QByteArray transcriptMessage(const char *type, const QString &text)
{
    return QJsonDocument(QJsonObject{{"type", type}, {"text", text}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The real app in a meeting against a cloud service that misbehaves: an answer stream whose line never
// ends, a final of 50 MB, one of 1 MB, 20,000 finals in a second. Through each the app's event loop
// answers every ping of its inspection socket in time and its memory stays bounded.
class HostileServicesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowStaysResponsive_data();
    void windowStaysResponsive();
    void cleanupTestCase();

private:
    QJsonObject appState() const { return m_app->state().value("appState").toObject(); }
    qsizetype committedLines() const
    {
        return m_app->state().value("interviews").toObject().value("liveTranscriptLines").toArray().size();
    }
    QString latestLine() const { return m_inspector->property("latestTranscriptLine").toString(); }
    bool connected() const { return m_server && appState().value("meetingListening").toBool(); }

    std::unique_ptr<devcloud::DevCloudServer> m_cloud;
    devcloud::STTStreamState *m_stt = nullptr;
    QPointer<QWebSocket> m_server; // the stand-in's end of the app's newest speech connection
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<AppProcess> m_app;
    std::unique_ptr<InspectionClient> m_inspector;
};

void HostileServicesTest::initTestCase()
{
    const SpeechDesktop desktop = SpeechDesktop::find();
    if (!desktop.missing.isEmpty()) QSKIP(qPrintable(desktop.missing));
    m_cloud = std::make_unique<devcloud::DevCloudServer>();
    devcloud::installStandardRoutes(*m_cloud);
    m_stt = m_cloud->findChild<devcloud::STTStreamState *>();
    QVERIFY(m_stt);
    connect(m_stt, &devcloud::STTStreamState::connectionOpened, this,
            [this](QWebSocket *socket) { m_server = socket; });
    QVERIFY(m_cloud->listen());

    m_environment = std::make_unique<TestEnvironment>();
    m_app = std::make_unique<AppProcess>(*m_environment);
    m_app->useDisplayAndTestBrowser();
    QVERIFY(m_app->start({"--cloud-url", m_cloud->baseUrl()}));
    QVERIFY(m_app->signInThroughBrowser());
    m_inspector = std::make_unique<InspectionClient>(m_environment->root() + QStringLiteral("/inspect.sock"));
    QVERIFY(m_app->invoke("startMeeting"));
    QTRY_VERIFY_WITH_TIMEOUT(connected(), scaledWaitMs(30000));
}

void HostileServicesTest::windowStaysResponsive_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("answer stream whose line never ends") << "endless line";
    QTest::newRow("a final of 50 MB") << "50 MB final";
    QTest::newRow("a final of 1 MB") << "1 MB final";
    QTest::newRow("20,000 finals in a second") << "flood";
}

void HostileServicesTest::windowStaysResponsive()
{
    QFETCH(QString, fault);
    QTRY_VERIFY_WITH_TIMEOUT(connected(), scaledWaitMs(30000));
    const qint64 pid = m_app->process().processId();
    const qint64 before = statusBytes(pid, "VmRSS");
    QVERIFY(resetPeak(pid));
    const qsizetype linesBefore = committedLines();
    const qsizetype connectionsBefore = m_stt->connections.size();
    const qsizetype asksBefore = m_cloud->requests("POST", "/v1/assist").size();

    InspectionPinger pinger(m_environment->root() + QStringLiteral("/inspect.sock"));
    pinger.start();
    const auto waitFor = [](const std::function<bool()> &condition) {
        return QTest::qWaitFor(condition, scaledWaitMs(60000));
    };
    if (fault == QLatin1String("endless line")) {
        // "data: {"delta":"… and then 200 MB without a line end, at the pace the app reads it.
        QList<devcloud::ScriptedEvent> events{{R"(data: {"delta":")", 0, true}};
        for (int i = 0; i < 200; ++i)
            events.append({QByteArray(1024 * 1024, 'x'), 1, true});
        events.append({{}, 600'000, true});
        m_cloud->script({.method = "POST", .path = "/v1/assist", .events = events});
        QVERIFY(m_app->type("questionField", QStringLiteral("How did the rollout go?")));
        QVERIFY(waitFor([&] { return m_cloud->requests("POST", "/v1/assist").size() > asksBefore; }));
        QVERIFY(waitFor([&] { return !appState().value("isLoading").toBool(); }));
        QCOMPARE(m_cloud->requests("POST", "/v1/assist").size(), asksBefore + 1);
        // A clear error, in the chat and the status line.
        QCOMPARE(appState().value("status").toString(),
                 QStringLiteral("Something went wrong while getting your answer. Please try again."));
    } else if (fault == QLatin1String("50 MB final")) {
        m_server->sendTextMessage(QString::fromLatin1(transcriptMessage("final", QString(50'000'000, u'w'))));
        // The app refuses the message whole and connects again.
        QVERIFY(waitFor([&] { return m_stt->connections.size() > connectionsBefore && connected(); }));
        QCOMPARE(committedLines(), linesBefore);
    } else if (fault == QLatin1String("1 MB final")) {
        m_server->sendTextMessage(
            QString::fromLatin1(transcriptMessage("final", QStringLiteral("Huge ") + QString(1'000'000, u'w'))));
        QVERIFY(waitFor([&] { return latestLine().startsWith(QStringLiteral("Remote: Huge www")); }));
        QCOMPARE(committedLines(), linesBefore + 1);
        QCOMPARE(latestLine().size(), QStringLiteral("Remote: ").size() + 2000);
    } else {
        QElapsedTimer flood;
        flood.start();
        for (int batch = 0; batch < 20; ++batch) {
            for (int n = 0; n < 1000; ++n)
                m_server->sendTextMessage(QString::fromLatin1(
                    transcriptMessage("final", QStringLiteral("Flood line %1.").arg(batch * 1000 + n))));
            QTest::qWait(50);
        }
        // A partial, on a budget of its own, shows that the whole flood has been read.
        m_server->sendTextMessage(QString::fromLatin1(transcriptMessage("partial", QStringLiteral("After the flood"))));
        QVERIFY(waitFor([&] { return latestLine() == QStringLiteral("Remote: After the flood"); }));
        // 20 finals a second of the app's clock: a loaded machine that reads the flood over more seconds takes
        // as many more.
        const qsizetype added = committedLines() - linesBefore;
        const qsizetype allowed = 20 * (flood.elapsed() / 1000 + 2);
        QVERIFY2(added >= 20 && added <= allowed,
                 qPrintable(QStringLiteral("%1 lines taken in %2 ms").arg(added).arg(flood.elapsed())));
    }
    // The app's loop is watched a while longer, for work the fault left queued behind the case's end.
    const qsizetype samplesAtEnd = pinger.samples().size();
    QVERIFY(waitFor([&] { return pinger.samples().size() >= samplesAtEnd + 20; }));
    pinger.stopSampling();
    const qint64 peak = statusBytes(pid, "VmHWM");

    QList<double> pings = pinger.samples();
    QVERIFY(!pings.isEmpty());
    std::sort(pings.begin(), pings.end());
    const double slowest = pings.last();
    const qsizetype over100 = std::count_if(pings.begin(), pings.end(), [](double ms) { return ms > 100; });
    qInfo("%s: %lld pings, slowest %.1f ms, p99 %.1f ms, %lld over 100 ms; peak %.1f MB above the %.1f MB before",
          qPrintable(fault), qlonglong(pings.size()), slowest,
          pings.at(std::min(pings.size() - 1, qsizetype(double(pings.size()) * 0.99))), qlonglong(over100),
          double(peak - before) / 1e6, double(before) / 1e6);
    QVERIFY2(slowest <= pingBoundMs(), qPrintable(QStringLiteral("a ping took %1 ms").arg(slowest)));
    // The sanitizers' allocator keeps freed memory aside for a while, so there the peak is not the app's own.
    const bool sanitized = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    QVERIFY2(sanitized || peak - before <= memoryBoundBytes,
             qPrintable(QStringLiteral("the app grew by %1 MB").arg(double(peak - before) / 1e6)));
    m_cloud->clearScripts();
}

void HostileServicesTest::cleanupTestCase()
{
    if (!m_app) return;
    // Signing out leaves the shared secret service as it was for the tests that follow.
    QVERIFY(m_app->invoke("auth.signOut"));
    QTRY_COMPARE_WITH_TIMEOUT(appState().value("messageCount").toInt(), 0, scaledWaitMs(20000));
}

QTEST_GUILESS_MAIN(HostileServicesTest)

#include "tst_hostile_services.moc"
