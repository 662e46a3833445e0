#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AuthService;

// The one main-thread state object through which the overlay and the services meet. Views bind to its
// properties; every rule that decides what they show lives here or in the services it owns.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created once at launch")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString assistClientSessionID READ assistClientSessionID NOTIFY assistClientSessionIDChanged)
public:
    explicit AppState(AuthService &auth, QObject *parent = nullptr);
    ~AppState() override;

    static AppState *shared();

    QString status() const { return m_status; }
    void setStatus(const QString &status);
    QString assistClientSessionID() const { return m_assistClientSessionID; }
    std::optional<QString> assistContextOwnerID() const { return m_assistContextOwnerID; }

    // The account check (a new account, or signing out, starts a new chat session), then the base
    // status line for the current account.
    void refreshStatus();

signals:
    void statusChanged();
    void assistClientSessionIDChanged(const QString &sessionID);

private:
    AuthService &m_auth;
    QString m_status;
    QString m_assistClientSessionID;
    std::optional<QString> m_assistContextOwnerID;
};
