#include "../permissions/FakePermissionProbe.h"
#include "AppStateServices.h"
#include "CutShortDefaults.h"
#include "FakeSecretStore.h"
#include "FakeSettingsPortal.h"
#include "FullDisk.h"
#include "MeetingStart.h"
#include "QuickItems.h"
#include "WavFileCapture.h"

#include "app/AppShortcutTarget.h"
#include "app/AppState.h"
#include "chat/OverlayRootController.h"
#include "home/MeetingHomePlatform.h"
#include "interview/InterviewCoordinator.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayGeometry.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/OverlayTooltipPanel.h"
#include "overlay/SettingsFileNotice.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionSetupResolver.h"
#include "platform/ReduceMotionWatcher.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewRepository.h"
#include "records/InterviewStorageKey.h"
#include "records/MeetingTimeLabels.h"
#include "settings/KeychainStorage.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Half a minute of a clear tone, the meeting audio the capture tests hear.
PCMBuffer tone()
{
    PCMBuffer buffer{16000, 1, PCMBuffer::SampleType::float32, {}};
    QList<float> samples;
    for (int i = 0; i < 16000 * 30; ++i)
        samples.append(float(0.2 * std::sin(2 * M_PI * 440 * i / 16000.0)));
    buffer.data = QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 4);
    return buffer;
}

// The real overlay of a new user over the central state, its meetings in an encrypted store in a
// temporary folder, wired to the navigation as the app wires them; meeting audio comes from `capture`.
struct HomeOverlay {
    AccountFixture account;
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(tone());
    AppStateServices appServices{account, [this] { return capture; }};
    AppState appState{appServices.services};
    FakePermissionProbe probe; // this machine: audio and an X11 screen grab
    PermissionDiagnosticsService diagnostics{probe, [] { return true; }};
    MeetingHomePlatform homePlatform{account.clock, &diagnostics, {}};
    InterviewCoordinator &interviews = appServices.interviews;
    // The app's setup form, which the meetings workspace shows; made before the overlay that reads it.
    MeetingSetupFormState setupForm{interviews, *account.defaults, account.clock};
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};
    QTemporaryDir folder;
    QString storeFolder = folder.filePath(QStringLiteral("Interviews"));
    QByteArray key = QByteArray(32, 'k');

    // By default the user drew the panel taller than it first comes.
    explicit HomeOverlay(qreal chatHeight = 440)
    {
        account.settings->setRecordingConsentAcknowledged(true);
        account.settings->setOverlayChatHeight(chatHeight);
        interviews.setStoreOpener([this] { return std::make_unique<InterviewRepository>(storeFolder, key); });
        interviews.setCaptureFactory([this] { return capture; });
        interviews.setHomeVisibleProbe([this] {
            return navigation.destination() == OverlayNavigation::Destination::Meetings && window().isVisible();
        });
        QObject::connect(&interviews, &InterviewCoordinator::homeShowRequested, &navigation,
                         [this] { navigation.show(OverlayNavigation::Destination::Meetings); });
        QObject::connect(&interviews, &InterviewCoordinator::homeHideRequested, &navigation, [this] {
            if (navigation.destination() == OverlayNavigation::Destination::Meetings) navigation.back();
        });
        QObject::connect(&interviews, &InterviewCoordinator::dashboardRequested, &navigation,
                         [this] { navigation.showDashboard(); });
        controller.setNavigation(&navigation);
        controller.setInterviews(&interviews, [this] { return interviews.isActive(); });
        controller.installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), appState);
    }
    // The store opens as the app opens it: with the key `keychain` holds for the folder.
    void openStoreWith(KeychainStorage &keychain)
    {
        interviews.setStoreOpener(
            [this, &keychain]() -> std::expected<std::unique_ptr<InterviewRepository>, InterviewStorageError> {
                const auto resolved = InterviewStorageKey::production(keychain, storeFolder);
                if (!resolved) return std::unexpected(resolved.error());
                return std::make_unique<InterviewRepository>(storeFolder, *resolved);
            });
    }
    // A returning user: the profile of an earlier run has the onboarding finished.
    bool onboardedBefore()
    {
        return InterviewFileStore(storeFolder, key)
            .saveProfile(InterviewSetup{.onboardingVersion = 1}, account.account->userID)
            .has_value();
    }
    bool signInAndShow()
    {
        if (!account.signIn() || !account.advanceUntil([this] { return interviews.loaded(); })) return false;
        auto *rootController = window().findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        controller.bringToFront();
        return QTest::qWaitForWindowExposed(&window()) && (!focused.isEmpty() || focused.wait(10000));
    }
    QQuickWindow &window() { return *controller.mainWindow(); }
    QList<QQuickItem *> shown(const QString &name)
    {
        QList<QQuickItem *> found;
        collectShown(window().contentItem(), name, found);
        for (QWindow *other : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(other); quick && quick != &window())
                collectShown(quick->contentItem(), name, found);
        return found;
    }
    QQuickItem *item(const QString &name)
    {
        const QList<QQuickItem *> found = shown(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Plays meeting audio while virtual time passes, until `condition` holds.
    bool playUntil(const std::function<bool()> &condition)
    {
        for (int step = 0; step < 400; ++step) {
            if (condition()) return true;
            if (capture->running() && !capture->atEnd()) capture->feed(100);
            account.clock.advance(100);
            QCoreApplication::processEvents();
        }
        return condition();
    }
    void screenshot(const QString &name) { QVERIFY(window().grabWindow().save(screenshotPath(name))); }
};

// Scrolls the views around the item until it is in sight, as the user would.
void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *level = item->parentItem(); level; level = level->parentItem()) {
        if (!level->inherits("QQuickFlickable")) continue;
        const qreal top = item->mapToItem(level->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
        const qreal room = level->height() - item->height();
        const qreal maxY = std::max<qreal>(0, level->property("contentHeight").toReal() - level->height());
        level->setProperty("contentY", std::clamp<qreal>(top - room / 2, 0, maxY));
    }
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Wholly on screen without scrolling: inside its window and inside every ancestor that clips.
bool wholeInSight(QQuickItem *item)
{
    if (!isShown(item)) return false;
    const QRectF rect = sceneRect(item);
    if (!QRectF(0, 0, item->window()->width(), item->window()->height()).contains(rect)) return false;
    for (QQuickItem *level = item->parentItem(); level; level = level->parentItem())
        if (level->clip() && !sceneRect(level).contains(rect)) return false;
    return true;
}

// The window painted once more: what it shows follows the events it has had.
bool framePainted(QQuickWindow &window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(scaledWaitMs(5000));
}

void clickInView(QQuickItem *item)
{
    QVERIFY2(isShown(item), "the control is not on screen");
    scrollIntoView(item);
    QTRY_VERIFY2(item->isEnabled(), "the control stays disabled");
    QQuickWindow *window = item->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY2(centreReachable(item), "the control stays out of reach");
    // The pointer itself goes there first: the home's New meeting controls open on the pointer's arrival, and
    // a click elsewhere than the pointer would let a control appear under a click while the pointer is away.
    const QPoint centre = sceneCentre(item).toPoint();
    QCursor::setPos(window->mapToGlobal(centre));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

// The texts the user sees under `root`, in scene order.
QStringList shownTexts(QQuickItem *root)
{
    QStringList texts;
    if (!isShown(root)) return texts;
    if (root->inherits("QQuickText")) texts.append(root->property("text").toString());
    for (QQuickItem *child : root->childItems())
        texts += shownTexts(child);
    return texts;
}

// Waits until an item of that name is on screen (pages fade in), then clicks it.
void clickInView(HomeOverlay &overlay, const QString &name)
{
    QTRY_VERIFY2(overlay.item(name), qPrintable(name));
    clickInView(overlay.item(name));
}

// Opens the New meeting menu by a click and chooses its entry `index` with the keyboard.
void chooseNewMeeting(HomeOverlay &overlay, int index)
{
    QQuickItem *button = overlay.item(QStringLiteral("new-meeting"));
    QVERIFY(button);
    const auto description = [button] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        return accessible ? accessible->text(QAccessible::Description) : QString();
    };
    QCOMPARE(description(), QStringLiteral("Open meeting actions. Collapsed"));
    clickInView(overlay, QStringLiteral("new-meeting"));
    QTRY_VERIFY(overlay.item(QStringLiteral("newMeetingMenu")));
    QCOMPARE(description(), QStringLiteral("Open meeting actions. Expanded"));
    QQuickItem *menu = overlay.item(QStringLiteral("newMeetingMenu"));
    QTRY_VERIFY(menu->hasActiveFocus());
    QCOMPARE(menu->property("activeIndex").toInt(), 0); // every click opens it afresh
    for (int i = 0; i < index; ++i)
        QTest::keyClick(&overlay.window(), Qt::Key_Down);
    QTest::keyClick(&overlay.window(), Qt::Key_Return);
}

QStringList cardTitles(HomeOverlay &overlay, const QString &list)
{
    QStringList titles;
    for (QQuickItem *container : overlay.shown(list))
        for (QQuickItem *card : container->childItems())
            if (card->objectName() == QStringLiteral("scheduledMeetingCard") && isShown(card))
                titles.append(card->property("title").toString());
    return titles;
}

QQuickItem *cardButton(HomeOverlay &overlay, const QString &title, const QString &button)
{
    for (QQuickItem *card : overlay.shown(QStringLiteral("scheduledMeetingCard")))
        if (card->property("title").toString() == title) {
            QList<QQuickItem *> found;
            collectShown(card, button, found);
            return found.isEmpty() ? nullptr : found.first();
        }
    return nullptr;
}

} // namespace

// The meetings home in the real overlay on an X display, as a new user meets it: onboarding with the
// live capture test, a meeting started from the New meeting control through its setup, and scheduled
// meetings in the upcoming strip and the workspace.
class HomeViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newUserOnboardsAndStartsAMeeting();
    void liveTestFitsTheFirstPanel_data();
    void liveTestFitsTheFirstPanel();
    void liveTestSaysWhatThisSessionLacks();
    void cardButtonsFollowTheDesktopsMotionSetting();
    void startAskedBeforeOnboardingFollowsIt();
    void damagedProfileLeavesTheUpcomingMeetingsInSight();
    void unreadableRecordsNameTheirFolder();
    void resumeAfterADamagedProfileOpensTheMeeting();
    void scheduledMeetingsAreListedEditedAndDeleted();
    void cardFollowsAnInPlaceUpdate();
    void pageOverTheHomeLeavesNoTooltipOfIt();
    void failedLiveTestShowsOnceWithItsChecklist();
    void liveTestResultComesIntoSight_data();
    void liveTestResultComesIntoSight();
    void newMeetingOpensWhenThePointerComesOver();
    void pillClickedBackOverTheControlOpensNoMenu();
    void menuClosesWhenItsViewGoes_data();
    void menuClosesWhenItsViewGoes();
    void recoverStorageWaitsForTheKeyringPrompt();
    void fileWhereTheFolderBelongsIsToldPerView();
    void failedFinishStopsWaitingAndOffersARetry();
    void resumeOfferNamesOnlyWhatCouldBeRead();
};

void HomeViewTest::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

void HomeViewTest::newUserOnboardsAndStartsAMeeting()
{
    HomeOverlay overlay;
    QVERIFY(overlay.signInAndShow());
    QVERIFY(!overlay.account.settings->stealthFromScreenShare()); // a fresh profile starts signed out: off

    // Signed in already, the first page is the live test; without a meeting nothing can be typed.
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    QVERIFY(!overlay.item(QStringLiteral("onboardingWelcome")));
    QVERIFY(!overlay.item(QStringLiteral("questionField")));
    QVERIFY(!overlay.item(QStringLiteral("continueAfterTestButton"))->isEnabled());
    overlay.screenshot(QStringLiteral("home-onboarding"));

    // The live test hears the meeting audio; then Continue finishes the onboarding.
    clickInView(overlay, QStringLiteral("runLiveTestButton"));
    QVERIFY(overlay.playUntil([&] { return overlay.interviews.readiness().audioWorks; }));
    QVERIFY(!overlay.item(QStringLiteral("continueAfterTestButton"))->isEnabled()); // the check still runs
    QVERIFY(overlay.playUntil([&] { return !overlay.interviews.checking(); }));
    clickInView(overlay, QStringLiteral("continueAfterTestButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.onboardingComplete(); }));
    QTRY_VERIFY(overlay.item(QStringLiteral("noUpcomingMeetings")));
    overlay.screenshot(QStringLiteral("home-upcoming-empty"));

    // New meeting → Start now: the setup opens in the meetings workspace; checked, the meeting starts.
    chooseNewMeeting(overlay, 0);
    QTRY_VERIFY(overlay.interviews.showSetup());
    QVERIFY(!overlay.interviews.scheduling());
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    clickInView(overlay, QStringLiteral("checkReadiness"));
    QVERIFY(overlay.playUntil([&] { return !overlay.interviews.checking(); }));
    QCOMPARE(overlay.interviews.readinessError(), QString());
    clickInView(overlay, QStringLiteral("startMeeting"));
    QVERIFY(overlay.account.advanceUntil(
        [&] { return overlay.interviews.isActive() && overlay.appState.listening().meetingListening(); }));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
    QTRY_VERIFY(overlay.item(QStringLiteral("meetingStateLabel")));
    QVERIFY(!overlay.item(QStringLiteral("new-meeting")));
    QTRY_VERIFY(overlay.item(QStringLiteral("questionField")));
    overlay.screenshot(QStringLiteral("home-meeting-started"));

    // What the meeting hears is recorded; the listen toggle pauses it and resumes it.
    overlay.interviews.ingest(QStringLiteral("Tell me about a project you led."));
    clickInView(overlay, QStringLiteral("listenButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.paused(); }));
    clickInView(overlay, QStringLiteral("listenButton"));
    QVERIFY(overlay.account.advanceUntil(
        [&] { return !overlay.interviews.paused() && overlay.appState.listening().meetingListening(); }));

    // The user ends it; it is kept, and History lists it.
    const QUuid meetingID(overlay.interviews.liveMeetingId());
    clickInView(overlay, QStringLiteral("endMeetingButton"));
    QTRY_VERIFY(overlay.item(QStringLiteral("confirmEndMeetingButton")));
    clickInView(overlay, QStringLiteral("confirmEndMeetingButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.isActive(); }));
    const auto stored =
        InterviewFileStore(overlay.storeFolder, overlay.key).load(meetingID, overlay.account.account->userID);
    QVERIFY(stored && stored->endedAt);
    QVERIFY(stored->fullTranscript().contains(QStringLiteral("Tell me about a project you led.")));
    clickInView(overlay, QStringLiteral("historyButton"));
    QTRY_COMPARE(overlay.shown(QStringLiteral("historyRow")).size(), 1);
}

// The live test on the panel as it first comes: its level and Continue buttons in sight without scrolling, a
// scroll bar while the page above them is taller than its room, and a button row that stays put while the
// test runs.
void HomeViewTest::liveTestFitsTheFirstPanel_data()
{
    QTest::addColumn<bool>("damagedSettings");
    QTest::newRow("plain") << false;
    QTest::newRow("under the damaged-settings notice") << true;
}

void HomeViewTest::liveTestFitsTheFirstPanel()
{
    QFETCH(bool, damagedSettings);
    // A settings file cut short: the panel says which settings were lost in a notice of several lines above
    // the page (the app makes the notice before its windows).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    if (damagedSettings) writeCutShortDefaults(path, QStringLiteral("assistantPreference"), 12);
    UserDefaults defaults(path);
    SettingsFileNotice notice(damagedSettings ? &defaults : nullptr);
    HomeOverlay overlay(OverlayGeometry::defaultChatHeight);
    overlay.account.settings->setOverlayWidth(OverlayGeometry::minimumAssistantWidth);
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    if (damagedSettings) {
        QTRY_VERIFY(wholeInSight(overlay.item(QStringLiteral("settingsFileNotice"))));
        QVERIFY(overlay.item(QStringLiteral("settingsFileNoticeText"))->property("lineCount").toInt() >= 3);
    }
    // The test's own buttons and the way on, all without scrolling.
    for (const char *name : {"grantPermissionsButton", "runLiveTestButton", "playTestSoundButton", "liveTestLevel",
                             "continueWithoutAudioButton", "continueAfterTestButton"})
        QTRY_VERIFY2(wholeInSight(overlay.item(QString::fromLatin1(name))), name);
    overlay.screenshot(damagedSettings ? QStringLiteral("home-onboarding-under-the-settings-notice")
                                       : QStringLiteral("home-onboarding-first-panel"));
    QQuickItem *scroll = overlay.item(QStringLiteral("onboardingScroll"));
    QVERIFY(scroll);
    QQuickItem *bar = overlay.item(QStringLiteral("onboardingScrollBar"));
    const bool scrolls = scroll->property("contentHeight").toReal() > scroll->height();
    QCOMPARE(bar && isShown(bar) && bar->property("policy").toInt() == 2 /* AlwaysOn */, scrolls);

    QQuickItem *run = overlay.item(QStringLiteral("runLiveTestButton"));
    QQuickItem *play = overlay.item(QStringLiteral("playTestSoundButton"));
    // Places within the row, which scrolls as a whole.
    const auto place = [](QQuickItem *button) { return QRectF(button->position(), button->size()); };
    const QRectF runBefore = place(run);
    const QRectF playBefore = place(play);
    clickInView(run);
    QTRY_VERIFY(overlay.interviews.checking());
    QTRY_COMPARE(run->property("text").toString(), QStringLiteral("Checking…"));
    QCOMPARE(place(run), runBefore);
    QCOMPARE(place(play), playBefore);
    overlay.screenshot(QStringLiteral("home-onboarding-checking"));
    // The check ends before the overlay goes, so that nothing of it is left waiting on the test's clock.
    QVERIFY(overlay.playUntil([&] { return !overlay.interviews.checking(); }));
}

// A desktop without a screenshot portal: the live test says that Capture & Solve is unavailable and that
// Listen works.
void HomeViewTest::liveTestSaysWhatThisSessionLacks()
{
    HomeOverlay overlay;
    overlay.probe.facts.screen = PermissionsHelper::ScreenGrab::unavailable;
    overlay.diagnostics.refresh();
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    QTRY_COMPARE(overlay.item(QStringLiteral("onboardingPermissionFact"))->property("text").toString(),
                 PermissionSetupResolver::screenUnavailableNotice());
    scrollIntoView(overlay.item(QStringLiteral("onboardingPermissionFact")));
    overlay.screenshot(QStringLiteral("home-onboarding-no-portal"));
}

// A desktop that asks for less motion gets a card button's highlight at once; otherwise it eases in.
void HomeViewTest::cardButtonsFollowTheDesktopsMotionSetting()
{
    FakeSettingsPortal portal;
    portal.animationsOff();
    QVERIFY(portal.publish());
    ReduceMotionWatcher motion(QDBusConnection::sessionBus(), nullptr, portal.service);
    QTRY_VERIFY(motion.reduceMotion());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Home\nMeetingCardButton { text: \"Start\" }", QUrl());
    std::unique_ptr<QObject> button(component.create());
    QVERIFY2(button, qPrintable(component.errorString()));
    auto *background = button->property("background").value<QQuickItem *>();
    QVERIFY(background);
    const auto fill = [background] { return background->property("color").value<QColor>().name(QColor::HexArgb); };
    const QString resting = fill();

    button->setProperty("down", true);
    QVERIFY(fill() != resting);
    button->setProperty("down", false);
    QCOMPARE(fill(), resting);

    portal.change(ReduceMotionWatcher::gnomeNamespace, ReduceMotionWatcher::gnomeKey, true);
    QTRY_VERIFY(!motion.reduceMotion());
    button->setProperty("down", true);
    QCOMPARE(fill(), resting); // on its way
    QTRY_VERIFY(fill() != resting);
}

// New meeting → Start now before the onboarding is done: the onboarding first, then the setup asked for.
void HomeViewTest::startAskedBeforeOnboardingFollowsIt()
{
    HomeOverlay overlay;
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    chooseNewMeeting(overlay, 0);
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    QVERIFY(!overlay.interviews.showSetup());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest"))); // the workspace shows the onboarding first

    clickInView(overlay, QStringLiteral("runLiveTestButton"));
    QVERIFY(overlay.playUntil([&] { return !overlay.interviews.checking(); }));
    clickInView(overlay, QStringLiteral("continueAfterTestButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.onboardingComplete(); }));
    QTRY_VERIFY(overlay.interviews.showSetup());
    QVERIFY(!overlay.interviews.scheduling());
    QTRY_VERIFY(overlay.item(QStringLiteral("checkReadiness")));
    QCOMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    QVERIFY(!overlay.item(QStringLiteral("scheduledMeetingsWorkspace")));
    overlay.screenshot(QStringLiteral("home-setup-after-onboarding"));
}

// A damaged saved setup on the first panel of an account set up on this computer: the notice names the file
// briefly, so the upcoming meetings stay in sight under it, and gives its full path apart, to be selected or
// copied whole.
void HomeViewTest::damagedProfileLeavesTheUpcomingMeetingsInSight()
{
    HomeOverlay overlay(OverlayGeometry::defaultChatHeight);
    overlay.interviews.setSettings(overlay.account.settings.get());
    overlay.account.settings->setHasCompletedOnboarding(true);
    InterviewFileStore files(overlay.storeFolder, overlay.key);
    const QString path = files.profilePath(overlay.account.account->userID);
    QVERIFY(QDir().mkpath(overlay.storeFolder));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(200, 'x'));
    damaged.close();

    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("storageBanner")));
    QTRY_VERIFY(overlay.item(QStringLiteral("upcomingMeetingsStrip")));
    QQuickItem *title = overlay.item(QStringLiteral("upcomingMeetingsTitle"));
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), QStringLiteral("Upcoming meetings"));
    // The panel makes room for the strip, the toolbar under it staying whole.
    QTRY_VERIFY2(wholeInSight(title) && wholeInSight(overlay.item(QStringLiteral("noUpcomingMeetings"))) &&
                     wholeInSight(overlay.item(QStringLiteral("brandLogo"))),
                 qPrintable(QStringLiteral("the title at %1 of a panel %2 high")
                                .arg(sceneRect(title).bottom())
                                .arg(overlay.window().height())));
    overlay.screenshot(QStringLiteral("home-damaged-profile-first-panel"));
    const QString notice = overlay.item(QStringLiteral("storageBannerText"))->property("text").toString();
    QVERIFY2(notice.contains(QStringLiteral("meeting profile in the \u201CInterviews\u201D folder")) &&
                 !notice.contains(QFileInfo(path).fileName()),
             qPrintable(notice));

    QQuickItem *field = overlay.item(QStringLiteral("storageBannerFileField"));
    QVERIFY(field && wholeInSight(field));
    QCOMPARE(field->property("text").toString(), QDir::toNativeSeparators(path));
    QVERIFY(field->property("readOnly").toBool() && field->property("selectByMouse").toBool());
    QGuiApplication::clipboard()->clear();
    clickInView(overlay, QStringLiteral("storageBannerFileCopy"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(path));
}

// A record file that cannot be read is named with its folder, whose whole path is there to select and copy, on
// the meetings home and in History.
void HomeViewTest::unreadableRecordsNameTheirFolder()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    QFile junk(overlay.storeFolder + QStringLiteral("/junk.interview"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a sealed record");
    junk.close();
    QVERIFY(overlay.signInAndShow());
    const QString folder = QDir::toNativeSeparators(overlay.storeFolder);
    const QString told = QString::fromUtf8("1 interview file(s) could not be read: “junk.interview” in the "
                                           "“Interviews” folder. They remain on disk; other interviews are available.");
    QTRY_VERIFY(overlay.item(QStringLiteral("storageBanner")));
    QCOMPARE(overlay.item(QStringLiteral("storageBannerText"))->property("text").toString(), told);
    QQuickItem *field = overlay.item(QStringLiteral("storageBannerFileField"));
    QVERIFY(field && wholeInSight(field));
    QCOMPARE(field->property("text").toString(), folder);
    QGuiApplication::clipboard()->clear();
    clickInView(overlay, QStringLiteral("storageBannerFileCopy"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), folder);
    overlay.screenshot(QStringLiteral("home-unreadable-records"));

    overlay.navigation.show(OverlayNavigation::Destination::History);
    QTRY_VERIFY(overlay.item(QStringLiteral("historyError")));
    QCOMPARE(overlay.item(QStringLiteral("historyError"))->property("text").toString(), told);
    QTRY_VERIFY(field = overlay.item(QStringLiteral("historyErrorFileField")));
    QCOMPARE(field->property("text").toString(), folder);
    QTRY_COMPARE(overlay.item(QStringLiteral("overlayWorkspace"))->opacity(), 1.0);
    QVERIFY(wholeInSight(field));
    overlay.screenshot(QStringLiteral("history-unreadable-records"));
}

// The account's saved setup does not open (damaged, or sealed with another key: the two look alike), so the
// default setup stands in. The onboarding ran to its end on this computer, so it does not come again: the
// notice names the file, which stays where it is for Recover storage, and History keeps the meetings. The
// toolbar's Resume opens that meeting's setup at once; starting it moves the kept file aside before the new
// setup is saved, and the meeting opens from there.
void HomeViewTest::resumeAfterADamagedProfileOpensTheMeeting()
{
    HomeOverlay overlay;
    overlay.interviews.setSettings(overlay.account.settings.get());
    overlay.account.settings->setHasCompletedOnboarding(true);
    const QString owner = overlay.account.account->userID;
    const QDateTime at = overlay.account.clock.now().addSecs(-3'600);
    InterviewRecord ended(owner, InterviewSetup{.meetingTitle = QStringLiteral("Design review")}, at);
    ended.beginSegment(at);
    ended.transcript.append({QStringLiteral("Kept."), at.addSecs(60), 0});
    ended.closeSegment(at.addSecs(120));
    ended.endedAt = at.addSecs(120);
    ended.updatedAt = *ended.endedAt;
    InterviewFileStore files(overlay.storeFolder, overlay.key);
    QVERIFY(files.save(ended));
    const QString path = files.profilePath(owner);
    const QByteArray junk(200, 'x');
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(junk);
    damaged.close();
    const auto aside = [&] {
        return QDir(overlay.storeFolder).entryList({QFileInfo(path).fileName() + QStringLiteral(".corrupt-*")});
    };

    QVERIFY(overlay.signInAndShow());
    QVERIFY(overlay.interviews.onboardingComplete());
    QTRY_VERIFY(overlay.item(QStringLiteral("storageBanner")));
    const QString notice = overlay.item(QStringLiteral("storageBannerText"))->property("text").toString();
    QVERIFY2(notice.contains(QStringLiteral("damaged, or sealed with another key")) &&
                 notice.contains(QStringLiteral("click Recover storage")),
             qPrintable(notice));
    QCOMPARE(overlay.item(QStringLiteral("storageBannerFileField"))->property("text").toString(),
             QDir::toNativeSeparators(path));
    QTRY_VERIFY(overlay.item(QStringLiteral("recoverStorageButton")));
    QVERIFY(!overlay.item(QStringLiteral("meetingOnboarding")));
    QCOMPARE(overlay.interviews.interviews().size(), 1);
    QVERIFY(aside().isEmpty());
    overlay.screenshot(QStringLiteral("home-damaged-profile-onboarded"));

    clickInView(overlay, QStringLiteral("resumeMeetingButton"));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.showSetup(); }));
    QVERIFY(overlay.interviews.isResuming());
    QCOMPARE(overlay.interviews.setup().meetingTitle, QStringLiteral("Design review"));
    QTRY_VERIFY(overlay.item(QStringLiteral("checkReadiness")));
    QVERIFY(!overlay.item(QStringLiteral("meetingOnboarding")));
    overlay.screenshot(QStringLiteral("home-resume-after-damaged-profile"));

    clickInView(overlay, QStringLiteral("checkReadiness"));
    QVERIFY(overlay.playUntil([&] { return !overlay.interviews.checking(); }));
    QCOMPARE(overlay.interviews.readinessError(), QString());
    clickInView(overlay, QStringLiteral("startMeeting"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.isActive(); }));
    QCOMPARE(overlay.interviews.liveMeetingId(), ended.id.toString(QUuid::WithoutBraces));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
    QCOMPARE(aside().size(), 1);
    QFile kept(overlay.storeFolder + u'/' + aside().first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), junk);
    QCOMPARE(files.loadProfile(owner)->onboardingVersion, std::optional<qint64>(1)); // the new setup keeps it
}

void HomeViewTest::scheduledMeetingsAreListedEditedAndDeleted()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("noUpcomingMeetings")));

    // Tomorrow at noon here, scheduled in Tokyo's time zone; one without a date; one in three days.
    const QTimeZone here = QTimeZone::systemTimeZone();
    const QDate tomorrow = overlay.account.clock.now().toTimeZone(here).date().addDays(1);
    const QDateTime noon = QDateTime(tomorrow, QTime(12, 0), here).toTimeZone(QTimeZone("Asia/Tokyo"));
    const auto schedule = [&](const QString &title, std::optional<QDateTime> at, const QString &zone) {
        chooseNewMeeting(overlay, 1); // Schedule meeting
        QTRY_VERIFY(overlay.interviews.showSetup() && overlay.interviews.scheduling());
        InterviewSetup setup = overlay.interviews.setup();
        setup.meetingTitle = title;
        setup.scheduledAt = at;
        if (!zone.isEmpty()) setup.timeZoneID = zone;
        overlay.interviews.setSetup(setup);
        clickInView(overlay, QStringLiteral("saveMeeting"));
        QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.showSetup(); }));
        QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
        QTRY_VERIFY(!overlay.item(QStringLiteral("overlayWorkspace"))); // faded out, no longer over the panel
    };
    schedule(QStringLiteral("Tokyo panel"), noon, QStringLiteral("Asia/Tokyo"));
    schedule(QStringLiteral("Whenever"), std::nullopt, {});
    schedule(QStringLiteral("Later this week"), noon.addDays(2), {});

    // The strip: the next two, with the countdown of the virtual clock's now, and "View all".
    QTRY_COMPARE(cardTitles(overlay, QStringLiteral("upcomingCards")),
                 (QStringList{QStringLiteral("Tokyo panel"), QStringLiteral("Later this week")}));
    QList<QQuickItem *> countdowns = overlay.shown(QStringLiteral("cardCountdown"));
    QVERIFY(!countdowns.isEmpty());
    QCOMPARE(countdowns.first()->property("text").toString(),
             MeetingTimeLabels::countdown(noon, overlay.account.clock.now()));
    overlay.screenshot(QStringLiteral("home-upcoming-strip"));

    // View all opens the workspace: today lists nothing; tomorrow lists the Tokyo meeting by its local day.
    clickInView(overlay, QStringLiteral("viewAllButton"));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    QTRY_VERIFY(overlay.item(QStringLiteral("scheduledMeetingsWorkspace")));
    QCOMPARE(overlay.item(QStringLiteral("workspaceDayHeading"))->property("text").toString(), "Today");
    QVERIFY(overlay.item(QStringLiteral("noMeetingsScheduled")));
    QCOMPARE(cardTitles(overlay, QStringLiteral("undatedMeetings")), QStringList{QStringLiteral("Whenever")});
    // Tomorrow is picked on the month calendar, which marks the days with meetings.
    QTRY_VERIFY(overlay.item(QStringLiteral("scheduled-meetings-calendar")));
    const QString tomorrowCell = QStringLiteral("day-") + tomorrow.toString(Qt::ISODate);
    if (!overlay.item(tomorrowCell)) clickInView(overlay, QStringLiteral("nextMonth"));
    clickInView(overlay, tomorrowCell);
    QTRY_COMPARE(cardTitles(overlay, QStringLiteral("dayMeetings")), QStringList{QStringLiteral("Tokyo panel")});
    QTRY_COMPARE(overlay.item(QStringLiteral("overlayWorkspace"))->opacity(), 1.0); // faded in
    QVERIFY(overlay.item(QStringLiteral("workspaceDayHeading"))->property("text").toString() != "Today");
    overlay.screenshot(QStringLiteral("home-scheduled-workspace"));

    // Edit opens that meeting's setup to change its schedule; Cancel returns to the workspace.
    clickInView(cardButton(overlay, QStringLiteral("Tokyo panel"), QStringLiteral("editMeetingButton")));
    QTRY_COMPARE(overlay.item(QStringLiteral("setupTitle"))->property("text").toString(),
                 QStringLiteral("Edit \u2018Tokyo panel\u2019"));
    QVERIFY(overlay.interviews.scheduling());
    QVERIFY(overlay.interviews.isResuming());
    QCOMPARE(overlay.interviews.setup().meetingTitle, QStringLiteral("Tokyo panel"));
    clickInView(overlay, QStringLiteral("headerCancel"));
    QTRY_VERIFY(overlay.item(QStringLiteral("scheduledMeetingsWorkspace")));

    // Delete asks, then removes exactly that meeting. The pointer over the button shows its tooltip; the dimmed
    // question takes the pointer and the tooltip goes.
    QQuickItem *deleteButton =
        cardButton(overlay, QStringLiteral("Tokyo panel"), QStringLiteral("deleteMeetingButton"));
    QVERIFY(deleteButton);
    QCursor::setPos(overlay.window().mapToGlobal(sceneCentre(deleteButton).toPoint()));
    QTRY_VERIFY(OverlayTooltipPanel::shared()->isShowing());
    QCOMPARE(OverlayTooltipPanel::shared()->text(), QStringLiteral("Delete meeting"));
    clickInView(deleteButton);
    QTRY_VERIFY(overlay.item(QStringLiteral("confirmDeleteButton")));
    QVERIFY(OverlayTooltipPanel::screenRect(deleteButton)->contains(QCursor::pos())); // still over the button
    QTRY_VERIFY(!OverlayTooltipPanel::shared()->isShowing());
    overlay.screenshot(QStringLiteral("home-delete-question"));
    clickInView(overlay, QStringLiteral("confirmDeleteButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.interviews().size() == 2; }));
    QTRY_VERIFY(overlay.item(QStringLiteral("noMeetingsScheduled")));
    QStringList left;
    for (const InterviewRecord &record : overlay.interviews.interviews())
        left.append(record.title());
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("Later this week"), QStringLiteral("Whenever")}));
}

// A card updated in place (the list reloaded with the same meetings) shows what its meeting now has.
void HomeViewTest::cardFollowsAnInPlaceUpdate()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    InterviewSetup setup;
    setup.meetingTitle = QStringLiteral("Whenever");
    setup.scheduledForLater = true;
    InterviewRecord record(overlay.account.account->userID, setup, overlay.account.clock.now().addSecs(-60));
    InterviewFileStore files(overlay.storeFolder, overlay.key);
    QVERIFY(files.save(record).has_value());
    QVERIFY(overlay.signInAndShow());
    overlay.navigation.show(OverlayNavigation::Destination::Meetings);
    QTRY_COMPARE(cardTitles(overlay, QStringLiteral("undatedMeetings")), QStringList{QStringLiteral("Whenever")});
    QVERIFY(!overlay.item(QStringLiteral("cardDocuments")));

    // Another window of the app attached a document; the next load brings it.
    record.setup.documents = QList<MeetingDocument>{{QUuid::createUuid(), QStringLiteral("cv.pdf"), 1'000, "Text."}};
    record.updatedAt = overlay.account.clock.now();
    QVERIFY(files.save(record).has_value());
    overlay.interviews.retryStorage();
    QTRY_VERIFY(overlay.item(QStringLiteral("cardDocuments")));
}

// The pointer rests on a meeting's card in the assistant's meeting home when a settings page opens over it:
// the card, faded out under the page, keeps no tooltip over the page, although the pointer has not moved.
void HomeViewTest::pageOverTheHomeLeavesNoTooltipOfIt()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    InterviewSetup setup;
    setup.meetingTitle = QStringLiteral("Team sync");
    setup.scheduledForLater = true;
    setup.scheduledAt = overlay.account.clock.now().addDays(1);
    InterviewRecord record(overlay.account.account->userID, setup, overlay.account.clock.now().addSecs(-60));
    QVERIFY(InterviewFileStore(overlay.storeFolder, overlay.key).save(record).has_value());
    QVERIFY(overlay.signInAndShow());
    QTRY_COMPARE(cardTitles(overlay, QStringLiteral("upcomingCards")), QStringList{QStringLiteral("Team sync")});
    QQuickItem *title = overlay.item(QStringLiteral("cardTitle"));
    QVERIFY(title);
    const QRectF titleOnScreen(title->mapToGlobal(QPointF(0, 0)), title->size());
    QCursor::setPos(titleOnScreen.center().toPoint());
    QTRY_VERIFY(OverlayTooltipPanel::shared()->isShowing());
    QCOMPARE(OverlayTooltipPanel::shared()->text(), QStringLiteral("Team sync"));

    overlay.navigation.show(OverlayNavigation::Destination::Modes);
    QTRY_VERIFY([&] {
        QQuickItem *page = overlay.item(QStringLiteral("overlayWorkspace"));
        return page && page->opacity() == 1.0;
    }());
    QTRY_VERIFY(!OverlayTooltipPanel::shared()->isShowing());
    // The card is still under the pointer, beneath the page.
    QCOMPARE(QRectF(title->mapToGlobal(QPointF(0, 0)), title->size()), titleOnScreen);
    QCOMPARE(QPointF(QCursor::pos()), QPointF(titleOnScreen.center().toPoint()));
    overlay.screenshot(QStringLiteral("home-page-over-the-card"));
}

// A live test that cannot record: its reason shows once, in the checklist, on either surface.
void HomeViewTest::failedLiveTestShowsOnceWithItsChecklist()
{
    HomeOverlay overlay;
    overlay.capture->failStart =
        CaptureError{QStringLiteral("No sound server answers."), CaptureError::Kind::serverLost};
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    clickInView(overlay, QStringLiteral("runLiveTestButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.readinessError().isEmpty(); }));
    const QString error = overlay.interviews.readinessError();
    const std::function<int(QQuickItem *)> showing = [&](QQuickItem *item) {
        int count = isShown(item) && item->property("text").toString() == error ? 1 : 0;
        for (QQuickItem *child : item->childItems())
            count += showing(child);
        return count;
    };
    QTRY_COMPARE(showing(overlay.window().contentItem()), 1);
    QVERIFY(overlay.item(QStringLiteral("readinessRows")));

    overlay.navigation.show(OverlayNavigation::Destination::Meetings);
    QTRY_VERIFY(overlay.item(QStringLiteral("meetingsPage")));
    const auto checklists = [&] {
        QList<QQuickItem *> rows;
        collectShown(overlay.item(QStringLiteral("meetingsPage")), QStringLiteral("readinessRows"), rows);
        return rows.size();
    };
    QTRY_COMPARE(checklists(), 1);
    QTRY_COMPARE(showing(overlay.item(QStringLiteral("meetingsPage"))), 1);
}

// The live test on the panel as it first comes: when it ends, its result (passed or failed, and why) is in sight
// above the way on, without the user scrolling.
void HomeViewTest::liveTestResultComesIntoSight_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("passed") << false;
    QTest::newRow("failed") << true;
}

void HomeViewTest::liveTestResultComesIntoSight()
{
    QFETCH(bool, fails);
    HomeOverlay overlay(OverlayGeometry::defaultChatHeight);
    if (fails)
        overlay.capture->failStart =
            CaptureError{QStringLiteral("No sound server answers."), CaptureError::Kind::serverLost};
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    // Where the panel shows it, without scrolling first.
    QTRY_VERIFY(overlay.item(QStringLiteral("runLiveTestButton")));
    QVERIFY(wholeInSight(overlay.item(QStringLiteral("runLiveTestButton"))));
    click(overlay.item(QStringLiteral("runLiveTestButton")));
    QVERIFY(overlay.playUntil([&] {
        return !overlay.interviews.checking() &&
               (fails ? !overlay.interviews.readinessError().isEmpty() : overlay.interviews.readiness().audioWorks);
    }));
    QCOMPARE(overlay.interviews.readiness().permissionsPassed(), !fails);

    QTRY_VERIFY(overlay.item(QStringLiteral("audioReadinessRow")));
    QVERIFY(laidOut(&overlay.window()));
    QTRY_VERIFY2(wholeInSight(overlay.item(QStringLiteral("audioReadinessRow"))), "the result is below the fold");
    if (fails) {
        QQuickItem *why = overlay.item(QStringLiteral("readinessError"));
        QVERIFY(why);
        QCOMPARE(why->property("text").toString(), overlay.interviews.readinessError());
        QTRY_VERIFY2(wholeInSight(why), "the reason is below the fold");
    }
    QVERIFY(wholeInSight(overlay.item(QStringLiteral("continueAfterTestButton"))));
    QCOMPARE(overlay.item(QStringLiteral("continueAfterTestButton"))->isEnabled(), !fails);
    overlay.screenshot(fails ? QStringLiteral("home-onboarding-test-failed")
                             : QStringLiteral("home-onboarding-test-passed"));
}

// The real pointer, seen outside the control and then moved over it, opens its menu.
void HomeViewTest::newMeetingOpensWhenThePointerComesOver()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    QCursor::setPos(0, 0);
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("new-meeting")));
    QQuickItem *button = overlay.item(QStringLiteral("new-meeting"));
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!overlay.item(QStringLiteral("newMeetingMenu")));
    const QPoint centre = overlay.window().mapToGlobal(sceneCentre(button).toPoint());
    QVERIFY(!overlay.window().geometry().contains(QPoint(0, 0)));

    QCursor::setPos(centre);
    QCursor::setPos(centre + QPoint(3, 1));
    QTRY_VERIFY(overlay.item(QStringLiteral("newMeetingMenu")));
    overlay.screenshot(QStringLiteral("home-new-meeting-hover"));
}

// On the meetings home the user takes the panel down to the mini pill, which sits over the New meeting control,
// and clicks the pill: the control comes back under the resting pointer and opens nothing, even when the
// pointer is nudged; leaving it and coming back over it does open the menu.
void HomeViewTest::pillClickedBackOverTheControlOpensNoMenu()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    QCursor::setPos(0, 0);
    QVERIFY(overlay.signInAndShow());
    QVERIFY(!overlay.window().geometry().contains(QPoint(0, 0)));
    QTRY_VERIFY(overlay.item(QStringLiteral("new-meeting")));
    QTRY_VERIFY(overlay.item(QStringLiteral("new-meeting"))->isEnabled());

    clickInView(overlay, QStringLiteral("miniButton"));
    QTRY_COMPARE(overlay.window().size(), QSize(48, 48));
    QTRY_VERIFY(overlay.item(QStringLiteral("miniPillHandle")));
    clickInView(overlay, QStringLiteral("miniPillHandle"));
    QTRY_VERIFY(overlay.window().width() >= 600);
    QTRY_VERIFY(overlay.item(QStringLiteral("new-meeting")));
    QQuickItem *button = overlay.item(QStringLiteral("new-meeting"));
    QVERIFY(laidOut(&overlay.window()));
    const QPoint rest = overlay.window().mapFromGlobal(QCursor::pos());
    QVERIFY2(sceneRect(button).contains(rest), "the pointer does not rest over the control");
    // The hand on the mouse moves a little: the window sees the pointer over the control, and nothing opens.
    QCursor::setPos(QCursor::pos() + QPoint(2, 1));
    QTest::mouseMove(&overlay.window(), rest + QPoint(2, 1));
    QTRY_VERIFY(button->property("hovered").toBool());
    QVERIFY(framePainted(overlay.window()));
    QVERIFY(!overlay.item(QStringLiteral("newMeetingMenu")));
    overlay.screenshot(QStringLiteral("home-back-from-the-pill"));

    // Out of the control and back over it: now it is the user's move, and the menu opens.
    QCursor::setPos(0, 0);
    QTRY_VERIFY(!button->property("hovered").toBool());
    const QPoint centre = overlay.window().mapToGlobal(sceneCentre(button).toPoint());
    QCursor::setPos(centre);
    QCursor::setPos(centre + QPoint(3, 1));
    QTRY_VERIFY(overlay.item(QStringLiteral("newMeetingMenu")));
}

// A menu left open goes with the view it belongs to, whichever way the panel gives way: a workspace page opened
// by the toolbar's History (the same call the socket's and the tray's requests make), Settings by its shortcut,
// or the panel hidden. Back on the panel the menu stays closed.
void HomeViewTest::menuClosesWhenItsViewGoes_data()
{
    QTest::addColumn<bool>("inMeeting");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("owner");     // the item whose
    QTest::addColumn<QString>("ownerFlag"); // property says the menu is open
    for (const auto &[meeting, button, menu, owner, flag] :
         {std::tuple{false, QStringLiteral("new-meeting"), QStringLiteral("newMeetingMenu"),
                     QStringLiteral("newMeetingControl"), QStringLiteral("presented")},
          std::tuple{true, QStringLiteral("modeMenuButton"), QStringLiteral("modeMenu"),
                     QStringLiteral("modeMenuButton"), QStringLiteral("isOpen")}})
        for (const QString &route :
             {QStringLiteral("history"), QStringLiteral("settings shortcut"), QStringLiteral("hidden")})
            QTest::newRow(qPrintable(menu + QStringLiteral(", ") + route))
                << meeting << button << menu << route << owner << flag;
}

void HomeViewTest::menuClosesWhenItsViewGoes()
{
    QFETCH(bool, inMeeting);
    QFETCH(QString, button);
    QFETCH(QString, menu);
    QFETCH(QString, route);
    QFETCH(QString, owner);
    QFETCH(QString, ownerFlag);
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    QCursor::setPos(0, 0); // away from the New meeting control, which opens on the pointer's arrival
    QVERIFY(overlay.signInAndShow());
    if (inMeeting) QVERIFY(startMeetingThroughSetup(overlay.interviews, overlay.account, false));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
    QTRY_VERIFY(overlay.item(button));
    QTRY_VERIFY(overlay.item(button)->isEnabled());
    QVERIFY(laidOut(&overlay.window()));
    clickInView(overlay.item(button));
    QTRY_VERIFY(overlay.item(menu));
    QQuickItem *ownerItem = overlay.item(owner);
    QVERIFY(ownerItem && ownerItem->property(qPrintable(ownerFlag)).toBool());

    AppShortcutTarget shortcuts(overlay.appState, overlay.controller, overlay.navigation);
    if (route == QStringLiteral("history")) {
        overlay.navigation.show(OverlayNavigation::Destination::History);
        QTRY_VERIFY(overlay.item(QStringLiteral("historyPane")));
    } else if (route == QStringLiteral("settings shortcut")) {
        shortcuts.openSettings();
        QTRY_VERIFY(overlay.item(QStringLiteral("settingsWorkspace")));
    } else {
        overlay.controller.hideOverlayByUser();
        QTRY_VERIFY(!overlay.window().isVisible());
    }
    QTRY_VERIFY2(!overlay.item(menu), "the menu stays over what took its view's place");
    QVERIFY(!overlay.item(QStringLiteral("dropdownFrame")));
    QTRY_VERIFY2(!ownerItem->property(qPrintable(ownerFlag)).toBool(), "the menu's owner still has it open");
    if (route != QStringLiteral("hidden"))
        overlay.screenshot(QStringLiteral("home-%1-gone-%2").arg(menu, route.section(' ', 0, 0)));

    // Back on the panel: its view is there again, its menu closed.
    if (route == QStringLiteral("hidden"))
        shortcuts.bringOverlayToFront();
    else
        overlay.navigation.back();
    QTRY_VERIFY(overlay.window().isVisible());
    QTRY_VERIFY(overlay.item(button));
    QVERIFY(laidOut(&overlay.window()));
    QVERIFY(framePainted(overlay.window()));
    QVERIFY(!overlay.item(menu));
    QVERIFY(!overlay.item(QStringLiteral("dropdownFrame")));
    if (inMeeting) QVERIFY(overlay.interviews.isActive());
}

// The store's key sits in a locked keyring: "Recover storage" opens the keyring's prompt, and while the user
// takes their time with it the banner says what is awaited and its button rests; once unlocked, the
// meetings load.
void HomeViewTest::recoverStorageWaitsForTheKeyringPrompt()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    FakeSecretStore secrets;
    UserDefaults defaults(overlay.folder.filePath(QStringLiteral("keys.json")));
    KeychainStorage keychain(secrets, defaults);
    secrets.items_.insert({KeychainStorage::secretsService, KeychainStorage::interviewStorageKeyAccount},
                          overlay.key.toBase64());
    secrets.locked = true;
    secrets.holdUnlock = true;
    overlay.openStoreWith(keychain);
    overlay.interviews.setStorageKeyRecovery([&] { return keychain.recoverInterviewStorageKey(); });
    QVERIFY(overlay.account.signIn());
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.storageError().isEmpty(); }));
    const QString locked = overlay.interviews.storageError();
    overlay.controller.bringToFront();
    overlay.navigation.show(OverlayNavigation::Destination::Meetings);
    QTRY_VERIFY(overlay.item(QStringLiteral("storageBanner")));
    QTRY_COMPARE(overlay.item(QStringLiteral("storageBannerText"))->property("text").toString(), locked);
    // Under the banner, the content area says what the key's recovery is for.
    QTRY_VERIFY(overlay.item(QStringLiteral("homeStorageRecoveryLine")));
    QCOMPARE(overlay.item(QStringLiteral("homeStorageRecoveryLine"))->property("text").toString(),
             QStringLiteral("Recover your saved storage key to continue setup."));

    clickInView(overlay, QStringLiteral("recoverStorageButton"));
    QTRY_VERIFY(secrets.unlockPending());
    QTRY_COMPARE(overlay.item(QStringLiteral("storageBannerText"))->property("text").toString(),
                 InterviewCoordinator::keyringWaitMessage);
    QVERIFY(!overlay.item(QStringLiteral("recoverStorageButton"))->isEnabled());
    overlay.screenshot(QStringLiteral("home-recover-storage-waiting"));

    secrets.answerUnlock(true);
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.loaded(); }));
    QTRY_VERIFY(!overlay.item(QStringLiteral("storageBanner")));
}

// A file stands where the interview folder belongs. Beside "Recover storage" the banner says to press it once
// the file is moved away, and nothing under it speaks of the key; History, which has no such button, says only
// to move it away.
void HomeViewTest::fileWhereTheFolderBelongsIsToldPerView()
{
    HomeOverlay overlay;
    QFile blocker(overlay.storeFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeSecretStore secrets;
    UserDefaults defaults(overlay.folder.filePath(QStringLiteral("keys.json")));
    KeychainStorage keychain(secrets, defaults);
    overlay.openStoreWith(keychain);
    QVERIFY(overlay.account.signIn());
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.storageError().isEmpty(); }));
    overlay.controller.bringToFront();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay.window()));
    const QString inTheWay = QDir::toNativeSeparators(overlay.storeFolder) +
                             QStringLiteral(" is a file where a folder belongs; move it away");

    QTRY_VERIFY(overlay.item(QStringLiteral("storageBanner")));
    QVERIFY(overlay.item(QStringLiteral("recoverStorageButton")));
    QCOMPARE(overlay.item(QStringLiteral("storageBannerText"))->property("text").toString(),
             QStringLiteral("Meetings cannot be read or saved: ") + inTheWay +
                 QStringLiteral(", then choose Recover storage"));
    // The key is fine: nothing under the banner sends the user to recover it.
    QVERIFY(overlay.item(QStringLiteral("homeStorageRecovery")));
    QCOMPARE(shownTexts(overlay.item(QStringLiteral("homeStorageRecovery"))), QStringList());
    overlay.screenshot(QStringLiteral("home-file-where-the-folder-belongs"));

    overlay.navigation.show(OverlayNavigation::Destination::History);
    QTRY_VERIFY(overlay.item(QStringLiteral("historyError")));
    QVERIFY(!overlay.item(QStringLiteral("recoverStorageButton")));
    QCOMPARE(overlay.item(QStringLiteral("historyError"))->property("text").toString(),
             QStringLiteral("Meetings cannot be read or saved: ") + inTheWay);
    QTRY_COMPARE(overlay.item(QStringLiteral("overlayWorkspace"))->opacity(), 1.0);
    overlay.screenshot(QStringLiteral("history-file-where-the-folder-belongs"));
}

// Finishing the onboarding on a full disk: once the failure is told the page stops waiting (no spinner beside
// the retry), and the retry, with room again, finishes it.
void HomeViewTest::failedFinishStopsWaitingAndOffersARetry()
{
    HomeOverlay overlay;
    QVERIFY(overlay.signInAndShow());
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingLiveTest")));
    {
        FullDisk disk;
        clickInView(overlay, QStringLiteral("continueWithoutAudioButton"));
        QVERIFY(overlay.account.advanceUntil([&] { return !overlay.interviews.storageError().isEmpty(); }));
    }
    QTRY_VERIFY(overlay.item(QStringLiteral("onboardingFinishing")));
    QTRY_VERIFY(overlay.item(QStringLiteral("retryFinishingButton")));
    const QStringList page = shownTexts(overlay.item(QStringLiteral("onboardingFinishing")));
    QVERIFY2(!page.contains(QStringLiteral("Finishing setup…")), qPrintable(page.join(u'|')));
    QVERIFY(overlay.item(QStringLiteral("storageBanner")));
    overlay.screenshot(QStringLiteral("home-finishing-failed"));

    clickInView(overlay, QStringLiteral("retryFinishingButton"));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.interviews.onboardingComplete(); }));
    QTRY_VERIFY(!overlay.item(QStringLiteral("meetingOnboarding")));
    QTRY_VERIFY(!overlay.item(QStringLiteral("storageBanner")));
}

// An unfinished meeting whose journal was damaged from its first change on: only its first snapshot, without
// transcript or chat, could be read, and the offer to resume it does not say they are available.
void HomeViewTest::resumeOfferNamesOnlyWhatCouldBeRead()
{
    HomeOverlay overlay;
    QVERIFY(overlay.onboardedBefore());
    const QString owner = overlay.account.account->userID;
    const QDateTime at = overlay.account.clock.now().addSecs(-1'800);
    InterviewRecord left(owner, InterviewSetup{.meetingTitle = QStringLiteral("Budget call")}, at);
    left.beginSegment(at);
    InterviewFileStore files(overlay.storeFolder, overlay.key);
    QVERIFY(files.save(left)); // the first snapshot
    left.transcript.append({QStringLiteral("Said before the power cut."), at.addSecs(30), 0});
    left.messages.append({QUuid::createUuid(), InterviewRecord::Message::userRole, QStringLiteral("Asked."),
                          std::nullopt, std::nullopt});
    left.updatedAt = at.addSecs(30);
    QVERIFY(files.save(left)); // one frame of the journal
    QFile journal(files.journalPath(left.id));
    QVERIFY(journal.open(QIODevice::ReadWrite));
    QByteArray bytes = journal.readAll();
    QVERIFY(bytes.size() > 40);
    bytes[30] = char(bytes[30] ^ 0x5a); // inside the first frame's sealed body
    QVERIFY(journal.seek(0) && journal.write(bytes) == bytes.size());
    journal.close();

    QVERIFY(overlay.signInAndShow());
    QCOMPARE(overlay.interviews.recoveryID(), std::optional(left.id));
    QTRY_VERIFY(overlay.item(QStringLiteral("resumeMeetingAlert")));
    const QStringList alert = shownTexts(overlay.item(QStringLiteral("resumeMeetingAlert")));
    QVERIFY2(alert.contains(QStringLiteral("No transcript or chat of it is available. Recovery starts a new segment "
                                           "after readiness checks.")),
             qPrintable(alert.join(u'|')));
    overlay.screenshot(QStringLiteral("home-resume-offer-first-snapshot"));
}

QTEST_MAIN(HomeViewTest)
#include "tst_home_view.moc"
