#include "platform/LibsecretStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTest>
#include <QUuid>

// The Secret Service's secret structure, for unlocking the test keyring with its password.
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(DBusSecret)

QDBusArgument &operator<<(QDBusArgument &argument, const DBusSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString root = QStringLiteral("/org/freedesktop/secrets");

QDBusObjectPath defaultCollection()
{
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusReply<QDBusObjectPath> alias = secrets.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return alias.value();
}

void lockDefaultCollection()
{
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    secrets.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()}));
}

// gnome-keyring's own unlock-with-password call; the public interface would ask through a prompt.
bool unlockDefaultCollection(const QByteArray &password)
{
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage opened = secrets.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                             QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage) return false;
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
    QDBusInterface internal(service, root, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
    const DBusSecret secret{session, {}, password, QStringLiteral("text/plain")};
    const QDBusMessage reply = internal.call(QStringLiteral("UnlockWithMasterPassword"),
                                             QVariant::fromValue(defaultCollection()), QVariant::fromValue(secret));
    return reply.type() == QDBusMessage::ReplyMessage;
}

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

private:
    LibsecretStore m_store;
    QString m_service = QStringLiteral("com.quillet.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

void SecretStoreTest::initTestCase()
{
    qDBusRegisterMetaType<DBusSecret>();
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
        QSKIP("no Secret Service on this session bus (run through scripts/test.sh)");
}

void SecretStoreTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("text") << QByteArray("rt-123");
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
    for (const auto &[serviceName, account] : {std::pair{m_service, "a"}, {m_service, "b"}, {other, "a"}})
        m_store.remove(serviceName, account);
}

void SecretStoreTest::lockedStoreReadsAsFailureWithoutPrompt()
{
    QVERIFY(m_store.write(m_service, "kept", "secret"));
    QCOMPARE(m_store.availability(), SecretStore::Availability::open);
    lockDefaultCollection();
    QCOMPARE(m_store.availability(), SecretStore::Availability::locked); // asked without a prompt
    // Neither a prompt nor an "absent": a locked item is a failed read, and nothing is written.
    QCOMPARE(m_store.read(m_service, "kept").state, SecretStore::ReadState::readFailed);
    QCOMPARE(m_store.read(m_service, "missing").state, SecretStore::ReadState::absent);
    QVERIFY(!m_store.items(m_service).ok);
    QVERIFY(!m_store.write(m_service, "new", "value"));
    QVERIFY(!m_store.remove(m_service, "kept")); // a removal that did not happen is no success
    QVERIFY(m_store.remove(m_service, "missing"));
    QVERIFY(unlockDefaultCollection("quillet-test-keyring"));
    QCOMPARE(m_store.availability(), SecretStore::Availability::open);
    QCOMPARE(m_store.read(m_service, "kept").value, "secret");
    QCOMPARE(m_store.read(m_service, "new").state, SecretStore::ReadState::absent);
    m_store.remove(m_service, "kept");
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
