/*
 * Asks the desktop portal for a screenshot and turns the outcome of that request into a local file
 * URL or one of three error kinds. The portal call and its completion are left to a PortalRequest
 * that lives inside the coroutine; screenshotOf then maps its outcome. The error's detail goes to
 * the log, while its description is a text chosen by kind alone.
 */
#include "platform/ScreenshotPortal.h"

#include "support/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <QCoroSignal>

namespace {

// A portal that runs without a screenshot service (some compositors' own portals) answers the call itself
// with one of these.
bool offersNoScreenshots(QDBusError::ErrorType type)
{
    return type == QDBusError::UnknownInterface || type == QDBusError::UnknownMethod ||
           type == QDBusError::UnknownObject;
}

std::expected<QUrl, ScreenshotPortal::Error> screenshotOf(const PortalRequest::Outcome &outcome)
{
    using Kind = ScreenshotPortal::Error::Kind;
    if (outcome) {
        const QUrl uri(outcome->value(QStringLiteral("uri")).toString());
        if (!uri.isValid() || !uri.isLocalFile())
            return std::unexpected(
                ScreenshotPortal::Error{Kind::failed, QStringLiteral("the portal gave no local file")});
        return uri;
    }
    const PortalRequest::Failure &failure = outcome.error();
    switch (failure.kind) {
    // Only a refused call is judged by its D-Bus error: UnknownMethod, for instance, becomes
    // unavailable, whereas AccessDenied becomes failed.
    case PortalRequest::Failure::Kind::refused:
        return std::unexpected(ScreenshotPortal::Error{
            offersNoScreenshots(failure.callError) ? Kind::unavailable : Kind::failed, failure.detail});
    case PortalRequest::Failure::Kind::cancelled:
        return std::unexpected(ScreenshotPortal::Error{Kind::cancelled, failure.detail});
    case PortalRequest::Failure::Kind::failed:
        break;
    }
    return std::unexpected(ScreenshotPortal::Error{Kind::failed, failure.detail});
}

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
    // A portal that is not running yet still counts if the bus can start it; a failed query counts
    // as not available.
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(serviceName);
}

QCoro::Task<std::expected<QUrl, ScreenshotPortal::Error>>
ScreenshotPortal::interactiveScreenshot(CancelToken token) const
{
    if (!m_bus.isConnected())
        co_return std::unexpected(Error{Error::Kind::unavailable, QStringLiteral("no session bus")});
    PortalRequest request(m_bus);
    // No parent window: a Wayland window has no handle that a portal takes from us.
    request.start(screenshotInterface, QStringLiteral("Screenshot"), {QString()},
                  {{QStringLiteral("interactive"), true}, {QStringLiteral("modal"), true}}, token);
    // The request may already be finished when start returns, and waiting then for a signal that
    // has gone by would suspend the coroutine for good.
    if (!request.isFinished()) co_await qCoro(&request, &PortalRequest::finished);
    const auto outcome = screenshotOf(request.outcome());
    if (!outcome) qCInfo(lcScreen) << "screenshot portal:" << outcome.error().detail;
    co_return outcome;
}
