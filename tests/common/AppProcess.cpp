#include "AppProcess.h"

#include "TestEnvironment.h"
#include "TestWaits.h"

#include "platform/LibsecretStore.h"
#include "settings/KeychainStorage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTest>

#include <csignal>

AppProcess::AppProcess(const TestEnvironment &environment)
    : m_environment(QProcessEnvironment::systemEnvironment())
    , m_inspectSocket(environment.root() + QStringLiteral("/inspect.sock"))
    , m_browserDelivered(environment.root() + QStringLiteral("/browser-delivered"))
{
    m_environment.insert("XDG_CONFIG_HOME", environment.configHome());
    m_environment.insert("XDG_DATA_HOME", environment.dataHome());
    m_environment.insert("XDG_RUNTIME_DIR", environment.runtimeDir());
    m_environment.insert("QUILLET_INSPECT_SOCKET", m_inspectSocket);
    m_process.setProcessEnvironment(m_environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

AppProcess::~AppProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(scaledWaitMs(10000))) m_process.kill();
        m_process.waitForFinished(5000);
    }
    // After the app has gone, so that it cannot write the session back.
    if (QTest::currentTestFailed())
        LibsecretStore().remove(KeychainStorage::sessionService, KeychainStorage::sessionAccount);
}

void AppProcess::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
    m_process.setProcessEnvironment(m_environment);
}

bool AppProcess::signInThroughBrowser()
{
    // A launch on a loaded machine (its windows and scenes built, its stores opened) can take tens of seconds.
    // The app's own poll may sign it in before the browser's link arrives, and the link brings the overlay
    // forward: the sign-in is over once both have happened.
    QFile::remove(m_browserDelivered);
    return QTest::qWaitFor([this] { return status() == signedOutStatus; }, scaledWaitMs(60000)) &&
           click("signInButton") &&
           QTest::qWaitFor([this] { return status() == readyStatus && QFile::exists(m_browserDelivered); },
                           scaledWaitMs(60000));
}

void AppProcess::useDisplayAndTestBrowser()
{
    setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    setEnvironment(QStringLiteral("BROWSER"), QStringLiteral(QUILLET_TEST_BROWSER));
    setEnvironment(QStringLiteral("QUILLET_EXECUTABLE_FOR_BROWSER"), QStringLiteral(QUILLET_EXECUTABLE));
    setEnvironment(QStringLiteral("QUILLET_BROWSER_DELIVERED"), m_browserDelivered);
}

bool AppProcess::start(const QStringList &arguments)
{
    m_process.start(m_executable, arguments);
    return m_process.waitForStarted(10000);
}

namespace {
// A busy app on a loaded machine may take seconds to answer; a command once sent is carried out, so it is
// waited for rather than sent again. Without a listening socket (not started yet, or gone) it fails at once.
// The wait runs this thread's event loop: the cloud stand-in a test runs here keeps answering the app
// meanwhile, where a blocking wait would hold up both for as long as the app takes.
const int answerLimitMs = scaledWaitMs(60'000);

QByteArray ask(const QString &socketPath, const QByteArray &command)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const auto connecting = [&socket] { return socket.state() == QLocalSocket::ConnectingState; };
    if (!QTest::qWaitFor([&] { return !connecting(); }, answerLimitMs) ||
        socket.state() != QLocalSocket::ConnectedState)
        return {};
    socket.write(command + '\n');
    (void)QTest::qWaitFor([&socket] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; },
                          answerLimitMs);
    return socket.canReadLine() ? socket.readLine() : QByteArray();
}
} // namespace

QJsonObject AppProcess::state() const
{
    return QJsonDocument::fromJson(ask(m_inspectSocket, "state")).object();
}

bool AppProcess::click(const QString &objectName) const
{
    return ask(m_inspectSocket, "click " + objectName.toUtf8()).startsWith("ok");
}

QString AppProcess::shownText(const QString &objectName) const
{
    return QJsonDocument::fromJson(ask(m_inspectSocket, "text " + objectName.toUtf8())).array().at(0).toString();
}

bool AppProcess::type(const QString &objectName, const QString &text) const
{
    return ask(m_inspectSocket, "type " + objectName.toUtf8() + ' ' + text.toUtf8()).startsWith("ok");
}

bool AppProcess::invoke(const QByteArray &method) const
{
    return ask(m_inspectSocket, "invoke " + method).startsWith("ok");
}

bool AppProcess::grab(const QString &objectName, const QString &path) const
{
    return ask(m_inspectSocket, "grab " + objectName.toUtf8() + ' ' + path.toUtf8()).startsWith("ok");
}
