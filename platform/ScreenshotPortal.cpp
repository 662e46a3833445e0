#include "platform/ScreenshotPortal.h"

#include "support/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QRandomGenerator>
#include <QVariantMap>

#include <QCoroSignal>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One request of the portal's Request/Response handshake: the reply names a request object, whose
// Response signal later carries the outcome. The portal's Response signals are heard from before the
// call on (a quick answer is not missed) and taken only for this request's path: the one predicted from
// the handle token until the reply names it (older portals choose another).
class PortalRequest : public QObject {
    Q_OBJECT
public:
    using Outcome = std::expected<QUrl, ScreenshotPortal::Error>;

    explicit PortalRequest(QDBusConnection bus)
        : m_bus(std::move(bus))
        , m_serviceGone(ScreenshotPortal::serviceName, m_bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_serviceGone, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { finish(failure(ScreenshotPortal::Error::Kind::failed, "the portal left the bus")); });
    }

    ~PortalRequest() override { stopListening(); }

    void start(CancelToken token)
    {
        const QString handleToken = QStringLiteral("quillet%1").arg(QRandomGenerator::system()->generate());
        QString sender = m_bus.baseService().mid(1); // ":1.42" → "1_42"
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_predictedPath = QStringLiteral("%1/request/%2/%3").arg(ScreenshotPortal::objectPath, sender, handleToken);
        // Only the portal's own signals: the sender is checked against the service's owner.
        m_listening = m_bus.connect(ScreenshotPortal::serviceName, QString(), requestInterface, responseSignal, this,
                                    SLOT(response(QDBusMessage)));

        QDBusMessage call =
            QDBusMessage::createMethodCall(ScreenshotPortal::serviceName, ScreenshotPortal::objectPath,
                                           ScreenshotPortal::screenshotInterface, QStringLiteral("Screenshot"));
        call << QString() // no parent window: a Wayland window has no handle that a portal takes from us
             << QVariantMap{{QStringLiteral("handle_token"), handleToken},
                            {QStringLiteral("interactive"), true},
                            {QStringLiteral("modal"), true}};
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *done;
            if (reply.isError()) {
                finish(failure(offersNoScreenshots(reply.error().type()) ? ScreenshotPortal::Error::Kind::unavailable
                                                                         : ScreenshotPortal::Error::Kind::failed,
                               reply.error().message()));
                return;
            }
            m_requestPath = reply.value().path();
            if (const auto early = m_early.constFind(m_requestPath); early != m_early.constEnd()) handle(*early);
        });
        token.onCancel(this, [this] {
            // The desktop closes its picker; the caller hears "cancelled" now, whatever comes later.
            const QString path = m_requestPath.isEmpty() ? m_predictedPath : m_requestPath;
            m_bus.asyncCall(QDBusMessage::createMethodCall(ScreenshotPortal::serviceName, path, requestInterface,
                                                           QStringLiteral("Close")));
            finish(failure(ScreenshotPortal::Error::Kind::cancelled, "cancelled by the app"));
        });
    }

    bool isFinished() const { return m_outcome.has_value(); }
    Outcome outcome() const { return *m_outcome; }

signals:
    void finished();

private slots:
    void response(const QDBusMessage &signal)
    {
        if (signal.path() == m_requestPath || (m_requestPath.isEmpty() && signal.path() == m_predictedPath)) {
            handle(signal);
        } else if (m_requestPath.isEmpty() && m_early.size() < 8) {
            m_early.insert(signal.path(), signal); // perhaps ours, before the reply has named our path
        }
    }

private:
    static inline const QString responseSignal = QStringLiteral("Response");

    // A portal that runs without a screenshot service (some compositors' own portals) answers the call
    // itself with one of these.
    static bool offersNoScreenshots(QDBusError::ErrorType type)
    {
        return type == QDBusError::UnknownInterface || type == QDBusError::UnknownMethod ||
               type == QDBusError::UnknownObject;
    }

    static std::unexpected<ScreenshotPortal::Error> failure(ScreenshotPortal::Error::Kind kind, const QString &detail)
    {
        return std::unexpected(ScreenshotPortal::Error{kind, detail});
    }

    void handle(const QDBusMessage &signal)
    {
        const QList<QVariant> arguments = signal.arguments();
        if (arguments.size() < 2 || !arguments.at(0).canConvert<uint>()) {
            finish(failure(ScreenshotPortal::Error::Kind::failed, "malformed response"));
            return;
        }
        switch (arguments.at(0).toUInt()) {
        case 0: {
            const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
            const QUrl uri(results.value(QStringLiteral("uri")).toString());
            if (!uri.isValid() || !uri.isLocalFile()) {
                finish(failure(ScreenshotPortal::Error::Kind::failed, "the portal gave no local file"));
                return;
            }
            finish(uri);
            return;
        }
        case 1:
            finish(failure(ScreenshotPortal::Error::Kind::cancelled, "cancelled by the user"));
            return;
        default:
            finish(failure(ScreenshotPortal::Error::Kind::failed,
                           QStringLiteral("response %1").arg(arguments.at(0).toUInt())));
        }
    }

    void stopListening()
    {
        if (!m_listening) return;
        m_listening = false;
        m_bus.disconnect(ScreenshotPortal::serviceName, QString(), requestInterface, responseSignal, this,
                         SLOT(response(QDBusMessage)));
    }

    void finish(const Outcome &outcome)
    {
        if (m_outcome) return; // the first outcome holds
        m_outcome = outcome;
        stopListening();
        emit finished();
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher m_serviceGone;
    QString m_predictedPath;
    QString m_requestPath;
    QHash<QString, QDBusMessage> m_early;
    bool m_listening = false;
    std::optional<Outcome> m_outcome;
};

} // namespace

QString ScreenshotPortal::Error::description() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("The desktop offers no screenshot service");
    case Kind::cancelled:
        return QStringLiteral("Screenshot cancelled");
    case Kind::failed:
        return QStringLiteral("The desktop could not take a screenshot");
    }
    return {};
}

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool ScreenshotPortal::isAvailable() const
{
    if (!m_bus.isConnected()) return false;
    QDBusConnectionInterface *names = m_bus.interface();
    if (!names) return false;
    if (names->isServiceRegistered(serviceName)) return true;
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(serviceName);
}

QCoro::Task<std::expected<QUrl, ScreenshotPortal::Error>>
ScreenshotPortal::interactiveScreenshot(CancelToken token) const
{
    if (!m_bus.isConnected())
        co_return std::unexpected(Error{Error::Kind::unavailable, QStringLiteral("no session bus")});
    PortalRequest request(m_bus);
    request.start(token);
    if (!request.isFinished()) co_await qCoro(&request, &PortalRequest::finished);
    const auto outcome = request.outcome();
    if (!outcome) qCInfo(lcScreen) << "screenshot portal:" << outcome.error().detail;
    co_return outcome;
}

#include "ScreenshotPortal.moc"
