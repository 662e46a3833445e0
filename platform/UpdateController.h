#pragma once

#include "platform/UpdateFeed.h"
#include "support/CancelToken.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class Clock;
class ClockTimer;
class QNetworkAccessManager;

// The delegate of the update prompts: it decides when a found update may be shown and learns when
// prompts open and close (the app holds them back during a meeting and lowers the overlay under them).
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual bool shouldShowScheduledUpdate() = 0;
    // handleShowing false: the update was held back; it is shown later through a user-visible check.
    virtual void willShowUpdate(bool handleShowing) = 0;
    virtual void willShowModalAlert() = 0;
    virtual void didShowModalAlert() = 0;
    virtual void updateSessionWillFinish() = 0;
};

// Checks a signed feed for a newer version, once at start and then daily, and offers its download
// page. It never downloads or runs anything.
class UpdateController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool promptVisible READ promptVisible NOTIFY promptChanged)
    Q_PROPERTY(QString promptTitle READ promptTitle NOTIFY promptChanged)
    Q_PROPERTY(QString promptText READ promptText NOTIFY promptChanged)
    Q_PROPERTY(bool offersDownload READ offersDownload NOTIFY promptChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static constexpr qint64 checkIntervalMs = 24LL * 3600 * 1000;

    UpdateController(QNetworkAccessManager &network, Clock &clock, std::function<QUrl()> feedURL,
                     QVersionNumber currentVersion, QByteArray publicKey, QObject *parent = nullptr);
    ~UpdateController() override;

    static QByteArray builtInPublicKey();

    void setUserDriver(UpdateUserDriver *driver) { m_driver = driver; }
    void start();
    // A user-visible check shows its outcome even when there is no update.
    QCoro::Task<> checkForUpdates(bool userInitiated);

    bool promptVisible() const { return m_promptVisible; }
    QString promptTitle() const { return m_promptTitle; }
    QString promptText() const { return m_promptText; }
    bool offersDownload() const { return m_offered.has_value(); }
    // A check the user asks for may start: none of theirs is running and no prompt is up.
    bool canCheckForUpdates() const { return !m_userChecking && !m_promptVisible; }

    Q_INVOKABLE void download();
    Q_INVOKABLE void dismiss();

signals:
    void promptChanged();
    void openPageRequested(const QUrl &page);
    void canCheckForUpdatesChanged();

private:
    void showUpdate(const UpdateFeed &feed);
    void showAlert(const QString &title, const QString &text);
    // A check that offers no update: a user's check shows why, a background one ends quietly.
    void endCheck(bool userInitiated, const QString &title, const QString &text);
    void closePrompt();
    // Applies a change of the check or prompt state and tells when the manual check's availability changed.
    void changeState(const std::function<void()> &change);

    QNetworkAccessManager &m_network;
    Clock &m_clock;
    std::function<QUrl()> m_feedURL;
    QVersionNumber m_currentVersion;
    QByteArray m_publicKey;
    UpdateUserDriver *m_driver = nullptr;
    ClockTimer *m_timer = nullptr;
    CancelToken m_check;
    bool m_userChecking = false;
    bool m_promptVisible = false;
    bool m_alert = false;
    QString m_promptTitle;
    QString m_promptText;
    std::optional<UpdateFeed> m_offered;
};
