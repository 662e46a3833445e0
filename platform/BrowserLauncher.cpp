#include "platform/BrowserLauncher.h"

#include "platform/PortalRequest.h"
#include "support/Clock.h"
#include "support/Logging.h"

#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <memory>

namespace {

const QString openUriInterface = QStringLiteral("org.freedesktop.portal.OpenURI");

// No portal on the bus, or one without OpenURI: the desktop's other way is tried.
bool portalAbsent(const PortalRequest::Failure &failure)
{
    using Type = QDBusError::ErrorType;
    return failure.kind == PortalRequest::Failure::Kind::refused &&
           (failure.callError == Type::ServiceUnknown || failure.callError == Type::UnknownInterface ||
            failure.callError == Type::UnknownMethod || failure.callError == Type::UnknownObject ||
            failure.callError == Type::Disconnected || failure.callError == Type::NoServer);
}

// Hands the outcome over once, and only while the caller's context lives.
BrowserOpened onceFor(QObject *context, BrowserOpened done)
{
    auto once = std::make_shared<BrowserOpened>(std::move(done));
    return [context = QPointer(context), once](const BrowserOpenResult &result) {
        BrowserOpened callback = std::exchange(*once, {});
        if (!result) qCWarning(lcApp) << "a web page did not open:" << result.error().reason;
        if (context && callback) callback(result);
    };
}

const QString openByHand =
    QStringLiteral("Quillet couldn’t open the page in a browser. Open this address in a browser:");

} // namespace

QString BrowserOpenError::description() const
{
    return openByHand + u' ' + url.toString();
}

std::optional<BrowserOpenError::ByHand> BrowserOpenError::addressToOpenByHand(const QString &text)
{
    const qsizetype at = text.lastIndexOf(openByHand);
    if (at < 0) return std::nullopt;
    const qsizetype said = at + openByHand.size();
    const QString rest = text.sliced(said);
    // One space, then the address to the end: an address holds no white space.
    if (rest.size() < 2 || rest.front() != u' ' ||
        std::ranges::any_of(rest.sliced(1), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return ByHand{text.first(said), rest.sliced(1)};
}

std::optional<BrowserOpenResult> portalOpenResult(const QUrl &url, const PortalRequest::Outcome &outcome)
{
    if (outcome) return BrowserOpenOutcome::opened;
    const PortalRequest::Failure &failure = outcome.error();
    if (portalAbsent(failure)) return std::nullopt;
    // The request carries no token of ours: a cancel is the user's, who dismissed the app chooser.
    if (failure.kind == PortalRequest::Failure::Kind::cancelled) return BrowserOpenOutcome::cancelled;
    return std::unexpected(BrowserOpenError{url, QStringLiteral("the desktop portal: ") + failure.detail});
}

DesktopBrowserLauncher::DesktopBrowserLauncher(Clock &clock, QDBusConnection bus, QString portalService)
    : m_clock(clock)
    , m_bus(std::move(bus))
    , m_portalService(std::move(portalService))
{
}

void DesktopBrowserLauncher::open(const QUrl &url, QObject *context, BrowserOpened done)
{
    BrowserOpened report = onceFor(context, std::move(done));
    if (!m_bus.isConnected()) {
        openWithXdgOpen(url, context, std::move(report));
        return;
    }
    auto *request = new PortalRequest(m_bus, m_portalService);
    // Deleted once answered, whether or not the caller is still there to hear it.
    QObject::connect(request, &PortalRequest::finished, request,
                     [this, request, url, context = QPointer(context), report] {
                         request->deleteLater();
                         if (const auto result = portalOpenResult(url, request->outcome()))
                             report(*result);
                         else if (context)
                             openWithXdgOpen(url, context, report);
                     });
    // No parent window: the portal takes no handle that a Qt window here can give.
    request->start(openUriInterface, QStringLiteral("OpenURI"), {QString(), url.toString(QUrl::FullyEncoded)}, {}, {});
}

void DesktopBrowserLauncher::openWithXdgOpen(const QUrl &url, QObject *context, BrowserOpened done)
{
    // Without a parent and left alone once settled: a browser that xdg-open runs in its own place outlives
    // the app, which would end it by deleting the process object.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    // Read as it comes, the last lines kept: a browser left running must never block on a full pipe.
    auto said = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
        said->append(process->readAllStandardError());
        if (said->size() > 2000) said->remove(0, said->size() - 2000);
    });
    QObject::connect(
        process, &QProcess::finished, process, [process, url, done, said](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && exitCode == 0) {
                done(BrowserOpenOutcome::opened);
                return;
            }
            said->append(process->readAllStandardError());
            const QString words = QString::fromLocal8Bit(*said).trimmed();
            done(std::unexpected(BrowserOpenError{
                url, words.isEmpty() ? QStringLiteral("xdg-open ended with status %1").arg(exitCode) : words}));
        });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, url, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        done(std::unexpected(
            BrowserOpenError{url, QStringLiteral("xdg-open could not be started: ") + process->errorString()}));
    });
    m_clock.schedule(settleMs, context, [done] { done(BrowserOpenOutcome::opened); });
    process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
