#pragma once

#include "support/CancelToken.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <expected>
#include <optional>

// One request of a desktop portal's Request/Response handshake: the call's reply names a request object,
// whose Response signal later carries the outcome. The portal's Response signals are heard from before the
// call on (a quick answer is not missed) and taken only for this request's path: the one predicted from
// the handle token until the reply names it (older portals choose another).
class PortalRequest : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

    struct Failure {
        enum class Kind {
            refused,   // the call itself failed (`callError`): no portal, or none with this interface
            cancelled, // by the user, or by the caller's token
            failed,
        } kind;
        QDBusError::ErrorType callError = QDBusError::NoError;
        QString detail; // for the log
    };
    using Outcome = std::expected<QVariantMap, Failure>; // the response's results

    // What a Response signal says: code 0 gives its results, 1 is the user's cancel, any other a failure.
    static Outcome outcomeOf(uint code, const QVariantMap &results);

    // `service` is the portal's bus name; tests give their own.
    explicit PortalRequest(QDBusConnection bus, QString service = serviceName);
    ~PortalRequest() override;

    // Calls `method` of `interface` with `arguments` and then `options`, to which the handle token is added.
    void start(const QString &interface, const QString &method, const QVariantList &arguments, QVariantMap options,
               CancelToken token);

    bool isFinished() const { return m_outcome.has_value(); }
    Outcome outcome() const { return *m_outcome; }

signals:
    void finished();

private slots:
    void response(const QDBusMessage &signal);

private:
    void handle(const QDBusMessage &signal);
    void stopListening();
    void finish(const Outcome &outcome);

    QDBusConnection m_bus;
    QString m_service;
    QDBusServiceWatcher m_serviceGone;
    QString m_predictedPath;
    QString m_requestPath;
    QHash<QString, QDBusMessage> m_early;
    bool m_listening = false;
    std::optional<Outcome> m_outcome;
};
