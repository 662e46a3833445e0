#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

class TestEnvironment;

// The real app run as a child process in a private environment, its state read through the
// inspection socket of the test build.
class AppProcess {
public:
    static inline const QString signedOutStatus = QStringLiteral("Sign in to Quillet Cloud (Settings → Account).");
    static inline const QString readyStatus =
        QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter.");

    explicit AppProcess(const TestEnvironment &environment);
    // Stops the app. When the current test failed, also removes the cloud session from the shared keyring:
    // a test that fails before its own sign-out must not leave the apps of the tests after it signed in.
    ~AppProcess();

    QProcessEnvironment processEnvironment() const { return m_environment; }
    void setEnvironment(const QString &name, const QString &value);
    // On the X display, with the stand-in browser that follows the sign-in page back into the app.
    void useDisplayAndTestBrowser();
    // Waits for the signed-out app, presses its sign-in button and waits until the browser flow has
    // signed it in (needs useDisplayAndTestBrowser()).
    bool signInThroughBrowser();
    bool start(const QStringList &arguments = {});
    // Runs another build's quillet-inspectable (a benchmark comparing two builds); this build's by default.
    void setExecutable(const QString &path) { m_executable = path; }
    // The app's state, or an empty object while it does not answer.
    QJsonObject state() const;
    QString status() const { return state().value("appState").toObject().value("status").toString(); }
    bool click(const QString &objectName) const;
    // The text of the shown item named `objectName`, as the user reads it; empty while none shows.
    QString shownText(const QString &objectName) const;
    bool type(const QString &objectName, const QString &text) const;
    // Calls a no-argument operation of the central state, as a menu command would.
    bool invoke(const QByteArray &method) const;
    // Saves the window named `objectName` as a PNG image.
    bool grab(const QString &objectName, const QString &path) const;
    QProcess &process() { return m_process; }

private:
    QProcessEnvironment m_environment;
    QString m_inspectSocket;
    QString m_browserDelivered; // created by the test browser once the app has taken its link
    QString m_executable = QStringLiteral(QUILLET_INSPECTABLE_EXECUTABLE);
    QProcess m_process;
};
