#include "app/AnswerWatchdog.h"
#include "app/StreamingTextBuffer.h"
#include "support/VirtualClock.h"

#include <QTest>

class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    void watchdogWindows_data();
    void watchdogWindows();
    void staleLoading();
    void deltasFlushTogether();
    void deltasForAMissingEntryStayPending();
};

void AppStateTest::watchdogWindows_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<bool>("firstDelta");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waiting 89.9 s") << qint64(89'900) << qint64(89'900) << false << false;
    QTest::newRow("waiting 90 s") << qint64(90'000) << qint64(90'000) << false << true;
    QTest::newRow("stalled 29 s after text") << qint64(29'000) << qint64(60'000) << true << false;
    QTest::newRow("stalled 30 s after text") << qint64(30'000) << qint64(60'000) << true << true;
    QTest::newRow("streaming at 150 s") << qint64(1'000) << qint64(150'000) << true << true;
    QTest::newRow("streaming at 149 s") << qint64(1'000) << qint64(149'000) << true << false;
}

void AppStateTest::watchdogWindows()
{
    QFETCH(qint64, idleMs);
    QFETCH(qint64, totalMs);
    QFETCH(bool, firstDelta);
    QFETCH(bool, cancel);
    QCOMPARE(AnswerWatchdog::shouldCancel(idleMs, totalMs, firstDelta), cancel);
}

void AppStateTest::staleLoading()
{
    QVERIFY(!AnswerWatchdog::isStale(180'000));
    QVERIFY(AnswerWatchdog::isStale(181'000));
}

void AppStateTest::deltasFlushTogether()
{
    VirtualClock clock;
    const QUuid id = QUuid::createUuid();
    QStringList updates;
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != id) return false;
        updates << text;
        return true;
    });
    for (int i = 0; i < 10; ++i) {
        buffer.append(QString::number(i), id);
        clock.advance(5);
    }
    QVERIFY(updates.isEmpty());
    clock.advance(49);
    QVERIFY(updates.isEmpty());
    clock.advance(1); // 100 ms after the first delta
    QCOMPARE(updates, QStringList{"0123456789"});
    buffer.append("x", id);
    buffer.clear();
    clock.advance(1000);
    QCOMPARE(updates.size(), 1);
}

void AppStateTest::deltasForAMissingEntryStayPending()
{
    VirtualClock clock;
    const QUuid known = QUuid::createUuid();
    QString entry;
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != known) return false;
        entry += text;
        return true;
    });
    buffer.append("lost? ", QUuid::createUuid());
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(buffer.pending(), "lost? ");
    buffer.append("no.", known);
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(entry, "lost? no.");
    QVERIFY(buffer.pending().isEmpty());
}

QTEST_GUILESS_MAIN(AppStateTest)
#include "tst_appstate.moc"
