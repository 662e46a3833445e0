/*
 * Tests the frame ledger's comparison first on its own, with made-up sequences, and then the
 * faults on real WebSocket connections to a server started in the test. Faults are set either by a
 * POST to the server's control routes or by a direct call to STTFaults, and the ledger then tells
 * which frames arrived. Sent and received frames are matched by checksum, so both sides must build
 * the same bytes for the same number. A new server is made before each test function and each
 * table row, so connection and fault counts start from nothing.
 */
#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/STTFaults.h"
#include "devcloud/STTFrameLedger.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"
#include "support/FrameChecksum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace devcloud;

namespace {

// An upper limit, not a delay: the waits return as soon as their signal arrives.
constexpr int waitMs = 10'000;
using Checksums = QList<quint32>;

// One byte value repeated, so frames differ only by n modulo 256; numbers in these tests stay
// below that. Zero gives a frame of silence.
QByteArray frame(int n)
{
    return QByteArray(1024, char(n));
}

} // namespace

// The stand-in's speech-stream faults and its ledger of received frames, which the fault-injection
// harness compares with what the app says it sent.
class STTFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void comparison_data();
    void comparison();
    void closeCodeKeepsFramesSentBeforeTheClientSawIt();
    void dropAndNextConnectionFaults();

private:
    bool openClient(QWebSocket &client);
    QJsonObject control(const QString &command, const QJsonObject &body);

    std::unique_ptr<DevCloudServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void STTFaultsTest::init()
{
    m_server = std::make_unique<DevCloudServer>();
    installStandardRoutes(*m_server);
    QVERIFY(m_server->listen());
    // The state objects are looked up as children of the server, so the routes must be installed
    // before this. The ticket is the one openClient sends, and the last test connects with it
    // twice.
    m_server->findChild<AccountState *>()->tickets.insert(QStringLiteral("t-1"));
    m_server->findChild<STTStreamState *>()->framesPerFinal = 0;
    m_network = std::make_unique<QNetworkAccessManager>();
}

void STTFaultsTest::cleanup()
{
    m_network.reset();
    m_server.reset();
}

// The spy is attached before open() so that the signal can't be missed. False means no connection
// within waitMs.
bool STTFaultsTest::openClient(QWebSocket &client)
{
    QSignalSpy connected(&client, &QWebSocket::connected);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/stt/stream?ticket=t-1").arg(m_server->port())));
    return connected.wait(waitMs);
}

// Posts to a control route and returns the JSON answer. A timeout or an answer that is no JSON
// object gives an empty object, whose missing numbers read as 0, so callers should also check a
// value that isn't zero.
QJsonObject STTFaultsTest::control(const QString &command, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/_devcloud/" + command));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(m_network->post(request, QJsonDocument(body).toJson()));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // wait() sees only signals that come after it is called; a reply that is already finished
    // would run into the timeout.
    if (!reply->isFinished() && !finished.wait(waitMs)) return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void STTFaultsTest::comparison_data()
{
    QTest::addColumn<Checksums>("sent");
    QTest::addColumn<QList<Checksums>>("received"); // per connection
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("duplicated");
    QTest::addColumn<int>("unexpected");
    // Zero-based positions in the sent list, not checksums. Among equal frames the later one
    // counts as lost: 7, 0, 0, 0, 8 sent and 7, 0, 0, 8 received gives position 3.
    QTest::addColumn<QList<qsizetype>>("lostAt");

    const Checksums sent{1, 2, 3, 4, 5, 6};
    QTest::newRow("all, across two connections")
        << sent << QList<Checksums>{{1, 2, 3}, {4, 5, 6}} << 0 << 0 << 0 << QList<qsizetype>{};
    QTest::newRow("a gap at the reconnect")
        << sent << QList<Checksums>{{1, 2}, {4, 5, 6}} << 1 << 0 << 0 << QList<qsizetype>{2};
    QTest::newRow("the tail never arrived")
        << sent << QList<Checksums>{{1, 2, 3, 4}} << 2 << 0 << 0 << QList<qsizetype>{4, 5};
    // Frame 3 arrives on both connections: one duplicate, nothing lost, and six still matched.
    QTest::newRow("sent again after the reconnect")
        << sent << QList<Checksums>{{1, 2, 3}, {3, 4, 5, 6}} << 0 << 1 << 0 << QList<qsizetype>{};
    // 99 isn't among the sent checksums, so it counts as unexpected and not as a duplicate, and
    // the frames after it still line up.
    QTest::newRow("never sent") << sent << QList<Checksums>{{1, 2, 3, 99, 4, 5, 6}} << 0 << 0 << 1
                                << QList<qsizetype>{};
    // Frames of silence share one checksum: the line-up stays in order through them.
    QTest::newRow("one of three silent frames lost")
        << Checksums{7, 0, 0, 0, 8} << QList<Checksums>{{7, 0}, {0, 8}} << 1 << 0 << 0 << QList<qsizetype>{3};
    QTest::newRow("a silent frame twice")
        << Checksums{7, 0, 0, 8} << QList<Checksums>{{7, 0, 0}, {0, 8}} << 0 << 1 << 0 << QList<qsizetype>{};
}

void STTFaultsTest::comparison()
{
    QFETCH(Checksums, sent);
    QFETCH(QList<Checksums>, received);
    QFETCH(int, lost);
    QFETCH(int, duplicated);
    QFETCH(int, unexpected);
    QFETCH(QList<qsizetype>, lostAt);

    // Frames whose checksums are the numbers above: the ledger checksums what it records.
    QHash<quint32, QByteArray> frames;
    Checksums sentChecksums;
    // Repeated numbers share one entry in the hash, but each adds its own checksum to the list, so
    // a run of silent frames keeps its length.
    for (quint32 n : sent) {
        frames.insert(n, frame(int(n)));
        sentChecksums.append(frameChecksum(frames.value(n)));
    }
    STTFrameLedger ledger;
    for (const Checksums &connection : received) {
        const qsizetype index = ledger.openConnection();
        for (quint32 n : connection)
            ledger.record(index, frames.contains(n) ? frames.value(n) : frame(int(n)));
    }
    const STTFrameLedger::Comparison result = ledger.compare(sentChecksums);
    QCOMPARE(result.lost, lost);
    QCOMPARE(result.duplicated, duplicated);
    QCOMPARE(result.unexpected, unexpected);
    QCOMPARE(result.lostAt, lostAt);
    // A sent frame is either matched or lost; duplicates and unexpected frames don't enter this
    // sum. Six sent with one lost leaves five.
    QCOMPARE(result.matched, sent.size() - lost);
}

void STTFaultsTest::closeCodeKeepsFramesSentBeforeTheClientSawIt()
{
    QWebSocket client;
    QVERIFY(openClient(client));
    // The client may see its connection open before the server has counted it. A fault set in
    // between would wait for the next connection instead of hitting this one.
    QTRY_COMPARE(m_server->findChild<STTFaults *>()->openConnections(), 1);
    QCOMPARE(control("stt_fault", {{"close_code", 4000}, {"reason", "rotating"}, {"after_frames", 3}})["open"], 1);

    // Six frames leave before the close can reach the client; the three after the fault still count.
    QSignalSpy disconnected(&client, &QWebSocket::disconnected);
    // The loop never returns to the event loop, so the client can't act on the close until the
    // wait below. Frames 4 to 6 thus follow the frame that triggers it.
    QJsonArray sent;
    for (int i = 1; i <= 6; ++i) {
        client.sendBinaryMessage(frame(i));
        // Checksums are unsigned 32-bit values; qint64 keeps those above the int range positive in
        // the JSON.
        sent.append(qint64(frameChecksum(frame(i))));
    }
    QVERIFY(disconnected.wait(waitMs));
    QCOMPARE(int(client.closeCode()), 4000);
    QCOMPARE(client.closeReason(), QStringLiteral("rotating"));

    // Without a "sent" list the route returns the recorded frames; with one it returns the
    // comparison.
    const QJsonObject ledger = control("stt_frames", {});
    QCOMPARE(ledger["total_frames"].toInt(), 6);
    QCOMPARE(ledger["connections"].toArray().first()["checksums"].toArray(), sent);
    const QJsonObject compared = control("stt_frames", {{"sent", sent}});
    QCOMPARE(compared["lost"].toInt(), 0);
    QCOMPARE(compared["duplicated"].toInt(), 0);
    // Also rules out an empty answer, which would pass the two checks for 0 above.
    QCOMPARE(compared["matched"].toInt(), 6);
}

void STTFaultsTest::dropAndNextConnectionFaults()
{
    auto *faults = m_server->findChild<STTFaults *>();
    // Armed with nothing open: the next connection gets it, here at once and without a close frame.
    control("stt_fault", {});
    QWebSocket dropped;
    // Both spies must exist before the connection is opened, because the drop may come while
    // openClient is still waiting.
    QSignalSpy droppedDown(&dropped, &QWebSocket::disconnected);
    QSignalSpy failed(&dropped, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    QVERIFY(openClient(dropped) || !droppedDown.isEmpty());
    // The signal may already have been counted during openClient, and wait() would not see it
    // again.
    QVERIFY(droppedDown.size() == 1 || droppedDown.wait(waitMs));
    QCOMPARE(failed.size(), 1); // the connection went away: no close frame came
    QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::RemoteHostClosedError);

    // A schedule: closed after a time, with the code asked for.
    QWebSocket timed;
    // The armed fault was used up by the first connection, so this one has to stay open until its
    // own is set.
    QVERIFY(openClient(timed));
    QTRY_COMPARE(faults->openConnections(), 1);
    QSignalSpy timedDown(&timed, &QWebSocket::disconnected);
    faults->inject({.closeCode = 1011, .afterMs = 50});
    QVERIFY(timedDown.wait(waitMs));
    QCOMPARE(int(timed.closeCode()), 1011);
    // The drop and the timed close make two. The ledger also keeps connections that have ended,
    // the dropped one included.
    QCOMPARE(faults->injected(), 2);
    QCOMPARE(faults->ledger().connectionCount(), 2);
}

QTEST_GUILESS_MAIN(STTFaultsTest)
#include "tst_stt_faults.moc"
