#include "interview/DesktopMeetingEnvironment.h"
#include "interview/MeetingAppWatcher.h"
#include "interview/PaplayTestSound.h"
#include "platform/SleepWatcher.h"
#include "support/VirtualClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

// logind's manager on the test session's bus: every Inhibit call hands out the write end of a fresh pipe, so
// the test sees the lock end when the read end reaches end-of-file.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // One Inhibit call as it arrived. The read end stays open here until the fake is destroyed,
    // because it is the only way to see what became of the lock.
    struct Call {
        QString what;
        QString mode;
        int readEnd;
    };
    QList<Call> calls;

    ~FakeLogind() override
    {
        for (const Call &call : calls)
            ::close(call.readEnd);
    }

    // True once every copy of the lock of call `index` is closed.
    bool released(qsizetype index) const
    {
        // Nothing is ever written to the pipe. While a write end is open the non-blocking read
        // fails with -1, and once the last one closes it returns 0.
        char byte;
        return ::read(calls.at(index).readEnd, &byte, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        int ends[2];
        // Non-blocking, or released() would hang for as long as the lock is held. Close-on-exec
        // keeps a started program from inheriting an end and holding the lock open.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return {};
        calls.append({what, mode, ends[0]});
        // The original write end must be closed after this copy is made, otherwise the fake itself
        // would keep the pipe open and released() could never become true.
        const QDBusUnixFileDescriptor lock(ends[1]); // holds its own copy
        ::close(ends[1]);
        return lock;
    }
};

// Sent from the connection that owns the logind name, so the bus gives the signal the sender a
// real one would have. True means going to sleep, false means awake again.
void announceSleep(QDBusConnection &logind, bool sleeping)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(logind.send(signal));
}

// "short name/executable" pairs as processes.
QList<RunningProcess> processes(const QStringList &entries)
{
    // Pids are handed out from 100 by position, so they do not identify a process across two
    // lists: in "zoom quits", bash is 101 before and 100 afterwards. An entry ending in a slash,
    // such as "ZoomLauncher/", gets an empty executable.
    QList<RunningProcess> list;
    qint64 pid = 100;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        list.append({pid++, parts.value(0), parts.value(1)});
    }
    return list;
}

} // namespace

// What the desktop tells a live meeting (sleep, meeting applications quitting) and the readiness test sound.
class MeetingDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void quitApplications_data();
    void quitApplications();
    void quitsAreNoticedOnTheClock();
    void thisProcessIsListed();
    void sleepWaitsWhileHeld();
    void testSoundPlaysTheBuiltInChime();
    void testSoundReportsALaunchFailure();
};

void MeetingDesktopTest::quitApplications_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QStringList>("quit");

    QTest::newRow("zoom quits") << QStringList{"zoom/zoom", "bash/bash"} << QStringList{"bash/bash"}
                                << QStringList{"Zoom"};
    // Both short names belong to Zoom, so one process ending while another runs is not a quit.
    QTest::newRow("still running in another process")
        << QStringList{"zoom/zoom"} << QStringList{"ZoomLauncher/"} << QStringList{};
    QTest::newRow("started meanwhile") << QStringList{} << QStringList{"zoom/zoom"} << QStringList{};
    // Helper processes carry their own short names; the program file tells whose they are.
    QTest::newRow("known by its program")
        << QStringList{"GpuProcess/teams-for-linux"} << QStringList{} << QStringList{"Microsoft Teams"};
    QTest::newRow("names compare without case")
        << QStringList{"ciscocollabhost/"} << QStringList{} << QStringList{"Webex"};
    QTest::newRow("other applications") << QStringList{"firefox/firefox"} << QStringList{} << QStringList{};
    // Webex comes first in the process list but Zoom is expected first: the order follows the
    // watched list, not the processes.
    QTest::newRow("two at once, in watch order")
        << QStringList{"webex/webex", "zoom/zoom"} << QStringList{} << QStringList{"Zoom", "Webex"};
}

void MeetingDesktopTest::quitApplications()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, now);
    QFETCH(QStringList, quit);
    QCOMPARE(MeetingAppWatcher::quitBetween(processes(before), processes(now), MeetingApplication::watched()), quit);
}

void MeetingDesktopTest::quitsAreNoticedOnTheClock()
{
    VirtualClock clock(QDateTime::currentDateTimeUtc());
    // The watcher's lambda reads this list by reference, so every change below is what its next
    // poll finds.
    QList<RunningProcess> running = processes({"zoom/zoom"});
    auto *applications = new MeetingAppWatcher(
        clock, [&running] { return running; }, MeetingApplication::watched());
    // No connection has this name, so the sleep watcher gets a disconnected bus and only the
    // application watcher has anything to report.
    DesktopMeetingEnvironment environment(new SleepWatcher(QDBusConnection(QStringLiteral("no such bus"))),
                                          applications);
    QSignalSpy quit(&environment, &MeetingEnvironment::meetingApplicationQuit);

    // The quit is expected at the very first poll, so the watcher must already have seen Zoom
    // before the list is emptied.
    running.clear();
    clock.advance(MeetingAppWatcher::pollIntervalMs - 1);
    QCOMPARE(quit.count(), 0);
    clock.advance(1);
    QCOMPARE(quit.count(), 1);
    QCOMPARE(quit.first().first().toString(), "Zoom");
    clock.advance(MeetingAppWatcher::pollIntervalMs); // gone is gone: told once
    QCOMPARE(quit.count(), 1);

    running = processes({"zoom/zoom"});
    // Zoom has to be seen running by one poll before it goes again; without this step there would
    // be no second quit to tell.
    clock.advance(MeetingAppWatcher::pollIntervalMs);
    running.clear();
    clock.advance(MeetingAppWatcher::pollIntervalMs);
    QCOMPARE(quit.count(), 2);
}

void MeetingDesktopTest::thisProcessIsListed()
{
    const QList<RunningProcess> running = RunningProcesses::list();
    const auto self = std::ranges::find(running, QCoreApplication::applicationPid(), &RunningProcess::pid);
    QVERIFY(self != running.end());
    QCOMPARE(self->executable, "tst_meeting_desktop");
    QCOMPARE(self->name, "tst_meeting_des"); // the kernel keeps 15 characters
}

void MeetingDesktopTest::sleepWaitsWhileHeld()
{
    // A separate named connection, so that calls and signals travel over the bus between the fake
    // and the watcher, which uses the shared session connection.
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    if (!logind.isConnected()) QSKIP("needs a session bus (scripts/test.sh provides one)");
    if (!(logind.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        QSKIP("the session bus passes no file descriptors");
    FakeLogind manager;
    // The object is in place before the name is claimed, so whoever finds the service can call it
    // at once.
    QVERIFY(
        logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    VirtualClock clock(QDateTime::currentDateTimeUtc());
    auto *sleep = new SleepWatcher(QDBusConnection::sessionBus());
    QVERIFY(sleep->isWatching());
    DesktopMeetingEnvironment environment(
        sleep, new MeetingAppWatcher(
                   clock, [] { return QList<RunningProcess>(); }, MeetingApplication::watched()));
    QSignalSpy aboutToSleep(&environment, &MeetingEnvironment::aboutToSleep);

    // The fake answers in this same thread, so the lock can arrive only while the event loop runs,
    // hence the waiting check.
    environment.holdSleep(true);
    QTRY_VERIFY(sleep->holdsLock());
    QCOMPARE(manager.calls.size(), 1);
    QCOMPARE(manager.calls.first().what, "sleep");
    QCOMPARE(manager.calls.first().mode, "delay");
    QVERIFY(!manager.released(0));

    // Sleep announced: the lock stays until the meeting is saved, then it goes and the machine may sleep.
    announceSleep(logind, true);
    QTRY_COMPARE(aboutToSleep.count(), 1);
    QVERIFY(!manager.released(0));
    environment.sleepHandled();
    QVERIFY(!sleep->holdsLock());
    QTRY_VERIFY(manager.released(0));

    // After the wake the lock is taken again for the next sleep, until the meeting lets go of it.
    announceSleep(logind, false);
    QTRY_VERIFY(sleep->holdsLock());
    QCOMPARE(manager.calls.size(), 2);
    environment.holdSleep(false);
    QTRY_VERIFY(manager.released(1));

    // Not held: a sleep is still told, and nothing is taken after the wake.
    QSignalSpy woke(sleep, &SleepWatcher::woke);
    announceSleep(logind, true);
    announceSleep(logind, false);
    // Both signals come from one sender and arrive in order, so once the wake is seen the sleep
    // before it has been told too, making two with the earlier one.
    QTRY_COMPARE(woke.count(), 1);
    QCOMPARE(aboutToSleep.count(), 2);
    QVERIFY(!sleep->holdsLock());
    QCOMPARE(manager.calls.size(), 2);

    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    logind.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

void MeetingDesktopTest::testSoundPlaysTheBuiltInChime()
{
    QTemporaryDir dir;
    // A player that writes down the file it was given.
    const QString player = dir.filePath("player.sh");
    const QString played = dir.filePath("played.txt");
    QFile script(player);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The path is written to a ".part" file and then renamed, so once the final name exists its
    // content is complete.
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(played) + ".part\" && mv \"" +
                 QFile::encodeName(played) + ".part\" \"" + QFile::encodeName(played) + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    PaplayTestSound sound(dir.filePath("cache"), player);
    QCOMPARE(sound.play(), std::nullopt);
    QTRY_VERIFY(QFile::exists(played));
    QFile playedFile(played);
    QVERIFY(playedFile.open(QIODevice::ReadOnly));
    const QString path = QString::fromUtf8(playedFile.readAll());
    QCOMPARE(path, dir.filePath("cache/readiness-tone.wav"));

    // A short mono 16-bit chime of about half a second, and a second play reuses the file.
    QFile wav(path);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    QVERIFY(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE");
    // After a 44-byte header come 22050 samples a second of 2 bytes each, so half a second is
    // 22050 bytes of sound.
    const double seconds = double(bytes.size() - 44) / (22050 * 2);
    QVERIFY2(seconds > 0.3 && seconds < 1.0, qPrintable(QString::number(seconds)));
    // Without removing the first play's record, the wait below would pass even if the second play
    // started nothing.
    QVERIFY(QFile::remove(played));
    QCOMPARE(sound.play(), std::nullopt);
    QTRY_VERIFY(QFile::exists(played));
}

void MeetingDesktopTest::testSoundReportsALaunchFailure()
{
    QTemporaryDir dir;
    PaplayTestSound sound(dir.filePath("cache"), dir.filePath("no-such-player"));
    const std::optional<QString> error = sound.play();
    QVERIFY(error);
    // The message must be longer than its fixed beginning, so that a reason follows it.
    QVERIFY2(error->startsWith("The test sound could not be played: ") &&
                 error->size() > QStringLiteral("The test sound could not be played: ").size(),
             qPrintable(*error));
}

QTEST_MAIN(MeetingDesktopTest)
#include "tst_meeting_desktop.moc"
