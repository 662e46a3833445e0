#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

class TestEnvironment;

// The real app run as a child process in a private environment, its state read through the
// inspection socket of the test build.
class AppProcess {
public:
    explicit AppProcess(const TestEnvironment &environment);
    ~AppProcess();

    QProcessEnvironment processEnvironment() const { return m_environment; }
    void setEnvironment(const QString &name, const QString &value);
    bool start(const QStringList &arguments = {});
    // The app's state, or an empty object while it does not answer.
    QJsonObject state() const;
    QString status() const { return state().value("appState").toObject().value("status").toString(); }
    bool click(const QString &objectName) const;
    bool type(const QString &objectName, const QString &text) const;
    QProcess &process() { return m_process; }

private:
    QProcessEnvironment m_environment;
    QString m_inspectSocket;
    QProcess m_process;
};
