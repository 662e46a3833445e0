/*
 * Carries one portal call from the method call to its Response signal and ends in exactly one
 * stored outcome. start() subscribes first and then calls; the reply, the signal, the cancel token
 * and the portal leaving the bus can arrive in differing orders, and each leads to finish(), where
 * the first one wins. A request object serves for a single start(), and outcome() may be read only
 * once isFinished() is true.
 */
#include "platform/PortalRequest.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString responseSignal = QStringLiteral("Response");

std::unexpected<PortalRequest::Failure> failure(PortalRequest::Failure::Kind kind, const QString &detail)
{
    return std::unexpected(PortalRequest::Failure{kind, QDBusError::NoError, detail});
}

} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QString service)
    : m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_serviceGone(m_service, m_bus, QDBusServiceWatcher::WatchForUnregistration)
{
    // Once the portal is gone no Response can come, so without this the request would wait
    // forever.
    connect(&m_serviceGone, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(failure(Failure::Kind::failed, QStringLiteral("the portal left the bus"))); });
}

PortalRequest::~PortalRequest()
{
    stopListening();
}

void PortalRequest::start(const QString &interface, const QString &method, const QVariantList &arguments,
                          QVariantMap options, CancelToken token)
{
    // A random token keeps the paths of requests made over the same connection apart.
    const QString handleToken = QStringLiteral("quillet%1").arg(QRandomGenerator::system()->generate());
    QString sender = m_bus.baseService().mid(1); // ":1.42" → "1_42"
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // For the sender ":1.42" and the token "quillet7" the path ends in "/request/1_42/quillet7".
    m_predictedPath = QStringLiteral("%1/request/%2/%3").arg(objectPath, sender, handleToken);
    // Only the portal's own signals: the sender is checked against the service's owner.
    m_listening =
        m_bus.connect(m_service, QString(), requestInterface, responseSignal, this, SLOT(response(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interface, method);
    options.insert(QStringLiteral("handle_token"), handleToken);
    call.setArguments(arguments + QVariantList{options});
    // The watcher is a child of the request, so a reply that comes after the request is destroyed
    // runs no callback.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            finish(std::unexpected(Failure{Failure::Kind::refused, reply.error().type(), reply.error().message()}));
            return;
        }
        m_requestPath = reply.value().path();
        // The Response may have overtaken the reply on a path that was not predicted; it was put
        // aside in m_early and is handled now that the path is known. If an outcome already
        // stands, finish() ignores this one.
        if (const auto early = m_early.constFind(m_requestPath); early != m_early.constEnd()) handle(*early);
    });
    token.onCancel(this, [this] {
        // The desktop closes its dialog; the caller hears "cancelled" now, whatever comes later.
        const QString path = m_requestPath.isEmpty() ? m_predictedPath : m_requestPath;
        // The answer to Close is not awaited. Before the reply has named the path, the predicted
        // one is the best address there is.
        m_bus.asyncCall(QDBusMessage::createMethodCall(m_service, path, requestInterface, QStringLiteral("Close")));
        finish(failure(Failure::Kind::cancelled, QStringLiteral("cancelled by the app")));
    });
}

void PortalRequest::response(const QDBusMessage &signal)
{
    // Once the reply has named a path, only that one counts, even if the predicted path differs.
    if (signal.path() == m_requestPath || (m_requestPath.isEmpty() && signal.path() == m_predictedPath)) {
        handle(signal);
    } else if (m_requestPath.isEmpty() && m_early.size() < 8) {
        // The subscription covers every path of the portal, so signals of other requests can land
        // here; the limit of 8 bounds what is kept.
        m_early.insert(signal.path(), signal); // perhaps ours, before the reply has named our path
    }
}

void PortalRequest::handle(const QDBusMessage &signal)
{
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2 || !arguments.at(0).canConvert<uint>()) {
        finish(failure(Failure::Kind::failed, QStringLiteral("malformed response")));
        return;
    }
    // A nested map arrives over D-Bus still marshalled, as a QDBusArgument, which qdbus_cast
    // unpacks.
    finish(outcomeOf(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1))));
}

PortalRequest::Outcome PortalRequest::outcomeOf(uint code, const QVariantMap &results)
{
    switch (code) {
    case 0:
        return results;
    case 1:
        return failure(Failure::Kind::cancelled, QStringLiteral("cancelled by the user"));
    default:
        return failure(Failure::Kind::failed, QStringLiteral("response %1").arg(code));
    }
}

void PortalRequest::stopListening()
{
    if (!m_listening) return;
    m_listening = false;
    m_bus.disconnect(m_service, QString(), requestInterface, responseSignal, this, SLOT(response(QDBusMessage)));
}

void PortalRequest::finish(const Outcome &outcome)
{
    if (m_outcome) return; // the first outcome holds
    // Stored before the signal goes out, because slots of finished() will read outcome().
    m_outcome = outcome;
    stopListening();
    emit finished();
}
