/*
 * Checks an update feed on a timer or at the user's request and keeps the state of the prompt that
 * shows the result. checkForUpdates fetches the feed, has UpdateFeed verify it against the public
 * key and compares versions; a newer version normally goes to showUpdate, while the other outcomes
 * go to endCheck unless the check was cancelled. Checks the user started end in an alert there,
 * background ones quietly. The optional driver is told when a prompt appears and when the update
 * session ends.
 */
#include "platform/UpdateController.h"

#include "support/Clock.h"
#include "support/Http.h"
#include "support/Logging.h"

#include <QNetworkAccessManager>
#include <QPointer>

UpdateController::UpdateController(QNetworkAccessManager &network, Clock &clock, std::function<QUrl()> feedURL,
                                   QVersionNumber currentVersion, QByteArray publicKey, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
    , m_feedURL(std::move(feedURL))
    , m_currentVersion(std::move(currentVersion))
    , m_publicKey(std::move(publicKey))
{
}

UpdateController::~UpdateController()
{
    m_check.cancel();
}

QByteArray UpdateController::builtInPublicKey()
{
    return QByteArray::fromBase64(QByteArrayLiteral(QUILLET_UPDATE_PUBLIC_KEY));
}

void UpdateController::start()
{
    if (m_timer) return;
    m_timer = new ClockTimer(m_clock, this);
    m_timer->setInterval(checkIntervalMs);
    connect(m_timer, &ClockTimer::timeout, this, [this] { checkForUpdates(false); });
    m_timer->start();
    checkForUpdates(false);
}

QCoro::Task<> UpdateController::checkForUpdates(bool userInitiated)
{
    m_check.cancel(); // a newer check replaces one still running; its own ending settles the prompt state
    m_check = CancelToken();
    // Kept in the coroutine because a later check reassigns m_check; testing the member after the
    // await would look at the newer check's token and let this outdated one go on.
    const CancelToken token = m_check;
    // A newer check replaces the user's one, which then shows nothing.
    changeState([this, userInitiated] { m_userChecking = userInitiated; });
    QPointer self(this);
    const QUrl feedURL = m_feedURL();
    // The feed decides what the user is offered: only https (or this machine, for development).
    if (!Http::allowsCredentials(feedURL)) {
        endCheck(userInitiated, tr("Update check failed"), tr("The update address must use https."));
        co_return;
    }
    QNetworkRequest request(feedURL);
    request.setTransferTimeout(30'000);
    const HttpResult answer = co_await Http::send(m_network, request, "GET", {}, token);
    // The object may be destroyed during the await, so self is tested before any member is
    // touched.
    if (!self || token.isCancelled()) co_return;
    // Starts out as an error, such as "HTTP 404", or the transport's own text when no HTTP answer
    // came; a successful answer replaces it with what verify returns.
    std::expected<UpdateFeed, QString> feed =
        std::unexpected(answer.isHttp() ? QStringLiteral("HTTP %1").arg(answer.status) : answer.errorText);
    if (answer.isSuccess()) feed = UpdateFeed::verify(answer.body, m_publicKey);
    if (!feed) {
        // A background check that fails says so in the log only; the user asked for nothing.
        if (userInitiated)
            qCWarning(lcApp) << "update check failed:" << feed.error();
        else
            qCInfo(lcApp) << "background update check failed:" << feed.error();
        endCheck(userInitiated, tr("Update check failed"), feed.error());
        co_return;
    }
    // Versions compare segment by segment as numbers: with 1.10.0 installed, a feed offering 1.9.3
    // counts as older because 10 is above 9.
    if (feed->version <= m_currentVersion) {
        endCheck(userInitiated, tr("Quillet is up to date"),
                 tr("Version %1 is the newest.").arg(m_currentVersion.toString()));
        co_return;
    }
    // The driver may hold back an update found in the background; the empty texts go unused
    // because endCheck raises an alert only for the user's own check.
    if (!userInitiated && m_driver && !m_driver->shouldShowScheduledUpdate()) {
        m_driver->willShowUpdate(false);
        endCheck(false, {}, {});
        co_return;
    }
    showUpdate(*feed);
}

void UpdateController::endCheck(bool userInitiated, const QString &title, const QString &text)
{
    if (userInitiated) {
        showAlert(title, text);
        return;
    }
    // A quiet ending: the update session is over unless a prompt is still on screen.
    if (!m_promptVisible && m_driver) m_driver->updateSessionWillFinish();
}

void UpdateController::showUpdate(const UpdateFeed &feed)
{
    if (m_driver) m_driver->willShowUpdate(true);
    m_offered = feed;
    m_alert = false;
    m_promptTitle = tr("Quillet %1 is available").arg(feed.version.toString());
    m_promptText = feed.notes.isEmpty() ? tr("You have version %1.").arg(m_currentVersion.toString()) : feed.notes;
    changeState([this] {
        m_userChecking = false;
        m_promptVisible = true;
    });
    emit promptChanged();
}

void UpdateController::showAlert(const QString &title, const QString &text)
{
    if (m_driver) m_driver->willShowModalAlert();
    // With no offer left, download on an alert closes the prompt without opening a page.
    m_offered.reset();
    m_alert = true;
    m_promptTitle = title;
    m_promptText = text;
    changeState([this] {
        m_userChecking = false;
        m_promptVisible = true;
    });
    emit promptChanged();
}

void UpdateController::changeState(const std::function<void()> &change)
{
    // Compares the answer before and after the change, so the signal goes out only when it really
    // flips.
    const bool couldCheck = canCheckForUpdates();
    change();
    if (couldCheck != canCheckForUpdates()) emit canCheckForUpdatesChanged();
}

void UpdateController::download()
{
    if (m_offered) emit openPageRequested(m_offered->downloadPage);
    closePrompt();
}

void UpdateController::dismiss()
{
    closePrompt();
}

void UpdateController::closePrompt()
{
    // A repeated close stops here, so the driver is not told again that the session ended.
    if (!m_promptVisible) return;
    changeState([this] { m_promptVisible = false; });
    emit promptChanged();
    if (!m_driver) return;
    // Every prompt ends the update session, an alert included: the overlay goes back above other windows.
    if (m_alert) m_driver->didShowModalAlert();
    m_driver->updateSessionWillFinish();
}
