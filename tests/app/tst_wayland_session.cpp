#include "AppProcess.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The app in a Wayland session that offers XWayland (the test session's headless weston): it runs as an X11
// client whatever Qt plugins are installed, its overlay comes up over a native Wayland window, and the
// commands a desktop shortcut runs reach the running copy.
class WaylandSessionTest : public QObject {
    Q_OBJECT
private slots:
    void appRunsThroughXWaylandAndTakesActions();
};

namespace {

QJsonObject windowOf(const AppProcess &app, const QString &name)
{
    for (const QJsonValue &window : app.state().value("windows").toArray())
        if (window.toObject().value("objectName").toString() == name) return window.toObject();
    return {};
}

bool overlayShown(const AppProcess &app)
{
    const QJsonObject overlay = windowOf(app, "quillet-main");
    return overlay.value("visible").toBool() && overlay.value("exposed").toBool();
}

} // namespace

void WaylandSessionTest::appRunsThroughXWaylandAndTakesActions()
{
    const QString wayland = qEnvironmentVariable("QUILLET_WAYLAND_DISPLAY");
    const QString xwayland = qEnvironmentVariable("QUILLET_XWAYLAND_DISPLAY");
    if (wayland.isEmpty() || xwayland.isEmpty())
        QSKIP("needs the test session's weston with XWayland (scripts/test.sh provides it)");
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    // Set up before: this session has no screenshot portal, which the first-run setup would ask for first.
    UserDefaults(environment.configHome() + "/Quillet/defaults.json").setValue("hasCompletedOnboarding", true);
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    // A Wayland desktop's environment: no platform named, both displays offered.
    app.setEnvironment("QT_QPA_PLATFORM", QString());
    app.setEnvironment("WAYLAND_DISPLAY", wayland);
    app.setEnvironment("DISPLAY", xwayland);
    app.setEnvironment("XDG_SESSION_TYPE", "wayland");

    // A native Wayland window is open when the overlay comes up.
    QProcess native;
    const QString nativeClient = QStandardPaths::findExecutable("weston-simple-shm");
    if (!nativeClient.isEmpty()) {
        native.setProcessEnvironment(app.processEnvironment());
        native.start(nativeClient);
        QVERIFY(native.waitForStarted(10000));
    }
    const auto stopNative = qScopeGuard([&native] {
        native.kill();
        native.waitForFinished(5000);
    });

    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());
    QCOMPARE(app.state().value("platform").toString(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 20000);
    if (!nativeClient.isEmpty()) QCOMPARE(native.state(), QProcess::Running);

    // What a key bound in the desktop's shortcut settings runs.
    const auto runAction = [&app](const QString &name) {
        QProcess copy;
        copy.setProcessEnvironment(app.processEnvironment());
        copy.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--action"), name});
        return copy.waitForFinished(scaledWaitMs(20000)) && copy.exitStatus() == QProcess::NormalExit &&
               copy.exitCode() == 0;
    };
    QVERIFY(runAction("hide"));
    QTRY_VERIFY_WITH_TIMEOUT(!windowOf(app, "quillet-main").value("visible").toBool(), 10000);
    QVERIFY(runAction("show"));
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 10000);
    // The running copy takes it (a refused or lost request fails the command); with no question detected
    // there is nothing to ask.
    QVERIFY(runAction("assist"));
    QCOMPARE(app.process().state(), QProcess::Running);

    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, 20000);
}

QTEST_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
