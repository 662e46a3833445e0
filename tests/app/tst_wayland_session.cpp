#include "AppProcess.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"
#include "permissions/PermissionSetupResolver.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

// The app in a Wayland session that offers XWayland (the test session's headless weston): it runs as an X11
// client whatever Qt plugins are installed, its overlay comes up over a native Wayland window and stays over
// one opened later (seen in the compositor's own screenshots), and the commands a desktop shortcut runs
// reach the running copy. The session offers no screenshot portal, and that traps nobody in the permission
// setup.
class WaylandSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void appRunsThroughXWaylandAndTakesActions();
    void withoutScreenshotPortalTheSetupLetsTheUserGoOn();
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

// A Wayland desktop's environment: no platform named, both displays offered.
void runInWayland(AppProcess &app)
{
    app.useDisplayAndTestBrowser();
    app.setEnvironment("QT_QPA_PLATFORM", QString());
    app.setEnvironment("WAYLAND_DISPLAY", qEnvironmentVariable("QUILLET_WAYLAND_DISPLAY"));
    app.setEnvironment("DISPLAY", qEnvironmentVariable("QUILLET_XWAYLAND_DISPLAY"));
    app.setEnvironment("XDG_SESSION_TYPE", "wayland");
}

// What a key bound in the desktop's shortcut settings runs: `quillet --action <name>`.
bool runAction(const AppProcess &app, const QString &name)
{
    QProcess copy;
    copy.setProcessEnvironment(app.processEnvironment());
    copy.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--action"), name});
    return copy.waitForFinished(scaledWaitMs(20000)) && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
}

// What the window manager sends for the close button or Alt+F4: WM_DELETE_WINDOW to the X11 window. The
// connection stays until the server has answered a later request: a client that hangs up at once may have its
// sent request dropped unread (the server closes a hung-up client before reading what it sent).
bool closeAsTheWindowManagerDoes(const QJsonObject &window)
{
    const QByteArray display = qEnvironmentVariable("QUILLET_XWAYLAND_DISPLAY").toUtf8();
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) return false;
    const auto atom = [connection](const QByteArray &name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return found;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.value("winId").toString().toUInt();
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, false, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_get_input_focus_reply_t *answered =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool sent = answered != nullptr;
    free(answered);
    xcb_disconnect(connection);
    return sent && message.window != 0;
}

// A native Wayland client's window that covers most of the output, open while this lives.
class NativeWindow {
public:
    NativeWindow(const QString &client, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(client, {"-w", "1880", "-h", "1000"});
    }
    ~NativeWindow()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// The compositor's own picture of its output, as the user sees it (weston's screenshot client); null when
// the compositor offers none.
QImage compositorScreenshot(const QProcessEnvironment &environment)
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStandardPaths::findExecutable("weston-screenshooter"), {});
    if (!shooter.waitForFinished(scaledWaitMs(20000)) || shooter.exitCode() != 0) return {};
    const QStringList shots = QDir(dir.path()).entryList({"*.png"});
    return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.constFirst())).convertToFormat(QImage::Format_RGB32);
}

// Where a window lands is the compositor's choice for an X11 client (weston places it where it likes and does
// not say), so the pictures of the output are compared: what differs between two of them, below the
// compositor's top panel.
struct Difference {
    qint64 pixels = 0;
    QRect bounds;
};

Difference differenceOf(const QImage &before, const QImage &after, const QRect &within = {})
{
    constexpr int panelHeight = 40;
    Difference difference;
    if (before.isNull() || before.size() != after.size()) return {-1, {}};
    const QRect area = (within.isNull() ? before.rect() : within) & before.rect().adjusted(0, panelHeight, 0, 0);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24)
                continue;
            ++difference.pixels;
            difference.bounds |= QRect(x, y, 1, 1);
        }
    return difference;
}

// The compositor's picture once it has caught up with the windows: two shots in a row alike.
QImage settledScreenshot(const QProcessEnvironment &environment)
{
    QImage last = compositorScreenshot(environment);
    QImage next;
    QTest::qWaitFor(
        [&] {
            next = compositorScreenshot(environment);
            if (!next.isNull() && differenceOf(last, next).pixels == 0) return true;
            last = next;
            return false;
        },
        scaledWaitMs(20000));
    return next;
}

// About one window of the overlay's size more, and nothing else.
bool isOneOverlayMore(const Difference &difference, const QJsonObject &overlay)
{
    const qint64 area = qint64(overlay.value("width").toInt()) * overlay.value("height").toInt();
    return area > 0 && difference.pixels > area / 2 && difference.pixels < area * 3 / 2;
}

} // namespace

void WaylandSessionTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUILLET_WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsEmpty("QUILLET_XWAYLAND_DISPLAY"))
        QSKIP("needs the test session's weston with XWayland (scripts/test.sh provides it)");
}

void WaylandSessionTest::appRunsThroughXWaylandAndTakesActions()
{
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    // Set up before: this session has no screenshot portal, which the first-run setup would ask for first.
    UserDefaults(environment.configHome() + "/Quillet/defaults.json").setValue("hasCompletedOnboarding", true);
    AppProcess app(environment);
    runInWayland(app);

    // A native Wayland window covers most of the output when the overlay comes up (weston's own clients, of
    // the package that gives the session its compositor).
    const QString nativeClient = QStandardPaths::findExecutable("weston-fullscreen");
    QVERIFY(!nativeClient.isEmpty() && !QStandardPaths::findExecutable("weston-screenshooter").isEmpty());
    NativeWindow native(nativeClient, app.processEnvironment());
    QVERIFY(native.started());
    // Drawn: its black surface at the middle of the output, where the overlay first shows.
    QImage beneath;
    QTRY_VERIFY_WITH_TIMEOUT(!(beneath = compositorScreenshot(app.processEnvironment())).isNull() &&
                                 qGray(beneath.pixel(beneath.rect().center())) < 16,
                             scaledWaitMs(20000));

    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());
    QCOMPARE(app.state().value("platform").toString(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 20000);
    // What the compositor shows: the overlay over the native window, once the welcome window has gone.
    QImage shown;
    Difference overlayDrawn;
    QTRY_VERIFY_WITH_TIMEOUT(
        isOneOverlayMore(overlayDrawn = differenceOf(beneath, shown = compositorScreenshot(app.processEnvironment())),
                         windowOf(app, "quillet-main")),
        scaledWaitMs(20000));
    shown.save(screenshotPath("wayland-overlay-above-native"));
    QVERIFY(native.running());

    // A native window opened later, over the first, stays below the overlay.
    NativeWindow cover(nativeClient, app.processEnvironment());
    QVERIFY(cover.started());
    QImage covered;
    QTRY_VERIFY_WITH_TIMEOUT(differenceOf(shown, covered = compositorScreenshot(app.processEnvironment())).pixels > 0,
                             scaledWaitMs(20000));
    covered.save(screenshotPath("wayland-overlay-above-a-newer-native"));
    // The overlay is translucent: what lies beneath shows through it faintly, the overlay's own picture stays.
    const qint64 changedInOverlay = differenceOf(shown, covered, overlayDrawn.bounds).pixels;
    QVERIFY2(changedInOverlay < overlayDrawn.bounds.width() * overlayDrawn.bounds.height() / 5,
             qPrintable(QString::number(changedInOverlay)));

    QVERIFY(runAction(app, "hide"));
    QTRY_VERIFY_WITH_TIMEOUT(!windowOf(app, "quillet-main").value("visible").toBool(), 10000);
    QVERIFY(runAction(app, "show"));
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 10000);
    // The running copy takes it (a refused or lost request fails the command); with no question detected
    // there is nothing to ask.
    QVERIFY(runAction(app, "assist"));
    QCOMPARE(app.process().state(), QProcess::Running);

    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, 20000);
}

// A new user on a desktop without a screenshot portal: "Grant permissions" opens the setup window, which can
// only say that the screen cannot be captured here. `quillet --action show` brings the overlay back beside it;
// the window manager's close closes it, and the overlay says what stays unavailable. Opened again, its own
// button leads on.
void WaylandSessionTest::withoutScreenshotPortalTheSetupLetsTheUserGoOn()
{
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    AppProcess app(environment);
    runInWayland(app);
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 20000);
    const auto setupShown = [&app] { return windowOf(app, "quillet-permission-setup").value("visible").toBool(); };

    // The onboarding's "Grant permissions": the setup window, and the overlay steps aside.
    bool granted = false; // pressed once: the check of a QTRY macro runs its expression again
    QTRY_VERIFY_WITH_TIMEOUT(granted || (granted = app.click("grantPermissionsButton")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(setupShown() && !overlayShown(app), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(app, "quillet-permission-setup").value("exposed").toBool(), 20000);
    QVERIFY(settledScreenshot(app.processEnvironment()).save(screenshotPath("wayland-permission-setup")));

    // Asked for by the user, the overlay comes back, beside the window.
    QVERIFY(runAction(app, "show"));
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 20000);
    QVERIFY(setupShown());

    // One close from the window manager closes it: the overlay stays and says what will not work.
    QVERIFY(closeAsTheWindowManagerDoes(windowOf(app, "quillet-permission-setup")));
    QTRY_VERIFY_WITH_TIMEOUT(!setupShown(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), PermissionSetupResolver::screenUnavailableNotice(), 20000);
    QVERIFY(overlayShown(app));
    QVERIFY(settledScreenshot(app.processEnvironment()).save(screenshotPath("wayland-setup-left")));
    QVERIFY(app.grab("quillet-main", screenshotPath("wayland-setup-left-overlay")));

    // Opened again, its "Continue without Capture & Solve" closes it and the overlay comes back.
    QVERIFY(app.click("grantPermissionsButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setupShown() && !overlayShown(app), 20000);
    QVERIFY(app.click("leaveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!setupShown(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(overlayShown(app), 20000);

    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, 20000);
}

QTEST_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
