#include "AppProcess.h"
#include "InspectionPinger.h"
#include "TestEnvironment.h"
#include "TestKeyring.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"
#include "interview/InterviewCoordinator.h"

#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

void screenshot(const QString &name)
{
    QProcess::execute(QStringLiteral("import"), {"-window", "root", screenshotPath(name)});
}

QJsonObject part(const AppProcess &app, const char *name)
{
    return app.state().value(QLatin1String(name)).toObject();
}

// Pings the app from a thread of its own until it has `count` samples: each one answered, or 10 s for none.
QList<double> pingsWhile(const QString &socket, int count)
{
    InspectionPinger pinger(socket);
    pinger.start();
    (void)QTest::qWaitFor([&pinger, count] { return pinger.samples().size() >= count; }, scaledWaitMs(120000));
    pinger.stopSampling();
    return pinger.samples();
}

} // namespace

// The keyring's unlock prompt waits for the user as long as they take; the app goes on answering meanwhile,
// both where a locked keyring signed the user out at start (the welcome window offers the unlock) and where
// "Recover storage" asks for it while the user is signed in.
class KeyringPromptTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unlockPromptLeavesTheAppAnswering();
};

void KeyringPromptTest::initTestCase()
{
    if (const QString missing = TestKeyring::promptsOnTheDisplay(); !missing.isEmpty()) QSKIP(qPrintable(missing));
}

void KeyringPromptTest::unlockPromptLeavesTheAppAnswering()
{
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    const QString socket = environment.root() + QStringLiteral("/inspect.sock");
    const auto answeredAll = [](const QList<double> &pings) {
        return std::all_of(pings.begin(), pings.end(), [](double ms) { return ms < 10000.0; });
    };
    {
        AppProcess app(environment);
        app.useDisplayAndTestBrowser();
        QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
        QVERIFY(app.signInThroughBrowser());
        QTRY_VERIFY_WITH_TIMEOUT(part(app, "interviews").value("loaded").toBool(), scaledWaitMs(30000));
        app.process().terminate();
        QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
    }

    // Started with the keyring locked: the welcome window says why the user is signed out.
    AppProcess app(environment);
    // Before the app goes (and, on a failure, removes the session it left): never a locked keyring left behind.
    const auto unlockAtTheEnd = qScopeGuard([] { TestKeyring::unlockDefaultCollection(); });
    QVERIFY(TestKeyring::lockDefaultCollection());
    app.useDisplayAndTestBrowser();
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, scaledWaitMs(60000));
    QVERIFY(part(app, "auth").value("keyringLocked").toBool());
    QVERIFY(app.grab(QStringLiteral("quillet-welcome"), screenshotPath(QStringLiteral("e2e-welcome-keyring-locked"))));
    QVERIFY(app.click(QStringLiteral("unlockKeyringButton")));
    QTRY_VERIFY_WITH_TIMEOUT(TestKeyring::promptShown(), scaledWaitMs(30000));
    QVERIFY(answeredAll(pingsWhile(socket, 20)));
    QVERIFY(part(app, "auth").value("unlockingKeyring").toBool());
    screenshot(QStringLiteral("e2e-welcome-unlock-prompt"));
    TestKeyring::answerPrompt();
    // The saved sign-in takes the user in, with the meetings it keeps.
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::readyStatus, scaledWaitMs(60000));
    QTRY_VERIFY_WITH_TIMEOUT(part(app, "interviews").value("loaded").toBool(), scaledWaitMs(30000));
    QCOMPARE(part(app, "interviews").value("storageError").toString(), QString());

    // Signed in, the keyring locked again, and "Recover storage" asks for it: the prompt waits, the app does not.
    QVERIFY(TestKeyring::lockDefaultCollection());
    QVERIFY(app.invoke("interviews.retryStorage"));
    QTRY_VERIFY_WITH_TIMEOUT(TestKeyring::promptShown(), scaledWaitMs(30000));
    QVERIFY(answeredAll(pingsWhile(socket, 20)));
    QCOMPARE(part(app, "interviews").value("storageError").toString(), InterviewCoordinator::keyringWaitMessage);
    screenshot(QStringLiteral("e2e-recover-storage-prompt"));
    TestKeyring::answerPrompt();
    QTRY_VERIFY_WITH_TIMEOUT(!part(app, "interviews").value("waitingForKeyring").toBool(), scaledWaitMs(30000));
    QTRY_VERIFY_WITH_TIMEOUT(part(app, "interviews").value("loaded").toBool(), scaledWaitMs(30000));
    QCOMPARE(part(app, "interviews").value("storageError").toString(), QString());

    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, scaledWaitMs(60000));
    app.process().terminate();
    QVERIFY(app.process().waitForFinished(scaledWaitMs(20000)));
}

QTEST_GUILESS_MAIN(KeyringPromptTest)
#include "tst_keyring_prompt.moc"
