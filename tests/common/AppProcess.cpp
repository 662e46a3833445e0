#include "AppProcess.h"

#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QTest>

#include <csignal>

AppProcess::AppProcess(const TestEnvironment &environment)
    : m_environment(QProcessEnvironment::systemEnvironment())
    , m_inspectSocket(environment.root() + QStringLiteral("/inspect.sock"))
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
    if (m_process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(10000)) m_process.kill();
    m_process.waitForFinished(5000);
}

void AppProcess::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
    m_process.setProcessEnvironment(m_environment);
}

bool AppProcess::signInThroughBrowser()
{
    return QTest::qWaitFor([this] { return status() == signedOutStatus; }, 20000) && click("signInButton") &&
           QTest::qWaitFor([this] { return status() == readyStatus; }, 20000);
}

void AppProcess::useDisplayAndTestBrowser()
{
    setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    setEnvironment(QStringLiteral("BROWSER"), QStringLiteral(QUILLET_TEST_BROWSER));
    setEnvironment(QStringLiteral("QUILLET_EXECUTABLE_FOR_BROWSER"), QStringLiteral(QUILLET_EXECUTABLE));
}

bool AppProcess::start(const QStringList &arguments)
{
    m_process.start(m_executable, arguments);
    return m_process.waitForStarted(10000);
}

namespace {
QByteArray ask(const QString &socketPath, const QByteArray &command)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(1000)) return {};
    socket.write(command + '\n');
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(2000)) return {};
    return socket.readLine();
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
