/*
 * Runs a browser sign-in as coroutines around one pending attempt. signIn() registers the attempt
 * with the cloud, opens the page and waits for an outcome, which normally comes from
 * handleCallback() or from the poll in recoverBrowserHandoff(). Those two share m_exchanging so
 * that one of them at a time asks for tokens, and the one that succeeds clears m_pending before
 * the account service adopts them. finish() then stores the outcome and wakes signIn(). Flags are
 * tested and set with no co_await in between, so everything must run on one thread, and a QPointer
 * is checked after a wait before members are used again.
 */
#include "account/BrowserAuthService.h"

#include "account/AuthService.h"
#include "platform/BrowserLauncher.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/Http.h"
#include "support/Logging.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include <QCoroSignal>

namespace {

BrowserAuthService *sharedService = nullptr;
constexpr int defaultTimeoutMs = 60'000;
// A complete request holds m_exchanging while it runs and a callback link waits for that flag, so
// a longer timeout here can also delay the callback.
constexpr int completeTimeoutMs = 15'000;

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Without an HTTP answer there is no status or body to interpret, so the transport's own error
// text is used.
BrowserAuthError fromHttp(const HttpResult &answer)
{
    if (!answer.isHttp()) return BrowserAuthError::server(answer.errorText);
    return BrowserAuthError::server(BrowserSignIn::errorText(answer.status, answer.body));
}

} // namespace

// One sign-in attempt: its secrets, its poll, and the one outcome its caller waits for.
struct BrowserAuthService::Attempt : QObject {
    Q_OBJECT
public:
    QString state;
    QString verifier;
    QDateTime createdAt;
    CancelToken poll;
    QString pageNotOpened; // the page's address to open by hand, when the desktop opened no browser for it
    // Empty while the attempt runs; finish() fills it once, and signIn() tests it before waiting
    // and reads it afterwards.
    std::optional<std::expected<TokenResponse, BrowserAuthError>> outcome;
signals:
    void finished();
};

BrowserAuthService::BrowserAuthService(AuthService &auth, SettingsStore &settings, KeychainStorage &keychain,
                                       QNetworkAccessManager &network, BrowserLauncher &browser, Clock &clock,
                                       QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_settings(settings)
    , m_keychain(keychain)
    , m_network(network)
    , m_browser(browser)
    , m_clock(clock)
{
    // The first instance stays the shared one; a later instance neither replaces it nor clears it
    // when destroyed.
    if (!sharedService) sharedService = this;
}

BrowserAuthService::~BrowserAuthService()
{
    // The poll loop tests this token after its sleep and its request, so cancelling makes it stop.
    if (m_pending) m_pending->poll.cancel();
    if (sharedService == this) sharedService = nullptr;
}

BrowserAuthService *BrowserAuthService::shared()
{
    return sharedService;
}

BrowserAuthService *BrowserAuthService::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership and delete an object that C++ owns. The
    // service must be constructed before QML first asks for it.
    QJSEngine::setObjectOwnership(sharedService, QJSEngine::CppOwnership);
    return sharedService;
}

QString BrowserAuthService::pageNotOpened() const
{
    return m_pending ? m_pending->pageNotOpened : QString();
}

void BrowserAuthService::setPending(std::shared_ptr<Attempt> attempt)
{
    // Read before the swap because pageNotOpened() looks through m_pending. A new attempt starts
    // with an empty text, so the property changes here just when the old attempt had one.
    const bool pageNotOpenedWas = !pageNotOpened().isEmpty();
    m_pending = std::move(attempt);
    emit isWaitingChanged();
    if (pageNotOpenedWas) emit pageNotOpenedChanged();
}

// Checked before each request in this class is sent, because bodies and paths carry the attempt's
// state, code or verifier.
std::optional<BrowserAuthError> BrowserAuthService::refusedAddress(const QUrl &url) const
{
    if (Http::allowsCredentials(url)) return std::nullopt;
    return BrowserAuthError::server(QStringLiteral("The Quillet Cloud address must use https."));
}

void BrowserAuthService::finish(const std::shared_ptr<Attempt> &attempt,
                                std::expected<TokenResponse, BrowserAuthError> outcome)
{
    // The first outcome wins: a cancel, a timeout and a token answer can race, and a later one
    // must not overwrite what signIn() is about to return.
    if (attempt->outcome) return;
    attempt->poll.cancel();
    // Cleared before the signal, so isWaiting is already false when signIn() resumes. An attempt
    // that is no longer pending leaves its successor in place.
    if (m_pending == attempt) setPending(nullptr);
    attempt->outcome = std::move(outcome);
    emit attempt->finished();
}

QCoro::Task<std::expected<TokenResponse, BrowserAuthError>> BrowserAuthService::signIn()
{
    cancelPendingSignIn();
    // Taken after the cancel above, which raises the counter. From 0, a first press holds 1; a
    // second press during its start request makes it 2, and the first then finds 1 != 2 and gives
    // up.
    const quint64 generation = m_signInGeneration;
    QPointer self(this);
    const QString verifier = BrowserSignIn::randomPKCEVerifier();
    const QString challenge = BrowserSignIn::pkceChallengeS256(verifier);
    const QString state = BrowserSignIn::randomState();

    auto started = co_await startSession(state, challenge);
    if (!self) co_return std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::cancelled));
    if (!started) co_return std::unexpected(started.error());
    if (generation != m_signInGeneration) {
        // A newer sign-in (a second press) or a cancel came while the cloud was starting this one: one
        // attempt at a time, so this one is abandoned before its page opens.
        cancelSession(state);
        co_return std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::cancelled));
    }

    auto attempt = std::make_shared<Attempt>();
    attempt->state = state;
    attempt->verifier = verifier;
    // The time limit counts from here, after the start request succeeded, so a slow start does not
    // use up the user's time.
    attempt->createdAt = m_clock.now();
    setPending(attempt);

    const std::optional<QUrl> page = BrowserSignIn::pageUrl(m_settings.resolvedCloudWebURL(), challenge, state);
    if (!page) {
        finish(attempt, std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::invalidCallback)));
    } else {
        // The desktop may say only later that nothing took the page, or that the user dismissed its app
        // chooser. Dismissed, the attempt ends; not opened, the page's address is given to open by hand, and
        // the attempt waits for it (its link, its poll) as for a browser that opened it.
        m_browser.open(*page, this, [this, attempt](const BrowserOpenResult &opened) {
            // The launcher may answer after the attempt has ended or its callback has been taken;
            // such an answer must not affect a newer attempt.
            if (m_pending != attempt) return;
            if (!opened) {
                attempt->pageNotOpened = opened.error().description();
                emit pageNotOpenedChanged();
            } else if (*opened == BrowserOpenOutcome::cancelled) {
                cancelPendingSignIn();
            }
        });
        // The launcher's answer may already have ended the attempt. The poll is not awaited: it
        // runs beside this coroutine and reports through finish().
        if (!attempt->outcome) recoverBrowserHandoff(attempt);
    }
    // The signal is not repeated, so waiting for it after the outcome is set would never return.
    if (!attempt->outcome) co_await qCoro(attempt.get(), &Attempt::finished);
    co_return std::expected<TokenResponse, BrowserAuthError>(*attempt->outcome);
}

QCoro::Task<std::expected<void, BrowserAuthError>> BrowserAuthService::handleCallback(QString rawUrl)
{
    const auto parameters = BrowserSignIn::callbackParameters(rawUrl);
    if (!parameters) co_return std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::invalidCallback));
    QPointer self(this);
    // A running complete request may already be fetching the tokens, so the link waits for it in
    // 50 ms steps. A duplicate link arriving during an exchange also ends here, reporting success
    // once nothing is pending.
    while (m_exchanging) {
        co_await m_clock.sleep(exchangeWaitMs);
        if (!self || !m_pending)
            co_return std::expected<void, BrowserAuthError>(); // the poll finished the attempt meanwhile
    }
    const std::shared_ptr<Attempt> attempt = m_pending;
    // A link with another state is refused without touching the pending attempt, whose poll goes
    // on.
    if (!attempt || attempt->state != parameters->state)
        co_return std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::invalidCallback));

    m_exchanging = true;
    attempt->poll.cancel();
    // From here the attempt belongs to this exchange: cancelPendingSignIn() no longer finds it,
    // and the poll stops at its next check.
    setPending(nullptr);
    auto tokens = co_await exchangeToken(parameters->state, parameters->code, attempt->verifier);
    if (!self) co_return std::expected<void, BrowserAuthError>();
    std::expected<void, BrowserAuthError> result;
    if (tokens) {
        auto adopted = co_await m_auth.adoptTokens(*tokens);
        if (!self) co_return std::expected<void, BrowserAuthError>();
        // Tokens the account service could not adopt count as a failed sign-in, both for this
        // caller and for signIn().
        if (!adopted) tokens = std::unexpected(BrowserAuthError::server(adopted.error().description()));
    }
    // The error is copied out first because the next line moves tokens away.
    if (!tokens) result = std::unexpected(tokens.error());
    finish(attempt, std::move(tokens));
    m_exchanging = false;
    co_return result;
}

void BrowserAuthService::cancelPendingSignIn()
{
    ++m_signInGeneration; // an attempt still being started is abandoned too
    // A copy keeps the attempt alive and non-null while finish() resets m_pending.
    const std::shared_ptr<Attempt> attempt = m_pending;
    if (!attempt) return;
    cancelSession(attempt->state);
    finish(attempt, std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::cancelled)));
}

QCoro::Task<> BrowserAuthService::recoverBrowserHandoff(std::shared_ptr<Attempt> attempt)
{
    QPointer self(this);
    const CancelToken poll = attempt->poll;
    for (;;) {
        if (!self || poll.isCancelled() || m_pending != attempt) co_return;
        // Tested once per round, so the end can come a little late: a round at 299,000 ms still
        // polls, and the next one, at 301,000 ms or later, times out.
        if (attempt->createdAt.msecsTo(m_clock.now()) >= attemptLimitMs) {
            finish(attempt, std::unexpected(BrowserAuthError::of(BrowserAuthError::Kind::timeout)));
            co_return;
        }
        // When a callback or an older attempt's last request holds the flag, this round is skipped
        // and the loop tries again after the sleep.
        if (!m_exchanging) {
            m_exchanging = true;
            auto approval = co_await completeBrowserApproval(attempt, poll);
            if (!self) co_return;
            // Cancelled during the request: the answer is dropped even if it held tokens, but the
            // flag must be released or later exchanges would wait forever.
            if (poll.isCancelled()) {
                m_exchanging = false;
                co_return;
            }
            // Two layers are tested: the request worked, and it brought tokens. Clearing m_pending
            // before adoption makes a waiting handleCallback() return instead of exchanging its
            // code as well.
            if (approval && *approval && m_pending == attempt) {
                setPending(nullptr);
                auto adopted = co_await m_auth.adoptTokens(**approval);
                if (!self) co_return;
                m_exchanging = false;
                finish(attempt, adopted ? std::expected<TokenResponse, BrowserAuthError>(**approval)
                                        : std::unexpected(BrowserAuthError::server(adopted.error().description())));
                co_return;
            }
            m_exchanging = false; // not approved yet, or a passing error: keep polling
        }
        // A false result means the token was cancelled during the sleep.
        if (!co_await m_clock.sleep(pollIntervalMs, poll)) co_return;
    }
}

// Sends just the hash of the verifier; the verifier itself follows with the token or complete
// request, letting the cloud match the two. Strings are taken by value because the coroutine
// outlives the call expression.
QCoro::Task<std::expected<void, BrowserAuthError>> BrowserAuthService::startSession(QString state, QString challenge)
{
    const QNetworkRequest http = Http::jsonRequest(Http::join(m_auth.baseURL(), "v1/auth/mac/start"), defaultTimeoutMs);
    if (auto refused = refusedAddress(http.url())) co_return std::unexpected(*refused);
    const QByteArray body = jsonBody({{"state", state}, {"code_challenge", challenge}});
    const HttpResult answer = co_await Http::send(m_network, http, "POST", body);
    if (!answer.isSuccess()) co_return std::unexpected(fromHttp(answer));
    co_return std::expected<void, BrowserAuthError>();
}

QCoro::Task<std::expected<TokenResponse, BrowserAuthError>>
BrowserAuthService::exchangeToken(QString state, QString code, QString verifier)
{
    const QNetworkRequest http = Http::jsonRequest(Http::join(m_auth.baseURL(), "v1/auth/mac/token"), defaultTimeoutMs);
    if (auto refused = refusedAddress(http.url())) co_return std::unexpected(*refused);
    const QJsonObject body{
        {"state", state}, {"code", code}, {"code_verifier", verifier}, {"device_id", m_keychain.deviceID()}};
    const HttpResult answer = co_await Http::send(m_network, http, "POST", jsonBody(body));
    if (!answer.isSuccess()) co_return std::unexpected(fromHttp(answer));
    auto tokens = TokenResponse::fromJson(answer.body);
    if (!tokens) co_return std::unexpected(BrowserAuthError::server(tokens.error().description()));
    co_return *tokens;
}

QCoro::Task<std::expected<std::optional<TokenResponse>, BrowserAuthError>>
BrowserAuthService::completeBrowserApproval(std::shared_ptr<Attempt> attempt, CancelToken token)
{
    const QNetworkRequest http =
        Http::jsonRequest(Http::join(m_auth.baseURL(), "v1/auth/mac/complete"), completeTimeoutMs);
    if (auto refused = refusedAddress(http.url())) co_return std::unexpected(*refused);
    const QJsonObject body{
        {"state", attempt->state}, {"code_verifier", attempt->verifier}, {"device_id", m_keychain.deviceID()}};
    const HttpResult answer = co_await Http::send(m_network, http, "POST", jsonBody(body), token);
    // Neither status is an error here: an empty optional tells the poll to ask again.
    if (answer.status == 202 || answer.status == 404) co_return std::optional<TokenResponse>();
    if (!answer.isSuccess()) co_return std::unexpected(fromHttp(answer));
    auto tokens = TokenResponse::fromJson(answer.body);
    if (!tokens) co_return std::unexpected(BrowserAuthError::server(tokens.error().description()));
    co_return std::optional<TokenResponse>(*tokens);
}

// The state can be appended to the path unescaped because randomState() yields hexadecimal
// characters.
void BrowserAuthService::cancelSession(const QString &state)
{
    const QNetworkRequest http =
        Http::jsonRequest(Http::join(m_auth.baseURL(), QStringLiteral("v1/auth/mac/start/") + state), defaultTimeoutMs);
    if (refusedAddress(http.url())) return;
    Http::send(m_network, http, "DELETE"); // not awaited; its answer does not matter
}

#include "BrowserAuthService.moc"
