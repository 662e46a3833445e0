#include "../interview/InterviewFakes.h"

#include "AppStateServices.h"
#include "QuickItems.h"
#include "TestEnvironment.h"

#include "app/AppState.h"
#include "chat/OverlayRootController.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/CloudLibrarySectionState.h"
#include "knowledge/InterviewPackImporter.h"
#include "meetingsetup/MeetingMonthCalendarModel.h"
#include "meetingsetup/MeetingSetupController.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/SymbolIcons.h"
#include "settingsui/SettingsWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The meeting setup form in the overlay's meetings workspace: scheduling in another zone through the
// calendar, the time and the zone chooser, changing and deleting that meeting, starting one after the
// readiness check, attaching documents through the chooser, and the calendar's keys.
class MeetingSetupViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scheduleEditDeleteAndStart();
    void attachingThroughTheChooser();
    void oneChooserAtATime_data();
    void oneChooserAtATime();
    void puttingTheSetupAwayClosesItsChooser();
    void modePickerShowsTheMeetingsMode_data();
    void modePickerShowsTheMeetingsMode();
    void calendarKeys_data();
    void calendarKeys();
};

namespace {

QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name, true) : nullptr;
}

// Scrolls the form so that the item is in view, as a user would before clicking it.
void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *level = item->parentItem(); level; level = level->parentItem()) {
        if (!level->inherits("QQuickFlickable")) continue;
        const QRectF area = item->mapRectToItem(level, QRectF(0, 0, item->width(), item->height()));
        const qreal contentY = level->property("contentY").toReal();
        if (area.bottom() > level->height())
            level->setProperty("contentY", contentY + area.bottom() - level->height() + 16);
        else if (area.top() < 0)
            level->setProperty("contentY", contentY + area.top() - 16);
        return;
    }
}

void clickInView(QQuickItem *item)
{
    QVERIFY2(isShown(item), "the control is not on screen");
    QTRY_VERIFY2(item->isEnabled(), "the control stays disabled");
    QQuickWindow *window = item->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    scrollIntoView(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(centre),
             qPrintable(item->objectName() + u" lies outside the window"_s));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// QTest types whole texts only into widgets.
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Types a number into a spin box and confirms it, as a user edits the hour or the minute.
void typeNumber(QQuickItem *spinBox, int value)
{
    clickInView(spinBox);
    QQuickWindow *window = spinBox->window();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeText(window, QString::number(value));
    QTest::keyClick(window, Qt::Key_Return);
}

void saveScreenshot(QQuickWindow *window, const QString &name, QQuickItem *part = nullptr)
{
    QImage image = window->grabWindow();
    if (part) {
        const QRectF area = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
        image = image.copy(area.toAlignedRect().adjusted(-8, -8, 8, 8));
    }
    QVERIFY(image.save(screenshotPath(name)));
}

// The real overlay over the central state, wired to the navigation as the app wires it, with the app's
// setup form state and controller; meeting audio and document reading are scripted.
struct SetupOverlay {
    AccountFixture account;
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    AppStateServices appServices{account};
    AppState appState{appServices.services};
    InterviewCoordinator &interviews = appServices.interviews;
    QTemporaryDir folder;
    QString storeFolder = folder.filePath(u"Interviews"_s);
    QByteArray key = QByteArray(32, 'k');
    FakeEnvironment environment;
    ScriptedImport import;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    // Made before the overlay, which reads them until it goes.
    MeetingSetupFormState form{interviews, defaults, account.clock};
    MeetingSetupController setup{interviews, form, [this]() -> QWindow * { return controller.mainWindow(); }};
    // The library page's cloud section and pack button read these as the app's singletons.
    CloudKnowledgeClient cloudKnowledge{*account.auth, account.network};
    CloudLibrarySectionState cloudSection{cloudKnowledge, appServices.knowledge, *account.auth, *account.settings};
    InterviewPackImporter packImporter{appServices.knowledge};
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};
    // The settings workspace over the same window, whose library page has a chooser of its own.
    SettingsWindowController workspace{{*account.auth, *account.settings, navigation, controller, {}}, {}};

    SetupOverlay()
    {
        interviews.setStoreOpener([this] { return std::make_unique<InterviewRepository>(storeFolder, key); });
        interviews.setEnvironment(&environment);
        interviews.setCaptureFactory([this] { return capture; });
        interviews.setDocumentImport(&import);
        QObject::connect(&interviews, &InterviewCoordinator::homeShowRequested, &navigation,
                         [this] { navigation.show(OverlayNavigation::Destination::Meetings); });
        QObject::connect(&interviews, &InterviewCoordinator::homeHideRequested, &navigation, [this] {
            if (navigation.destination() == OverlayNavigation::Destination::Meetings) navigation.back();
        });
        navigation.setLeaveWorkspace([this] { interviews.suspendSetup(); });
        controller.setNavigation(&navigation);
        controller.setInterviews(&interviews, [this] { return interviews.isActive(); });
        controller.installOverlay(QUrl(u"qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml"_s), appState);
    }
    InterviewFileStore files() const { return InterviewFileStore(storeFolder, key); }
    bool settle(const std::function<bool()> &condition) { return account.advanceUntil(condition, 100); }
    bool idle()
    {
        return settle([this] { return !interviews.transitioning() && !interviews.hasUnsavedMeetings(); });
    }
    // A returning user, signed in, with the overlay in front.
    bool onboarded()
    {
        if (!files().saveProfile(InterviewSetup{.onboardingVersion = 1}, u"user-1"_s).has_value()) return false;
        if (!account.signIn() || !account.advanceUntil([this] { return interviews.loaded(); })) return false;
        auto *rootController = window()->findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        controller.bringToFront();
        return QTest::qWaitForWindowExposed(window()) && (!focused.isEmpty() || focused.wait(10000));
    }
    QQuickWindow *window() const { return controller.mainWindow(); }
    QQuickItem *item(const QString &name) const { return shown(window(), name); }
    // The form fills the workspace's meetings page.
    bool sheetShown() const
    {
        return navigation.destination() == OverlayNavigation::Destination::Meetings && item(u"setupTitle"_s);
    }
};

} // namespace

void MeetingSetupViewTest::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s) QSKIP("needs an X display with a window manager");
}

void MeetingSetupViewTest::scheduleEditDeleteAndStart()
{
    SetupOverlay f;
    QVERIFY(f.onboarded());
    const QTimeZone tokyo("Asia/Tokyo");
    QVERIFY(QTimeZone::systemTimeZone().offsetFromUtc(f.account.clock.now()) !=
            tokyo.offsetFromUtc(f.account.clock.now()));

    // Schedule: name, date on, zone, tomorrow (in Tokyo) on the calendar, 09:30.
    f.interviews.requestSetup(std::nullopt, true);
    QTRY_VERIFY(f.sheetShown());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    QCOMPARE(f.item(u"setupTitle"_s)->property("text").toString(), u"Schedule meeting"_s);
    QVERIFY(!f.item(u"checkReadiness"_s)); // no footer while scheduling
    clickInView(f.item(u"meetingName"_s));
    typeText(f.window(), u"Design review"_s);
    QTRY_COMPARE(f.form.meetingTitle(), u"Design review"_s);
    clickInView(f.item(u"setDateAndTime"_s));
    QTRY_VERIFY(f.form.hasDate());

    QTRY_VERIFY(f.item(u"timeZoneButton"_s));
    // The time zone stands beside the date and time, clear of them.
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF zone = sceneRect(f.item(u"timeZoneButton"_s));
    QVERIFY(zone.top() < sceneRect(f.item(u"meetingDateCalendar"_s)).bottom());
    QVERIFY(zone.left() >= sceneRect(f.item(u"meetingMinute"_s)).right());
    QVERIFY(zone.left() >= sceneRect(f.item(u"meetingDateCalendar"_s)).right());
    clickInView(f.item(u"timeZoneButton"_s));
    QTRY_VERIFY(f.item(u"timeZoneSearch"_s));
    clickInView(f.item(u"timeZoneSearch"_s));
    typeText(f.window(), u"tokyo"_s);
    QTRY_VERIFY(f.item(u"zone-Asia/Tokyo"_s));
    saveScreenshot(f.window(), u"meetingsetup-zone-chooser"_s);
    clickInView(f.item(u"zone-Asia/Tokyo"_s));
    QTRY_COMPARE(f.form.timeZoneID(), u"Asia/Tokyo"_s);
    QTRY_VERIFY(!f.item(u"timeZoneChooser"_s)); // choosing closes the chooser
    QCOMPARE(f.item(u"timeZoneOffset"_s)->property("text").toString(), u"GMT+09:00"_s);

    const QDate tomorrow = f.account.clock.now().toTimeZone(tokyo).date().addDays(1);
    const QString dayName = u"day-"_s + tomorrow.toString(Qt::ISODate);
    if (!f.item(dayName)) clickInView(f.item(u"nextMonth"_s));
    QTRY_VERIFY(f.item(dayName));
    clickInView(f.item(dayName));
    QTRY_COMPARE(f.form.scheduledDay(), tomorrow.toString(Qt::ISODate));
    typeNumber(f.item(u"meetingHour"_s), 9);
    QTRY_COMPARE(f.form.hour(), 9);
    typeNumber(f.item(u"meetingMinute"_s), 30);
    QTRY_COMPARE(f.form.minute(), 30);
    QTRY_VERIFY(f.item(u"startsSummary"_s)->property("text").toString().endsWith(u"GMT+09:00"_s));
    saveScreenshot(f.window(), u"meetingsetup-form"_s);
    saveScreenshot(f.window(), u"meetingsetup-calendar"_s, f.item(u"meetingDateCalendar"_s));
    // The mode picker's list, drawn by the kit on the dark surface.
    QQuickItem *picker = f.item(u"modePicker"_s);
    clickInView(picker);
    auto *modeList = picker->property("popup").value<QObject *>();
    QTRY_VERIFY(modeList && modeList->property("opened").toBool());
    saveScreenshot(f.window(), u"meetingsetup-mode-picker"_s);
    QVERIFY(QMetaObject::invokeMethod(modeList, "close"));
    QTRY_VERIFY(!modeList->property("visible").toBool());

    clickInView(f.item(u"saveMeeting"_s));
    QVERIFY(f.settle([&] { return !f.interviews.showSetup() && !f.interviews.transitioning(); }));
    QTRY_VERIFY(!f.sheetShown());
    QCOMPARE(f.interviews.interviews().size(), 1);
    const InterviewRecord saved = f.interviews.interviews().first();
    QVERIFY(saved.isScheduled());
    QCOMPARE(saved.setup.meetingTitle, std::optional(u"Design review"_s));
    QCOMPARE(saved.setup.timeZoneID, std::optional(u"Asia/Tokyo"_s));
    QCOMPARE(saved.setup.scheduledAt->toUTC(), QDateTime(tomorrow, QTime(9, 30), tokyo).toUTC());

    // Edit: the sheet opens on the saved meeting; a new minute is saved into the same record.
    f.interviews.requestSetup(saved, true);
    QTRY_VERIFY(f.sheetShown());
    QTRY_COMPARE(f.item(u"setupTitle"_s)->property("text").toString(), u"Edit \u2018Design review\u2019"_s);
    QCOMPARE(f.form.hour(), 9);
    typeNumber(f.item(u"meetingMinute"_s), 45);
    QTRY_COMPARE(f.form.minute(), 45);
    QCOMPARE(f.item(u"saveMeeting"_s)->property("text").toString(), u"Save changes"_s);
    clickInView(f.item(u"saveMeeting"_s));
    QVERIFY(f.settle([&] { return !f.interviews.showSetup() && !f.interviews.transitioning(); }));
    QCOMPARE(f.interviews.interviews().size(), 1);
    const InterviewRecord edited = f.interviews.interviews().first();
    QCOMPARE(edited.id, saved.id);
    QCOMPARE(edited.setup.scheduledAt->toUTC(), QDateTime(tomorrow, QTime(9, 45), tokyo).toUTC());

    // Delete it, as its card does.
    f.interviews.deleteRecord(edited.id.toString(QUuid::WithoutBraces));
    QVERIFY(f.settle([&] { return f.interviews.interviews().isEmpty(); }));
    QVERIFY(f.idle());
    QVERIFY(!f.files().load(edited.id, u"user-1"_s).has_value());

    // Start now through the readiness check.
    f.capture->levels = {0.5f};
    f.interviews.requestSetup(std::nullopt, false);
    QTRY_VERIFY(f.sheetShown());
    QTRY_COMPARE(f.item(u"audioReadinessStatus"_s)->property("text").toString(), u"Waiting"_s);
    QVERIFY(!f.item(u"startMeeting"_s)->isEnabled());
    clickInView(f.item(u"checkReadiness"_s));
    QVERIFY(f.settle([&] { return f.form.readyToStart(); }));
    QTRY_VERIFY(f.item(u"readyToStart"_s));
    QTRY_COMPARE(f.item(u"audioReadinessStatus"_s)->property("text").toString(), u"Passed"_s);
    QCOMPARE(f.item(u"audioDetectionLine"_s)->property("text").toString(), u"Audio detected"_s);
    saveScreenshot(f.window(), u"meetingsetup-readiness"_s);
    saveScreenshot(f.window(), u"meetingsetup-readiness-rows"_s, f.item(u"readinessRows"_s));
    clickInView(f.item(u"startMeeting"_s));
    QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
    QTRY_VERIFY(!f.sheetShown());
}

void MeetingSetupViewTest::modePickerShowsTheMeetingsMode_data()
{
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<QString>("mode");
    QTest::newRow("start now") << false << u"coding"_s;
    QTest::newRow("schedule") << true << u"interview"_s;
}

// The picker shows the meeting's mode as soon as the form opens, not only after a later change.
void MeetingSetupViewTest::modePickerShowsTheMeetingsMode()
{
    QFETCH(bool, schedule);
    QFETCH(QString, mode);
    SetupOverlay f;
    QVERIFY(f.onboarded());
    InterviewRecord earlier(u"user-1"_s, InterviewSetup{.modeID = mode}, f.account.clock.now().addSecs(-3'600));
    earlier.setup.scheduledForLater = schedule;
    if (!schedule) earlier.endedAt = earlier.updatedAt;
    QVERIFY(f.files().save(earlier).has_value());
    f.interviews.retryStorage(); // the list as the next launch reads it
    QVERIFY(f.settle([&] { return f.interviews.loaded() && !f.interviews.interviews().isEmpty(); }));

    f.interviews.openSetup(earlier.id.toString(QUuid::WithoutBraces));
    QTRY_VERIFY(f.sheetShown());
    QCOMPARE(f.form.modeID(), mode);
    QQuickItem *picker = f.item(u"modePicker"_s);
    QVERIFY(picker);
    QTRY_COMPARE(picker->property("currentValue").toString(), mode);
    QVERIFY(!picker->property("displayText").toString().isEmpty());
}

void MeetingSetupViewTest::attachingThroughTheChooser()
{
    SetupOverlay f;
    QVERIFY(f.onboarded());
    QTemporaryDir files;
    const QString notes = files.filePath(u"notes.md"_s);
    writeFile(notes, "# Agenda\n");
    f.interviews.requestSetup(std::nullopt, false);
    QTRY_VERIFY(f.sheetShown());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    // "Attach documents" leads with its own symbol.
    QQuickItem *attach = f.item(u"attachDocuments"_s);
    QQuickItem *symbol = findItem(attach, u"buttonSymbol"_s, true);
    QVERIFY(symbol);
    QCOMPARE(symbol->property("symbol").toString(), u"doc.badge.plus"_s);
    QVERIFY(SymbolIcons::has(u"doc.badge.plus"_s));
    QVERIFY(symbol->mapToItem(attach, QPointF()).x() <= 12);
    saveScreenshot(f.window(), u"meetingsetup-attach"_s, attach);
    clickInView(f.item(u"attachDocuments"_s));
    QTRY_VERIFY(f.setup.documentPicker() && f.setup.documentPicker()->isVisible());
    QCOMPARE(f.setup.documentPicker()->windowTitle(), u"Add meeting documents"_s);
    // It opens in the home folder, not where the app was started, in the overlay's dark look.
    QVERIFY(QDir::currentPath() != QDir::homePath());
    QCOMPARE(f.setup.documentPicker()->directory().canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    const QPalette look = f.setup.documentPicker()->palette();
    QVERIFY(look.color(QPalette::Window).lightnessF() < 0.2);
    QVERIFY(look.color(QPalette::Base).lightnessF() < 0.2);
    QVERIFY(look.color(QPalette::Text).lightnessF() > 0.8);
    QTRY_VERIFY(f.setup.documentPicker()->windowHandle() && f.setup.documentPicker()->windowHandle()->isExposed());
    QVERIFY(f.setup.documentPicker()->grab().save(screenshotPath(u"meetingsetup-document-chooser"_s)));

    // Cancelled: nothing is read.
    f.setup.documentPicker()->reject();
    QTRY_VERIFY(!f.setup.documentPicker());
    QVERIFY(!f.interviews.importingDocuments());

    // Chosen: the file is read and listed with a remove button.
    clickInView(f.item(u"attachDocuments"_s));
    QTRY_VERIFY(f.setup.documentPicker() && f.setup.documentPicker()->isVisible());
    QFileDialog *picker = f.setup.documentPicker();
    // Typed into the chooser's name field, as a user would.
    picker->setDirectory(files.path());
    QLineEdit *name = picker->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(u"notes.md"_s);
    QTRY_COMPARE(picker->selectedFiles(), QStringList{notes});
    f.import.result = QList<MeetingDocument>{{QUuid::createUuid(), u"notes.md"_s, 9, u"# Agenda"_s}};
    static_cast<QDialog *>(picker)->done(QDialog::Accepted);
    QTRY_VERIFY(f.interviews.importingDocuments());
    QTRY_COMPARE(f.item(u"attachDocuments"_s)->property("text").toString(), u"Reading documents\u2026"_s);
    f.import.finish();
    QTRY_VERIFY(f.item(u"removeDocument-notes.md"_s));
    // The next chooser opens where the last file was chosen.
    clickInView(f.item(u"attachDocuments"_s));
    QTRY_VERIFY(f.setup.documentPicker() && f.setup.documentPicker()->isVisible());
    QCOMPARE(f.setup.documentPicker()->directory().canonicalPath(), QDir(files.path()).canonicalPath());
    f.setup.documentPicker()->reject();
    QTRY_VERIFY(!f.setup.documentPicker());
    // The row names the file beside a bundled symbol: no emoji (drawn as a missing glyph here).
    QQuickItem *row = f.item(u"removeDocument-notes.md"_s)->parentItem();
    QStringList texts;
    for (QQuickItem *child : row->childItems())
        if (child->property("text").isValid()) texts << child->property("text").toString();
    QVERIFY2(texts.contains(u"notes.md"_s), qPrintable(texts.join(u'|')));
    for (const QString &text : texts)
        QVERIFY2(std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }), qPrintable(text));
    saveScreenshot(f.window(), u"meetingsetup-document-row"_s);
    clickInView(f.item(u"removeDocument-notes.md"_s));
    QTRY_VERIFY(f.form.documents().isEmpty());
}

namespace {

// The choosers on screen, of any picker.
QList<QFileDialog *> choosersShown()
{
    QList<QFileDialog *> shown;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *chooser = qobject_cast<QFileDialog *>(window); chooser && chooser->isVisible()) shown << chooser;
    return shown;
}

// Presses a button as the inspection socket does: a window-modal chooser over it does not stop that.
bool press(QQuickItem *button)
{
    return button && QMetaObject::invokeMethod(button, "clicked");
}

// Has the chooser look for a file that is not there, then runs `steps` inside the loop of the box it shows, and
// closes the box. False when no box came.
bool insideFileNotFoundBox(QFileDialog *chooser, const std::function<void(QMessageBox *box)> &steps)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = chooser ? chooser->findChild<QMessageBox *>() : nullptr;
        if (!box || !box->isVisible()) return;
        poll.stop();
        steps(box);
        box->reject();
        ran = true;
    });
    poll.start();
    chooser->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(u"not-there.md"_s);
    QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return ran; }, 20000);
}

} // namespace

void MeetingSetupViewTest::oneChooserAtATime_data()
{
    QTest::addColumn<bool>("libraryFirst"); // else the meeting setup's "Attach documents"
    QTest::newRow("the meeting setup's open") << false;
    QTest::newRow("the library's open") << true;
}

// One chooser at a time in the whole app. While one is open, with the box it shows for a file that is not there
// (a loop of its own), asking again through the same button or through the other page's opens nothing: the open
// chooser's box is brought to the front, and the chooser stays as it was. Deleting it there ended the app.
void MeetingSetupViewTest::oneChooserAtATime()
{
    QFETCH(bool, libraryFirst);
    SetupOverlay f;
    QVERIFY(f.onboarded());
    const auto showLibrary = [&f] {
        f.workspace.open(SettingsTab::Tab::Knowledge);
        return QTest::qWaitFor([&f] { return press(f.item(u"settingsSegment_knowledge"_s)); }) &&
               QTest::qWaitFor([&f] { return isShown(f.item(u"addDocumentsButton"_s)); });
    };
    const auto showSetup = [&f] {
        f.interviews.requestSetup(std::nullopt, false);
        return QTest::qWaitFor([&f] { return f.sheetShown() && isShown(f.item(u"attachDocuments"_s)); });
    };
    const QString firstButton = libraryFirst ? u"addDocumentsButton"_s : u"attachDocuments"_s;
    const QString otherButton = libraryFirst ? u"attachDocuments"_s : u"addDocumentsButton"_s;
    QVERIFY(libraryFirst ? showLibrary() : showSetup());
    clickInView(f.item(firstButton));
    QFileDialog *first = libraryFirst ? f.workspace.documentPicker() : f.setup.documentPicker();
    QTRY_VERIFY(first && first->isVisible());
    const QPointer<QFileDialog> chooser(first);

    const bool boxShown = insideFileNotFoundBox(chooser, [&](QMessageBox *box) {
        const auto onlyTheFirst = [&] { return choosersShown() == QList<QFileDialog *>{chooser} && box->isVisible(); };
        QVERIFY(press(f.item(firstButton)));
        QVERIFY(onlyTheFirst());
        QSignalSpy drawn(f.window(), &QQuickWindow::frameSwapped);
        QVERIFY(libraryFirst ? showSetup() : showLibrary());
        QVERIFY(press(f.item(otherButton)));
        QVERIFY(onlyTheFirst());
        QCOMPARE(libraryFirst ? f.setup.documentPicker() : f.workspace.documentPicker(), nullptr);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
        // The whole screen: the other page drawn behind the chooser, and its box in front.
        QVERIFY(!drawn.isEmpty() || drawn.wait(10000));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            screenshotPath(libraryFirst ? u"chooser-refused-library-first"_s : u"chooser-refused-setup-first"_s)));
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(boxShown);
    // Its own loop over, the chooser is as it was; nothing else opened meanwhile.
    QVERIFY(chooser && chooser->isVisible());
    QCOMPARE(choosersShown(), QList<QFileDialog *>{chooser});
    QVERIFY(!f.interviews.importingDocuments());
    chooser->reject();
    QTRY_VERIFY(!chooser);

    // Once it is closed, the page shown opens one again.
    QVERIFY(press(f.item(otherButton)));
    QFileDialog *next = libraryFirst ? f.setup.documentPicker() : f.workspace.documentPicker();
    QTRY_VERIFY(next && next->isVisible());
    QCOMPARE(choosersShown(), QList<QFileDialog *>{next});
    next->reject();
}

// Put away while its chooser shows the box for a file that is not there, the setup takes both with it: the box
// stayed on screen over nothing.
void MeetingSetupViewTest::puttingTheSetupAwayClosesItsChooser()
{
    SetupOverlay f;
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    QTRY_VERIFY(f.sheetShown());
    clickInView(f.item(u"attachDocuments"_s));
    const QPointer<QFileDialog> chooser = f.setup.documentPicker();
    QTRY_VERIFY(chooser && chooser->isVisible());
    bool boxShownAfter = true;
    bool chooserShownAfter = true;
    QVERIFY(insideFileNotFoundBox(chooser, [&](QMessageBox *box) {
        f.navigation.back();
        boxShownAfter = box->isVisible();
        chooserShownAfter = chooser && chooser->isVisible();
    }));
    QVERIFY(!f.interviews.showSetup());
    QVERIFY(!boxShownAfter);
    QVERIFY(!chooserShownAfter);
    QTRY_VERIFY(!chooser);
    QVERIFY(choosersShown().isEmpty());
    QVERIFY(!f.interviews.importingDocuments());
}

void MeetingSetupViewTest::calendarKeys_data()
{
    QTest::addColumn<bool>("focused");  // the grid was clicked first
    QTest::addColumn<QString>("steps"); // keys, or "next" for the Next month button
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("shownMonth");
    QTest::newRow("right") << true << "Right"
                           << "2026-03-15"
                           << "2026-03-01";
    QTest::newRow("up twice leaves the month") << true << "Up Up"
                                               << "2026-02-28"
                                               << "2026-02-01";
    QTest::newRow("down") << true << "Down"
                          << "2026-03-21"
                          << "2026-03-01";
    QTest::newRow("page down, page up") << true << "PageDown PageUp"
                                        << "2026-03-14"
                                        << "2026-03-01";
    QTest::newRow("ctrl+down, ctrl+up") << true << "Ctrl+Down"
                                        << "2026-03-31"
                                        << "2026-03-01";
    QTest::newRow("ctrl+up") << true << "Ctrl+Up"
                             << "2026-03-01"
                             << "2026-03-01";
    QTest::newRow("next month twice, then right") << true << "next next Right"
                                                  << "2026-05-02"
                                                  << "2026-05-01";
    QTest::newRow("next month twice, then left") << true << "next next Left"
                                                 << "2026-04-30"
                                                 << "2026-04-01";
    QTest::newRow("home and end do nothing") << true << "Home End"
                                             << "2026-03-14"
                                             << "2026-03-01";
    QTest::newRow("no focus, no move") << false << "Right Down"
                                       << "2026-03-14"
                                       << "2026-03-01";
}

void MeetingSetupViewTest::calendarKeys()
{
    QFETCH(bool, focused);
    QFETCH(QString, steps);
    QFETCH(QString, selected);
    QFETCH(QString, shownMonth);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Meetingsetup\n"
                      "Window { width: 300; height: 330; visible: true; color: \"#202020\"\n"
                      "  MeetingMonthCalendar { x: 30; y: 20; selectedDate: \"2026-03-14\" } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *model = window->findChild<MeetingMonthCalendarModel *>();
    QVERIFY(model);
    if (focused) {
        clickInView(findItem(window->contentItem(), u"day-2026-03-14"_s, true));
        QTRY_VERIFY(findItem(window->contentItem(), u"calendarGrid"_s, true)->hasActiveFocus());
    }
    for (const QString &step : steps.split(u' ')) {
        if (step == u"next") {
            clickInView(findItem(window->contentItem(), u"nextMonth"_s, true));
            continue;
        }
        const bool ctrl = step.startsWith(u"Ctrl+"_s);
        const QString name = ctrl ? step.mid(5) : step;
        static const QHash<QString, Qt::Key> keys{{u"Right"_s, Qt::Key_Right},   {u"Left"_s, Qt::Key_Left},
                                                  {u"Up"_s, Qt::Key_Up},         {u"Down"_s, Qt::Key_Down},
                                                  {u"PageUp"_s, Qt::Key_PageUp}, {u"PageDown"_s, Qt::Key_PageDown},
                                                  {u"Home"_s, Qt::Key_Home},     {u"End"_s, Qt::Key_End}};
        QTest::keyClick(window, keys.value(name), ctrl ? Qt::ControlModifier : Qt::NoModifier);
    }
    QTRY_COMPARE(model->property("selectedDate").toString(), selected);
    QCOMPARE(model->property("visibleMonth").toString(), shownMonth);
    if (QTest::currentDataTag() == QLatin1String("next month twice, then right"))
        saveScreenshot(window, u"meetingsetup-calendar-keys"_s);
}

QTEST_MAIN(MeetingSetupViewTest)
#include "tst_meetingsetup_view.moc"
