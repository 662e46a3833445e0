/*
 * Locks and unlocks the default keyring over D-Bus, and answers its password prompt by simulated
 * typing. Locking and unlocking both look up the collection behind the "default" alias, then call
 * the Secret Service or the GNOME keyring's internal interface. For the prompt,
 * promptsOnTheDisplay() comes first, as it tells the session bus which display to use;
 * promptShown() then tells when a prompt window is there for answerPrompt() to type into.
 */
#include "TestKeyring.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace {

// The Secret Service's secret structure, for unlocking the keyring with its password.
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// Has to stand at global scope, hence the break in the unnamed namespace, and before
// QVariant::fromValue() is used with the type.
Q_DECLARE_METATYPE(DBusSecret)

namespace {

// The order of the fields is the wire format: object path, two byte arrays, string. Reading below
// must keep the same order.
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

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString root = QStringLiteral("/org/freedesktop/secrets");

QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // Blocks for up to ten seconds. A tool that fails to start leaves the output empty, which
    // promptShown() takes as no window.
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QDBusObjectPath defaultCollection()
{
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusReply<QDBusObjectPath> alias = secrets.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return alias.value();
}

} // namespace

bool TestKeyring::lockDefaultCollection()
{
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage reply =
        secrets.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()}));
    // True means the call was answered without a D-Bus error; the reply's contents are not looked
    // at.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool TestKeyring::unlockDefaultCollection(const QByteArray &password)
{
    // QtDBus can marshal the structure only once its type is registered, so this precedes the
    // unlock call.
    qDBusRegisterMetaType<DBusSecret>();
    QDBusInterface secrets(service, root, QStringLiteral("org.freedesktop.Secret.Service"));
    // A "plain" session carries secrets unencrypted, which is why the password can go into the
    // structure as it is.
    const QDBusMessage opened = secrets.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                             QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage) return false;
    // OpenSession returns its algorithm output first and the session path second. The error check
    // above keeps this index valid.
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
    QDBusInterface internal(service, root, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
    const DBusSecret secret{session, {}, password, QStringLiteral("text/plain")};
    const QDBusMessage reply = internal.call(QStringLiteral("UnlockWithMasterPassword"),
                                             QVariant::fromValue(defaultCollection()), QVariant::fromValue(secret));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Returns an empty string when prompts can be shown, otherwise the reason they cannot.
QString TestKeyring::promptsOnTheDisplay()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return QStringLiteral("no xdotool");
    if (!QFileInfo::exists(QStringLiteral("/usr/libexec/gcr-prompter")))
        return QStringLiteral("no keyring prompter (gcr)");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return QStringLiteral("no X display");
    // The prompter is started by the session bus, which must know the display to show it on.
    QDBusInterface bus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"));
    // A string map needs registering too before it can be sent as the a{ss} argument of this call.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QMap<QString, QString> display{{QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY")}};
    const QDBusMessage told = bus.call(QStringLiteral("UpdateActivationEnvironment"), QVariant::fromValue(display));
    return told.type() == QDBusMessage::ReplyMessage ? QString() : told.errorMessage();
}

bool TestKeyring::promptShown()
{
    // xdotool prints one window id for each match, so any output means a visible prompt.
    return !xdotool({"search", "--onlyvisible", "--class", "gcr-prompter"}).isEmpty();
}

void TestKeyring::answerPrompt()
{
    // The keys go to whichever window has the focus, so the prompt must already be up. xdotool()
    // waits for the typing to end, so Return comes after the whole password.
    xdotool({"type", "--delay", "20", QString::fromLatin1(password)});
    xdotool({"key", "Return"});
}
