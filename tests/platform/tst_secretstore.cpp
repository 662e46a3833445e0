/*
 * Exercises LibsecretStore against a live keyring and checks that present, absent and locked items
 * are told apart. One store object and one random service name serve the whole run, so the tests
 * share a namespace and clear away what they wrote as their last steps. The last two tests lock
 * the default collection and open it again, once through the test helper and once through a prompt
 * that the store raises itself.
 */
#include "TestKeyring.h"

#include "platform/LibsecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");

} // namespace

// Runs against the real Secret Service that scripts/test.sh starts (gnome-keyring, unlocked).
class SecretStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void absentIsNotAFailure();
    void listsOneServiceOnly();
    void lockedStoreReadsAsFailureWithoutPrompt();
    void unlockPromptWaitsOffTheCallersThread();

private:
    LibsecretStore m_store;
    // A new random name for each run keeps items left by an earlier run out of the counts and
    // listings below.
    QString m_service = QStringLiteral("com.quillet.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

void SecretStoreTest::initTestCase()
{
    // Skipping in initTestCase() skips all the test functions of the class, not just this one.
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
        QSKIP("no Secret Service on this session bus (run through scripts/test.sh)");
}

void SecretStoreTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("text") << QByteArray("rt-123");
    // The length 4 is needed because the literal begins with a zero byte: measured as a C string
    // it would give an empty array. 0xfe and 0xff never occur in UTF-8, so a detour through text
    // would show.
    QTest::newRow("binary") << QByteArray("\x00\x01\xfe\xff", 4);
    QTest::newRow("json") << QByteArray(R"({"version":2,"refreshToken":"x","deviceId":"D"})");
}

void SecretStoreTest::roundTrip()
{
    QFETCH(QByteArray, value);
    QVERIFY(m_store.write(m_service, "account", "first"));
    QVERIFY(m_store.write(m_service, "account", value)); // replaces, never duplicates
    const SecretStore::Read read = m_store.read(m_service, "account");
    QCOMPARE(read.state, SecretStore::ReadState::present);
    QCOMPARE(read.value, value);
    QCOMPARE(m_store.items(m_service).items.size(), 1);
    QVERIFY(m_store.remove(m_service, "account"));
    QCOMPARE(m_store.read(m_service, "account").state, SecretStore::ReadState::absent);
}

void SecretStoreTest::absentIsNotAFailure()
{
    QCOMPARE(m_store.read(m_service, "never-written").state, SecretStore::ReadState::absent);
    QVERIFY(m_store.remove(m_service, "never-written"));
}

void SecretStoreTest::listsOneServiceOnly()
{
    // This name starts with m_service, so a listing that matched by prefix would bring in a third
    // entry, "a=3".
    const QString other = m_service + ".other";
    QVERIFY(m_store.write(m_service, "a", "1"));
    QVERIFY(m_store.write(m_service, "b", "2"));
    QVERIFY(m_store.write(other, "a", "3"));
    const SecretStore::Listing listing = m_store.items(m_service);
    QVERIFY(listing.ok);
    QStringList accounts;
    for (const auto &item : listing.items)
        accounts << item.account + "=" + QString::fromUtf8(item.value);
    accounts.sort();
    QCOMPARE(accounts, (QStringList{"a=1", "b=2"}));
    // Spelling out std::pair in the first entry fixes the element type that the bare braces after
    // it convert to.
    for (const auto &[serviceName, account] : {std::pair{m_service, "a"}, {m_service, "b"}, {other, "a"}})
        m_store.remove(serviceName, account);
}

void SecretStoreTest::lockedStoreReadsAsFailureWithoutPrompt()
{
    QVERIFY(m_store.write(m_service, "kept", "secret"));
    QCOMPARE(m_store.availability(), SecretStore::Availability::open);
    QVERIFY(TestKeyring::lockDefaultCollection());
    QCOMPARE(m_store.availability(), SecretStore::Availability::locked); // asked without a prompt
    // Neither a prompt nor an "absent": a locked item is a failed read, and nothing is written.
    QCOMPARE(m_store.read(m_service, "kept").state, SecretStore::ReadState::readFailed);
    QCOMPARE(m_store.read(m_service, "missing").state, SecretStore::ReadState::absent);
    // With its one item locked, the listing is not ok, instead of looking like an empty service.
    QVERIFY(!m_store.items(m_service).ok);
    QVERIFY(!m_store.write(m_service, "new", "value"));
    QVERIFY(!m_store.remove(m_service, "kept")); // a removal that did not happen is no success
    QVERIFY(m_store.remove(m_service, "missing"));
    QVERIFY(TestKeyring::unlockDefaultCollection());
    QCOMPARE(m_store.availability(), SecretStore::Availability::open);
    QCOMPARE(m_store.read(m_service, "kept").value, "secret");
    // Checked once the collection is open again: the write refused above was not kept back to land
    // later.
    QCOMPARE(m_store.read(m_service, "new").state, SecretStore::ReadState::absent);
    m_store.remove(m_service, "kept");
}

// The unlock prompt is the user's to answer, whenever they do: the caller's thread runs on meanwhile.
void SecretStoreTest::unlockPromptWaitsOffTheCallersThread()
{
    if (const QString missing = TestKeyring::promptsOnTheDisplay(); !missing.isEmpty()) QSKIP(qPrintable(missing));
    // Set up before the lock, because a failing check returns early and would otherwise leave the
    // collection locked.
    const auto unlockAtTheEnd = qScopeGuard([] { TestKeyring::unlockDefaultCollection(); });
    QVERIFY(TestKeyring::lockDefaultCollection());
    QFuture<bool> unlocked = m_store.unlock();
    QTRY_VERIFY(TestKeyring::promptShown()); // this thread's event loop runs all the while
    QVERIFY(!unlocked.isFinished());
    QCOMPARE(m_store.availability(), SecretStore::Availability::locked);
    TestKeyring::answerPrompt();
    QTRY_VERIFY(unlocked.isFinished());
    QVERIFY(unlocked.result());
    QCOMPARE(m_store.availability(), SecretStore::Availability::open);
    // result() blocks this thread, so a second prompt, which nothing here would answer, would hang
    // the test.
    QVERIFY(m_store.unlock().result()); // already open: no prompt
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
