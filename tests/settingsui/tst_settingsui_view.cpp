#include "../permissions/FakePermissionProbe.h"
#include "AppStateServices.h"
#include "MeetingStart.h"
#include "QuickItems.h"
#include "WavFileCapture.h"

#include "app/AppState.h"
#include "app/ListeningState.h"
#include "chat/OverlayRootController.h"
#include "devcloud/UpdateRoutes.h"
#include "interview/InterviewCoordinator.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "platform/BrowserLauncher.h"
#include "platform/UpdateController.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewRepository.h"
#include "settingsui/SettingsWindowController.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>

#include <memory>

namespace {

// The real overlay over the central state, signed in to the in-process cloud stand-in, with the settings
// workspace's controller, an updater on the stand-in's signed feed and diagnostics from a fake probe. The
// overlay goes before the state it shows.
struct WorkspaceFixture : AccountFixture {
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    AppStateServices appServices{*this, [this] { return capture; }};
    AppState appState{appServices.services};
    MeetingSetupFormState setupForm{appServices.interviews, *defaults, clock}; // the form the meetings page shows
    devcloud::UpdateFeedState *feed = cloud.findChild<devcloud::UpdateFeedState *>();
    UpdateController updater{network, clock, [this] { return QUrl(cloud.baseUrl() + "/updates/feed.json"); },
                             QVersionNumber::fromString(QStringLiteral(QUILLET_VERSION)),
                             devcloud::updateFeedPublicKey()};
    FakePermissionProbe probe;
    PermissionDiagnosticsService diagnostics{probe, [] { return true; }};
    int manualChecksPrepared = 0;
    MainWindowController window{*settings, *auth, clock};
    OverlayNavigation navigation{window, *settings};
    SettingsWindowController controller{{*auth, *settings, navigation, window, {}},
                                        {&updater, [this] { ++manualChecksPrepared; }, &diagnostics, nullptr, &browser,
                                         &clock, QStringLiteral("https://quillet.app"),
                                         QStringLiteral(QUILLET_VERSION)}};

    WorkspaceFixture()
    {
        window.setNavigation(&navigation);
        window.setInterviews(&appServices.interviews, [this] { return appServices.interviews.isActive(); });
        navigation.setLeaveWorkspace([this] { appServices.interviews.suspendSetup(); }); // as the app wires it
        window.installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), appState);
    }
    QQuickWindow &panel() { return *window.mainWindow(); }
    bool show()
    {
        auto *rootController = panel().findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        window.bringToFront();
        return QTest::qWaitForWindowExposed(&panel()) && (!focused.isEmpty() || focused.wait(10000));
    }
    QQuickItem *item(const QString &name) { return find(panel(), name); }
    bool shows(const QString &name) { return isShown(item(name)); }
    static QQuickItem *find(QQuickWindow &window, const QString &name)
    {
        if (QQuickItem *shown = findItem(window.contentItem(), name, true)) return shown;
        return findItem(window.contentItem(), name, false);
    }
};

void saveScreenshot(QQuickWindow &window, const QString &name)
{
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots"));
    QVERIFY(window.grabWindow().save(QDir::currentPath() + QStringLiteral("/screenshots/") + name +
                                     QStringLiteral(".png")));
}

} // namespace

// The settings workspace in the real overlay on an X display: every tab and workspace page, the
// account's sign-out and sign-in, the manual update check, and a banner's way to the privacy page.
class TestSettingsUiView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTabAndPageOpensFromTheOverlay();
    void quickGuideDrawsNothingOutsideItself();
    void signOutAndInAgainFromTheAccountTab();
    void manualUpdateCheckAgainstTheSignedFeed();
    void bannerOpenSettingsOpensThePermissionRepair();
    void privacyCardsWithoutScreenshotPortal();
    void privacyPolicyThatOpenedNoPageSaysSo();
    void leavingTheWorkspacePutsTheMeetingSetupAway();
    void standaloneModesGuideHasItsTitleBar();
    void standaloneWorkspaceHasItsSidebar();
};

void TestSettingsUiView::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

void TestSettingsUiView::everyTabAndPageOpensFromTheOverlay()
{
    using Destination = OverlayNavigation::Destination;
    WorkspaceFixture f;
    InterviewCoordinator &interviews = f.appServices.interviews;
    QTemporaryDir folder; // the account's meetings, without a finished onboarding yet
    interviews.setStoreOpener([&] {
        return std::make_unique<InterviewRepository>(folder.filePath(QStringLiteral("Interviews")),
                                                     QByteArray(32, 'k'));
    });
    QVERIFY(f.signIn());
    QVERIFY(f.advanceUntil([&] { return interviews.loaded(); }));
    QVERIFY(f.show());

    click(f.item(QStringLiteral("settingsButton")));
    QTRY_COMPARE(f.navigation.destination(), Destination::Settings);
    QTRY_VERIFY(f.shows(QStringLiteral("settingsQuickGuide")));
    QCOMPARE(f.item(QStringLiteral("settingsTitle"))->property("text").toString(), QStringLiteral("Settings"));
    QTRY_VERIFY(f.panel().width() > 600);
    saveScreenshot(f.panel(), QStringLiteral("settings-quick-guide"));

    click(f.item(QStringLiteral("settingsSegment_privacy")));
    QTRY_VERIFY(f.shows(QStringLiteral("settingsPrivacy")));
    QTRY_VERIFY(f.shows(QStringLiteral("privacyCard_screenAndSystemAudio")));
    QVERIFY(f.shows(QStringLiteral("trustPanel")));
    saveScreenshot(f.panel(), QStringLiteral("settings-privacy"));

    click(f.item(QStringLiteral("settingsSegment_account")));
    QTRY_VERIFY(f.shows(QStringLiteral("settingsAccount")));
    QTRY_VERIFY(f.shows(QStringLiteral("accountProfileTitle")));
    QCOMPARE(f.item(QStringLiteral("accountVersion"))->property("text").toString(),
             QStringLiteral("Version " QUILLET_VERSION));
    saveScreenshot(f.panel(), QStringLiteral("settings-account"));

    click(f.item(QStringLiteral("settingsSegment_assist")));
    QTRY_VERIFY(f.shows(QStringLiteral("settingsQuickGuide")));

    // The switcher holds the quick guide, the knowledge library, privacy and the account, and stays whatever
    // is chosen in it; the meeting types are not among its pages.
    QStringList segments;
    for (QQuickItem *segment : f.item(QStringLiteral("settingsSegments"))->childItems())
        if (isShown(segment))
            segments << segment->property("contentItem").value<QQuickItem *>()->property("text").toString();
    QCOMPARE(segments, QStringList({"Quick guide", "Knowledge", "Privacy & Permissions", "Account"}));
    for (const QString &page : {QStringLiteral("knowledge"), QStringLiteral("privacy"), QStringLiteral("account"),
                                QStringLiteral("assist")}) {
        click(f.item(QStringLiteral("settingsSegment_") + page));
        QTRY_VERIFY(f.item(QStringLiteral("settingsSegment_") + page)->property("selected").toBool());
        QVERIFY(laidOut(&f.panel()));
        QVERIFY2(f.shows(QStringLiteral("settingsSegments")), qPrintable(page));
        QCOMPARE(f.navigation.destination(), Destination::Settings);
    }

    // The meeting types are a page of their own, reached through the overlay's navigation, without the switcher.
    interviews.completeTextOnlySetup();
    QVERIFY(f.advanceUntil([&] { return interviews.onboardingComplete(); }));
    f.controller.open(SettingsTab::Tab::Modes);
    QTRY_COMPARE(f.navigation.destination(), Destination::Modes);
    QTRY_VERIFY(f.shows(QStringLiteral("modesGuide")));
    QTRY_COMPARE(f.item(QStringLiteral("settingsTitle"))->property("text").toString(), QStringLiteral("Modes"));
    QVERIFY(!f.shows(QStringLiteral("settingsSegment_assist")));
    QVERIFY(f.shows(QStringLiteral("modesGuideEntry_team_meet")));
    QVERIFY(!f.shows(QStringLiteral("modesGuideTitleBar"))); // the workspace's header names it
    saveScreenshot(f.panel(), QStringLiteral("settings-modes"));

    for (const auto &[destination, page] : {std::pair{Destination::Meetings, QStringLiteral("meetingsPage")},
                                            std::pair{Destination::History, QStringLiteral("historyPane")},
                                            std::pair{Destination::Transcript, QStringLiteral("transcriptPage")}}) {
        f.navigation.show(destination);
        QTRY_VERIFY2(f.shows(page), qPrintable(page));
        saveScreenshot(f.panel(), QStringLiteral("workspace-") + page);
    }

    click(f.item(QStringLiteral("backToAssistantButton")));
    QTRY_COMPARE(f.navigation.destination(), Destination::Assistant);
    QCOMPARE(f.settings->pendingSettingsTab(), QString());
}

// The quick guide scrolled from its top to its end under the workspace's header (the way back, the title,
// the tab switcher and the tab's own header): at every step the window outside the guide reads as before, so
// nothing of the guide (its picture and its glyphs among them) is drawn outside the guide's own area. At the
// workspace's least height every row passes under the header on the way.
void TestSettingsUiView::quickGuideDrawsNothingOutsideItself()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.show());
    f.controller.open(SettingsTab::Tab::Assist);
    QTRY_VERIFY(f.shows(QStringLiteral("settingsQuickGuide")));
    f.panel().resize(f.panel().width(), 440);
    QTRY_COMPARE(f.panel().height(), 440);
    QVERIFY(laidOut(&f.panel()));
    QQuickItem *guide = f.item(QStringLiteral("settingsQuickGuide"));
    const qreal ratio = f.panel().devicePixelRatio();
    const QRectF area = guide->mapRectToScene(guide->boundingRect());
    QVERIFY(area.top() > 60);
    const auto outsideTheGuide = [&] {
        QImage shown = f.panel().grabWindow();
        QPainter(&shown).fillRect(QRectF(area.topLeft() * ratio, area.size() * ratio), Qt::black);
        return shown;
    };
    const QImage before = outsideTheGuide();
    const qreal end = guide->property("contentHeight").toReal() - guide->height();
    QVERIFY(end > 400);
    for (qreal y = 0; y < end + 8; y += 8) {
        guide->setProperty("contentY", std::min(y, end));
        if (outsideTheGuide() != before) {
            saveScreenshot(f.panel(), QStringLiteral("settings-quick-guide-drawn-outside"));
            QFAIL(qPrintable(QStringLiteral("drawn outside the guide with it scrolled to %1").arg(y)));
        }
    }
    saveScreenshot(f.panel(), QStringLiteral("settings-quick-guide-scrolled"));
}

void TestSettingsUiView::signOutAndInAgainFromTheAccountTab()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.show());
    f.controller.open(SettingsTab::Tab::Account);
    QTRY_VERIFY(f.shows(QStringLiteral("accountSignOutButton")));
    QVERIFY(f.shows(QStringLiteral("accountProfileTitle")));

    // Signed out, the overlay steps aside; the app's welcome window leaves the workspace and takes its place.
    click(f.item(QStringLiteral("accountSignOutButton")));
    QVERIFY(f.advanceUntil([&] { return !f.auth->isAuthenticated(); }));
    QTRY_VERIFY(!f.panel().isVisible());
    f.navigation.back();
    QCOMPARE(f.cloud.requests("POST", "/v1/auth/logout").size(), 1);

    // The account page on its own, as a signed-out user sees it, signs in again through the browser.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Settingsui\nWindow { width: 760; height: 540; visible: true;"
                      " color: \"#101215\"; SettingsView { anchors.fill: parent; hostsModes: false;"
                      " onboardingComplete: false } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto &window = *qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    click(WorkspaceFixture::find(window, QStringLiteral("settingsSegment_account")));
    QTRY_VERIFY(isShown(WorkspaceFixture::find(window, QStringLiteral("accountSignInButton"))));
    QCOMPARE(WorkspaceFixture::find(window, QStringLiteral("accountStatus"))->property("text").toString(), QString());
    saveScreenshot(window, QStringLiteral("settings-account-signed-out"));

    f.cloud.script({.method = "POST", .path = "/v1/auth/mac/complete", .status = 202});
    click(WorkspaceFixture::find(window, QStringLiteral("accountSignInButton")));
    QVERIFY(QTest::qWaitFor([&] { return !f.browser.callback.isEmpty(); }, 10000));
    QVERIFY(f.deliverCallback(f.browser.callback).has_value());
    QVERIFY(
        f.advanceUntil([&] { return isShown(WorkspaceFixture::find(window, QStringLiteral("accountProfileTitle"))); }));
    QTRY_COMPARE(WorkspaceFixture::find(window, QStringLiteral("accountStatus"))->property("text").toString(),
                 QStringLiteral("Signed in as %1.").arg(f.auth->signedInLabel()));
    saveScreenshot(window, QStringLiteral("settings-account-signed-in-again"));
}

void TestSettingsUiView::manualUpdateCheckAgainstTheSignedFeed()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.show());
    f.feed->version = QStringLiteral("99.0.0");
    f.controller.open(SettingsTab::Tab::Account);
    QTRY_VERIFY(f.shows(QStringLiteral("accountCheckForUpdatesButton")));

    click(f.item(QStringLiteral("accountCheckForUpdatesButton")));
    QTRY_VERIFY(f.updater.promptVisible());
    QCOMPARE(f.updater.promptTitle(), QStringLiteral("Quillet 99.0.0 is available"));
    QCOMPARE(f.manualChecksPrepared, 1);
    QTRY_VERIFY(!f.item(QStringLiteral("accountCheckForUpdatesButton"))->isEnabled()); // while the prompt is up
    saveScreenshot(f.panel(), QStringLiteral("settings-account-update-check"));
    f.updater.dismiss();
    QTRY_VERIFY(f.item(QStringLiteral("accountCheckForUpdatesButton"))->isEnabled());
    QCOMPARE(f.cloud.requests("GET", "/updates/feed.json").size(), 1);
}

void TestSettingsUiView::bannerOpenSettingsOpensThePermissionRepair()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    f.settings->setRecordingConsentAcknowledged(true);
    f.settings->setCaptureSystemAudio(true);
    f.settings->setLiveTranscriptionEnabled(true);
    f.appState.listening().setPermissionDiagnostics(&f.diagnostics);
    int repairs = 0;
    f.appState.setPrivacySettingsOpener([&] { ++repairs; });
    QVERIFY(f.show());

    // No monitor of the output: listening cannot start, and the banner says so.
    f.probe.facts.audio = PermissionsHelper::AudioCapture::noMonitor;
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return f.shows(QStringLiteral("statusBannerPrimary")); }));
    QCOMPARE(f.item(QStringLiteral("statusBannerPrimary"))->property("text").toString(),
             QStringLiteral("Open Settings"));
    saveScreenshot(f.panel(), QStringLiteral("settings-banner"));

    // "Open Settings" opens the permission setup window at meeting audio, not a settings tab.
    click(f.item(QStringLiteral("statusBannerPrimary")));
    QTRY_COMPARE(repairs, 1);
    QCOMPARE(f.navigation.destination(), OverlayNavigation::Destination::Assistant);
}

// A session without a screenshot portal: the privacy page's screen card says what it is required for, as the
// setup window does, with its badge inside the text column, clear of the "Grant access" pill.
void TestSettingsUiView::privacyCardsWithoutScreenshotPortal()
{
    WorkspaceFixture f;
    f.probe.facts = {PermissionsHelper::AudioCapture::available, PermissionsHelper::ScreenGrab::unavailable};
    QVERIFY(f.signIn());
    QVERIFY(f.show());
    f.controller.open(SettingsTab::Tab::Privacy);
    QTRY_VERIFY(f.shows(QStringLiteral("privacyCard_screenAndSystemAudio")));
    QQuickItem *card = f.item(QStringLiteral("privacyCard_screenAndSystemAudio"));
    QQuickItem *badge = findItem(card, QStringLiteral("cardBadge"), true);
    QVERIFY(badge);
    QTRY_COMPARE(findItem(badge, QStringLiteral("cardBadgeText"), true)->property("text").toString(),
                 QStringLiteral("Required for Capture & Solve"));
    QQuickItem *pill = findItem(card, QStringLiteral("grantPill"), true);
    QVERIFY(pill);
    const QRectF badgeRect = badge->mapRectToItem(card, QRectF(0, 0, badge->width(), badge->height()));
    const QRectF pillRect = pill->mapRectToItem(card, QRectF(0, 0, pill->width(), pill->height()));
    QVERIFY2(
        badgeRect.right() <= pillRect.left(),
        qPrintable(QStringLiteral("badge ends at %1, pill starts at %2").arg(badgeRect.right()).arg(pillRect.left())));
    QTRY_VERIFY([&] { // the workspace has faded in
        for (QQuickItem *level = card; level; level = level->parentItem())
            if (level->opacity() < 1) return false;
        return true;
    }());
    saveScreenshot(f.panel(), QStringLiteral("settings-privacy-no-portal"));
}

// The privacy policy's link when the desktop opened no page: its address under the link, until a press opens it.
void TestSettingsUiView::privacyPolicyThatOpenedNoPageSaysSo()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.show());
    f.controller.open(SettingsTab::Tab::Privacy);
    QTRY_VERIFY(f.shows(QStringLiteral("privacyPolicyLink")));
    QQuickItem *problem = f.item(QStringLiteral("privacyLinkProblem"));
    QVERIFY(problem && !isShown(problem));

    // The link is at the page's end, below the fold; the line under it comes into sight with the failure, also
    // when the same failure comes again after the page was scrolled back up.
    QQuickItem *page = f.item(QStringLiteral("settingsPrivacy"));
    const auto inSight = [page](QQuickItem *item) {
        const QRectF box = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
        return isShown(item) && box.top() >= 0 && box.bottom() <= page->height();
    };
    page->setProperty("contentY", 0);
    QVERIFY(!inSight(f.item(QStringLiteral("privacyPolicyLink"))));
    f.browser.visit = false;
    f.browser.starts = false;
    QVERIFY(QMetaObject::invokeMethod(f.item(QStringLiteral("privacyPolicyLink")), "clicked"));
    QTRY_VERIFY(isShown(problem));
    const QString notOpened = BrowserOpenError{QUrl(QStringLiteral("https://quillet.app/privacy")), {}}.description();
    QCOMPARE(problem->property("text").toString(), notOpened);
    QTRY_VERIFY(inSight(problem));
    QTRY_VERIFY([&] { // the workspace has faded in
        for (QQuickItem *level = problem; level; level = level->parentItem())
            if (level->opacity() < 1) return false;
        return true;
    }());
    saveScreenshot(f.panel(), QStringLiteral("settings-privacy-link-not-opened"));
    page->setProperty("contentY", 0);
    QVERIFY(!inSight(problem));
    QVERIFY(QMetaObject::invokeMethod(f.item(QStringLiteral("privacyPolicyLink")), "clicked"));
    QTRY_VERIFY(inSight(problem));

    f.browser.starts = true;
    QVERIFY(QMetaObject::invokeMethod(f.item(QStringLiteral("privacyPolicyLink")), "clicked"));
    QTRY_VERIFY(!isShown(problem));
}

// A meeting setup being edited goes away with the workspace and keeps what was typed; moving between
// workspace pages leaves it open.
void TestSettingsUiView::leavingTheWorkspacePutsTheMeetingSetupAway()
{
    using Destination = OverlayNavigation::Destination;
    WorkspaceFixture f;
    InterviewCoordinator &interviews = f.appServices.interviews;
    // A store holding the account's finished onboarding, which a setup needs.
    QTemporaryDir folder;
    const QString storeFolder = folder.filePath(QStringLiteral("Interviews"));
    const QByteArray key(32, 'k');
    QVERIFY(InterviewFileStore(storeFolder, key)
                .saveProfile(InterviewSetup{.role = QStringLiteral("Engineer"), .onboardingVersion = 1},
                             QStringLiteral("user-1"))
                .has_value());
    interviews.setStoreOpener([&] { return std::make_unique<InterviewRepository>(storeFolder, key); });
    QVERIFY(f.signIn());
    QVERIFY(f.advanceUntil([&] { return interviews.loaded(); }));
    QVERIFY(f.show());

    f.navigation.show(Destination::Meetings);
    interviews.requestSetup(std::nullopt, false);
    QVERIFY(interviews.showSetup());
    InterviewSetup typed = interviews.setup();
    typed.company = QStringLiteral("Typed Inc");
    interviews.setSetup(typed);

    f.controller.open(SettingsTab::Tab::Privacy);
    QTRY_VERIFY(f.shows(QStringLiteral("settingsPrivacy")));
    QVERIFY(interviews.showSetup());

    // The button shows as the workspace starts to fade in; its row is laid out again only as frames are
    // drawn, which a slow build takes seconds for. Like a user, the test clicks once the fade has ended.
    const auto fadedIn = [&] {
        QQuickItem *button = f.item(QStringLiteral("backToAssistantButton"));
        for (QQuickItem *level = button; level; level = level->parentItem())
            if (level->opacity() < 1) return false;
        return isShown(button);
    };
    QTRY_VERIFY(fadedIn());
    click(f.item(QStringLiteral("backToAssistantButton")));
    QTRY_COMPARE(f.navigation.destination(), Destination::Assistant);
    QVERIFY(!interviews.showSetup());
    interviews.requestSetup(std::nullopt, false);
    QCOMPARE(interviews.setup().company, QStringLiteral("Typed Inc"));
    interviews.cancelSetup();
}

// Hosted on its own, the guide has a title bar whose Close asks the host to dismiss it.
void TestSettingsUiView::standaloneModesGuideHasItsTitleBar()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Settingsui\n"
                      "ModesSettingsView { width: 420; height: 520; embedded: false }",
                      QUrl());
    std::unique_ptr<QObject> guide(component.create());
    QVERIFY2(guide, qPrintable(component.errorString()));
    auto *titleBar = guide->findChild<QQuickItem *>(QStringLiteral("modesGuideTitleBar"));
    auto *close = guide->findChild<QQuickItem *>(QStringLiteral("modesGuideClose"));
    QVERIFY(titleBar && titleBar->isVisible() && close);
    QCOMPARE(close->property("text").toString(), QStringLiteral("Close"));
    QSignalSpy dismissed(guide.get(), SIGNAL(dismissRequested()));
    QVERIFY(QMetaObject::invokeMethod(close, "clicked"));
    QCOMPARE(dismissed.size(), 1);
}

// Standing alone, the workspace has a sidebar of its pages and the account, and a header naming the page;
// before onboarding only Modes cannot be chosen.
void TestSettingsUiView::standaloneWorkspaceHasItsSidebar()
{
    WorkspaceFixture f;
    QVERIFY(f.signIn());
    QVERIFY(qmlEngine(&f.panel()));
    QQmlComponent component(qmlEngine(&f.panel()));
    component.setData("import QtQuick\nimport Quillet.Settingsui\n"
                      "SettingsView { hostsModes: false; onboardingComplete: false; embedded: false; "
                      "width: 900; height: 640 }",
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    auto *view = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    window.resize(900, 640);
    view->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(view->property("minimumSize").toSize(), QSize(820, 580));
    const auto item = [&](const QString &name) { return WorkspaceFixture::find(window, name); };
    QVERIFY(isShown(item("settingsSidebar")) && isShown(item("settingsTabHeader")));
    QVERIFY(!isShown(item("settingsTitle"))); // the embedded header is not there
    QVERIFY(item("settingsSidebar_home")->isEnabled());
    QVERIFY(!item("settingsSidebar_modes")->isEnabled());
    QVERIFY(item("settingsSidebar_privacy")->isEnabled());
    QTRY_COMPARE(item("settingsSidebarAccountTitle")->property("text").toString(), QStringLiteral("Your account"));
    QVERIFY(QMetaObject::invokeMethod(item("settingsSidebar_privacy"), "clicked"));
    QTRY_COMPARE(item("settingsTabTitle")->property("text").toString(), QStringLiteral("Privacy & Permissions"));
    QVERIFY(QMetaObject::invokeMethod(item("settingsSidebarAccount"), "clicked"));
    QTRY_COMPARE(item("settingsTabTitle")->property("text").toString(), QStringLiteral("Account"));
    saveScreenshot(window, QStringLiteral("settings-standalone"));
}

QTEST_MAIN(TestSettingsUiView)
#include "tst_settingsui_view.moc"
