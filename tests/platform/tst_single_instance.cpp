/*
 * Checks how a later launch hands its message to the copy already running, at two levels. The
 * socket tests drive SingleInstance inside this process, with raw QLocalSocket peers or a claim on
 * a worker thread, and watch messageReceived. The action tests check the encoding and then launch
 * the real executable with --action, judging it by status text, stored defaults and exit code.
 * Tests that need a socket or settings build their own TestEnvironment, so none of that state
 * carries over from one to the next.
 */
#include "AppProcess.h"
#include "TestEnvironment.h"

#include "app/QuilletAppAction.h"
#include "platform/IncomingUrl.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "support/VirtualClock.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void messagesReachTheRunningCopy();
    void overlongMessageDropsTheConnection_data();
    void overlongMessageDropsTheConnection();
    void tooLongToForwardLeavesTheRunningCopyAlone();
    void silentConnectionIsClosed();
    void openConnectionsAreBounded();
    void actionNames();
    void actionReachesTheRunningApp();
    void actionWithNothingRunningStartsTheApp();
    void unknownActionIsRefused();
};

void SingleInstanceTest::messagesReachTheRunningCopy()
{
    TestEnvironment environment;
    const QString socketPath = environment.runtimeDir() + "/quillet.sock";
    SingleInstance primary(socketPath);
    QCOMPARE(primary.claim("first"), SingleInstance::Role::primary);
    QSignalSpy received(&primary, &SingleInstance::messageReceived);

    // The second copy blocks while it waits for the acknowledgement, so it runs on its own thread.
    const QByteArray atTheLimit(SingleInstance::maxMessageBytes - 1, 'x'); // and its line feed
    // Written by the worker and read here only once that thread has finished. It starts at a value
    // other than the expected one, so a claim that never ran cannot pass.
    SingleInstance::Role role = SingleInstance::Role::failed;
    std::unique_ptr<QThread> second(QThread::create([&] { role = SingleInstance(socketPath).claim(atTheLimit); }));
    second->start();
    // The primary lives on this thread and needs its event loop to take the connection and
    // acknowledge it. A plain second->wait() would stop that loop while the worker waits for the
    // answer.
    QTRY_VERIFY(second->isFinished());
    QCOMPARE(role, SingleInstance::Role::forwarded);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), atTheLimit);
}

void SingleInstanceTest::overlongMessageDropsTheConnection_data()
{
    // QtTest requires the values streamed into a row to have exactly the column's type. That is
    // why 20 * 1024 * 1024 is cast: 20,971,520 would fit an int.
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte over the limit") << SingleInstance::maxMessageBytes; // its line feed would be one more
    QTest::newRow("20 MB") << qint64(20 * 1024 * 1024);
}

void SingleInstanceTest::overlongMessageDropsTheConnection()
{
    QFETCH(qint64, size);
    TestEnvironment environment;
    const QString socketPath = environment.runtimeDir() + "/quillet.sock";
    SingleInstance primary(socketPath);
    QCOMPARE(primary.claim("first"), SingleInstance::Role::primary);
    QSignalSpy received(&primary, &SingleInstance::messageReceived);

    QLocalSocket peer;
    peer.connectToServer(socketPath);
    QVERIFY(peer.waitForConnected(3000));
    // The spy is in place before the write. Both ends of the socket live on this thread, so the
    // event loop run by dropped.wait() has to send the bytes, let the primary read them and report
    // the hang-up.
    QSignalSpy dropped(&peer, &QLocalSocket::disconnected);
    peer.write(QByteArray(size, 'x')); // no line end
    QVERIFY(dropped.wait(10000));
    QCOMPARE(received.size(), 0);
    QCOMPARE(peer.bytesAvailable(), 0); // no acknowledgement

    // The running copy still takes a well-formed message.
    QLocalSocket next;
    next.connectToServer(socketPath);
    QVERIFY(next.waitForConnected(3000));
    next.write("{\"activate\":true}\n");
    QTRY_COMPARE(received.size(), 1);
    // The line feed marks the end of the message and is not part of what is delivered.
    QCOMPARE(received.at(0).at(0).toByteArray(), "{\"activate\":true}");
}

void SingleInstanceTest::tooLongToForwardLeavesTheRunningCopyAlone()
{
    TestEnvironment environment;
    const QString socketPath = environment.runtimeDir() + "/quillet.sock";
    SingleInstance primary(socketPath);
    QCOMPARE(primary.claim("first"), SingleInstance::Role::primary);
    QSignalSpy received(&primary, &SingleInstance::messageReceived);

    SingleInstance::Role role = SingleInstance::Role::primary;
    // The message alone fills maxMessageBytes, so its line feed makes it one byte too long; the
    // test above sends one byte less and is forwarded.
    std::unique_ptr<QThread> second(QThread::create(
        [&] { role = SingleInstance(socketPath).claim(QByteArray(SingleInstance::maxMessageBytes, 'x')); }));
    second->start();
    QTRY_VERIFY(second->isFinished());
    QCOMPARE(role, SingleInstance::Role::refused); // neither forwarded nor listening in the running copy's place
    QCOMPARE(received.size(), 0);

    // A further line shows that the path still leads to the primary: had the refused copy replaced
    // the socket, this message would not reach the spy.
    QLocalSocket next;
    next.connectToServer(socketPath);
    QVERIFY(next.waitForConnected(3000));
    next.write("hello\n");
    QTRY_COMPARE(received.size(), 1);
}

namespace {

// The running copy, on a virtual clock.
struct RunningCopy {
    // The order of these members matters. socketPath is built from environment, instance takes
    // socketPath and clock, and received watches instance. Destruction runs backwards, so instance
    // goes before the clock and the directory it uses.
    TestEnvironment environment;
    const QString socketPath = environment.runtimeDir() + "/quillet.sock";
    VirtualClock clock;
    SingleInstance instance{socketPath, clock};
    QSignalSpy received{&instance, &SingleInstance::messageReceived};
};

} // namespace

void SingleInstanceTest::silentConnectionIsClosed()
{
    RunningCopy copy;
    QCOMPARE(copy.instance.claim("first"), SingleInstance::Role::primary);
    const QString &socketPath = copy.socketPath;
    VirtualClock &clock = copy.clock;

    QLocalSocket silent;
    silent.connectToServer(socketPath);
    QVERIFY(silent.waitForConnected(3000));
    // An accepted connection adds one deadline to the virtual clock, so the count shows when the
    // primary has taken it. waitForConnected() alone does not, as a local connection can complete
    // before the server accepts it.
    QTRY_COMPARE(clock.pendingCount(), 1); // the running copy has taken the connection
    QLocalSocket partial;
    partial.connectToServer(socketPath);
    QVERIFY(partial.waitForConnected(3000));
    partial.write("{\"url\":\"quillet://au"); // and no line end
    QTRY_COMPARE(clock.pendingCount(), 2);

    // The clock has not moved since either connection arrived, so both deadlines fall due
    // together: lineDeadlineMs - 1 must leave the silent one open, and one more millisecond closes
    // both.
    clock.advance(SingleInstance::lineDeadlineMs - 1);
    // A hang-up reaches the peer through the event loop; without this call a connection closed too
    // early would still look connected.
    QCoreApplication::processEvents();
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);
    clock.advance(1);
    QTRY_COMPARE(silent.state(), QLocalSocket::UnconnectedState);
    QTRY_COMPARE(partial.state(), QLocalSocket::UnconnectedState);
    // This spy existed before claim(), so zero covers two things: the unfinished line was dropped,
    // and the primary's own "first" is not announced as a received message.
    QCOMPARE(copy.received.size(), 0);
}

void SingleInstanceTest::openConnectionsAreBounded()
{
    RunningCopy copy;
    QCOMPARE(copy.instance.claim("first"), SingleInstance::Role::primary);
    const QString &socketPath = copy.socketPath;
    QSignalSpy &received = copy.received;

    // Held by pointer because a QLocalSocket can be neither copied nor moved when the vector
    // grows.
    std::vector<std::unique_ptr<QLocalSocket>> held;
    for (int n = 0; n < SingleInstance::maxConnections; ++n) {
        held.push_back(std::make_unique<QLocalSocket>());
        held.back()->connectToServer(socketPath);
        QVERIFY(held.back()->waitForConnected(3000));
        QTRY_COMPARE(copy.clock.pendingCount(), n + 1); // taken in the order they came
    }
    // One more closes the oldest; the others stay, and a message still gets through.
    QLocalSocket sender;
    sender.connectToServer(socketPath);
    QVERIFY(sender.waitForConnected(3000));
    // The sender has written nothing yet, so it is the connection itself that pushes out the
    // oldest, not a message.
    QTRY_COMPARE(held.front()->state(), QLocalSocket::UnconnectedState);
    sender.write("hello\n");
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), "hello");
    // Starts at 1 because held[0] was closed to make room: the other maxConnections - 1 and the
    // sender together filled the limit exactly.
    for (std::size_t n = 1; n < held.size(); ++n)
        QCOMPARE(held.at(n)->state(), QLocalSocket::ConnectedState);
}

void SingleInstanceTest::actionNames()
{
    const QStringList names = QuilletAppAction::names();
    // The one name beyond the shortcut actions is "hide", which has no shortcut behind it, as
    // checked below.
    QCOMPARE(names.size(), AppShortcutActions::all().size() + 1);
    for (const QString &name : names) {
        const auto action = QuilletAppAction::fromName(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->name(), name);
        QCOMPARE(QuilletAppAction::decode(action->encode()), action);
        // A message on the socket ends at its line feed, so one inside an encoded action would cut
        // it in two.
        QVERIFY(!action->encode().contains('\n'));
    }
    QCOMPARE(QuilletAppAction::fromName("assist")->shortcut, AppShortcutAction::assist);
    QCOMPARE(QuilletAppAction::fromName("show")->shortcut, AppShortcutAction::bringToFront);
    QCOMPARE(QuilletAppAction::fromName("hide")->shortcut, std::nullopt);
    QVERIFY(!QuilletAppAction::fromName("Assist"));
    QVERIFY(!QuilletAppAction::fromName(""));
    // The other messages of the socket are not actions, and an action is not a link or "come forward".
    QVERIFY(!QuilletAppAction::decode(InstanceMessage{}.encode()));
    QVERIFY(!QuilletAppAction::decode(InstanceMessage{QStringLiteral("quillet://auth/callback")}.encode()));
    // Being valid JSON with the right key is not enough: the name has to be a known one, and a
    // number is refused.
    QVERIFY(!QuilletAppAction::decode("{\"action\":\"fly\"}"));
    QVERIFY(!QuilletAppAction::decode("{\"action\":1}"));
    QVERIFY(!InstanceMessage::decode(QuilletAppAction::fromName("assist")->encode()));
}

namespace {

// Opens the file anew on each call, so polling can pick up what the app process has written since.
// An empty optional does not equal false, so comparing with false also demands that a value was
// found.
std::optional<bool> storedStealth(const TestEnvironment &environment)
{
    return UserDefaults(environment.configHome() + "/Quillet/defaults.json").boolValue("stealthFromScreenShare");
}

} // namespace

void SingleInstanceTest::actionReachesTheRunningApp()
{
    TestEnvironment environment;
    AppProcess primary(environment);
    QVERIFY(primary.start());
    // The stored flag is read only after this status appears, because the launch itself changes
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(primary.status(), AppProcess::signedOutStatus, 60000);
    QCOMPARE(storedStealth(environment), false); // a signed-out launch switches stealth off

    // Runs another copy to its end in the primary's environment, so that both use the same socket.
    // Blocking here is fine, unlike in the socket tests, since the primary is a separate process.
    // The exit code means nothing after a crash, hence the check of exitStatus() before it.
    const auto runAction = [&](const QString &name) {
        QProcess copy;
        copy.setProcessEnvironment(primary.processEnvironment());
        copy.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--action"), name});
        return copy.waitForFinished(20000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    };
    // Switching stealth on needs a sign-in: the running copy says so.
    QVERIFY(runAction("toggle-stealth"));
    // The copy exited with 0 although the toggle was turned down: its code reports the hand-over,
    // and the outcome shows only in the running copy.
    QTRY_COMPARE_WITH_TIMEOUT(primary.status(),
                              QStringLiteral("Sign in to Quillet Cloud (Settings → Account → Sign in with browser)."),
                              10000);
    QCOMPARE(storedStealth(environment), false);
    QCOMPARE(primary.process().state(), QProcess::Running);
}

void SingleInstanceTest::actionWithNothingRunningStartsTheApp()
{
    TestEnvironment environment;
    AppProcess app(environment);
    QVERIFY(app.start({QStringLiteral("--action"), QStringLiteral("toggle-stealth")}));
    // Carried out once launched: stealth, on by default, goes off, and the line says so (this session has no
    // tray host).
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), QStringLiteral("Visible in the taskbar."), 60000);
    // Polled separately, as the status text and the stored value need not change at the same
    // moment.
    QTRY_VERIFY_WITH_TIMEOUT(storedStealth(environment) == false, 10000);
    QCOMPARE(app.process().state(), QProcess::Running);
}

void SingleInstanceTest::unknownActionIsRefused()
{
    TestEnvironment environment;
    QProcess copy;
    // Never started: it just supplies the process environment for the copy.
    AppProcess environmentOnly(environment);
    copy.setProcessEnvironment(environmentOnly.processEnvironment());
    copy.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--action"), QStringLiteral("fly")});
    QVERIFY(copy.waitForFinished(20000));
    // A refused name gives 2, where a delivered action gives 0, so scripts can tell them apart.
    QCOMPARE(copy.exitCode(), 2);
    const QString error = QString::fromUtf8(copy.readAllStandardError());
    QVERIFY2(error.contains("unknown action \"fly\"") && error.contains("toggle-listen"), qPrintable(error));
    // It left before claiming anything: no socket of a running copy.
    QVERIFY(!QFile::exists(environment.runtimeDir() + "/quillet.sock"));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
