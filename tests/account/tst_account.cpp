#include "AccountFixture.h"

#include "account/BrowserSignInModels.h"
#include "account/CloudAccountApi.h"
#include "account/UsageMark.h"
#include "account/UsageSessionReporter.h"
#include "settings/ModeStore.h"
#include "support/AppBuild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <QCoroTask>

using devcloud::RecordedRequest;
using devcloud::ScriptedReply;

namespace {

// The path may end in "*" where the test cannot know the last part, as signInTimesOut() does.
QList<RecordedRequest> recorded(const AccountFixture &f, const char *method, const QString &path)
{
    return f.cloud.requests(method, path);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one without it. A new test has to be declared here to run at all.
class AccountTest : public QObject {
    Q_OBJECT
private slots:
    void pkceValues();
    void callbackParameters_data();
    void callbackParameters();
    void signInPageAddress_data();
    void signInPageAddress();
    void accountErrorText_data();
    void accountErrorText();
    void rejectionCodes_data();
    void rejectionCodes();
    void signInErrorText_data();
    void signInErrorText();
    void resolvedNames_data();
    void resolvedNames();

    void signInThroughCallback();
    void signInThroughPollWhenNoCallbackArrives();
    void signInTimesOut();
    void secondSignInCancelsTheFirst();
    void doublePressStartsOneAttempt();
    void abandonedAttemptWritesNothing();
    void callbackOfAnotherAttemptIsRefused();
    void dismissedAppChooserCancelsSignIn();
    void unopenedPageSignsInByHand_data();
    void unopenedPageSignsInByHand();
    void signInStartErrors_data();
    void signInStartErrors();

    void restoredSessionIsSignedInWithoutNetwork();
    void tokenDueWindow();
    void concurrentTokenRequestsShareOneRefresh();
    void authorizedRequestRetriesOnceAfterRefresh();
    void authorizedRequestRefusedTwiceSignsOut();
    void supersededSessionSignsOut_data();
    void supersededSessionSignsOut();
    void refreshServerErrorKeepsSession();
    void launchOffline();
    void launchWithRefusedRefreshToken();
    void launchLogNamesTheBuild_data();
    void launchLogNamesTheBuild();
    void healthProbe_data();
    void healthProbe();
    void deviceAnswerReplacesDeviceId();
    void signOutWorksOffline();
    void signOutWithALockedKeyringSaysSo();
    void lockedKeyringAtLaunchIsUnlockedToRestore();
    void loopsRunEveryFiveMinutes();
    void tokensNeverGoToPlainHttp();
    void sessionLivesInMemoryWithoutKeyring();

    void usageMarksTrimAndBatch();
    void usageMarksSurviveRestartAndFailures();
    void usageMarksOfAnotherAccountWait();
    void refusedUsageUploadKeepsTheSession();
    void usageSessionsStartAndEnd();
    void usageRecoversUncleanRun();
    void usageCleanEndSurvivesAnEarlySessionChange();
};

void AccountTest::pkceValues()
{
    const QString verifier = BrowserSignIn::randomPKCEVerifier();
    // The length and the character set are those PKCE allows for a verifier, which may have 43 to
    // 128 characters.
    QCOMPARE(verifier.size(), 64);
    QVERIFY(QRegularExpression("^[A-Za-z0-9._~-]{64}$").match(verifier).hasMatch());
    QVERIFY(verifier != BrowserSignIn::randomPKCEVerifier());
    const QString challenge = BrowserSignIn::pkceChallengeS256(verifier);
    // SHA-256 gives 256 bits and base64url carries 6 per character, so 43 characters are needed
    // once the padding is dropped.
    QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(challenge).hasMatch());
    // Computed independently (SHA-256, then base64url without padding).
    QCOMPARE(BrowserSignIn::pkceChallengeS256("dBjftJeZ4CVP-mJ92K9TRZLf5vAEebwL6zQRsC8zZ3pj6rWFDg3"),
             "RufOtvReC1n45maq-bfUuLXdbuB4rFxoCdKGcGRUWtk");
    // 64 hexadecimal digits carry 256 bits.
    QVERIFY(QRegularExpression("^[0-9A-F]{64}$").match(BrowserSignIn::randomState()).hasMatch());
}

// Most refused rows change one thing in the valid link. Several, such as the recased scheme or the
// escaped host, would mean the same address to a lenient URL parser and must still be refused, so
// the link is judged as it is spelled.
void AccountTest::callbackParameters_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("code"); // empty: an invalid callback
    QTest::newRow("valid") << "quillet://auth/callback?code=abc&state=S1" << QStringLiteral("abc");
    QTest::newRow("extra item allowed") << "quillet://auth/callback?code=abc&state=S1&x=1" << QStringLiteral("abc");
    // The escapes are decoded as bytes and then as UTF-8: %2F becomes "/", and %C3%A9 together
    // become one "é".
    QTest::newRow("percent-encoded UTF-8")
        << "quillet://auth/callback?code=a%2Fb%C3%A9&state=S1" << QString::fromUtf8("a/b\u00e9");
    QTest::newRow("two codes") << "quillet://auth/callback?code=a&code=b&state=S1" << QString();
    QTest::newRow("empty state") << "quillet://auth/callback?code=a&state=" << QString();
    QTest::newRow("missing code") << "quillet://auth/callback?state=S1" << QString();
    QTest::newRow("no query") << "quillet://auth/callback" << QString();
    QTest::newRow("port") << "quillet://auth:99/callback?code=a&state=S1" << QString();
    QTest::newRow("fragment") << "quillet://auth/callback?code=a&state=S1#x" << QString();
    QTest::newRow("user info") << "quillet://me@auth/callback?code=a&state=S1" << QString();
    QTest::newRow("empty user part") << "quillet://@auth/callback?code=a&state=S1" << QString();
    QTest::newRow("other host") << "quillet://login/callback?code=a&state=S1" << QString();
    QTest::newRow("host case") << "quillet://AUTH/callback?code=a&state=S1" << QString();
    QTest::newRow("host escaped") << "quillet://%61uth/callback?code=a&state=S1" << QString();
    QTest::newRow("other path") << "quillet://auth/callbacks?code=a&state=S1" << QString();
    QTest::newRow("path escaped") << "quillet://auth/%63allback?code=a&state=S1" << QString();
    QTest::newRow("scheme case") << "Quillet://auth/callback?code=a&state=S1" << QString();
    // Both escapes are well formed here, but the bytes they give are not UTF-8.
    QTest::newRow("code not UTF-8") << "quillet://auth/callback?code=%FF%FE&state=S1" << QString();
    QTest::newRow("broken escape") << "quillet://auth/callback?code=a%G1&state=S1" << QString();
    // The code comes last in this row so that the escape is cut off by the end of the link itself.
    QTest::newRow("cut escape") << "quillet://auth/callback?state=S1&code=a%4" << QString();
}

void AccountTest::callbackParameters()
{
    QFETCH(QString, url);
    QFETCH(QString, code);
    const auto parameters = BrowserSignIn::callbackParameters(url);
    // The expected code doubles as the verdict: an empty one means that no parameters at all may
    // come back.
    QCOMPARE(parameters.has_value(), !code.isEmpty());
    if (parameters) QCOMPARE(parameters->code, code);
}

void AccountTest::signInPageAddress_data()
{
    QTest::addColumn<QString>("webBase");
    QTest::addColumn<QString>("page"); // empty: no page, the sign-in fails as an invalid callback
    // The base ends in a slash, which must not be doubled in front of "auth".
    QTest::newRow("web base") << "https://quillet.app/"
                              << QStringLiteral("https://quillet.app/auth/mac?challenge=C&state=S");
    // Plain http to this machine is accepted for the page, and the base's own path is kept in
    // front of "auth/mac".
    QTest::newRow("with a path") << "http://127.0.0.1:8080/web"
                                 << QStringLiteral("http://127.0.0.1:8080/web/auth/mac?challenge=C&state=S");
    QTest::newRow("no scheme") << "quillet.app" << QString();
    QTest::newRow("no host") << "https://" << QString();
    QTest::newRow("space in host") << "https://quil let.app" << QString();
    QTest::newRow("not a web page") << "file:///etc" << QString();
}

void AccountTest::signInPageAddress()
{
    QFETCH(QString, webBase);
    QFETCH(QString, page);
    // Fixed one-letter values for the challenge and the state keep the expected addresses readable
    // and the comparison exact.
    const auto url = BrowserSignIn::pageUrl(webBase, QStringLiteral("C"), QStringLiteral("S"));
    QCOMPARE(url.has_value(), !page.isEmpty());
    if (url) QCOMPARE(url->toString(QUrl::FullyEncoded), page);
}

void AccountTest::accountErrorText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("detail text") << 400 << QByteArray(R"({"detail":"Bad thing"})") << "Bad thing";
    // The entry without "msg" is skipped, and the two others are joined with a semicolon.
    QTest::newRow("detail list") << 422 << QByteArray(R"({"detail":[{"msg":"a"},{"x":1},{"msg":"b"}]})") << "a; b";
    // A JSON body without a usable "detail" gives the status, whereas a body that is not JSON is
    // shown as it is in the next row.
    QTest::newRow("message not read") << 500 << QByteArray(R"({"message":"nope"})") << "HTTP 500";
    QTest::newRow("plain text") << 502 << QByteArray("Bad gateway") << "Bad gateway";
    QTest::newRow("empty body") << 503 << QByteArray() << "HTTP 503";
    QTest::newRow("list without msg") << 422 << QByteArray(R"({"detail":[{"x":1}]})") << "HTTP 422";
}

void AccountTest::accountErrorText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(CloudAccountApi::errorText(status, body), text);
}

// These codes sort a refusal by its cause. The rows cover a structured code, known wordings in the
// detail text, and refusals that say nothing usable, where the status is all that is left.
void AccountTest::rejectionCodes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::newRow("superseded") << 401 << QByteArray(R"({"detail":{"code":"SESSION_SUPERSEDED"}})") << "superseded";
    QTest::newRow("other code") << 401 << QByteArray(R"({"detail":{"code":"X"}})") << "code_other";
    // Capitalised on purpose: the wording has to be recognised whatever its case.
    QTest::newRow("user not found") << 401 << QByteArray(R"({"detail":"User Not Found"})") << "user_not_found";
    QTest::newRow("expired") << 401 << QByteArray(R"({"detail":"token expired"})") << "expired";
    QTest::newRow("not found") << 401 << QByteArray(R"({"detail":"Session not found"})") << "session_not_found";
    QTest::newRow("not json") << 401 << QByteArray("denied") << "unknown_401";
    QTest::newRow("403") << 403 << QByteArray() << "http_403";
}

void AccountTest::rejectionCodes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QCOMPARE(CloudAccountApi::rejectionCode(status, body), code);
}

// Sign-in has its own error texts: a 404 means that the server lacks the sign-in route, so its
// body is passed over even when it holds a detail.
void AccountTest::signInErrorText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("404 whatever the body") << 404 << QByteArray(R"({"detail":"x"})")
                                           << "Desktop sign-in is not available on this server yet. Deploy the latest "
                                              "quillet-api or use a local API for dev.";
    QTest::newRow("detail") << 500 << QByteArray(R"({"detail":"Boom"})") << "Boom";
    QTest::newRow("plain body") << 500 << QByteArray("Internal error") << "Internal error";
    // Bytes that cannot be decoded are not shown; the status takes their place.
    QTest::newRow("not utf-8") << 500 << QByteArray("\xff\xfe\xfd") << "HTTP 500";
    QTest::newRow("empty body") << 500 << QByteArray() << "HTTP 500";
}

void AccountTest::signInErrorText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(BrowserSignIn::errorText(status, body), text);
}

void AccountTest::resolvedNames_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trimmed name") << std::optional<QString>("  Ada \n") << "a@b.c"
                                  << "Ada";
    // A name of nothing but spaces counts as missing, and the part of the email before the "@" is
    // used.
    QTest::newRow("blank name") << std::optional<QString>("  ") << "grace@navy.mil"
                                << "grace";
    QTest::newRow("no name") << std::optional<QString>() << "grace@navy.mil"
                             << "grace";
    // The part before the "@" is empty here, so the name comes from what follows it and does not
    // end up empty.
    QTest::newRow("leading at") << std::optional<QString>() << "@host"
                                << "host";
    QTest::newRow("nothing") << std::optional<QString>() << ""
                             << "";
}

void AccountTest::resolvedNames()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, email);
    QFETCH(QString, shown);
    QCOMPARE(resolvedDisplayName(name, email), shown);
}

// The whole way through: the page's link comes back to the app, its code is exchanged for tokens,
// the session and the profile are stored, and the device is registered.
void AccountTest::signInThroughCallback()
{
    AccountFixture f;
    QVERIFY(!f.auth->isAuthenticated());
    QVERIFY(f.signIn());
    QVERIFY(f.auth->isAuthenticated());
    QCOMPARE(f.auth->displayName(), "Dev User");
    QCOMPARE(f.auth->userID(), "user-1");
    QCOMPARE(f.defaults->stringValue("com.quillet.app.profile.email"), "dev@quillet.local");
    QVERIFY(f.keychain->loadSession());
    QCOMPARE(f.browser.openedPage.path(), "/auth/mac");

    const auto token = recorded(f, "POST", "/v1/auth/mac/token");
    // One exchange only: a second would mean that the same callback had been used twice.
    QCOMPARE(token.size(), 1);
    const QJsonObject tokenBody = token.first().json().toObject();
    // The exchange must name the installation by the id kept in the keyring, and send the verifier
    // itself and not its challenge.
    QCOMPARE(tokenBody.value("device_id").toString(), f.keychain->deviceID());
    QCOMPARE(tokenBody.value("code_verifier").toString().size(), 64);
    const auto device = recorded(f, "POST", "/v1/auth/device");
    QCOMPARE(device.size(), 1);
    QCOMPARE(device.first().json().toObject().value("platform").toString(), "linux");
    // Registration comes after the exchange, since it already carries the new access token.
    QVERIFY(device.first().header("authorization").startsWith("Bearer at_"));
    QVERIFY(f.auth->refreshLoopRunning() && f.auth->heartbeatRunning());
    // With the attempt finished, a further callback finds nothing to complete.
    QVERIFY(!f.browserSignIn->isWaiting());
}

void AccountTest::signInThroughPollWhenNoCallbackArrives()
{
    AccountFixture f;
    // The coroutine runs on while the test drives it; its result is collected at the end with
    // waitFor().
    auto task = f.browserSignIn->signIn();
    // The page approved the attempt, but its link never reached the app.
    QTRY_VERIFY(!f.browser.callback.isEmpty());
    QTRY_VERIFY(!recorded(f, "POST", "/v1/auth/mac/complete").isEmpty());
    // The first poll may have come before the page approved the attempt: then the next one, 2 s later.
    QTRY_VERIFY(f.auth->isAuthenticated() || f.clock.pendingCount() > 0);
    if (!f.auth->isAuthenticated()) f.clock.advance(BrowserAuthService::pollIntervalMs);
    const auto outcome = QCoro::waitFor(task);
    QVERIFY2(outcome.has_value(), qPrintable(outcome ? QString() : outcome.error().description()));
    QVERIFY(f.auth->isAuthenticated());
    // The session came with the answer to a poll, so there was no code to exchange.
    QVERIFY(recorded(f, "POST", "/v1/auth/mac/token").isEmpty());
    // The late callback finds no attempt waiting.
    QCOMPARE(f.deliverCallback(f.browser.callback).error().kind, BrowserAuthError::Kind::invalidCallback);
}

void AccountTest::signInTimesOut()
{
    AccountFixture f;
    // The page counts as opened, but nobody approves the attempt, so polling goes on until the
    // time runs out.
    f.browser.visit = false;
    auto task = f.browserSignIn->signIn();
    QTRY_VERIFY(f.browserSignIn->isWaiting());
    // The bound only stops a sign-in that never ends: at 2 s a poll it allows 320 s of virtual
    // time, and the loop leaves as soon as the attempt gives up.
    for (int i = 0; i < 160 && f.browserSignIn->isWaiting(); ++i) {
        // Each poll is answered over a real connection before the next wait is scheduled.
        // Advancing sooner would move the clock with nothing due and waste a round.
        QTRY_VERIFY(f.clock.pendingCount() > 0 || !f.browserSignIn->isWaiting());
        f.clock.advance(BrowserAuthService::pollIntervalMs);
    }
    const auto outcome = QCoro::waitFor(task);
    QCOMPARE(outcome.error().description(), "Sign in timed out. Please try again.");
    QVERIFY(!f.auth->isAuthenticated());
    // A timeout sends no request to withdraw the attempt, unlike the cancellations tested below.
    QVERIFY(recorded(f, "DELETE", "/v1/auth/mac/start/*").isEmpty());
}

void AccountTest::secondSignInCancelsTheFirst()
{
    AccountFixture f;
    f.browser.visit = false;
    auto first = f.browserSignIn->signIn();
    QTRY_VERIFY(f.browserSignIn->isWaiting());
    // The state names the attempt to the cloud: it is sent with the start and forms the last part
    // of the address that withdraws it.
    const QString firstState =
        recorded(f, "POST", "/v1/auth/mac/start").first().json().toObject().value("state").toString();
    // Starting again is what ends the first attempt; the test never cancels it itself.
    auto second = f.browserSignIn->signIn();
    QCOMPARE(QCoro::waitFor(first).error().description(), "Sign in was cancelled.");
    QTRY_VERIFY(!recorded(f, "DELETE", "/v1/auth/mac/start/" + firstState).isEmpty());
    QTRY_VERIFY(f.browserSignIn->isWaiting()); // the second attempt, once the cloud accepted it
    // Ends the second attempt too, so that no coroutine is left running when the fixture goes.
    f.browserSignIn->cancelPendingSignIn();
    QCOMPARE(QCoro::waitFor(second).error().kind, BrowserAuthError::Kind::cancelled);
}

// Differs from the test above in its timing: the second attempt starts while the first still waits
// for the cloud's answer, before any page is open.
void AccountTest::doublePressStartsOneAttempt()
{
    AccountFixture f;
    f.browser.visit = false;
    auto first = f.browserSignIn->signIn();
    auto second = f.browserSignIn->signIn(); // before the cloud accepted the first
    QTRY_VERIFY(first.isReady());            // the first does not stay unfinished
    QCOMPARE(QCoro::waitFor(first).error().kind, BrowserAuthError::Kind::cancelled);
    QTRY_VERIFY(f.browserSignIn->isWaiting());
    QCOMPARE(f.browser.openedPages.size(), 1); // one browser page, the second attempt's
    // The state in the opened page tells the surviving attempt from the abandoned one, since both
    // sent a start request.
    const QString shown = QUrlQuery(f.browser.openedPages.first()).queryItemValue("state");
    QStringList abandoned;
    for (const auto &start : recorded(f, "POST", "/v1/auth/mac/start"))
        if (const QString state = start.json().toObject().value("state").toString(); state != shown) abandoned << state;
    QCOMPARE(abandoned.size(), 1);
    // The cloud had accepted the abandoned start as well, so it must still be told to forget it.
    QTRY_VERIFY(!recorded(f, "DELETE", "/v1/auth/mac/start/" + abandoned.first()).isEmpty());
    f.browserSignIn->cancelPendingSignIn();
    QCOMPARE(QCoro::waitFor(second).error().kind, BrowserAuthError::Kind::cancelled);
}

// The welcome window's button pressed twice while the cloud starts the first attempt: the first, given up
// for the second, leaves no "cancelled" under the browser the user now waits for.
void AccountTest::abandonedAttemptWritesNothing()
{
    AccountFixture f;
    f.browser.visit = false;
    // This entry point hands back no outcome to wait for; a failure shows in lastError(), which is
    // what the test watches.
    f.auth->signInWithBrowser();
    f.auth->signInWithBrowser();
    QTRY_VERIFY(f.browserSignIn->isWaiting());
    const QString shown = QUrlQuery(f.browser.openedPages.first()).queryItemValue("state");
    QString abandoned;
    for (const auto &start : recorded(f, "POST", "/v1/auth/mac/start"))
        if (const QString state = start.json().toObject().value("state").toString(); state != shown) abandoned = state;
    QTRY_VERIFY(!recorded(f, "DELETE", "/v1/auth/mac/start/" + abandoned).isEmpty()); // the first has ended
    // Gives a late write of the error the chance to happen before the check that there is none.
    QCoreApplication::processEvents();
    QCOMPARE(f.auth->lastError(), std::nullopt);

    // The user's own cancel of the attempt under way is still told.
    f.browserSignIn->cancelPendingSignIn();
    QTRY_COMPARE(f.auth->lastError(), "Sign in was cancelled.");
}

void AccountTest::callbackOfAnotherAttemptIsRefused()
{
    AccountFixture f;
    f.browser.visit = false;
    auto task = f.browserSignIn->signIn();
    QTRY_VERIFY(f.browserSignIn->isWaiting());
    // Well formed, but with the state of some other attempt. Accepting it would let any link
    // complete the sign-in under way.
    const auto stale = f.deliverCallback("quillet://auth/callback?code=x&state=OLD");
    QCOMPARE(stale.error().kind, BrowserAuthError::Kind::invalidCallback);
    // Without a state the link cannot be matched to an attempt, and gets the same error.
    const auto malformed = f.deliverCallback("quillet://auth/callback?code=x");
    QCOMPARE(malformed.error().kind, BrowserAuthError::Kind::invalidCallback);
    QVERIFY(f.browserSignIn->isWaiting()); // the real attempt keeps waiting
    // Both refusals left the attempt alone, so it still has to be ended here.
    f.browserSignIn->cancelPendingSignIn();
    QVERIFY(!QCoro::waitFor(task));
}

// The user's own choice: the attempt ends as their cancel does, and the cloud forgets it.
void AccountTest::dismissedAppChooserCancelsSignIn()
{
    AccountFixture f;
    f.browser.dismissed = true;
    auto signIn = f.browserSignIn->signIn();
    QTRY_VERIFY(signIn.isReady()); // ended by the page's outcome, not left waiting for a callback
    QCOMPARE(QCoro::waitFor(signIn).error().description(), "Sign in was cancelled.");
    const QString state = recorded(f, "POST", "/v1/auth/mac/start").first().json().toObject().value("state").toString();
    QTRY_VERIFY(!recorded(f, "DELETE", "/v1/auth/mac/start/" + state).isEmpty());
    QVERIFY(!f.browserSignIn->isWaiting());
}

// All three rows share the same start, a page that no browser took, and differ in how the waiting
// ends.
void AccountTest::unopenedPageSignsInByHand_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("the page's link reaches the app") << "link";
    QTest::newRow("only the cloud's approval does") << "approval";
    QTest::newRow("the user cancels") << "cancel";
}

// Nothing took the sign-in page: its address is given to open by hand, and the attempt waits for it as it would
// for a browser (the page's link, the cloud's approval), until it is cancelled or times out.
void AccountTest::unopenedPageSignsInByHand()
{
    QFETCH(QString, ending);
    AccountFixture f;
    f.browser.starts = false;
    auto signIn = f.browserSignIn->signIn();
    QTRY_VERIFY(!f.browserSignIn->pageNotOpened().isEmpty());
    // The address is read back out of the message shown to the user, so the test fails if the
    // wording no longer carries it.
    const auto byHand = BrowserOpenError::addressToOpenByHand(f.browserSignIn->pageNotOpened());
    QVERIFY2(byHand, qPrintable(f.browserSignIn->pageNotOpened()));
    QCOMPARE(byHand->address, f.browser.openedPage.toString());
    QVERIFY(f.browserSignIn->isWaiting());
    QVERIFY(!signIn.isReady());
    // Its poll goes on.
    const qsizetype polls = recorded(f, "POST", "/v1/auth/mac/complete").size();
    QVERIFY(f.advanceUntil([&] { return recorded(f, "POST", "/v1/auth/mac/complete").size() > polls; },
                           BrowserAuthService::pollIntervalMs));
    // Created after the message has appeared, so the single signal expected at the end is the one
    // that clears it.
    QSignalSpy pageNews(f.browserSignIn.get(), &BrowserAuthService::pageNotOpenedChanged);

    if (ending == u"cancel") {
        f.browserSignIn->cancelPendingSignIn();
        QCOMPARE(QCoro::waitFor(signIn).error().description(), "Sign in was cancelled.");
    } else {
        f.browser.follow(QUrl(byHand->address)); // the user opens it in a browser
        QTRY_VERIFY(!f.browser.callback.isEmpty());
        // In the "approval" row the link is produced too but not delivered, which leaves the polls
        // to finish the sign-in.
        if (ending == u"link")
            QVERIFY(f.deliverCallback(f.browser.callback));
        else
            QVERIFY(f.advanceUntil([&] { return signIn.isReady(); }, BrowserAuthService::pollIntervalMs));
        const auto outcome = QCoro::waitFor(signIn);
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().description()));
        QVERIFY(f.auth->isAuthenticated());
        // Only the link brings a code to exchange; after an approval the token route stays unused.
        QCOMPARE(recorded(f, "POST", "/v1/auth/mac/token").isEmpty(), ending != u"link");
    }
    QVERIFY(!f.browserSignIn->isWaiting());
    QCOMPARE(f.browserSignIn->pageNotOpened(), QString());
    QCOMPARE(pageNews.size(), 1);
}

void AccountTest::signInStartErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("500 detail") << 500 << QByteArray(R"({"detail":"Down for maintenance"})") << "Down for maintenance";
    QTest::newRow("500 empty") << 500 << QByteArray() << "HTTP 500";
}

// The error comes from the first request of a sign-in. With no attempt accepted there is no page
// to show, so the browser must not have been asked to open one.
void AccountTest::signInStartErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    AccountFixture f;
    f.cloud.script({.method = "POST", .path = "/v1/auth/mac/start", .status = status, .body = body});
    const auto outcome = QCoro::waitFor(f.auth->loginWithBrowser());
    QCOMPARE(outcome.error().description(), text);
    QVERIFY(f.browser.openedPage.isEmpty());
}

void AccountTest::restoredSessionIsSignedInWithoutNetwork()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // Drops the requests of the sign-in, so anything recorded afterwards was sent by the relaunch.
    f.cloud.clearRequests();
    f.relaunch();
    QVERIFY(f.auth->isAuthenticated());
    // The email is there without any request, so it was read from what the first run stored.
    QCOMPARE(f.auth->email(), "dev@quillet.local");
    QVERIFY(f.cloud.requests().isEmpty());
}

void AccountTest::tokenDueWindow()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    QVERIFY(!f.auth->shouldRefreshAccessToken());
    // The token lasts 3600 s and counts as due with 300 s left. After 3299 s there are 301 left,
    // so it is still used as it is; the one second added below reaches the limit.
    f.clock.advance((3600 - 301) * 1000);
    QVERIFY(!f.auth->shouldRefreshAccessToken());
    f.cloud.clearRequests();
    QVERIFY(QCoro::waitFor(f.auth->validAccessToken()));
    QVERIFY(recorded(f, "POST", "/v1/auth/refresh").isEmpty());
    f.clock.advance(1000);
    QVERIFY(f.auth->shouldRefreshAccessToken());
    QVERIFY(QCoro::waitFor(f.auth->validAccessToken()));
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 1);

    // From here on the cloud hands out tokens that have expired on arrival, so one stays due even
    // right after a refresh.
    f.account->accessTokenSeconds = 0;
    QVERIFY(QCoro::waitFor(f.auth->refresh("proactive")));
    QVERIFY(f.auth->shouldRefreshAccessToken()); // expires_in 0: every use refreshes
}

void AccountTest::concurrentTokenRequestsShareOneRefresh()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.clock.advance(3600 * 1000);
    f.cloud.clearRequests();
    // All three are started before any is awaited, so the second and third arrive while the first
    // one's refresh is under way.
    auto a = f.auth->validAccessToken();
    auto b = f.auth->validAccessToken();
    auto c = f.auth->validAccessToken();
    const auto ta = QCoro::waitFor(a);
    const auto tb = QCoro::waitFor(b);
    const auto tc = QCoro::waitFor(c);
    QVERIFY(ta && tb && tc);
    // Equal tokens show that the later callers got the result of that refresh and not an older
    // token.
    QCOMPARE(*ta, *tb);
    QCOMPARE(*tb, *tc);
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 1);

    // Failures are shared the same way.
    f.clock.advance(3600 * 1000);
    f.cloud.script({.method = "POST", .path = "/v1/auth/refresh", .status = 500, .body = R"({"detail":"Busy"})"});
    auto d = f.auth->validAccessToken();
    auto e = f.auth->validAccessToken();
    QCOMPARE(QCoro::waitFor(d).error().description(), "Busy");
    QCOMPARE(QCoro::waitFor(e).error().description(), "Busy");
    // One from the successful round and one from this failed round, as the record was not cleared
    // in between.
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 2);
}

void AccountTest::authorizedRequestRetriesOnceAfterRefresh()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.cloud.clearRequests();
    // The script covers one request only: the first try gets the 401 and the repeat is answered
    // normally.
    f.cloud.script({.method = "GET", .path = "/v1/auth/me", .status = 401, .body = R"({"detail":"Token expired"})"});
    QNetworkRequest request(Http::join(f.auth->baseURL(), "v1/auth/me"));
    const auto answer = QCoro::waitFor(f.auth->authorizedData(request, "GET"));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const auto me = recorded(f, "GET", "/v1/auth/me");
    QCOMPARE(me.size(), 2);
    // The repeat must carry the refreshed token; sending the old one again would earn the same
    // refusal.
    QVERIFY(me.at(0).header("authorization") != me.at(1).header("authorization"));
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 1);

    // A 403 says that the token was understood but the action is not allowed. It is handed to the
    // caller, and the refresh count stays at 1.
    f.cloud.script({.method = "GET", .path = "/v1/auth/me", .status = 403, .body = R"({"detail":"No"})"});
    const auto forbidden = QCoro::waitFor(f.auth->authorizedData(request, "GET"));
    QCOMPARE(forbidden->status, 403);
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 1);
}

void AccountTest::authorizedRequestRefusedTwiceSignsOut()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // One refusal for the first try and one for the repeat. The refresh between them succeeds, so
    // the session ends because a fresh token was refused as well.
    for (int i = 0; i < 2; ++i)
        f.cloud.script({.method = "GET", .path = "/v1/auth/me", .status = 401});
    QNetworkRequest request(Http::join(f.auth->baseURL(), "v1/auth/me"));
    const auto answer = QCoro::waitFor(f.auth->authorizedData(request, "GET"));
    QCOMPARE(answer.error().kind, AuthError::Kind::sessionExpired);
    QVERIFY(!f.auth->isAuthenticated());
    QVERIFY(!f.auth->refreshLoopRunning() && !f.auth->heartbeatRunning());
    // The stored profile goes with the session, so the next launch does not show the old account.
    QVERIFY(!f.defaults->contains("com.quillet.app.profile.email"));
    // As when the refresh itself is refused: the welcome window says why, and the cloud ended it, not the user.
    QCOMPARE(f.auth->lastError(), "Session expired — sign in again to continue.");
    QVERIFY(f.auth->sessionEndedByServer());
}

void AccountTest::supersededSessionSignsOut_data()
{
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("shown");
    // An empty server message selects the app's own text; the other row shows that a message from
    // the server takes precedence.
    QTest::newRow("default text") << QString()
                                  << "You've been signed out because your account was used on another device.";
    QTest::newRow("server text") << "Signed in on your laptop."
                                 << "Signed in on your laptop.";
}

void AccountTest::supersededSessionSignsOut()
{
    QFETCH(QString, serverMessage);
    QFETCH(QString, shown);
    AccountFixture f;
    QVERIFY(f.signIn());
    const QString device = f.keychain->deviceID();
    f.account->supersedeNextRefresh = true;
    f.account->supersededMessage = serverMessage;
    // The caller gets the general error for an expired session, while the reason meant for the
    // user is kept apart in sessionEndedMessage().
    const auto refreshed = QCoro::waitFor(f.auth->refresh("proactive"));
    QCOMPARE(refreshed.error().description(), "Session expired — sign in again to continue.");
    QCOMPARE(f.auth->sessionEndedMessage(), shown);
    QVERIFY(!f.auth->isAuthenticated());
    QVERIFY(!f.keychain->loadSession());
    QCOMPARE(f.keychain->deviceID(), device); // the installation keeps its identity
}

void AccountTest::refreshServerErrorKeepsSession()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // A server error says nothing about whether the refresh token is still good, so neither the
    // session in memory nor the one in the keyring may be dropped.
    f.cloud.script({.method = "POST", .path = "/v1/auth/refresh", .status = 500});
    QCOMPARE(QCoro::waitFor(f.auth->refresh("proactive")).error().description(), "HTTP 500");
    QVERIFY(f.auth->isAuthenticated());
    QVERIFY(f.keychain->loadSession());
    QVERIFY(!f.auth->sessionEndedMessage());
}

void AccountTest::launchOffline()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.relaunch();
    // Replies are matched by route, so the two /health entries serve the first and the second
    // probe, with the failed refresh between them.
    f.cloud.script({.method = "GET", .path = "/health", .drop = true});
    f.cloud.script({.method = "POST", .path = "/v1/auth/refresh", .drop = true});
    f.cloud.script({.method = "GET", .path = "/health", .drop = true});
    f.cloud.clearRequests();
    QSignalSpy statusRefreshes(f.auth.get(), &AuthService::statusRefreshRequested);
    QCoro::waitFor(f.auth->syncOnLaunch());
    QVERIFY(f.auth->lastError());
    // Being offline is no refusal: the restored session stays, and both loops start in spite of
    // the error.
    QVERIFY(f.auth->isAuthenticated());
    QVERIFY(f.auth->refreshLoopRunning() && f.auth->heartbeatRunning());
    QCOMPARE(recorded(f, "GET", "/health").size(), 2);
    QCOMPARE(statusRefreshes.count(), 1);
    QVERIFY(!f.auth->apiReachable());
}

void AccountTest::launchLogNamesTheBuild_data()
{
    QTest::addColumn<QString>("number"); // what the program's main() set
    QTest::addColumn<QString>("build");
    // The literals join at compile time, so the expected text is the version directly followed by
    // the build number in brackets.
    QTest::newRow("a release") << "412" << QUILLET_VERSION "(412)";
    QTest::newRow("none set") << "" << QUILLET_VERSION "(?)";
}

void AccountTest::launchLogNamesTheBuild()
{
    QFETCH(QString, number);
    QFETCH(QString, build);
    // Has to come before the fixture, because constructing it already logs the line.
    AppBuild::setNumber(number);
    // Restores the unset number even if the test returns early, since the value outlives this
    // test.
    const auto unset = qScopeGuard([] { AppBuild::setNumber({}); });
    // This is the check itself: Qt Test fails the test if the announced message does not appear.
    QTest::ignoreMessage(QtInfoMsg, qPrintable("session_restore=absent build=" + build));
    AccountFixture f;
}

void AccountTest::launchWithRefusedRefreshToken()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.relaunch();
    // The cloud no longer knows the stored refresh token, so the refresh at launch is refused and
    // not merely lost, and the session ends.
    f.account->refreshTokens.clear();
    QCoro::waitFor(f.auth->syncOnLaunch());
    QVERIFY(!f.auth->isAuthenticated());
    QCOMPARE(f.auth->lastError(), "Session expired — sign in again to continue.");

    // A second fixture that has never signed in: launching has no token to refresh, so it sends no
    // more than the health probe.
    AccountFixture empty;
    QSignalSpy statusRefreshes(empty.auth.get(), &AuthService::statusRefreshRequested);
    QCoro::waitFor(empty.auth->syncOnLaunch());
    QCOMPARE(empty.cloud.requests().size(), 1); // one probe, nothing else
    QCOMPARE(statusRefreshes.count(), 0);
    QVERIFY(!empty.auth->refreshLoopRunning());
}

void AccountTest::healthProbe_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("llm");
    // Three states in one number: 0 and 1 are the flag's values, and -1 means that the cloud gave
    // none.
    QTest::addColumn<int>("stt"); // -1 none
    QTest::addColumn<QString>("region");
    QTest::newRow("llm only") << 200 << QByteArray(R"({"llm_configured":true})") << true << true << -1 << QString();
    QTest::newRow("full") << 200 << QByteArray(R"({"llm_configured":true,"stt_configured":false,"region":"eu"})")
                          << true << true << 0 << "eu";
    // "yes" and 1 are not JSON booleans, so the first flag reads as false and the second as
    // absent.
    QTest::newRow("mistyped flags") << 200 << QByteArray(R"({"llm_configured":"yes","stt_configured":1})") << true
                                    << false << -1 << QString();
    // With a failing status the body is not believed, even though it holds a valid flag.
    QTest::newRow("503") << 503 << QByteArray(R"({"llm_configured":true})") << false << false << -1 << QString();
    // Reachability rests on the status alone, so an unreadable body still counts as reachable.
    QTest::newRow("not json") << 200 << QByteArray("ok") << true << false << -1 << QString();
}

void AccountTest::healthProbe()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, reachable);
    QFETCH(bool, llm);
    QFETCH(int, stt);
    QFETCH(QString, region);
    AccountFixture f;
    f.cloud.script({.method = "GET", .path = "/health", .status = status, .body = body});
    QCoro::waitFor(f.auth->checkHealth());
    QCOMPARE(f.auth->apiReachable(), reachable);
    // A latency is kept only for a probe that reached the cloud.
    QCOMPARE(f.auth->apiLatencyMs().has_value(), reachable);
    QCOMPARE(f.auth->apiLLMConfigured(), llm);
    QCOMPARE(f.auth->apiSTTConfigured().has_value(), stt >= 0);
    if (stt >= 0) QCOMPARE(*f.auth->apiSTTConfigured(), bool(stt));
    QCOMPARE(f.auth->apiRegion().value_or(QString()), region);
}

void AccountTest::deviceAnswerReplacesDeviceId()
{
    AccountFixture f;
    // Reports success although there is nothing to register, so a caller need not check for a
    // session first.
    QVERIFY(QCoro::waitFor(f.auth->registerDevice())); // signed out: nothing sent
    QVERIFY(recorded(f, "POST", "/v1/auth/device").isEmpty());
    QVERIFY(f.signIn());
    const QString refresh = f.keychain->loadSession()->refreshToken;
    f.cloud.script(
        {.method = "POST", .path = "/v1/auth/device", .status = 200, .body = R"({"device_id":"SERVER-ID"})"});
    QVERIFY(QCoro::waitFor(f.auth->registerDevice()));
    QCOMPARE(f.keychain->loadSession()->deviceId, "SERVER-ID");
    // The id and the tokens are stored as one session, so replacing the id must not disturb the
    // refresh token.
    QCOMPARE(f.keychain->loadSession()->refreshToken, refresh);
}

void AccountTest::signOutWorksOffline()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // The connection is dropped without an answer, yet the local session and profile must still
    // go.
    f.cloud.script({.method = "POST", .path = "/v1/auth/logout", .drop = true});
    QCoro::waitFor(f.auth->logout());
    QVERIFY(!f.auth->isAuthenticated());
    QVERIFY(!f.defaults->contains("com.quillet.app.profile.userID"));
    // The request reached the record before it was dropped. It carries no access token, so signing
    // out does not depend on having a valid one.
    QVERIFY(recorded(f, "POST", "/v1/auth/logout").first().header("authorization").isEmpty());
}

// A locked keyring at start hides the saved sign-in: the account says so, and unlocking it (the prompt takes
// the user's time; a dismissed one can be tried again) restores the session as a start would.
void AccountTest::lockedKeyringAtLaunchIsUnlockedToRestore()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.secrets.locked = true;
    // Keeps the unlock prompt open until answerUnlock(), so the test can look at the state in
    // between.
    f.secrets.holdUnlock = true;
    f.relaunch();
    QVERIFY(!f.auth->isAuthenticated());
    QVERIFY(f.auth->keyringLocked());
    QSignalSpy unlocked(f.auth.get(), &AuthService::keyringUnlocked);

    f.auth->unlockKeyring();
    QVERIFY(f.auth->unlockingKeyring() && f.secrets.unlockPending());
    f.auth->unlockKeyring(); // pressed again while the prompt waits: still one prompt
    QCOMPARE(f.secrets.unlockCalls, 1);
    // Stands for a dismissed prompt: the account must go back to locked, not stay in the unlocking
    // state, and must not announce an unlock.
    f.secrets.answerUnlock(false);
    QTRY_VERIFY(!f.auth->unlockingKeyring());
    QVERIFY(f.auth->keyringLocked() && !f.auth->isAuthenticated());
    QCOMPARE(unlocked.count(), 0);

    // The single refresh counted below then belongs to the restored session, as at a normal
    // launch.
    f.cloud.clearRequests();
    f.auth->unlockKeyring();
    f.secrets.answerUnlock(true);
    QTRY_VERIFY(f.auth->isAuthenticated());
    QVERIFY(!f.auth->keyringLocked());
    QCOMPARE(unlocked.count(), 1);
    QTRY_VERIFY(f.auth->refreshLoopRunning());
    QCOMPARE(recorded(f, "POST", "/v1/auth/refresh").size(), 1);
    QVERIFY(!f.auth->lastError());
}

void AccountTest::signOutWithALockedKeyringSaysSo()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    f.secrets.locked = true;
    // The false result tells that the saved sign-in could not be removed. The session in memory
    // ends all the same.
    QVERIFY(!QCoro::waitFor(f.auth->logout()));
    QVERIFY(!f.auth->isAuthenticated());
    QCOMPARE(f.auth->lastError().value_or(QString()), AuthService::signOutKeptMessage);
    // Unlocked again, the kept sign-in is what the next launch finds: the warning was true.
    f.secrets.locked = false;
    f.relaunch();
    QVERIFY(f.keychain->loadSession());

    // With the keyring open the removal succeeds, and the next launch finds nothing, which shows
    // that the lock was what kept the sign-in.
    QVERIFY(QCoro::waitFor(f.auth->logout()));
    f.relaunch();
    QVERIFY(!f.keychain->loadSession());
}

void AccountTest::loopsRunEveryFiveMinutes()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // Signing in has already registered the device once, and that request must not be counted.
    f.cloud.clearRequests();
    // Stops one millisecond short, so the pair of steps pins the interval exactly and not just
    // roughly.
    f.clock.advance(AuthService::loopIntervalMs - 1);
    QCoreApplication::processEvents();
    QVERIFY(recorded(f, "POST", "/v1/auth/device").isEmpty());
    f.clock.advance(1);
    QTRY_COMPARE(recorded(f, "POST", "/v1/auth/device").size(), 1);
    f.auth->startDeviceHeartbeat(); // a restart leaves one loop
    // The restarted loop schedules its wait from the event loop, so the clock may move only once
    // that wait is there.
    QTRY_VERIFY(f.clock.pendingCount() > 0);
    f.clock.advance(AuthService::loopIntervalMs);
    QTRY_COMPARE(recorded(f, "POST", "/v1/auth/device").size(), 2);
    // Leaves real time for a surplus request: had the old loop survived the restart, the count
    // would rise to 3.
    QTest::qWait(50);
    QCOMPARE(recorded(f, "POST", "/v1/auth/device").size(), 2);
}

void AccountTest::tokensNeverGoToPlainHttp()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    // Switches a signed-in account to an address without TLS. The refresh must fail before it
    // sends its token, and the session must survive so that correcting the address is enough.
    f.settings->setCloudBaseURL("http://cloud.example.org");
    f.cloud.clearRequests();
    const auto refreshed = QCoro::waitFor(f.auth->refresh("proactive"));
    QCOMPARE(refreshed.error().description(), "The Quillet Cloud address must use https.");
    QCOMPARE(f.auth->baseURL(), QUrl("http://cloud.example.org"));
    QVERIFY(f.auth->isAuthenticated());
    QVERIFY(Http::allowsCredentials(QUrl("https://cloud.example.org")));
    // Loopback addresses may use plain http, since the traffic stays on the machine.
    QVERIFY(Http::allowsCredentials(QUrl("http://[::1]:8080")));
    // This host merely begins like a loopback address and is an ordinary name, so a test by prefix
    // would be wrong.
    QVERIFY(!Http::allowsCredentials(QUrl("http://127.0.0.1.example.org")));
}

void AccountTest::sessionLivesInMemoryWithoutKeyring()
{
    AccountFixture f;
    // Makes the one write that stores the session fail, as on a system without a keyring.
    f.secrets.failWrites.insert({KeychainStorage::sessionService, KeychainStorage::sessionAccount});
    QVERIFY(f.signIn());
    QVERIFY(f.auth->isAuthenticated());
    QCOMPARE(f.auth->lastError(), "No system keyring is available, so this sign-in lasts only until Quillet quits.");
    QVERIFY(f.secrets.items_.isEmpty()); // nothing written anywhere in the clear
    QVERIFY(!f.defaults->keys().join(' ').contains("rt_"));
    // Lets the access token expire, so the next line can succeed only through a refresh.
    f.clock.advance(3600 * 1000);
    QVERIFY(QCoro::waitFor(f.auth->validAccessToken())); // refreshed with the token kept in memory
    // Nothing was stored, so the new run starts signed out, as the message above announced.
    f.relaunch();
    QVERIFY(!f.auth->isAuthenticated());
}

void AccountTest::usageMarksTrimAndBatch()
{
    // The sequence number also serves as the event id, which lets the checks below tell the marks
    // apart by number.
    const auto mark = [](const char *kind, int seq) {
        UsageMark m;
        m.kind = QString::fromLatin1(kind);
        m.seq = seq;
        m.clientEventID = QString::number(seq);
        return m;
    };
    QList<UsageMark> marks;
    // Puts latency marks at 7, 107, 207, 307 and 407 among the 500. The end mark makes 501, so
    // trimming to 500 must drop exactly one.
    for (int i = 0; i < 500; ++i)
        marks.append(mark(i % 100 == 7 ? "chat_latency" : "start", i));
    marks.append(mark("end", 500));
    const QList<UsageMark> trimmed = UsageMarks::trimmed(marks, 500);
    QCOMPARE(trimmed.size(), 500);
    QCOMPARE(trimmed.at(7).seq, 8); // the oldest latency mark went first
    QList<UsageMark> plain;
    for (int i = 0; i < 501; ++i)
        plain.append(mark("start", i));
    // With no latency mark to give up, the oldest mark of all goes, and number 1 becomes the
    // first.
    QCOMPARE(UsageMarks::trimmed(plain, 500).first().seq, 1);

    const QList<UsageMark> queue{mark("chat_latency", 1), mark("chat_latency", 2), mark("chat_latency", 3),
                                 mark("start", 4)};
    // The limit is 50, but the batch ends after the three latency marks because the next one is of
    // another kind.
    QCOMPARE(UsageMarks::nextBatch(queue, 50).size(), 3);
    QCOMPARE(UsageMarks::nextBatch(queue.mid(3), 50).first().kind, "start");

    UsageMark latency = mark("chat_latency", 9);
    latency.latencyTotalMs = 1200;
    // A value that was not measured is left out of the upload and not sent as zero.
    QVERIFY(!latency.toWireJson().contains("latency_first_delta_ms"));
    QVERIFY(latency.toWireJson().contains("latency_total_ms"));
    latency.ownerID = "user-1";
    // The owner is needed only on this machine to decide whose marks may be sent; the stored form
    // keeps it, as the round trip below shows.
    QVERIFY(!latency.toWireJson().contains("owner_id"));
    QCOMPARE(UsageMark::fromStoredJson(latency.toStoredJson()), latency);
}

void AccountTest::usageMarksSurviveRestartAndFailures()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    ModeStore modes(*f.defaults);
    auto reporter =
        std::make_unique<UsageSessionReporter>(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    f.cloud.script({.method = "POST", .path = "/v1/usage/session-marks/batch", .status = 500});
    reporter->start("SESSION-1", false);
    // Waits for the refused upload to finish, since the queue says nothing about failures before
    // that.
    QTRY_VERIFY(!reporter->isFlushing());
    QCOMPARE(reporter->queue().size(), 2); // start, listen_stop: kept after the 500
    const qint64 lastSeq = reporter->queue().last().seq;

    // A relaunch loads them again and uploads them; numbering goes on.
    f.reachability.online = false;
    // The new reporter is built before the assignment destroys the old one, so it works from what
    // was already stored.
    reporter = std::make_unique<UsageSessionReporter>(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    reporter->start("SESSION-2", false);
    QVERIFY(reporter->queue().size() >= 4);
    // Positions 0 and 1 hold the marks of the first run, so position 2 is the first new one.
    // Starting again at 1 would give two marks the same number.
    QCOMPARE(reporter->queue().at(2).seq, lastSeq + 1);
    // The next upload gets a 422, and the queue must still empty, whereas the 500 left it full.
    // Otherwise a mark the cloud will not take would hold up the rest.
    f.cloud.script({.method = "POST", .path = "/v1/usage/session-marks/batch", .status = 422});
    f.reachability.set(true);
    QTRY_VERIFY(reporter->queue().isEmpty());
    const auto uploads = recorded(f, "POST", "/v1/usage/session-marks/batch");
    QVERIFY(uploads.size() >= 2);
    QVERIFY(f.defaults->dataValue("usage_session_mark_queue_v1"));
    // The emptied queue has to be written back as well, or the next launch would load the old
    // marks again.
    QCOMPARE(QJsonDocument::fromJson(*f.defaults->dataValue("usage_session_mark_queue_v1")).array().size(), 0);
}

void AccountTest::refusedUsageUploadKeepsTheSession()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    ModeStore modes(*f.defaults);
    UsageSessionReporter reporter(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    // One refusal is expected, but two are scripted: if the upload were repeated after a refresh,
    // it would be refused again and the session would end, as for an ordinary authorized request.
    for (int i = 0; i < 2; ++i)
        f.cloud.script({.method = "POST", .path = "/v1/usage/session-marks/batch", .status = 401});
    f.cloud.clearRequests();
    reporter.start("SESSION-1", false);
    // Both conditions are needed, because the reporter is also not flushing before its upload has
    // begun.
    QTRY_VERIFY(!recorded(f, "POST", "/v1/usage/session-marks/batch").isEmpty() && !reporter.isFlushing());
    QCOMPARE(recorded(f, "POST", "/v1/usage/session-marks/batch").size(), 1); // not sent again after a refresh
    QVERIFY(recorded(f, "POST", "/v1/auth/refresh").isEmpty());
    QVERIFY(f.auth->isAuthenticated());
    QCOMPARE(reporter.queue().size(), 2); // start, listen_stop: kept for the next try
}

void AccountTest::usageMarksOfAnotherAccountWait()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    ModeStore modes(*f.defaults);
    // Offline, so the first account's marks are still waiting when the account changes.
    f.reachability.online = false;
    UsageSessionReporter reporter(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    reporter.start("SESSION-1", false);
    QCOMPARE(reporter.queue().first().ownerID, "user-1");
    QCoro::waitFor(f.auth->logout());
    reporter.sessionChanged("SESSION-2"); // as the central state does when the account changes
    // The next sign-in answers with another user, so the queue then holds marks of two owners.
    f.account->userID = "user-2";
    QVERIFY(f.signIn());
    f.cloud.clearRequests();
    f.reachability.set(true);
    QTRY_VERIFY(!reporter.isFlushing() && !recorded(f, "POST", "/v1/usage/session-marks/batch").isEmpty());
    QTRY_VERIFY(!reporter.isFlushing());
    for (const RecordedRequest &upload : recorded(f, "POST", "/v1/usage/session-marks/batch"))
        for (const QJsonValue &mark : upload.json().toObject().value("marks").toArray())
            QVERIFY(mark.toObject().value("session_id").toString() != "SESSION-1");
    const QList<UsageMark> waiting = reporter.queue();
    QVERIFY(!waiting.isEmpty());
    // What remains belongs to the first account alone, so the second account's marks went out past
    // the waiting ones.
    QVERIFY(
        std::all_of(waiting.begin(), waiting.end(), [](const UsageMark &mark) { return mark.ownerID == "user-1"; }));
}

void AccountTest::usageSessionsStartAndEnd()
{
    AccountFixture f;
    ModeStore modes(*f.defaults);
    f.reachability.online = false;
    UsageSessionReporter reporter(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    reporter.start("SESSION-1", false);
    QVERIFY(reporter.queue().isEmpty()); // signed out: nothing recorded, no number used
    QVERIFY(!f.defaults->contains("usage_session_seq_v1"));
    QVERIFY(f.signIn());
    QTRY_COMPARE(reporter.queue().size(), 1); // the start, once signed in
    QCOMPARE(reporter.queue().first().kind, "start");
    QCOMPARE(reporter.queue().first().modeID, "interview");
    // Naming the session already running is no change and adds no mark.
    reporter.sessionChanged("SESSION-1");
    QCOMPARE(reporter.queue().size(), 1);
    // A new session closes the old one first, so its end comes before the new start and still
    // carries the old id.
    reporter.sessionChanged("SESSION-2");
    QCOMPARE(reporter.queue().at(1).kind, "end");
    QCOMPARE(reporter.queue().at(1).sessionID, "SESSION-1");
    QCOMPARE(reporter.queue().at(2).kind, "start");
    // The reporter follows the mode store by itself; the test makes no call to it for the change.
    modes.setActive("coding");
    QTRY_COMPARE(reporter.queue().last().kind, "mode_change");
    QCOMPARE(reporter.queue().last().modeID, "coding");
    reporter.noteChatLatency(std::nullopt, 900, "typed", "completed", "coding");
    QCOMPARE(reporter.queue().last().latencyTotalMs, 900);
    // An orderly exit leaves two traces, the end mark and a stored flag that keeps the next run
    // from taking this one for a crash.
    reporter.appWillTerminate();
    QCOMPARE(reporter.queue().last().kind, "end");
    QVERIFY(
        QJsonDocument::fromJson(*f.defaults->dataValue("usage_session_alive_v1")).object().value("cleanEnd").toBool());
}

void AccountTest::usageRecoversUncleanRun()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    ModeStore modes(*f.defaults);
    f.reachability.online = false;
    {
        UsageSessionReporter crashed(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
        crashed.start("CRASHED", false);
        // Lets one liveness interval pass, so the stored time of last activity is renewed before
        // the run breaks off. The reporter is then destroyed without appWillTerminate(), which
        // stands for the crash.
        f.clock.advance(UsageSessionReporter::livenessIntervalMs);
    }
    const QJsonObject alive = QJsonDocument::fromJson(*f.defaults->dataValue("usage_session_alive_v1")).object();
    // Read before the next reporter starts, because that one writes its own liveness record under
    // the same key.
    const QString lastAlive = alive.value("lastAlive").toString();
    UsageSessionReporter next(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    next.start("NEXT", false);
    const QList<UsageMark> queued = next.queue();
    const auto recovered =
        std::find_if(queued.begin(), queued.end(), [](const UsageMark &mark) { return mark.kind == "recovered"; });
    QVERIFY(recovered != queued.end());
    QCOMPARE(recovered->sessionID, "CRASHED");
    // The recovered mark bears the last time the old run was known to be alive and not the time of
    // the recovery, so the downtime is not counted as use.
    QCOMPARE(recovered->clientAt, lastAlive);
    QCOMPARE(recovered->modeID, "interview");
}

// The account check can hand out the launch's session before reporting starts: the previous run's clean end
// stays clean.
void AccountTest::usageCleanEndSurvivesAnEarlySessionChange()
{
    AccountFixture f;
    QVERIFY(f.signIn());
    ModeStore modes(*f.defaults);
    f.reachability.online = false;
    {
        UsageSessionReporter previous(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
        previous.start("PREVIOUS", false);
        previous.appWillTerminate();
    }
    UsageSessionReporter next(*f.auth, modes, *f.defaults, f.network, f.reachability, f.clock);
    // The order matters: the session change arrives before start(). If it overwrote the stored
    // record of the previous run, start() could mistake that run for a crashed one.
    next.sessionChanged("NEXT");
    next.start("NEXT", false);
    for (const UsageMark &mark : next.queue())
        QVERIFY2(mark.kind != "recovered", qPrintable(mark.sessionID));
}

// Creates a core application without a GUI, which supplies the event loop that the coroutines and
// the local connections need.
QTEST_GUILESS_MAIN(AccountTest)
#include "tst_account.moc"
