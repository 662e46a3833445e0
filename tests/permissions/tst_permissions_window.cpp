#include "FakePermissionProbe.h"
#include "TemporarySettings.h"

#include "FakeSettingsPortal.h"
#include "FakeXdgOpen.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "permissions/PermissionActions.h"
#include "permissions/PermissionCardModel.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionProbe.h"
#include "permissions/PermissionSetupModel.h"
#include "permissions/PermissionSetupWindowController.h"
#include "platform/BrowserLauncher.h"
#include "platform/ReduceMotionWatcher.h"
#include "support/Clock.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using Presentation = PermissionSetupPresentation;

namespace {

// An audio server of this test's own (a null output and its monitor), so stopping it disturbs no other test.
class PrivateAudioServer {
public:
    PrivateAudioServer()
    {
        QDir(m_dir.path()).mkpath("run");
        QDir(m_dir.path()).mkpath("state");
        QFile::setPermissions(m_dir.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("PULSE_RUNTIME_PATH", m_dir.filePath("run"));
        m_env.insert("PULSE_STATE_PATH", m_dir.filePath("state"));
        m_env.insert("PULSE_SERVER", "unix:" + m_dir.filePath("run/native"));
    }
    ~PrivateAudioServer() { static_cast<void>(stop()); } // nothing to report to at teardown

    QByteArray address() const { return m_env.value("PULSE_SERVER").toUtf8(); }

    bool start()
    {
        // Off the session bus: the session's own server holds the audio server's bus name.
        QProcessEnvironment daemonEnv = m_env;
        daemonEnv.remove("DBUS_SESSION_BUS_ADDRESS");
        const int code =
            run(daemonEnv, "pulseaudio",
                {"-D", "-n", "--exit-idle-time=-1", "--system=false", "--realtime=no", "--high-priority=no",
                 "--log-target=file:" + m_dir.filePath("pa.log"), "-L",
                 "module-native-protocol-unix socket=" + m_dir.filePath("run/native") + " auth-anonymous=1", "-L",
                 "module-null-sink sink_name=perm_sink rate=48000 channels=2"});
        if (code != 0) return false;
        return QTest::qWaitFor([this] { return run(m_env, "pactl", {"info"}) == 0; }, 15000) &&
               run(m_env, "pactl", {"set-default-sink", "perm_sink"}) == 0;
    }

    // True once the server no longer answers.
    bool stop()
    {
        run(m_env, "pulseaudio", {"--kill"});
        return QTest::qWaitFor([this] { return run(m_env, "pactl", {"info"}) != 0; }, 10000);
    }

private:
    static int run(const QProcessEnvironment &env, const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(15000)) {
            process.kill();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

struct NoActions : PermissionActions {
    bool opens = true; // false: the desktop opens no page
    void open(const QString &address, const PermissionActionDone &done)
    {
        if (opens)
            done({});
        else
            done(std::unexpected(PermissionActionError{address}));
    }
    void openSoundSettings(PermissionActionDone done) override { open("https://quillet.test/help", done); }
    void openScreenCaptureHelp(PermissionActionDone done) override
    {
        open("https://quillet.test/help#screen-capture", done);
    }
    void openShortcutSettings(PermissionActionDone done) override { open("https://quillet.test/help", done); }
    void revealApplication() override {}
};

// The setup window's controller over a fake probe, its settings in a temporary folder.
struct WindowFixture : TemporarySettings {
    // The desktop's own actions in place of the fake ones, where given.
    explicit WindowFixture(PermissionActions *desktopActions = nullptr)
        : chosen(desktopActions ? *desktopActions : actions)
    {
    }

    FakePermissionProbe probe;
    PermissionDiagnosticsService diagnostics{probe, [] { return false; }};
    NoActions actions;
    PermissionActions &chosen;
    QStringList overlay;
    PermissionSetupWindowController controller{
        {diagnostics,
         settings,
         Clock::system(),
         chosen,
         [] { return true; },
         [] { return true; },
         [] { return false; },
         {[] { return true; }, [this] { overlay << "hide"; }, [this] { overlay << "front"; }, [] {},
          [this](const QString &line) { overlay << line; }}}};

    bool open(Presentation presentation)
    {
        diagnostics.refresh();
        if (!QTest::qWaitFor([this] { return diagnostics.hasCollected(); })) return false;
        controller.open(presentation, std::nullopt);
        return controller.window() && QTest::qWaitForWindowExposed(controller.window());
    }
    QQuickItem *item(const QString &name) const { return findItem(controller.window()->contentItem(), name, false); }
};

// The item's rectangle in the coordinates of `other`.
QRectF rectIn(QQuickItem *item, QQuickItem *other)
{
    return item->mapRectToItem(other, QRectF(0, 0, item->width(), item->height()));
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    return window->grabWindow().save(screenshotPath(name));
}

} // namespace

class PermissionsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsThisMachineAfterSignIn();
    void sessionWithoutScreenshotPortalCanBeLeft();
    void soundServerDownOnX11AsksForItAlone();
    void helpPageNoBrowserTookSaysSo();
    void cardsFollowTheDesktopsMotionSetting();
};

// The first-run window after sign-in shows what this machine's audio server really offers, follows it
// when the server stops, and closes.
void PermissionsWindowTest::showsThisMachineAfterSignIn()
{
    PrivateAudioServer audio;
    QVERIFY(audio.start());
    qputenv("PULSE_SERVER", audio.address());

    TemporarySettings stored;
    SettingsStore &settings = stored.settings;
    SystemPermissionProbe probe(Clock::system());
    // The key observer is left out, so the window has something to ask for on any display.
    PermissionDiagnosticsService diagnostics(probe, [] { return false; });
    NoActions actions;
    bool signedIn = false;
    int overlayFronted = 0;
    PermissionSetupWindowController controller({diagnostics,
                                                settings,
                                                Clock::system(),
                                                actions,
                                                [&] { return signedIn; },
                                                [] { return true; },
                                                [] { return false; },
                                                {[] { return false; }, [] {}, [&] { ++overlayFronted; }, [] {}}});

    QVERIFY(!controller.presentFirstRunIfNeeded());
    QVERIFY(!controller.isPresented());
    signedIn = true; // as the welcome flow asks after sign-in
    controller.presentFirstRunIfNeeded();
    QTRY_VERIFY_WITH_TIMEOUT(controller.isPresented(), 10000);
    QQuickWindow *window = controller.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    PermissionCardModel *screen = controller.model()->screenCard();
    QTRY_COMPARE_WITH_TIMEOUT(screen->statusText(), QString("On · Listen can hear the meeting"), 10000);
    QCOMPARE(screen->trailingSymbol(), "checkmark.circle.fill");
    QCOMPARE(controller.model()->primaryLabel(), "Enable global shortcut");
    QVERIFY(saveScreenshot(window, "permission-setup-audio-up"));

    QVERIFY(audio.stop());
    QTRY_COMPARE_WITH_TIMEOUT(screen->factText(), QString("No sound server answers. Start PulseAudio or PipeWire."),
                              15000);
    QVERIFY(!controller.model()->resolution().screen.effectiveAvailability);
    QCOMPARE(controller.model()->primaryLabel(), "Enable screen & system audio");
    QTRY_VERIFY(window->isExposed());
    QVERIFY(saveScreenshot(window, "permission-setup-audio-down"));

    // The cards are chosen from the keyboard too: Tab reaches a selectable card, Space chooses it.
    PermissionCardModel *shortcut = controller.model()->accessibilityCard();
    QVERIFY(!shortcut->isCurrent());
    auto *shortcutCard = window->findChild<QQuickItem *>("accessibilityCard");
    QVERIFY(shortcutCard);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (int i = 0; i < 4 && !shortcutCard->hasActiveFocus(); ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(shortcutCard->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(shortcut->isCurrent());
    QCOMPARE(controller.model()->primaryLabel(), "Enable global shortcut");

    QVERIFY(!window->close()); // nothing closes it while the sound server is down
    QVERIFY(controller.isPresented());
    // A dialog framed by the kit alone: the window manager adds no frame with minimise or maximise buttons,
    // and the kit's close button follows the same rule as the window manager's.
    const auto frameExtents = [window] {
        QProcess xprop;
        xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_FRAME_EXTENTS"});
        return xprop.waitForFinished() ? QString::fromUtf8(xprop.readAllStandardOutput()).trimmed() : QString();
    };
    QTRY_COMPARE(frameExtents(), QString("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"));
    auto *closeButton = window->findChild<QQuickItem *>("windowCloseButton");
    QVERIFY(closeButton && closeButton->isVisible());
    QVERIFY(QMetaObject::invokeMethod(closeButton, "clicked"));
    QVERIFY(controller.isPresented());
    controller.noteAppTermination();
    window->close();
    QTRY_VERIFY(!controller.isPresented());
    QCOMPARE(overlayFronted, 1);
}

// Weston and other desktops without a screenshot portal: Listen works, the screen never can. The window says
// so, its badge stays in the text column, it offers the way on, tells when the help page does not open, and
// closes like a complete one.
void PermissionsWindowTest::sessionWithoutScreenshotPortalCanBeLeft()
{
    WindowFixture f;
    f.probe.facts = {PermissionsHelper::AudioCapture::available, PermissionsHelper::ScreenGrab::unavailable};
    QVERIFY(f.open(Presentation::repair));
    QQuickWindow *window = f.controller.window();
    PermissionSetupModel *model = f.controller.model();

    QVERIFY(f.item("permissionSubheading")->property("text").toString().contains("Capture & Solve is unavailable"));
    QQuickItem *leave = f.item("leaveButton");
    QVERIFY(isShown(leave));
    QCOMPARE(leave->property("text").toString(), "Continue without Capture & Solve");
    // The badge wraps within the text column, clear of the chevron.
    QQuickItem *card = f.item("screenCard");
    QQuickItem *badge = findItem(card, "cardBadge", true);
    QQuickItem *chevron = findItem(card, "trailingSymbol", true);
    QVERIFY(badge && chevron);
    QCOMPARE(model->screenCard()->badge(), "Required for Capture & Solve");
    const QRectF badgeRect = rectIn(badge, card);
    QVERIFY2(badgeRect.right() <= rectIn(chevron, card).left(),
             qPrintable(QString("badge ends at %1, chevron starts at %2")
                            .arg(badgeRect.right())
                            .arg(rectIn(chevron, card).left())));
    QVERIFY(window->grabWindow().save(screenshotPath("permission-setup-no-portal")));

    // Asked once, the button leads to the help; a desktop that opens no page gets the address to open.
    model->performPrimary();
    QCOMPARE(model->primaryLabel(), "How to Enable Screen Capture");
    f.actions.opens = false;
    QTRY_VERIFY(!model->isRequesting()); // the button is locked for a second after a check
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *problem = f.item("actionProblem");
    QTRY_VERIFY(isShown(problem));
    QVERIFY(problem->property("text").toString().endsWith("https://quillet.test/help#screen-capture"));
    QVERIFY(window->grabWindow().save(screenshotPath("permission-setup-help-not-opened")));

    // The window manager's close (the close button, Alt+F4) closes it; the overlay comes back and says why.
    QVERIFY(window->close());
    QTRY_VERIFY(!f.controller.isPresented());
    QCOMPARE(f.overlay, (QStringList{"hide", "front", PermissionSetupResolver::screenUnavailableNotice()}));
}

// An X11 session whose sound server is down: the screen can be captured, so the repair card, once asked, sends
// the user to the sound server alone.
void PermissionsWindowTest::soundServerDownOnX11AsksForItAlone()
{
    WindowFixture f;
    f.probe.facts = {PermissionsHelper::AudioCapture::serverUnreachable, PermissionsHelper::ScreenGrab::x11};
    QVERIFY(f.open(Presentation::repair));
    QQuickItem *status = findItem(f.item("screenCard"), "statusText", true);
    QVERIFY(status);
    QCOMPARE(status->property("text").toString(), "Not enabled — Quillet needs the sound server’s output monitor.");
    f.controller.model()->performPrimary();
    QTRY_COMPARE(status->property("text").toString(),
                 "Make sure the sound server runs and a sound output is chosen in the sound settings, then come back "
                 "— this updates automatically.");
    QVERIFY(isShown(status));
    QVERIFY(f.controller.window()->grabWindow().save(screenshotPath("permission-setup-sound-server-down-x11")));
}

// xdg-open starts even where it finds nothing to open a page with: only its exit status tells. A failure shows
// the address to open by hand; the next press that opens the page takes the line away.
void PermissionsWindowTest::helpPageNoBrowserTookSaysSo()
{
    FakeXdgOpen xdgOpen(3);
    QObject context;
    // A session without a portal: the page goes to xdg-open.
    DesktopBrowserLauncher browser(Clock::system(), QDBusConnection(QStringLiteral("no bus")));
    DesktopPermissionActions desktop("https://quillet.test/help",
                                     DesktopPermissionActions::systemDoors(browser, &context));
    WindowFixture f(&desktop);
    f.probe.facts = {PermissionsHelper::AudioCapture::available, PermissionsHelper::ScreenGrab::unavailable};
    QVERIFY(f.open(Presentation::repair));
    PermissionSetupModel *model = f.controller.model();
    model->performPrimary();
    QCOMPARE(model->primaryLabel(), "How to Enable Screen Capture");
    QTRY_VERIFY(!model->isRequesting());

    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    QQuickItem *problem = f.item("actionProblem");
    QTRY_VERIFY(isShown(problem));
    QCOMPARE(problem->property("text").toString(),
             "Quillet couldn’t open its help page. Open this address in a browser: "
             "https://quillet.test/help#screen-capture");

    QVERIFY(xdgOpen.setExitCode(0));
    QTest::keyClick(f.controller.window(), Qt::Key_Return);
    QTRY_VERIFY(!isShown(problem));
    QCOMPARE(xdgOpen.opened(), QStringList(2, "https://quillet.test/help#screen-capture"));
}

// A desktop that asks for less motion gets the new state of a card at once; otherwise it eases in.
void PermissionsWindowTest::cardsFollowTheDesktopsMotionSetting()
{
    FakeSettingsPortal portal;
    portal.animationsOff();
    QVERIFY(portal.publish());
    ReduceMotionWatcher motion(QDBusConnection::sessionBus(), nullptr, portal.service);
    QTRY_VERIFY(motion.reduceMotion());

    WindowFixture f;
    f.probe.facts.audio = PermissionsHelper::AudioCapture::serverUnreachable;
    QVERIFY(f.open(Presentation::repair));
    QQuickItem *screen = f.item("screenCard");
    QQuickItem *shortcut = f.item("accessibilityCard");
    QCOMPARE(shortcut->opacity(), 0.72); // up next
    f.controller.model()->selectCard("accessibility");
    QCOMPARE(shortcut->opacity(), 1.0);
    QCOMPARE(screen->opacity(), 0.72);

    portal.change(ReduceMotionWatcher::gnomeNamespace, ReduceMotionWatcher::gnomeKey, true);
    QTRY_VERIFY(!motion.reduceMotion());
    f.controller.model()->selectCard("screenAndSystemAudio");
    QVERIFY(shortcut->opacity() > 0.72); // on its way
    QTRY_COMPARE(shortcut->opacity(), 0.72);
    QTRY_COMPARE(screen->opacity(), 1.0);
}

QTEST_MAIN(PermissionsWindowTest)
#include "tst_permissions_window.moc"
