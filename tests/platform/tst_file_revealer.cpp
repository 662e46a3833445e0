#include "platform/FileRevealer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownItems;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shownItems += uris;
    }
    // Answers nothing but the call: a test's marker that the answers before it were delivered.
    void Ping() {}
};

const QString service = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

class FileRevealerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileManagerSelectsTheFile();
    void withoutFileManagerTheFolderOpens();
};

void FileRevealerTest::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("needs a D-Bus session bus (scripts/lib/test-session.sh)");
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
        QSKIP("a real file manager owns the name on this bus");
}

void FileRevealerTest::fileManagerSelectsTheFile()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeFileManager manager;
    QVERIFY(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(service));
    QList<QUrl> opened;
    DesktopFileRevealer revealer([&opened](const QUrl &folder) {
        opened.append(folder);
        return true;
    });
    revealer.reveal(QStringLiteral("/tmp/Quillet notes/meeting-2026-12-17T05:42:07Z.md"));
    QTRY_COMPARE(manager.shownItems, QStringList{"file:///tmp/Quillet%20notes/meeting-2026-12-17T05:42:07Z.md"});
    // The file manager answered the revealer before this ping: once the ping's answer is delivered, the
    // revealer has had its answer too, and a failed one would have opened the folder.
    QDBusPendingCallWatcher ping(bus.asyncCall(QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("Ping"))));
    QSignalSpy answered(&ping, &QDBusPendingCallWatcher::finished); // in the order the answers came
    QTRY_COMPARE(answered.size(), 1);
    QVERIFY(!ping.isError());
    QVERIFY(opened.isEmpty());
    bus.unregisterService(service);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void FileRevealerTest::withoutFileManagerTheFolderOpens()
{
    QList<QUrl> opened;
    DesktopFileRevealer revealer([&opened](const QUrl &folder) {
        opened.append(folder);
        return true;
    });
    revealer.reveal(QStringLiteral("/tmp/Quillet/meeting.doc"));
    QTRY_COMPARE(opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/Quillet")});
}

QTEST_GUILESS_MAIN(FileRevealerTest)
#include "tst_file_revealer.moc"
