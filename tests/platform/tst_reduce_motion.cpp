/*
 * Checks when motion counts as reduced: first the bare rule over two optional settings, then a
 * live watcher fed by a fake portal on the session bus, then a watcher whose service name has no
 * owner. Both live tests wait for hasRead() before they look at the result, since the reading is
 * done in the event loop. Without a session bus the whole run is skipped, the bare rule included.
 */
#include "FakeSettingsPortal.h"

#include "platform/ReduceMotionWatcher.h"

#include <QSignalSpy>
#include <QTest>

class ReduceMotionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rule_data();
    void rule();
    void followsThePortal();
    void withoutAPortalNothingIsReduced();
};

void ReduceMotionTest::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("needs the test session's D-Bus session bus");
}

void ReduceMotionTest::rule_data()
{
    QTest::addColumn<QVariant>("appearance"); // invalid: the key is missing
    QTest::addColumn<QVariant>("animations");
    QTest::addColumn<bool>("reduces");
    QTest::newRow("nothing known") << QVariant() << QVariant() << false;
    QTest::newRow("appearance asks") << QVariant(1u) << QVariant() << true;
    QTest::newRow("appearance, no preference") << QVariant(0u) << QVariant() << false;
    QTest::newRow("appearance, unknown value") << QVariant(7u) << QVariant() << false;
    // The type counts as well as the value: 1u asks for less motion, while true, which would
    // convert to 1, is ignored.
    QTest::newRow("appearance as a flag is no value of it") << QVariant(true) << QVariant() << false;
    QTest::newRow("animations off") << QVariant() << QVariant(false) << true;
    QTest::newRow("animations on") << QVariant() << QVariant(true) << false;
    QTest::newRow("animations as a number is no value of it") << QVariant() << QVariant(0u) << false;
    QTest::newRow("either one is enough") << QVariant(0u) << QVariant(false) << true;
    QTest::newRow("appearance wins over animations on") << QVariant(1u) << QVariant(true) << true;
}

void ReduceMotionTest::rule()
{
    QFETCH(QVariant, appearance);
    QFETCH(QVariant, animations);
    QFETCH(bool, reduces);
    // The table writes a missing key as an invalid QVariant, the rule takes nullopt for it.
    // QVariant(false) is valid and passes through, which keeps "animations off" apart from
    // "nothing known".
    const auto known = [](const QVariant &value) {
        return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
    };
    QCOMPARE(ReduceMotionWatcher::reduces(known(appearance), known(animations)), reduces);
}

// Read at start, then followed through the portal's change signal; a change of another key changes nothing.
void ReduceMotionTest::followsThePortal()
{
    FakeSettingsPortal portal;
    // Animations off is the one motion setting at the start, so the watcher must begin with
    // reduced motion; the appearance key stays absent until it is changed below.
    portal.settings[ReduceMotionWatcher::gnomeNamespace][ReduceMotionWatcher::gnomeKey] = false;
    portal.settings[ReduceMotionWatcher::appearanceNamespace]["color-scheme"] = 1u;
    QVERIFY(portal.publish());

    ReduceMotionWatcher watcher(QDBusConnection::sessionBus(), nullptr, portal.service);
    QCOMPARE(ReduceMotionWatcher::shared(), &watcher);
    QTRY_VERIFY(watcher.hasRead());
    QCOMPARE(portal.reads, 1);
    QVERIFY(watcher.reduceMotion());

    QSignalSpy changed(&watcher, &ReduceMotionWatcher::reduceMotionChanged);
    portal.change(ReduceMotionWatcher::gnomeNamespace, ReduceMotionWatcher::gnomeKey, true);
    QTRY_COMPARE(changed.size(), 1);
    QVERIFY(!watcher.reduceMotion());
    // Another key of the same namespace is not the motion key.
    portal.change(ReduceMotionWatcher::appearanceNamespace, "color-scheme", 1u);
    // These two flips add exactly two signals, 1 + 2 = 3. They also bound the wait for the
    // color-scheme change before them, which must add none.
    portal.change(ReduceMotionWatcher::gnomeNamespace, ReduceMotionWatcher::gnomeKey, false);
    portal.change(ReduceMotionWatcher::gnomeNamespace, ReduceMotionWatcher::gnomeKey, true);
    QTRY_COMPARE(changed.size(), 3);
    QVERIFY(!watcher.reduceMotion());
    // Animations are still on here, so this step and the next turn on the appearance key alone: 1u
    // reduces, 0u lifts it again.
    portal.change(ReduceMotionWatcher::appearanceNamespace, ReduceMotionWatcher::appearanceKey, 1u);
    QTRY_COMPARE(changed.size(), 4);
    QVERIFY(watcher.reduceMotion());
    portal.change(ReduceMotionWatcher::appearanceNamespace, ReduceMotionWatcher::appearanceKey, 0u);
    QTRY_COMPARE(changed.size(), 5);
    QVERIFY(!watcher.reduceMotion());
}

void ReduceMotionTest::withoutAPortalNothingIsReduced()
{
    // hasRead() must turn true after a failed read too, or a caller waiting for it would hang in a
    // session without a portal.
    ReduceMotionWatcher watcher(QDBusConnection::sessionBus(), nullptr, "com.quillet.test.NoPortal");
    QTRY_VERIFY(watcher.hasRead());
    QVERIFY(!watcher.reduceMotion());
}

QTEST_GUILESS_MAIN(ReduceMotionTest)
#include "tst_reduce_motion.moc"
