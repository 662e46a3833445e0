/*
 * Keeps one cloud account signed in: it restores the saved session, renews the access token and
 * sends requests with it. Authorized requests get their token from validAccessToken(), which goes
 * through refresh() when the token is missing or near its end; a successful refresh ends in
 * persist(), which updates keychain, profile and memory. A 401 to a refresh, or to a retried
 * authorizedData() request, runs endRefusedSession(), which clears that state. Two loops repeat
 * the refresh check and the device registration. Members may change, or the service be destroyed,
 * during a co_await, so methods recheck a QPointer before going on.
 */
#include "account/AuthService.h"

#include "account/BrowserAuthService.h"
#include "account/CloudAccountApi.h"
#include "account/DeviceName.h"
#include "platform/UserDefaults.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingsStore.h"
#include "support/AppBuild.h"
#include "support/Clock.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <QCoroSignal>

namespace {

// The instance handed to C++ callers and to QML; the constructor and destructor maintain it, and
// it does not own the service.
AuthService *sharedService = nullptr;

// The profile is cached under these keys so that a start can show who is signed in before any
// request is answered.
const QString profileEmailKey = QStringLiteral("com.quillet.app.profile.email");
const QString profileNameKey = QStringLiteral("com.quillet.app.profile.name");
const QString profileUserIDKey = QStringLiteral("com.quillet.app.profile.userID");

// Milliseconds: 60 seconds for account requests, 8 for the health check, which syncOnLaunch()
// waits for before anything else.
constexpr int defaultTimeoutMs = 60'000;
constexpr int healthTimeoutMs = 8'000;

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The one refresh under way; every caller waiting for a token waits for this.
struct AuthService::RefreshFlight : QObject {
    Q_OBJECT
public:
    // Set before finished is emitted. A caller must test it first, since waiting for a signal that
    // has already fired would never end.
    bool done = false;
    std::expected<void, AuthError> result;
signals:
    void finished();
};

AuthService::AuthService(SettingsStore &settings, KeychainStorage &keychain, UserDefaults &defaults,
                         QNetworkAccessManager &network, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_keychain(keychain)
    , m_defaults(defaults)
    , m_network(network)
    , m_clock(clock)
{
    // Restores the session without any network call: a present refresh token counts as signed in, and the
    // first call that needs an access token refreshes it.
    m_email = defaults.stringValue(profileEmailKey);
    m_displayName = defaults.stringValue(profileNameKey);
    m_userID = defaults.stringValue(profileUserIDKey);
    // Three outcomes matter here: a failed read is not the same as no session. Only a failed read
    // with a locked keyring raises m_keyringLocked, which later lets unlockKeyring() restore the
    // sign-in.
    const KeychainStorage::SessionReadState state = keychain.sessionReadState();
    const char *stateName = state == KeychainStorage::SessionReadState::present  ? "present"
                            : state == KeychainStorage::SessionReadState::absent ? "absent"
                                                                                 : "read_failed";
    qCInfo(lcAuth).noquote() << QStringLiteral("session_restore=%1 build=%2").arg(QLatin1String(stateName), appBuild());
    m_isAuthenticated = state == KeychainStorage::SessionReadState::present;
    m_keyringLocked = state == KeychainStorage::SessionReadState::readFailed &&
                      keychain.keyringAvailability() == SecretStore::Availability::locked;
    // The first instance becomes the shared one; a later instance works on its own and leaves the
    // pointer alone.
    if (!sharedService) sharedService = this;
}

AuthService::~AuthService()
{
    // Cancelling both tokens lets the sleeping loops end instead of running on for a service that
    // is gone.
    stopProactiveRefreshLoop();
    stopDeviceHeartbeat();
    if (sharedService == this) sharedService = nullptr;
}

AuthService *AuthService::shared()
{
    return sharedService;
}

AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise take ownership of the object a singleton factory returns and
    // delete it. The service must have been constructed before QML first asks for it.
    QJSEngine::setObjectOwnership(sharedService, QJSEngine::CppOwnership);
    return sharedService;
}

QString AuthService::appBuild()
{
    return QStringLiteral(QUILLET_VERSION "(") + AppBuild::number() + QLatin1Char(')');
}

QString AuthService::signedInLabel() const
{
    if (m_displayName && !m_displayName->isEmpty()) return *m_displayName;
    if (m_email) return *m_email;
    return QStringLiteral("your account");
}

QUrl AuthService::baseURL() const
{
    // A setting that normalizes to an empty text falls back to the built-in address. It is read
    // anew for each request, so a changed setting applies from the next one.
    QString address = CloudConfig::normalizedBaseURL(m_settings.cloudBaseURL());
    if (address.isEmpty()) address = CloudConfig::builtInBaseURL();
    return QUrl(address);
}

QNetworkRequest AuthService::request(const QString &path, int timeoutMs) const
{
    return Http::jsonRequest(Http::join(baseURL(), path), timeoutMs);
}

// Returns an error when the address may not carry credentials, nullopt when it may. Callers test
// it before they attach or send a token, so a refused address costs no network traffic.
std::optional<AuthError> AuthService::credentialsRefused(const QUrl &url) const
{
    if (Http::allowsCredentials(url)) return std::nullopt;
    return AuthError::server(QStringLiteral("The Quillet Cloud address must use https."));
}

// True without a usable token or expiry, or once 300 seconds or less remain. A token issued for
// 3600 seconds is due from second 3300: 300,000 ms remain, which equals the lead. The loop
// interval is the same 300 seconds.
bool AuthService::shouldRefreshAccessToken() const
{
    if (m_accessToken.isEmpty() || !m_accessExpiresAt) return true;
    const qint64 remainingMs = *m_accessExpiresAt - m_clock.now().toMSecsSinceEpoch();
    return remainingMs <= refreshLeadSeconds * 1000;
}

void AuthService::setLastError(const std::optional<QString> &error)
{
    // An unchanged value emits nothing, so views are not notified for no reason; the two setters
    // below follow the same rule.
    if (m_lastError == error) return;
    m_lastError = error;
    emit lastErrorChanged();
}

void AuthService::setSessionEndedMessage(const std::optional<QString> &message)
{
    if (m_sessionEndedMessage == message) return;
    m_sessionEndedMessage = message;
    emit sessionEndedMessageChanged();
}

void AuthService::setAuthenticated(bool authenticated)
{
    if (m_isAuthenticated == authenticated) return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged();
}

// Takes over a token answer from a sign-in or a refresh. The signed-in flag is raised last, so a
// listener to isAuthenticatedChanged finds token, profile and expiry in place.
void AuthService::persist(const TokenResponse &tokens)
{
    m_accessToken = tokens.accessToken;
    // Once the keychain holds the token, the memory copy is dropped, so a later read cannot fall
    // back to an outdated one.
    if (m_keychain.updateRefreshToken(tokens.refreshToken)) {
        m_unsavedRefreshToken.clear();
    } else {
        // Never a plaintext fallback: the session lives in memory only, and the user is told so.
        qCCritical(lcAuth).noquote() << "refresh token persist FAILED — session will not survive relaunch build=" +
                                            appBuild();
        m_unsavedRefreshToken = tokens.refreshToken;
        setLastError(m_keychain.keyringAvailability() == SecretStore::Availability::locked
                         ? QStringLiteral("Your keyring is locked, so this sign-in lasts only until Quillet quits.")
                         : QStringLiteral("No system keyring is available, so this sign-in lasts only until "
                                          "Quillet quits."));
    }
    applyProfile(tokens.email, tokens.resolvedName(), tokens.userID);
    // The lifetime is in seconds and the clock in milliseconds: 3600 becomes 3,600,000 ms added to
    // the present time. It counts from the arrival of the answer.
    m_accessExpiresAt = m_clock.now().toMSecsSinceEpoch() + tokens.expiresIn * 1000;
    setAuthenticated(true);
}

QString AuthService::currentRefreshToken()
{
    if (const auto session = m_keychain.loadSession()) return session->refreshToken;
    return m_unsavedRefreshToken;
}

// Writes the stored and the in-memory profile together, so the next start shows what is shown now.
// Callers pass a resolved name, not the raw optional one.
void AuthService::applyProfile(const QString &email, const QString &name, const QString &userID)
{
    m_defaults.setValue(profileEmailKey, email);
    m_defaults.setValue(profileNameKey, name);
    m_defaults.setValue(profileUserIDKey, userID);
    m_email = email;
    m_displayName = name;
    m_userID = userID;
    emit profileChanged();
}

// Removes the session from memory, keychain and defaults. It stops the heartbeat but not the
// refresh loop, which callers stop themselves. The result says whether the keychain let go of its
// copy.
bool AuthService::clearSession()
{
    stopDeviceHeartbeat();
    m_accessToken.clear();
    m_accessExpiresAt.reset();
    m_unsavedRefreshToken.clear();
    // A failure here does not stop the rest: the account is signed out locally either way, and the
    // result is passed on for logout() to report.
    const bool cleared = m_keychain.clearSession();
    for (const QString &key : {profileEmailKey, profileNameKey, profileUserIDKey})
        m_defaults.remove(key);
    m_email.reset();
    m_displayName.reset();
    m_userID.reset();
    emit profileChanged();
    // Comes after the fields are emptied, so listeners see no leftover profile or token when the
    // flag falls.
    setAuthenticated(false);
    return cleared;
}

void AuthService::endRefusedSession(const QByteArray &body)
{
    // Whoever the user lands with (the welcome window) is told why they were signed out, and what was under
    // way (a live meeting) is kept as it was rather than ended as the user's own doing.
    if (const auto message = CloudAccountApi::supersededMessage(body)) {
        setSessionEndedMessage(message);
        setLastError(std::nullopt);
    } else {
        setLastError(AuthError::sessionExpired().description());
    }
    // Set before clearSession(), whose signals may lead listeners to ask sessionEndedByServer()
    // why the session ended.
    m_sessionEndedByServer = true;
    clearSession();
    stopProactiveRefreshLoop();
    emit statusRefreshRequested(); // the status line says the user is signed out, wherever this came from
}

void AuthService::noteFailedStep(const AuthError &error)
{
    // A session the cloud refused has said why already (its reason, or that it expired): the step that met the
    // refusal does not word it over.
    if (error.kind == AuthError::Kind::sessionExpired && m_sessionEndedByServer) return;
    setLastError(error.description());
}

// Joins the running refresh or starts one. Sharing matters because the refresh token is rotated: a
// second request sent alongside would carry the token that the first is replacing.
QCoro::Task<std::expected<void, AuthError>> AuthService::refresh(QString trigger)
{
    std::shared_ptr<RefreshFlight> flight = m_inFlightRefresh;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        // Stored before runRefresh() starts, because a QCoro task runs at once up to its first
        // suspension. Without a refresh token it even finishes inside this call, which is why done
        // is tested before waiting.
        m_inFlightRefresh = flight;
        runRefresh(flight, trigger); // runs on its own; no one caller owns it
    }
    if (!flight->done) co_await qCoro(flight.get(), &RefreshFlight::finished);
    co_return std::expected<void, AuthError>(flight->result); // copied: every waiter reads it
}

QCoro::Task<> AuthService::runRefresh(std::shared_ptr<RefreshFlight> flight, QString trigger)
{
    QPointer self(this);
    auto result = co_await performRefresh(trigger);
    // The slot is freed before the waiters wake, so one that calls refresh() again starts a new
    // flight instead of joining the finished one. The shared pointer keeps the flight alive for
    // its waiters even if the service is gone.
    if (self && m_inFlightRefresh == flight) m_inFlightRefresh.reset();
    flight->result = std::move(result);
    flight->done = true;
    emit flight->finished();
}

// Sends the actual refresh request. Only a 401 ends the session; a transport failure, another
// error status or an unreadable answer returns an error and leaves the saved sign-in for a later
// try.
QCoro::Task<std::expected<void, AuthError>> AuthService::performRefresh(QString trigger)
{
    const QString refreshToken = currentRefreshToken();
    if (refreshToken.isEmpty()) {
        qCCritical(lcAuth).noquote() << QStringLiteral("refresh aborted: no readable refresh token trigger=%1 build=%2")
                                            .arg(trigger, appBuild());
        co_return std::unexpected(AuthError::notLoggedIn());
    }
    QNetworkRequest http = request(QStringLiteral("v1/auth/refresh"), defaultTimeoutMs);
    if (auto refused = credentialsRefused(http.url())) co_return std::unexpected(*refused);
    const QString requestID = JsonCoding::newUuidText();
    http.setRawHeader("X-Client-Request-Id", requestID.toUtf8());
    QPointer self(this);
    // Built before the await: GCC 12 cannot keep an initializer list alive across a suspension.
    const QByteArray body = jsonBody({{"refresh_token", refreshToken}});
    const HttpResult answer = co_await Http::send(m_network, http, "POST", body);
    // No member may be touched once the service is gone; the waiters still get a result through
    // the flight.
    if (!self) co_return std::unexpected(AuthError::notLoggedIn());
    if (!answer.isHttp()) co_return std::unexpected(AuthError::server(answer.errorText));
    if (answer.status == 401) {
        qCCritical(lcAuth).noquote() << QStringLiteral("refresh rejected 401 reason=%1 trigger=%2 build=%3 cid=%4")
                                            .arg(CloudAccountApi::rejectionCode(401, answer.body), trigger, appBuild(),
                                                 requestID);
        // Ends the session before the error is returned, so m_sessionEndedByServer is already set
        // when noteFailedStep() sees sessionExpired and the more exact reason stays in place.
        endRefusedSession(answer.body);
        co_return std::unexpected(AuthError::sessionExpired());
    }
    if (!answer.isSuccess())
        co_return std::unexpected(AuthError::server(CloudAccountApi::errorText(answer.status, answer.body)));
    auto tokens = TokenResponse::fromJson(answer.body);
    if (!tokens) co_return std::unexpected(tokens.error());
    // A completed refresh proves the session is alive, so an earlier notice about its end no
    // longer holds.
    setSessionEndedMessage(std::nullopt);
    persist(*tokens);
    co_return std::expected<void, AuthError>();
}

QCoro::Task<std::expected<QString, AuthError>> AuthService::validAccessToken()
{
    if (shouldRefreshAccessToken()) {
        auto refreshed = co_await refresh(QStringLiteral("access_expired"));
        if (!refreshed) co_return std::unexpected(refreshed.error());
        // The new token is returned without testing its remaining time again. One issued for 120
        // seconds is always within the 300-second lead, yet it is still usable for this call.
        if (!m_accessToken.isEmpty()) co_return QString(m_accessToken); // a copy: GCC 12 moves a returned member
    } else if (!m_accessToken.isEmpty()) {
        co_return QString(m_accessToken); // a copy: GCC 12 moves a returned member
    }
    // Reached when a refresh succeeded but left no access token, for instance because the answer
    // held an empty text, which the parser accepts. One more refresh is tried, then the caller
    // gets notLoggedIn.
    auto again = co_await refresh(QStringLiteral("no_access_token"));
    if (!again) co_return std::unexpected(again.error());
    if (m_accessToken.isEmpty()) co_return std::unexpected(AuthError::notLoggedIn());
    co_return QString(m_accessToken); // a copy: GCC 12 moves a returned member
}

QCoro::Task<std::expected<HttpResult, AuthError>> AuthService::authorizedData(QNetworkRequest http, QByteArray verb,
                                                                              QByteArray body, CancelToken token)
{
    if (auto refused = credentialsRefused(http.url())) co_return std::unexpected(*refused);
    QPointer self(this);
    auto accessToken = co_await validAccessToken();
    if (!accessToken) co_return std::unexpected(accessToken.error());
    http.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    // The cancel token covers the two sends only. A refresh between them is shared with other
    // callers and is not cancelled with this request.
    HttpResult answer = co_await Http::send(m_network, http, verb, body, token);
    if (!self) co_return std::unexpected(AuthError::notLoggedIn());
    if (answer.status != 401) co_return answer;

    // Refreshes even if the token looked valid by the local clock, since the cloud has just
    // refused it. A failed refresh ends the call without a second send.
    auto refreshed = co_await refresh(QStringLiteral("authorized_401"));
    if (!refreshed) co_return std::unexpected(refreshed.error());
    if (!self || m_accessToken.isEmpty()) co_return std::unexpected(AuthError::sessionExpired());
    http.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    answer = co_await Http::send(m_network, http, verb, body, token);
    if (!self) co_return std::unexpected(AuthError::notLoggedIn());
    // A freshly renewed token was refused as well, so another refresh would not help and the
    // session is ended.
    if (answer.status == 401) {
        endRefusedSession(answer.body);
        co_return std::unexpected(AuthError::sessionExpired());
    }
    co_return answer;
}

// Tells the server first, because that request needs the refresh token that clearSession()
// removes. Its answer is ignored, and the local sign-out follows whether or not the request got
// through.
QCoro::Task<bool> AuthService::logout()
{
    QPointer self(this);
    if (const QString refreshToken = currentRefreshToken(); !refreshToken.isEmpty()) {
        const QNetworkRequest http = request(QStringLiteral("v1/auth/logout"), defaultTimeoutMs);
        // The server is told when it can be reached; signing out never depends on it.
        const QByteArray body = jsonBody({{"refresh_token", refreshToken}});
        if (Http::allowsCredentials(http.url())) co_await Http::send(m_network, http, "POST", body);
    }
    if (!self) co_return false;
    // Signed out by the user: an earlier session's end by the cloud is no longer why.
    m_sessionEndedByServer = false;
    setSessionEndedMessage(std::nullopt);
    // Withdraws the offer to unlock but leaves the unlocking flag alone, since runUnlockKeyring()
    // may still be waiting for its prompt and resets the flag itself.
    setKeyringState(false, m_unlockingKeyring);
    const bool cleared = clearSession();
    stopProactiveRefreshLoop();
    if (!cleared) setLastError(signOutKeptMessage);
    emit statusRefreshRequested();
    co_return cleared;
}

// Runs in a fixed order: health, token, profile, device, then the loops and a second health check.
// Each account step runs only if the one before it succeeded, and the first error is the one
// reported.
QCoro::Task<> AuthService::syncOnLaunch()
{
    QPointer self(this);
    co_await checkHealth();
    if (!self) co_return;
    m_settings.ensureListenSTTDefaults();
    // Without a readable saved session there is nothing to bring up to date, so no loop is
    // started.
    if (!m_keychain.loadSession()) {
        setAuthenticated(false);
        co_return;
    }
    std::expected<void, AuthError> outcome;
    if (auto token = co_await validAccessToken(); !token) outcome = std::unexpected(token.error());
    if (!self) co_return;
    if (outcome) {
        // Waits until the saved session has yielded an access token, so legacy items are not
        // touched while that is still unproven.
        m_keychain.purgeLegacyItemsIfPending();
        outcome = co_await syncProfile();
        if (!self) co_return;
    }
    if (outcome) {
        outcome = co_await registerDevice();
        if (!self) co_return;
    }
    if (outcome)
        setLastError(std::nullopt);
    else
        noteFailedStep(outcome.error());
    // Also reached after a failed step. A launch without a connection thus gets its refresh and
    // device registration tried again on later ticks.
    startProactiveRefreshLoop();
    startDeviceHeartbeat();
    co_await checkHealth();
    if (!self) co_return;
    m_settings.ensureListenSTTDefaults();
    emit statusRefreshRequested();
}

QCoro::Task<> AuthService::refreshIfNeeded()
{
    // Without a refresh token there is nothing to renew. Going on would make each tick of the loop
    // log an abort and report "not signed in" as an error.
    if (currentRefreshToken().isEmpty() || !shouldRefreshAccessToken()) co_return;
    QPointer self(this);
    auto refreshed = co_await refresh(QStringLiteral("proactive"));
    if (self && !refreshed) noteFailedStep(refreshed.error());
}

// Needs no sign-in and sends no token. The results of the previous check are dropped first, so
// after a failure no old latency or region is shown, and healthChanged is emitted once with the
// whole new picture.
QCoro::Task<> AuthService::checkHealth()
{
    QNetworkRequest http = request(QStringLiteral("health"), healthTimeoutMs);
    // A cached answer would say nothing about whether the server can be reached now, and would
    // falsify the latency.
    http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const qint64 sentAt = m_clock.elapsedMs();
    QPointer self(this);
    const HttpResult answer = co_await Http::send(m_network, http, "GET");
    if (!self) co_return;
    m_apiReachable = answer.isSuccess();
    m_apiLatencyMs.reset();
    m_apiRegion.reset();
    m_apiLLMConfigured = false;
    m_apiDeepgramConfigured = false;
    // Unset means unknown, which differs from false. A status 500 clears the flag; a lost
    // connection leaves, say, true as it was.
    if (answer.isHttp()) m_apiSTTConfigured.reset(); // a transport failure keeps the last speech flag
    if (answer.isSuccess()) {
        m_apiLatencyMs = m_clock.elapsedMs() - sentAt;
        const QJsonObject health = QJsonDocument::fromJson(answer.body).object();
        m_apiLLMConfigured = health.value("llm_configured").toBool(false);
        m_apiDeepgramConfigured = health.value("deepgram_configured").toBool(false);
        if (health.value("stt_configured").isBool()) m_apiSTTConfigured = health.value("stt_configured").toBool();
        if (health.value("region").isString()) m_apiRegion = health.value("region").toString();
    }
    emit healthChanged();
}

// Makes the tokens of a completed sign-in the current session. The loops start only after the
// device is registered; if that fails, the error is returned while the tokens stay adopted.
QCoro::Task<std::expected<void, AuthError>> AuthService::adoptTokens(TokenResponse tokens)
{
    QPointer self(this);
    // Must come before persist(), which may put the warning about an unsaved sign-in into
    // lastError; clearing afterwards would hide it.
    setLastError(std::nullopt);
    m_sessionEndedByServer = false;
    setKeyringState(false, m_unlockingKeyring);
    persist(tokens);
    co_await syncProfile(); // the profile of the token answer stays when this fails
    if (!self) co_return std::expected<void, AuthError>();
    auto registered = co_await registerDevice();
    if (!self) co_return std::expected<void, AuthError>();
    if (!registered) co_return registered;
    startProactiveRefreshLoop();
    startDeviceHeartbeat();
    emit statusRefreshRequested();
    co_return std::expected<void, AuthError>();
}

QCoro::Task<std::expected<void, AuthError>> AuthService::loginWithBrowser()
{
    // Each press takes a new number. If attempt 1 is waiting and a second press makes the counter
    // 2, the first finds 1 != 2 on its return and ends as abandoned, whatever its own outcome.
    const quint64 attempt = ++m_signInAttempt;
    setLastError(std::nullopt);
    if (!m_browser) co_return std::unexpected(AuthError::server(QStringLiteral("Browser sign-in is unavailable.")));
    QPointer self(this);
    auto signedIn = co_await m_browser->signIn();
    // A newer press gave this attempt up: the user waits for that one, and this one's end is no news.
    if (!self || attempt != m_signInAttempt) co_return std::unexpected(AuthError::abandoned());
    if (!signedIn) co_return std::unexpected(AuthError::server(signedIn.error().description()));
    co_return std::expected<void, AuthError>();
}

// Unlike authorizedData(), it turns transport failures and error statuses into errors. A 401 here
// is an ordinary server error and does not end the session.
QCoro::Task<std::expected<HttpResult, AuthError>> AuthService::sendWithToken(QNetworkRequest http, QByteArray verb,
                                                                             QByteArray body)
{
    if (auto refused = credentialsRefused(http.url())) co_return std::unexpected(*refused);
    QPointer self(this);
    auto accessToken = co_await validAccessToken();
    if (!accessToken) co_return std::unexpected(accessToken.error());
    http.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    const HttpResult answer = co_await Http::send(m_network, http, verb, body);
    if (!self) co_return std::unexpected(AuthError::notLoggedIn());
    if (!answer.isHttp()) co_return std::unexpected(AuthError::server(answer.errorText));
    if (!answer.isSuccess())
        co_return std::unexpected(AuthError::server(CloudAccountApi::errorText(answer.status, answer.body)));
    co_return answer;
}

QCoro::Task<std::expected<void, AuthError>> AuthService::syncProfile()
{
    QPointer self(this);
    auto answer = co_await sendWithToken(request(QStringLiteral("v1/auth/me"), defaultTimeoutMs), "GET");
    // With the service gone there is nothing left to update, so this counts as success; callers
    // test their own pointer before they continue.
    if (!self) co_return std::expected<void, AuthError>();
    if (!answer) co_return std::unexpected(answer.error());
    auto me = MeResponse::fromJson(answer->body);
    if (!me) co_return std::unexpected(me.error());
    applyProfile(me->email, me->resolvedName(), me->userID);
    co_return std::expected<void, AuthError>();
}

QCoro::Task<std::expected<void, AuthError>> AuthService::registerDevice()
{
    // Signed out is not an error here: there is simply no account to register the device for.
    if (!isLoggedIn()) co_return std::expected<void, AuthError>();
    QPointer self(this);
    const QJsonObject device{{"name", DeviceName::computerName()},
                             {"platform", QStringLiteral("linux")},
                             {"device_id", m_keychain.deviceID()}};
    auto answer =
        co_await sendWithToken(request(QStringLiteral("v1/auth/device"), defaultTimeoutMs), "POST", jsonBody(device));
    if (!self) co_return std::expected<void, AuthError>();
    if (!answer) co_return std::unexpected(answer.error());
    const QJsonValue serverID = QJsonDocument::fromJson(answer->body).object().value("device_id");
    if (serverID.isString()) {
        // The stored refresh token is read only now, after the request, because sendWithToken()
        // may have refreshed and replaced it. A copy taken earlier would write the old token back
        // beside the new device ID.
        const auto record = m_keychain.loadSession();
        m_keychain.saveSession(record ? record->refreshToken : QString(), serverID.toString());
    }
    co_return std::expected<void, AuthError>();
}

QCoro::Task<std::expected<QString, AuthError>> AuthService::fetchSTTTicket()
{
    QPointer self(this);
    auto answer = co_await sendWithToken(request(QStringLiteral("v1/auth/stt-ticket"), defaultTimeoutMs), "POST");
    if (!self) co_return std::unexpected(AuthError::notLoggedIn());
    if (!answer) co_return std::unexpected(answer.error());
    const QJsonValue ticket = QJsonDocument::fromJson(answer->body).object().value("ticket");
    if (!ticket.isString()) co_return std::unexpected(AuthError::server(QStringLiteral("Invalid STT ticket response")));
    co_return ticket.toString();
}

void AuthService::startProactiveRefreshLoop()
{
    // Ends a loop that is already running, so repeated starts do not leave two of them ticking
    // side by side.
    stopProactiveRefreshLoop();
    m_refreshLoop = std::make_unique<CancelToken>();
    runLoop(*m_refreshLoop, false);
}

void AuthService::startDeviceHeartbeat()
{
    stopDeviceHeartbeat();
    m_heartbeatLoop = std::make_unique<CancelToken>();
    runLoop(*m_heartbeatLoop, true);
}

void AuthService::stopProactiveRefreshLoop()
{
    if (m_refreshLoop) m_refreshLoop->cancel();
    m_refreshLoop.reset();
}

void AuthService::stopDeviceHeartbeat()
{
    if (m_heartbeatLoop) m_heartbeatLoop->cancel();
    m_heartbeatLoop.reset();
}

// Serves both loops; the flag chooses the work. It sleeps first, so nothing happens until 300
// seconds after the start, and it counts the next interval from the end of the work, so ticks do
// not overlap.
QCoro::Task<> AuthService::runLoop(CancelToken token, bool heartbeat)
{
    QPointer self(this);
    // Taken once, because the service may be destroyed while the work below is awaited and the
    // loop then sleeps once more before it tests self. The clock must outlive the service.
    Clock &clock = m_clock;
    for (;;) {
        co_await clock.sleep(loopIntervalMs, token);
        // Tested after each sleep, since a cancelled loop must not do one more round of work for
        // an account that has signed out.
        if (token.isCancelled() || !self) co_return;
        if (heartbeat) {
            if (isLoggedIn()) co_await registerDevice(); // errors ignored: tried again next time
        } else {
            co_await refreshIfNeeded();
        }
    }
}

void AuthService::signInWithBrowser()
{
    // The pointer is a parameter, not a capture: parameters are kept in the coroutine's frame,
    // while captures would vanish with the temporary lambda at the first suspension.
    [](QPointer<AuthService> self) -> QCoro::Task<> {
        auto outcome = co_await self->loginWithBrowser();
        if (self && !outcome && outcome.error().kind != AuthError::Kind::abandoned)
            self->setLastError(outcome.error().description());
    }(this);
}

void AuthService::signOut()
{
    // Not awaited, as a view cannot wait for it; logout() goes on by itself and reports a sign-in
    // kept by the keyring through lastError.
    logout();
}

void AuthService::setKeyringState(bool locked, bool unlocking)
{
    if (m_keyringLocked == locked && m_unlockingKeyring == unlocking) return;
    m_keyringLocked = locked;
    m_unlockingKeyring = unlocking;
    emit keyringChanged();
}

void AuthService::unlockKeyring()
{
    // One prompt at a time: the flag is raised before the first suspension, so a second press
    // finds it set and does nothing.
    if (!m_unlockingKeyring) runUnlockKeyring();
}

QCoro::Task<> AuthService::runUnlockKeyring()
{
    QPointer self(this);
    // Keeps the locked state as it is while the prompt is open. It is read again after the wait,
    // because a sign-in or sign-out meanwhile may have cleared it.
    setKeyringState(m_keyringLocked, true);
    const bool unlocked = co_await m_keychain.unlock();
    if (!self) co_return;
    // Dismissed: the offer stays, to be taken again.
    setKeyringState(m_keyringLocked && !unlocked, false);
    if (!unlocked) co_return;
    emit keyringUnlocked();
    // The user may have signed in while the prompt was open, and that newer session must not be
    // restored over. An unlocked keyring may also hold no session at all.
    if (m_isAuthenticated || m_keychain.sessionReadState() != KeychainStorage::SessionReadState::present) co_return;
    // The saved sign-in is readable now: restored as at a start, then brought up to date with the cloud.
    setAuthenticated(true);
    co_await syncOnLaunch();
}

#include "AuthService.moc"
