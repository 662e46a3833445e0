/*
 * Tests meeting setup in two layers. The month grid, calendar keys, recent zones, labels and
 * readiness texts are plain functions, checked through tables of inputs and results. The calendar
 * model, the zone chooser and MeetingSetupFormState keep state, so they are driven through their
 * setters and read back from the object itself, the coordinator's setup() or the stored defaults.
 * FormFixture joins a form to a coordinator whose audio capture and document import are scripted.
 * Its open() must succeed before the form is used, settle() waits for work that ends later, and an
 * import stays open until finish() is called.
 */
#include "../interview/InterviewFakes.h"

#include "meetingsetup/MeetingCalendarKeys.h"
#include "meetingsetup/MeetingMonthCalendarModel.h"
#include "meetingsetup/MeetingMonthGrid.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "meetingsetup/MeetingSetupLabels.h"
#include "meetingsetup/MeetingTimeZoneChooserModel.h"
#include "meetingsetup/MeetingTimeZoneRecents.h"
#include "meetingsetup/ReadinessRows.h"
#include "meetingsetup/ReadinessRowsState.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The month grid, its keys, the zone chooser, the form's texts and the form over the coordinator.
class MeetingSetupTest : public QObject {
    Q_OBJECT

private slots:
    void monthGrid_data();
    void monthGrid();
    void weekdayLabelsAndTitle_data();
    void weekdayLabelsAndTitle();
    void calendarKeys_data();
    void calendarKeys();
    void calendarMarksAndFollowsSelection();
    void zoneRecents_data();
    void zoneRecents();
    void zoneChooserRemembersChoices();
    void labels_data();
    void labels();
    void readinessRow_data();
    void readinessRow();
    void readinessRowsFollowTheCheck();
    void editsDuringAnImportKeepTheDocuments_data();
    void editsDuringAnImportKeepTheDocuments();
    void readinessResultIsClearedOnlyWhereItMustBe_data();
    void readinessResultIsClearedOnlyWhereItMustBe();
    void scheduleInTheMeetingZone();
    void dateToggle();
    void readinessCycle();
    void documentPicker();
    void busyStatesDisableButtons();
};

namespace {

// Members are built in the order they stand in: the form takes the coordinator, the defaults and
// the clock, so it comes last and is destroyed first.
struct FormFixture : MeetingFixture {
    // Shared with the coordinator, so a test can change levels or startError between two checks
    // and the next check sees it.
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    // Set its result before calling finish(); that may be before or after the import was started.
    ScriptedImport import;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    MeetingSetupFormState form{interviews, defaults, account.clock};
    FormFixture()
    {
        // Hands out the same capture every time instead of a new one, which keeps the test's
        // changes in effect.
        interviews.setCaptureFactory([this] { return capture; });
        interviews.setDocumentImport(&import);
    }
    // Stores an onboarded profile, signs in and asks for the setup form, in that order, and stops
    // at the first step that fails. The result says whether the form is on show, so callers verify
    // it before going on.
    bool open(bool schedule)
    {
        if (!storeProfile(InterviewSetup{.onboardingVersion = 1}, u"user-1"_s) || !signIn()) return false;
        interviews.requestSetup(std::nullopt, schedule);
        return interviews.showSetup();
    }
};

// Each call makes a new id, so documents can be told apart even under one name. The size of 10 is
// fixed and does not follow the text.
MeetingDocument document(const QString &name)
{
    return {QUuid::createUuid(), name, 10, u"text of "_s + name};
}

} // namespace

// The number of cells is the leading blanks plus the days, rounded up to whole weeks. Any day of
// the month may be passed in: the first row uses the 14th.
void MeetingSetupTest::monthGrid_data()
{
    QTest::addColumn<QDate>("month");
    // 1 is Monday and 7 is Sunday.
    QTest::addColumn<int>("firstDay"); // Qt::DayOfWeek
    QTest::addColumn<int>("leading");
    QTest::addColumn<int>("cells");
    QTest::newRow("28 days from the first weekday") << QDate(2026, 2, 14) << 7 << 0 << 28;
    // 1 August 2026 is a Saturday, the last column when weeks start on Sunday: 6 blanks + 31 days
    // = 37, rounded up to 42.
    QTest::newRow("31 days from the last column") << QDate(2026, 8, 31) << 7 << 6 << 42;
    QTest::newRow("30 days from the first column") << QDate(2026, 11, 1) << 7 << 0 << 35;
    // The same month as in the first row, but with Monday first its opening Sunday moves to the
    // last column: 6 + 28 = 34, rounded up to 35.
    QTest::newRow("Monday first, month from a Sunday") << QDate(2026, 2, 1) << 1 << 6 << 35;
    // 1 February 2028 is a Tuesday: 1 blank + 29 days = 30, rounded up to 35.
    QTest::newRow("leap February") << QDate(2028, 2, 10) << 1 << 1 << 35;
    QTest::newRow("invalid day") << QDate() << 1 << 0 << 0;
}

void MeetingSetupTest::monthGrid()
{
    QFETCH(QDate, month);
    QFETCH(int, firstDay);
    QFETCH(int, leading);
    QFETCH(int, cells);
    const QList<std::optional<QDate>> grid = MeetingMonthGrid::dates(month, Qt::DayOfWeek(firstDay));
    QCOMPARE(grid.size(), cells);
    // An invalid day gives an empty grid, and the checks below would read past its end.
    if (cells == 0) return;
    for (int i = 0; i < leading; ++i)
        QVERIFY(!grid.at(i));
    // Every day once, in order, from the first; blanks only after the last.
    const int days = month.daysInMonth();
    for (int d = 0; d < days; ++d)
        QCOMPARE(grid.at(leading + d), std::optional(QDate(month.year(), month.month(), d + 1)));
    for (qsizetype i = leading + days; i < grid.size(); ++i)
        QVERIFY(!grid.at(i));
    // Fewer than seven blanks at the end means that no wholly empty week is added.
    QVERIFY(grid.size() - leading - days < 7);
    // Works out the weekday of the column the 1st stands in. For August 2026: (7 - 1 + 6) % 7 + 1
    // = 6, a Saturday.
    QCOMPARE(grid.at(leading)->dayOfWeek(), (firstDay - 1 + leading) % 7 + 1);
}

void MeetingSetupTest::weekdayLabelsAndTitle_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("lastLabel");
    QTest::addColumn<QString>("title");
    // Sunday and Saturday share a letter in English, so this row alone could not show a wrong
    // order; the German and Japanese rows can.
    QTest::newRow("United States, Sunday first") << "en_US"
                                                 << "S"
                                                 << "S"
                                                 << "December 2026";
    QTest::newRow("Germany, Monday first") << "de_DE"
                                           << "M"
                                           << "S"
                                           << "Dezember 2026";
    QTest::newRow("Japan, year first") << "ja_JP" << u"日"_s << u"土"_s << u"2026年12月"_s;
}

void MeetingSetupTest::weekdayLabelsAndTitle()
{
    QFETCH(QString, locale);
    QFETCH(QString, firstLabel);
    QFETCH(QString, lastLabel);
    QFETCH(QString, title);
    const QLocale language(locale);
    // The first weekday is passed in and not taken from the locale inside, so the caller can give
    // labels and grid the same one.
    const QStringList labels = MeetingMonthGrid::weekdayLabels(language, language.firstDayOfWeek());
    QCOMPARE(labels.size(), 7);
    QCOMPARE(labels.first(), firstLabel);
    QCOMPARE(labels.last(), lastLabel);
    // The 17th plays no part; only month and year show in the title.
    QCOMPARE(MeetingMonthGrid::monthTitle(QDate(2026, 12, 17), language), title);
}

// A key starts from the selection if that lies in the month on show, and otherwise from the first
// day of that month. With 14 March selected and May on show, Right gives 1 May + 1 = 2 May and
// Down gives 1 May + 7 = 8 May.
void MeetingSetupTest::calendarKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QDate>("selection");
    QTest::addColumn<QDate>("visibleMonth");
    QTest::addColumn<QDate>("expected"); // invalid: the key changes nothing
    const QDate march14(2026, 3, 14);
    const QDate may(2026, 5, 1);
    QTest::newRow("right from a day in another month")
        << int(Qt::Key_Right) << false << march14 << may << QDate(2026, 5, 2);
    QTest::newRow("down from a day in another month")
        << int(Qt::Key_Down) << false << march14 << may << QDate(2026, 5, 8);
    QTest::newRow("left leaves the month") << int(Qt::Key_Left) << false << march14 << may << QDate(2026, 4, 30);
    // Here the month on show is given as the 14th: only its month and year matter, and the move
    // starts from the selection, 14 - 7 = 7.
    QTest::newRow("up from the selection") << int(Qt::Key_Up) << false << march14 << march14 << QDate(2026, 3, 7);
    // 31 January plus a month would be 31 February, so the day is cut to the month's last, the
    // 28th.
    QTest::newRow("page down clamps the day")
        << int(Qt::Key_PageDown) << false << QDate(2026, 1, 31) << QDate(2026, 1, 1) << QDate(2026, 2, 28);
    QTest::newRow("page up clamps the day")
        << int(Qt::Key_PageUp) << false << QDate(2026, 3, 31) << QDate(2026, 3, 1) << QDate(2026, 2, 28);
    // Starts from 1 May, as the arrows do, so the selected 14th is not carried over into June.
    QTest::newRow("page down from another month")
        << int(Qt::Key_PageDown) << false << march14 << may << QDate(2026, 6, 1);
    QTest::newRow("ctrl+down: last day on show") << int(Qt::Key_Down) << true << march14 << may << QDate(2026, 5, 31);
    QTest::newRow("ctrl+up: first day on show") << int(Qt::Key_Up) << true << march14 << may << QDate(2026, 5, 1);
    // Home, End and Return yield no date at all, which is different from yielding the current
    // selection.
    QTest::newRow("home does nothing") << int(Qt::Key_Home) << false << march14 << march14 << QDate();
    QTest::newRow("end does nothing") << int(Qt::Key_End) << false << march14 << march14 << QDate();
    QTest::newRow("return does nothing") << int(Qt::Key_Return) << false << march14 << march14 << QDate();
}

void MeetingSetupTest::calendarKeys()
{
    QFETCH(int, key);
    QFETCH(bool, ctrl);
    QFETCH(QDate, selection);
    QFETCH(QDate, visibleMonth);
    QFETCH(QDate, expected);
    // Two steps: the key and its modifiers become a command, and the command is then applied to
    // the dates.
    const auto command = MeetingCalendarKeys::command(key, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    const std::optional<QDate> next = MeetingCalendarKeys::apply(command, selection, visibleMonth);
    // Turns "no change" into an invalid date, which is how the table writes it.
    QCOMPARE(next.value_or(QDate()), expected);
}

void MeetingSetupTest::calendarMarksAndFollowsSelection()
{
    // Fixes the language, so that the texts expected below do not depend on the machine's
    // settings.
    QLocale::setDefault(QLocale(u"en_US"_s));
    MeetingMonthCalendarModel calendar;
    const QTimeZone berlin("Europe/Berlin");
    calendar.setTimeZone(berlin);
    calendar.setToday(QDate(2026, 3, 10));
    calendar.setSelectedDate(QDate(2026, 3, 14));
    // Two meetings on the 20th give one mark; 23:30 in Berlin is the 21st in UTC but marks the 20th.
    calendar.setScheduledDates(
        {QDateTime(QDate(2026, 3, 20), QTime(9, 0), berlin), QDateTime(QDate(2026, 3, 20), QTime(23, 30), berlin)});
    // Looks a day up in the cells as they are at the time of the call. If the day is missing, the
    // map is empty and the check that uses it fails.
    const auto cell = [&calendar](int day) {
        for (const QVariant &entry : calendar.cells()) {
            const QVariantMap map = entry.toMap();
            if (map.value(u"day"_s).toInt() == day) return map;
        }
        return QVariantMap();
    };
    // Counts over the whole grid: had the late meeting been placed by its UTC day, the 21st would
    // be marked as well and the count would be 2.
    int marked = 0;
    for (const QVariant &entry : calendar.cells())
        marked += entry.toMap().value(u"hasMeetings"_s).toBool();
    QCOMPARE(marked, 1);
    QVERIFY(cell(20).value(u"hasMeetings"_s).toBool());
    QCOMPARE(cell(20).value(u"accessibleValue"_s).toString(), u"Meetings scheduled"_s);
    QCOMPARE(cell(10).value(u"accessibleValue"_s).toString(), u"Today"_s);
    QVERIFY(cell(14).value(u"selected"_s).toBool());

    // The month buttons move only the month on show; a key then starts from its first day and the month
    // follows the new selection.
    QSignalSpy selections(&calendar, &MeetingMonthCalendarModel::selectedDateChanged);
    calendar.showAdjacentMonth(2);
    QCOMPARE(calendar.visibleMonth(), QDate(2026, 5, 1));
    QCOMPARE(selections.size(), 0);
    // With May on show and 14 March selected, Left goes from 1 May to 30 April, and April comes on
    // show.
    QVERIFY(calendar.handleKey(Qt::Key_Left, Qt::NoModifier));
    QCOMPARE(calendar.selectedDate(), QDate(2026, 4, 30));
    QCOMPARE(calendar.visibleMonth(), QDate(2026, 4, 1));
    QCOMPARE(calendar.monthTitle(), u"April 2026"_s);
    // False tells the caller that the key was not used; selection and month stay as they are.
    QVERIFY(!calendar.handleKey(Qt::Key_Home, Qt::NoModifier));
    QCOMPARE(calendar.selectedDate(), QDate(2026, 4, 30));
    QLocale::setDefault(QLocale::c());
}

// The stored text joins zone ids with "|". The result puts the selection first and then the stored
// zones in their order, without repeats.
void MeetingSetupTest::zoneRecents_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("recent");
    // A retired id is replaced by its present name before it enters the list.
    QTest::newRow("retired name of the selection") << "Asia/Calcutta"
                                                   << "" << QStringList{"Asia/Kolkata"};
    // Of the five pieces the empty one, the unknown one and the second Europe/Paris drop out,
    // which leaves two behind the selection.
    QTest::newRow("empty, unknown and repeated pieces")
        << "America/New_York"
        << "Europe/Paris||Bad/Zone|Europe/Paris|Asia/Tokyo"
        << QStringList{"America/New_York", "Europe/Paris", "Asia/Tokyo"};
    // The selection takes one of the five places, so the last stored zone, Australia/Sydney, falls
    // out.
    QTest::newRow("five at most") << "America/New_York"
                                  << "Europe/Paris|Asia/Tokyo|Europe/Berlin|Europe/London|Australia/Sydney"
                                  << QStringList{"America/New_York", "Europe/Paris", "Asia/Tokyo", "Europe/Berlin",
                                                 "Europe/London"};
    QTest::newRow("system zone that Qt does not list") << "Etc/UTC"
                                                       << "Europe/Paris" << QStringList{"Etc/UTC", "Europe/Paris"};
    // The selection moves to the front and is not listed a second time.
    QTest::newRow("selection already stored") << "Asia/Tokyo"
                                              << "Europe/Paris|Asia/Tokyo" << QStringList{"Asia/Tokyo", "Europe/Paris"};
}

void MeetingSetupTest::zoneRecents()
{
    QFETCH(QString, selection);
    QFETCH(QString, stored);
    QFETCH(QStringList, recent);
    QCOMPARE(MeetingTimeZoneRecents::recent(selection, stored), recent);
}

void MeetingSetupTest::zoneChooserRemembersChoices()
{
    QTemporaryDir folder;
    // The file lies in the temporary folder, so no real settings are read or changed.
    UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    defaults.setValue(MeetingTimeZoneRecents::defaultsKey,
                      u"Europe/Paris|Asia/Tokyo|Europe/Berlin|Europe/London|Australia/Sydney"_s);
    MeetingTimeZoneChooserModel chooser(defaults);
    const QDateTime summer(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    chooser.setSelection(u"America/New_York"_s, summer);
    QSignalSpy chosen(&chooser, &MeetingTimeZoneChooserModel::chosen);

    chooser.choose(u"Asia/Tokyo"_s);
    // The list is built from the one before the choice: New York, Paris, Tokyo, Berlin, London.
    // Tokyo moves to the front and the others keep their order; Sydney had already been pushed out
    // by the selected New York.
    QCOMPARE(defaults.stringValue(MeetingTimeZoneRecents::defaultsKey).value_or(QString()),
             u"Asia/Tokyo|America/New_York|Europe/Paris|Europe/Berlin|Europe/London"_s);
    QCOMPARE(chosen.size(), 1);
    // Choosing the zone already selected still puts it first.
    chooser.choose(u"Europe/London"_s);
    // The first call selects London, the second finds it selected. The stored list has to be the
    // same after both, with London once and in front.
    chooser.choose(u"Europe/London"_s);
    QCOMPARE(defaults.stringValue(MeetingTimeZoneRecents::defaultsKey).value_or(QString()),
             u"Europe/London|Asia/Tokyo|America/New_York|Europe/Paris|Europe/Berlin"_s);

    // Rows show the offset at the meeting's date and check the selected zone; a search hides the recent part.
    chooser.setSelection(u"America/New_York"_s, summer);
    // The first recent row is the selected zone, which is why it must also be the checked one.
    const QVariantMap first = chooser.recentRows().first().toMap();
    QCOMPARE(first.value(u"name"_s).toString(), u"America/New York"_s);
    // The sign is U+2212, a true minus and not a hyphen. In July New York is four hours behind;
    // with a date in winter the row would show five.
    QCOMPARE(first.value(u"offset"_s).toString(), u"GMT\u221204:00"_s);
    QVERIFY(first.value(u"checked"_s).toBool());
    // Matches without regard to case, and a space finds the underscore in America/New_York.
    chooser.setQuery(u"new york"_s);
    QVERIFY(!chooser.showsRecent());
    QCOMPARE(chooser.matchRows().size(), 1);
    chooser.setQuery(u"Nowhere/At_All"_s);
    QVERIFY(chooser.matchRows().isEmpty());
}

void MeetingSetupTest::labels_data()
{
    QTest::addColumn<bool>("scheduling");
    QTest::addColumn<bool>("resuming");
    QTest::addColumn<std::optional<QString>>("name");
    // Three cases: set to true, set to false, or not known. Only true counts as scheduled when the
    // main button is chosen.
    QTest::addColumn<std::optional<bool>>("scheduledForLater");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("save");
    // Typed, because a bare std::nullopt would not match the column's type.
    const std::optional<QString> none;
    QTest::newRow("new, start now") << false << false << none << std::optional<bool>() << "Meeting setup"
                                    << "Start"
                                    << "Save meeting";
    // The name is ignored here: it shows in the title only when an existing meeting is being
    // edited in the scheduling form. The button says "Start", since a scheduled meeting has not
    // run yet.
    QTest::newRow("start a scheduled meeting")
        << false << true << std::optional<QString>("Sync") << std::optional(true) << "Meeting setup"
        << "Start"
        << "Save changes";
    QTest::newRow("resume an earlier meeting") << false << true << none << std::optional(false) << "Meeting setup"
                                               << "Resume"
                                               << "Save changes";
    QTest::newRow("resume, never scheduled") << false << true << none << std::optional<bool>() << "Meeting setup"
                                             << "Resume"
                                             << "Save changes";
    // A new meeting has nothing to edit, so the title leaves its name out even though one is
    // given.
    QTest::newRow("schedule a new meeting")
        << true << false << std::optional<QString>("Sync") << std::optional<bool>() << "Schedule meeting"
        << "Start"
        << "Save meeting";
    QTest::newRow("edit, name trimmed") << true << true << std::optional<QString>(u" \n Design review\t"_s)
                                        << std::optional(true) << u"Edit \u2018Design review\u2019"_s << "Start"
                                        << "Save changes";
    // A name of nothing but white space is treated like no name; otherwise the title would show
    // empty quotes.
    QTest::newRow("edit, blank name") << true << true << std::optional<QString>(u"  \n"_s) << std::optional(true)
                                      << "Edit meeting"
                                      << "Start"
                                      << "Save changes";
    QTest::newRow("edit, no name") << true << true << none << std::optional(true) << "Edit meeting"
                                   << "Start"
                                   << "Save changes";
}

void MeetingSetupTest::labels()
{
    QFETCH(bool, scheduling);
    QFETCH(bool, resuming);
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<bool>, scheduledForLater);
    QFETCH(QString, title);
    QFETCH(QString, primary);
    QFETCH(QString, save);
    QCOMPARE(MeetingSetupLabels::title(scheduling, resuming, name), title);
    // "Resume" needs both an existing meeting and one that is not scheduled for later. The save
    // text depends on the first alone.
    QCOMPARE(MeetingSetupLabels::primaryButton(resuming, scheduledForLater), primary);
    QCOMPARE(MeetingSetupLabels::saveButton(resuming), save);
}

void MeetingSetupTest::readinessRow_data()
{
    QTest::addColumn<bool>("checking");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("before any check") << false << false << "Waiting"
                                      << "Waiting";
    // The status on screen ends with an ellipsis, the text for screen readers does not.
    QTest::newRow("checking") << true << false << u"Checking\u2026"_s << "Checking";
    // A pass outranks a running check, so the row need not wait for the other parts of the check
    // to end.
    QTest::newRow("passed while still checking") << true << true << "Passed"
                                                 << "Passed";
    QTest::newRow("passed") << false << true << "Passed"
                            << "Passed";
}

void MeetingSetupTest::readinessRow()
{
    QFETCH(bool, checking);
    QFETCH(bool, passed);
    QFETCH(QString, status);
    QFETCH(QString, accessible);
    const ReadinessRows::State state = ReadinessRows::state(checking, passed);
    QCOMPARE(ReadinessRows::statusText(state), status);
    QCOMPARE(ReadinessRows::accessibleValue(state), accessible);
}

void MeetingSetupTest::readinessRowsFollowTheCheck()
{
    FormFixture f;
    QVERIFY(f.open(false));
    // Fetched once and kept: the same object has to follow both checks below and the change of the
    // audio switch.
    ReadinessRowsState &rows = *f.form.readinessRows();
    QVERIFY(rows.showsAudioRow());
    QCOMPARE(rows.audioState(), ReadinessRowsState::RowState::Waiting);
    QCOMPARE(rows.detectionLine(), u"No sound detected; audio capture can still be available."_s);

    // Quiet buffers: capture works, nothing heard.
    f.capture->levels = {0.0f};
    f.form.checkReadiness();
    QVERIFY(f.settle([&] { return rows.audioState() == ReadinessRowsState::RowState::Passed; }));
    QVERIFY(f.interviews.checking()); // a pass shows at once, before the check ends
    // The first check has to be over before the capture is changed for the second.
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    // The same line as before any check: a level of 0 lets the row pass but does not count as
    // sound.
    QCOMPARE(rows.detectionLine(), u"No sound detected; audio capture can still be available."_s);

    // A failing capture: the row waits and the failure shows; with audio off only the failure is left.
    f.capture->levels = {};
    f.capture->startError = u"No monitor source."_s;
    f.form.checkReadiness();
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    // The earlier pass does not outlive a new check that fails.
    QCOMPARE(rows.audioState(), ReadinessRowsState::RowState::Waiting);
    QCOMPARE(rows.errorText(), u"No monitor source."_s);
    // Takes the audio row away, and the capture's error text with it.
    f.form.setListensToAudio(false);
    QVERIFY(!rows.showsAudioRow());
    QVERIFY(rows.errorText().isEmpty());
}

// Each row makes one change while an import is open. The documents expected at the end are the
// same for all of them.
void MeetingSetupTest::editsDuringAnImportKeepTheDocuments_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("name") << "name";
    QTest::newRow("mode") << "mode";
    QTest::newRow("audio") << "audio";
    QTest::newRow("date") << "date";
    QTest::newRow("time zone") << "zone";
    QTest::newRow("removes an earlier document") << "remove";
}

void MeetingSetupTest::editsDuringAnImportKeepTheDocuments()
{
    QFETCH(QString, edit);
    FormFixture f;
    QVERIFY(f.open(true));
    const MeetingDocument earlier = document(u"earlier.md"_s);
    // Works on a copy and sets it back, so the coordinator learns of the new list through
    // setSetup().
    InterviewSetup setup = f.interviews.setup();
    setup.documents = QList<MeetingDocument>{earlier};
    f.interviews.setSetup(setup);
    // Answers at once with one file. The return value says that a picker could be shown, and the
    // files go to the completion.
    f.form.setDocumentPicker([](const QString &, const QStringList &, auto completion) {
        completion({QUrl::fromLocalFile(u"/tmp/notes.md"_s)});
        return true;
    });
    f.import.result = QList<MeetingDocument>{document(u"notes.md"_s)};
    f.form.chooseDocuments();
    // The import stays open until finish(), which leaves room for the edits below.
    QVERIFY(f.form.importing());

    // Removing waits for the import; every other field can change meanwhile.
    if (edit == "name") f.form.setMeetingTitle(u"Panel"_s);
    if (edit == "mode") f.form.setModeID(u"coding"_s);
    if (edit == "audio") f.form.setListensToAudio(false);
    if (edit == "date") f.form.setHasDate(true);
    if (edit == "zone") f.form.setTimeZone(u"Asia/Tokyo"_s);
    // The form knows documents by their id without braces. During an import the call has no
    // effect, so the earlier document is still expected afterwards.
    if (edit == "remove") f.form.removeDocument(earlier.id.toString(QUuid::WithoutBraces));
    f.import.finish();
    QVERIFY(f.settle([&] { return !f.form.importing(); }));

    QStringList names;
    for (const QVariant &entry : f.form.documents())
        names.append(entry.toMap().value(u"name"_s).toString());
    // Imported documents go behind those already there.
    QCOMPARE(names, (QStringList{u"earlier.md"_s, u"notes.md"_s}));
    QVERIFY(f.form.documentError().isEmpty());
    // The edit must still be there after the import has ended. Writing back a setup copied when
    // the import began would lose it.
    if (edit == "name") QCOMPARE(f.form.meetingTitle(), u"Panel"_s);
    if (edit == "mode") QCOMPARE(f.form.modeID(), u"coding"_s);
    if (edit == "audio") QVERIFY(!f.form.listensToAudio());
    if (edit == "date") QVERIFY(f.form.hasDate());
    if (edit == "zone") QCOMPARE(f.form.timeZoneID(), u"Asia/Tokyo"_s);
}

void MeetingSetupTest::readinessResultIsClearedOnlyWhereItMustBe_data()
{
    QTest::addColumn<QString>("change");
    // True where the change must make the passed check invalid.
    QTest::addColumn<bool>("cleared");
    QTest::newRow("name") << "name" << false;
    QTest::newRow("mode") << "mode" << false;
    QTest::newRow("date") << "date" << false;
    QTest::newRow("time zone") << "zone" << false;
    QTest::newRow("document removed") << "remove" << false;
    QTest::newRow("audio switched") << "audio" << true;
    QTest::newRow("activated, grants there") << "activated" << false;
    QTest::newRow("activated, a grant missing") << "activatedMissing" << true;
}

void MeetingSetupTest::readinessResultIsClearedOnlyWhereItMustBe()
{
    QFETCH(QString, change);
    QFETCH(bool, cleared);
    FormFixture f;
    bool grantsMissing = false;
    // The probe reads the variable when it is called, so the test can change the answer later
    // without setting a new probe.
    f.form.setGrantsMissingProbe([&] { return grantsMissing; });
    QVERIFY(f.open(false));
    const MeetingDocument earlier = document(u"earlier.md"_s);
    InterviewSetup setup = f.interviews.setup();
    setup.audioEnabled = false; // checked at once, with no capture test
    setup.documents = QList<MeetingDocument>{earlier};
    f.interviews.setSetup(setup);
    f.interviews.runReadiness(false);
    // All changes below start from a passed check; without this wait there would be nothing to
    // clear.
    QVERIFY(f.settle([&] { return f.interviews.canStart(); }));

    if (change == "name") f.form.setMeetingTitle(u"Panel"_s);
    if (change == "mode") f.form.setModeID(u"coding"_s);
    if (change == "date") f.form.setHasDate(true);
    if (change == "zone") f.form.setTimeZone(u"Asia/Tokyo"_s);
    // No import is running here, so the document really goes, and the result is kept all the same.
    if (change == "remove") f.form.removeDocument(earlier.id.toString(QUuid::WithoutBraces));
    // The setup above has audio off, so switching it on is a real change.
    if (change == "audio") f.form.setListensToAudio(true);
    // Must come before applicationActivated() for the probe to report it.
    grantsMissing = change == "activatedMissing";
    // Covers both of the last two rows, as "activatedMissing" begins the same way.
    if (change.startsWith(u"activated"_s)) f.form.applicationActivated();
    // The validated setup is what stands for a passed check; once it is gone, the check counts as
    // not done.
    QCOMPARE(!f.interviews.readiness().validatedSetup.has_value(), cleared);
}

void MeetingSetupTest::scheduleInTheMeetingZone()
{
    FormFixture f;
    QVERIFY(f.open(true));
    f.form.setHasDate(true);
    f.form.setTimeZone(u"Asia/Tokyo"_s);
    f.form.setScheduledTime(2026, 1, 6, 9, 30);
    // The setup stores a point in time: 09:30 in Tokyo, nine hours ahead, is 00:30 UTC. The form
    // turns it back into the zone's day and clock.
    QCOMPARE(*f.interviews.setup().scheduledAt, QDateTime(QDate(2026, 1, 6), QTime(0, 30), Qt::UTC));
    QCOMPARE(f.form.scheduledDay(), u"2026-01-06"_s);
    QCOMPARE(f.form.hour(), 9);
    QCOMPARE(f.form.minute(), 30);
    QCOMPARE(f.form.timeZoneOffset(), u"GMT+09:00"_s);
    // Only the start and the offset at the end are fixed; the date between them is left open.
    QVERIFY(f.form.startsSummary().startsWith(u"Starts "_s));
    QVERIFY(f.form.startsSummary().endsWith(u"GMT+09:00"_s));

    // Day and clock change separately, each keeping the other; a day the calendar cannot form changes nothing.
    f.form.setScheduledDay(u"2026-01-07"_s);
    // The day moves on by one, and 09:30 in Tokyo stays 00:30 UTC.
    QCOMPARE(*f.interviews.setup().scheduledAt, QDateTime(QDate(2026, 1, 7), QTime(0, 30), Qt::UTC));
    f.form.setScheduledClock(23, 15);
    // 23:15 - 9 hours = 14:15 UTC, still on the 7th.
    QCOMPARE(*f.interviews.setup().scheduledAt, QDateTime(QDate(2026, 1, 7), QTime(14, 15), Qt::UTC));
    // 30 February and 24:00 are both refused, so the time set before has to be unchanged after the
    // two calls.
    f.form.setScheduledTime(2026, 2, 30, 9, 0);
    f.form.setScheduledClock(24, 0);
    QCOMPARE(*f.interviews.setup().scheduledAt, QDateTime(QDate(2026, 1, 7), QTime(14, 15), Qt::UTC));

    // A zone this system does not know: times are shown and edited in the system's zone, the id stays.
    f.form.setTimeZone(u"Mars/Olympus_Mons"_s);
    QCOMPARE(f.form.timeZoneID(), u"Mars/Olympus_Mons"_s);
    // Takes the expected hour from this machine's zone, so the test holds wherever it runs.
    const QDateTime local = f.interviews.setup().scheduledAt->toTimeZone(QTimeZone::systemTimeZone());
    QCOMPARE(f.form.hour(), local.time().hour());
}

void MeetingSetupTest::dateToggle()
{
    FormFixture f;
    QVERIFY(f.open(true));
    QVERIFY(!f.form.hasDate());
    f.form.setHasDate(true);
    // Switching the date on proposes one hour from now. The fixture's clock does not move by
    // itself, so the times can be compared exactly.
    QCOMPARE(*f.interviews.setup().scheduledAt, f.account.clock.now().addSecs(3600));
    f.form.setHasDate(false);
    QVERIFY(!f.interviews.setup().scheduledAt);
    // With the clock moved on, the second switch must give a later time: the proposal is worked
    // out anew and the one removed before is not brought back.
    f.account.clock.advance(600'000);
    f.form.setHasDate(true);
    QCOMPARE(*f.interviews.setup().scheduledAt, f.account.clock.now().addSecs(3600));

    // A typed or pasted name keeps its first 300 characters.
    f.form.setMeetingTitle(QString(301, u'x'));
    QCOMPARE(f.form.meetingTitle().size(), 300);
}

void MeetingSetupTest::readinessCycle()
{
    FormFixture f;
    // Unlike the quiet buffers used elsewhere, this level is above zero.
    f.capture->levels = {0.5f};
    QVERIFY(f.open(false));
    // Before any check the form offers the check but not the start.
    QVERIFY(!f.form.readyToStart() && !f.form.primaryEnabled() && f.form.checkEnabled());
    f.form.checkReadiness();
    // Holds straight after the call, so a second check cannot be started over the first.
    QVERIFY(!f.form.checkEnabled());
    QVERIFY(f.settle([&] { return f.form.readyToStart(); }));
    QVERIFY(f.form.primaryEnabled());

    // Switching meeting audio clears a passed check; the app coming back with a grant missing does too.
    f.form.setListensToAudio(false);
    QVERIFY(!f.form.readyToStart());
    f.form.setListensToAudio(true);
    f.form.checkReadiness();
    QVERIFY(f.settle([&] { return f.form.readyToStart(); }));
    bool missing = false;
    f.form.setGrantsMissingProbe([&missing] { return missing; });
    // Coming back with every grant in place keeps the pass; only the probe's answer differs in the
    // second call below.
    f.form.applicationActivated();
    QVERIFY(f.form.readyToStart());
    missing = true;
    f.form.applicationActivated();
    QVERIFY(!f.form.readyToStart());

    // A form that goes away stops the check it started.
    f.form.checkReadiness();
    QVERIFY(f.interviews.checking());
    // Takes effect at once, so no waiting is needed before the next line.
    f.form.closed();
    QVERIFY(!f.interviews.checking());

    // Closing ends the running check but not the form's use: a new check can pass and lead to a
    // start.
    f.form.checkReadiness();
    QVERIFY(f.settle([&] { return f.form.readyToStart(); }));
    f.form.start();
    // Starting takes time, and the meeting may count as active while it is still changing over, so
    // both conditions are awaited.
    QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
    // Once the meeting runs, the setup form is no longer on show.
    QVERIFY(!f.interviews.showSetup());
}

void MeetingSetupTest::documentPicker()
{
    FormFixture f;
    QVERIFY(f.open(false));
    // No picker can be shown: the form says how to get one.
    f.form.chooseDocuments();
    // No picker has been set at this point, which the form treats as none being available.
    QCOMPARE(f.form.documentError(), MeetingSetupFormState::pickerUnavailableMessage);

    // Cancelled: nothing starts and the message goes.
    QString title;
    // An empty list means that the user cancelled. Returning true still reports that a picker was
    // shown, so the message about a missing one does not come back.
    f.form.setDocumentPicker([&title](const QString &t, const QStringList &, auto completion) {
        title = t;
        completion({});
        return true;
    });
    f.form.chooseDocuments();
    QCOMPARE(title, u"Add meeting documents"_s);
    QVERIFY(!f.form.importing());
    QVERIFY(f.form.documentError().isEmpty());

    // A failed import shows the coordinator's message.
    f.form.setDocumentPicker([](const QString &, const QStringList &, auto completion) {
        completion({QUrl::fromLocalFile(u"/tmp/a.pdf"_s)});
        return true;
    });
    f.import.result = std::unexpected(u"Use PDF, DOCX, TXT or Markdown."_s);
    f.form.chooseDocuments();
    f.import.finish();
    // The failure, too, has to end the import, or the form would stay busy.
    QVERIFY(f.settle([&] { return !f.form.importing(); }));
    QCOMPARE(f.form.documentError(), u"Use PDF, DOCX, TXT or Markdown."_s);
}

void MeetingSetupTest::busyStatesDisableButtons()
{
    FormFixture f;
    QVERIFY(f.open(true));
    // The starting point: all three are enabled, so the refusals below come from the import alone.
    QVERIFY(f.form.canAttach() && f.form.saveEnabled() && f.form.cancelEnabled());
    QCOMPARE(f.form.attachLabel(), u"Attach documents"_s);
    f.form.setDocumentPicker([](const QString &, const QStringList &, auto completion) {
        completion({QUrl::fromLocalFile(u"/tmp/a.md"_s)});
        return true;
    });
    f.form.chooseDocuments();
    QVERIFY(f.form.importing());
    QCOMPARE(f.form.attachLabel(), u"Reading documents\u2026"_s);
    // While documents are read, attaching, saving, cancelling and checking are all off.
    QVERIFY(!f.form.canAttach() && !f.form.saveEnabled() && !f.form.cancelEnabled() && !f.form.checkEnabled());
    f.form.cancel(); // refused while reading
    QVERIFY(f.interviews.showSetup());
    // Set after the import was started, which works because the result is handed over in finish().
    f.import.result = QList<MeetingDocument>{document(u"1"_s), document(u"2"_s), document(u"3"_s), document(u"4"_s),
                                             document(u"5"_s)};
    f.import.finish();
    QVERIFY(f.settle([&] { return !f.form.importing(); }));
    QVERIFY(!f.form.canAttach()); // five attached
    // Takes the id from the form's own list. Removing one leaves four, and attaching is possible
    // again.
    f.form.removeDocument(f.form.documents().first().toMap().value(u"id"_s).toString());
    QVERIFY(f.form.canAttach());
    // The same call that was refused during the import now closes the form.
    f.form.cancel();
    QVERIFY(!f.interviews.showSetup());
}

// Runs without a GUI application: the form state and the models are tested as plain objects, with
// no window or display needed.
QTEST_GUILESS_MAIN(MeetingSetupTest)
#include "tst_meetingsetup.moc"
