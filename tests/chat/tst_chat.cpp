/*
 * Checks the decisions behind a chat overlay: which rows, banners, labels, actions and history
 * entries show for given facts. Plain rule functions are tested first with literal inputs, then
 * the QObject models that wrap them are fed through their Qt properties and compared with literal
 * results or with the same rules. Where a slot has a partner ending in _data, that partner fills a
 * table and Qt Test runs the slot once per table row, fetching the columns by name. Test slots
 * build their own objects and share just the constants and helpers of the unnamed namespaces, so
 * they do not depend on running order.
 */
#include "chat/ChatColumnRules.h"
#include "chat/ChatMessagesSummary.h"
#include "chat/ChatRules.h"
#include "chat/ComposerModel.h"
#include "chat/ComposerRules.h"
#include "chat/HistoryDayGroup.h"
#include "chat/HistoryDeletion.h"
#include "chat/HistoryListModel.h"
#include "chat/HistoryPaneRules.h"
#include "chat/InterviewNoticeModel.h"
#include "chat/MessageBubbleModel.h"
#include "chat/MessageBubbleRules.h"
#include "chat/OverlayLayoutModel.h"
#include "chat/OverlayLayoutRules.h"
#include "chat/OverlayRootController.h"
#include "chat/StatusBanner.h"
#include "chat/StatusBannerModel.h"
#include "chat/ToolbarMenus.h"
#include "chat/TranscriptPaneRules.h"

#include "AccountFixture.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {
// Grouping reads the date through a function the caller passes in, so this two-field type is
// enough to test it. The name serves to make the expected layout readable.
struct Record {
    QString name;
    QDateTime createdAt;
};
// The hour defaults to noon, which keeps a date given by day alone twelve hours from either
// midnight. Tests about day boundaries pass the time explicitly.
QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}
// The lambda tells the grouping where a record keeps its date. The current time and the calendar
// are passed in too, so a result never depends on the clock of the machine.
QList<HistoryDayGroup<Record>> grouped(const QList<Record> &records, const QDateTime &now,
                                       const HistoryCalendar &calendar)
{
    return HistoryDays::group(records, now, calendar, [](const Record &record) { return record.createdAt; });
}
// A fixed zone and locale keep the expected titles the same on machines with other regional
// settings.
const HistoryCalendar utcEnglish{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
} // namespace

// Qt Test stores table cells by meta type, so a type used in addColumn and QFETCH has to be known
// to the meta type system. The macro must stand at global scope, which is why these lines come
// after the unnamed namespace is closed.
Q_DECLARE_METATYPE(StatusBannerInputs)
Q_DECLARE_METATYPE(MessageBubbleRules::Facts)
Q_DECLARE_METATYPE(MessageBubbleRules::Content)
Q_DECLARE_METATYPE(ComposerRules::CapturePhase)
Q_DECLARE_METATYPE(OverlayLayoutRules::HomeCompactInputs)
Q_DECLARE_METATYPE(OverlayLayoutRules::ColumnInputs)
Q_DECLARE_METATYPE(OverlayLayoutRules::ColumnRows)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qreal>)
Q_DECLARE_METATYPE(std::optional<QString>)

class ChatTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds its test functions as private slots, through the meta object. A slot whose
    // name ends in _data is not run as a test itself; it fills the table for the slot with the
    // same name without that ending, so the two names must be changed together.
    void historyGrouping();
    void historyTitles_data();
    void historyTitles();
    void historyTimeZoneMovesDayBoundaries();

    void bannerPrecedence_data();
    void bannerPrecedence();
    void statusFooter_data();
    void statusFooter();
    void interviewNotices();

    void bottomSpacer_data();
    void bottomSpacer();
    void scrollToLatestThreshold_data();
    void scrollToLatestThreshold();
    void furthestScroll_data();
    void furthestScroll();
    void shorterViewKeepsTheEnd_data();
    void shorterViewKeepsTheEnd();
    void meetingFocusListsTheLastTwo_data();
    void meetingFocusListsTheLastTwo();
    void showEarlierCountsTheHiddenMessages();
    void bubblesNearTheView_data();
    void bubblesNearTheView();
    void loadingDots();
    void standaloneLoadingRow_data();
    void standaloneLoadingRow();
    void messagesSummaryFollowsTheModel();

    void bubbleContent_data();
    void bubbleContent();
    void answerActions();

    void composerPlaceholder_data();
    void composerPlaceholder();
    void composerSending_data();
    void composerSending();

    void homeCompact_data();
    void homeCompact();
    void collapsedFollowsHomeCompact();
    void rootControllerKeepsTheCollapsedSettingInStep();
    void listeningLabels();
    void columnRows_data();
    void columnRows();

    void transcriptTexts();
    void pendingLine_data();
    void pendingLine();

    void statusBannerModel_data();
    void statusBannerModel();
    void statusBannerModelNotifiesOnlyChanges();
    void layoutModelReadsTheInterview();
    void composerModel_data();
    void composerModel();
    void bubbleModel_data();
    void bubbleModel();

    void historyVisibleAndOpen();
    void historyRowTexts();
    void historyListModel();
    void toolbarMenus();
    void deletionDeletesTheChosenMeeting();
};

// One input list covers the order of days, the order within a day, ties and the edge at midnight.
// The whole result is flattened to strings, so one comparison shows every difference at once.
void ChatTest::historyGrouping()
{
    QVERIFY(grouped({}, utc(2026, 12, 14), utcEnglish).isEmpty());
    // The records are out of order on purpose. "midnight" is the first instant of December 13 and
    // "just-before" the last millisecond of December 12, one millisecond apart but in different
    // groups. The two ties carry the same time and must keep their input order.
    const QList<Record> records{
        {"morning", utc(2026, 12, 14, 9)},    {"evening", utc(2026, 12, 14, 17, 30)},
        {"first-tie", utc(2026, 12, 12, 10)}, {"second-tie", utc(2026, 12, 12, 10)},
        {"midnight", utc(2026, 12, 13, 0)},   {"just-before", utc(2026, 12, 12, 23, 59, 59, 999)},
        {"future", utc(2026, 12, 20)}};
    // The current time is 18:00 on December 14, so that day is today and the 13th is yesterday.
    // December 20 lies ahead and gets a bare date as its title.
    const auto groups = grouped(records, utc(2026, 12, 14, 18), utcEnglish);
    QStringList layout;
    for (const auto &group : groups) {
        QStringList names;
        for (const Record &record : group.records)
            names << record.name;
        layout << group.title + ": " + names.join(',');
    }
    // Days run from newest to oldest, and so do the records inside a day: 17:30 stands before
    // 9:00. For December 12 that puts 23:59:59.999 first and then the ties as they were given.
    QCOMPARE(layout, (QStringList{QString::fromUtf8("December 20: future"),
                                  QString::fromUtf8("Today · December 14: evening,morning"),
                                  QString::fromUtf8("Yesterday · December 13: midnight"),
                                  QString::fromUtf8("December 12: just-before,first-tie,second-tie")}));
    // The group's day is the start of that day, not the time of one of its records: 00:00 on the
    // 14th although the records are from 9:00 and 17:30.
    QCOMPARE(groups.at(1).day, utc(2026, 12, 14, 0));
}

// The current time is a column, so a row can place a date in another year or on the day before.
// The zone stays UTC in the test function; only the language and the date order vary here.
void ChatTest::historyTitles_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("title");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The year is written when it differs from the current one: 2025 seen from 2026 gives "March
    // 4, 2025", while dates in the current year go without it.
    QTest::newRow("other year") << utc(2025, 3, 4) << utc(2026, 12, 14) << english << "March 4, 2025";
    // The two rules combine at New Year. December 31, 2026 is the day before January 1, 2027, so
    // the title says yesterday and also carries the year.
    QTest::newRow("yesterday across the year")
        << utc(2026, 12, 31) << utc(2027, 1, 1) << english << QString::fromUtf8("Yesterday · December 31, 2026");
    QTest::newRow("german order") << utc(2026, 12, 12) << utc(2026, 12, 14)
                                  << QLocale(QLocale::German, QLocale::Germany) << "12. Dezember";
    // The date follows the locale, but the word for today stays English. The row pins that
    // mixture, so translating the word means changing this expectation.
    QTest::newRow("french") << utc(2026, 12, 14) << utc(2026, 12, 14) << QLocale(QLocale::French, QLocale::France)
                            << QString::fromUtf8("Today · 14 décembre");
}

void ChatTest::historyTitles()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QLocale, locale);
    QFETCH(QString, title);
    QCOMPARE(HistoryDays::title(date, now, {QTimeZone::utc(), locale}), title);
}

// The day is decided in the calendar's zone, not in UTC. 23:30 UTC on the 12th is 01:30 on the
// 13th two hours ahead, and the current time becomes 12:00 on the 14th, so the record counts as
// yesterday. In UTC it would be two days old and be titled with December 12.
void ChatTest::historyTimeZoneMovesDayBoundaries()
{
    // The zone is given as an offset of 7200 seconds, so no daylight saving change can move the
    // boundary.
    const HistoryCalendar twoHoursAhead{QTimeZone(7200), QLocale(QLocale::English, QLocale::UnitedStates)};
    const auto groups = grouped({{"late", utc(2026, 12, 12, 23, 30)}}, utc(2026, 12, 14, 10), twoHoursAhead);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().title, QString::fromUtf8("Yesterday · December 13"));
    // The group starts at midnight in the calendar's zone, which is 22:00 UTC on the 12th.
    // Comparing with a UTC midnight would fail.
    QCOMPARE(groups.first().day, QDateTime(QDate(2026, 12, 13), QTime(0, 0), QTimeZone(7200)));
}

// Rows are built by copying an earlier input and changing a field or two, so two neighbouring rows
// show what one fact does. A change to an early input therefore reaches the later ones copied from
// it.
void ChatTest::bannerPrecedence_data()
{
    using In = StatusBannerInputs;
    using Kind = StatusBanner::Kind;
    QTest::addColumn<StatusBannerInputs>("inputs");
    QTest::addColumn<int>("kind"); // -1: the slot does not show
    QTest::addColumn<QString>("message");

    // Both a permission issue and the export prompt have cause to show here. The issue must win,
    // since there is one slot.
    In issueAndExport;
    issueAndExport.meetingMode = true;
    issueAndExport.meetingPermissionIssue = In::MeetingIssue::screenRecordingDenied;
    issueAndExport.showExportPrompt = true;
    QTest::newRow("issue before export") << issueAndExport << int(Kind::meetingPermission)
                                         << StatusBannerRules::meetingIssueText(
                                                In::MeetingIssue::screenRecordingDenied);
    In issueRefused = issueAndExport;
    issueRefused.meetingMode = false; // the refused start switched listening off
    QTest::newRow("issue after a refused start")
        << issueRefused << int(Kind::meetingPermission)
        << StatusBannerRules::meetingIssueText(In::MeetingIssue::screenRecordingDenied);
    // With the issue taken away the export prompt gets the slot. There are no notes in these
    // inputs, which selects the wording that asks to save them.
    In exportOnly = issueAndExport;
    exportOnly.meetingPermissionIssue = In::MeetingIssue::none;
    QTest::newRow("export without notes")
        << exportOnly << int(Kind::exportPrompt) << "Session ended — save meeting notes?";

    In hintScreenOff;
    hintScreenOff.meetingMode = true;
    hintScreenOff.permissionHint = QStringLiteral("Allow screen capture.");
    // The slot counts the hint only while the screen is used; what it holds does not ask.
    QTest::newRow("hint with screen use off") << hintScreenOff << -1 << QString();
    // Whether the slot opens and what it holds are two separate questions. The hint alone does not
    // open it while screen use is off; the export prompt does, and then the hint is still chosen
    // because it ranks above the export.
    In hintScreenOffExport = hintScreenOff;
    hintScreenOffExport.showExportPrompt = true;
    hintScreenOffExport.hasNotes = true;
    QTest::newRow("slot shown for the export, holding the hint")
        << hintScreenOffExport << int(Kind::permissionHint) << "Allow screen capture.";
    In hintShown = hintScreenOff;
    hintShown.usesScreen = true;
    QTest::newRow("hint with screen use") << hintShown << int(Kind::permissionHint) << "Allow screen capture.";
    // Dismissing closes the slot even though the hint text and screen use are both still there.
    In hintDismissed = hintShown;
    hintDismissed.permissionBannerDismissed = true;
    QTest::newRow("hint dismissed") << hintDismissed << -1 << QString();

    // The first message contains "ERROR" and still gives no banner, because it also says that
    // reconnecting is under way.
    In listening;
    listening.meetingMode = true;
    listening.meetingStatusMessage = QStringLiteral("Audio ERROR — Reconnecting…");
    QTest::newRow("reconnecting error") << listening << -1 << QString();
    // Adding a row copies the inputs into the table, so the same variable can be changed
    // afterwards without touching the row before.
    listening.meetingStatusMessage = QStringLiteral("Enable a sound output to listen.");
    QTest::newRow("enable") << listening << int(Kind::listeningProblem) << "Enable a sound output to listen.";
    // The same text that made a banner in the row above is ignored once listening is on.
    In listeningOn = listening;
    listeningOn.meetingListening = true;
    QTest::newRow("while listening") << listeningOn << -1 << QString();

    // The mode's name is put into the sentence in lower case: "Coding" becomes "coding".
    In suggestion;
    suggestion.suggestedModeName = QStringLiteral("Coding");
    QTest::newRow("mode suggestion") << suggestion << int(Kind::modeSuggestion)
                                     << "Sounds like coding — switch mode for better answers?";

    // System audio capture is wanted and lacks the screen recording grant, so the hint shows. Once
    // audio is active, in the next row, the hint goes although the other fields are unchanged.
    In recording;
    recording.captureSystemAudio = true;
    recording.meetingMode = true;
    recording.needsScreenRecording = true;
    recording.screenRecordingHint = QStringLiteral("Turn on capture.");
    QTest::newRow("recording hint") << recording << int(Kind::screenRecordingHint) << "Turn on capture.";
    recording.systemAudioActive = true;
    QTest::newRow("recording hint while audio flows") << recording << -1 << QString();
}

void ChatTest::bannerPrecedence()
{
    QFETCH(StatusBannerInputs, inputs);
    QFETCH(int, kind);
    QFETCH(QString, message);
    // A kind of -1 stands for a closed slot, and the other kinds are zero or more, so this one
    // comparison covers both outcomes.
    QCOMPARE(StatusBannerRules::showsBanner(inputs), kind >= 0);
    // For a closed slot the content is not compared, because the banner rule can still name a
    // banner there: it does not ask whether the slot shows.
    if (kind < 0) return;
    const auto banner = StatusBannerRules::banner(inputs);
    // The rule returns an optional. QVERIFY leaves the function when it fails, so the lines below
    // never read an empty one.
    QVERIFY(banner);
    QCOMPARE(int(banner->kind), kind);
    QCOMPARE(banner->message, message);
}

// The footer drops routine progress lines and keeps those that tell the user something new. The
// rows come in close pairs, so loosening one text match is likely to break its neighbour.
void ChatTest::statusFooter_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("saidElsewhere");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty") << "" << QStringList() << false;
    QTest::newRow("listening progress") << "Listening to the meeting…" << QStringList() << false;
    QTest::newRow("hearing") << "Hearing the meeting" << QStringList() << false;
    QTest::newRow("listening cancelled") << "Listening cancelled." << QStringList() << false;
    QTest::newRow("answering") << "Answering: what is React?" << QStringList() << false;
    QTest::newRow("ready") << "Ready — Quillet Cloud (cloud). Type below and press Enter." << QStringList() << false;
    QTest::newRow("already") << "You are already signed in on this device." << QStringList() << false;
    // This begins like the routine "Ready" line above, but the word error keeps it on screen. A
    // match on the beginning alone would swallow it.
    QTest::newRow("ready with error") << "Ready, but an error occurred" << QStringList() << true;
    QTest::newRow("sign in") << "Sign in to Quillet Cloud (Settings → Account)." << QStringList() << true;
    // Compare with the row above: both ask for a sign-in, but this one is hidden and that one is
    // shown, so the match cannot rest on the words about signing in.
    QTest::newRow("open settings") << "Open Settings (Ctrl+,) and sign in to Quillet Cloud." << QStringList() << false;
    QTest::newRow("export") << "Exported Markdown notes: /tmp/x.md" << QStringList() << true;
    // One cause is said once: what the banner or the notice says is not said again below them.
    const QString refusal = QStringLiteral("Listen needs the sound server’s output monitor to hear the meeting.");
    // The refusal is the second entry of the list, so each text said elsewhere has to be looked at
    // and not just the first.
    QTest::newRow("the refusal the banner explains")
        << refusal << QStringList{QStringLiteral("Quillet cannot record the meeting’s audio."), refusal} << false;
    // The status is only the beginning of the longer line that is already on screen. Being
    // contained in it is enough to hide the footer; equality is not needed.
    QTest::newRow("part of the notice's line")
        << "Live transcription unavailable — check your connection and try again."
        << QStringList{QStringLiteral("Live transcription unavailable — check your connection and try again. Audio "
                                      "paused; saved content is available.")}
        << false;
    // Something else being said elsewhere does not silence the footer. The two texts share no
    // cause, so both are shown.
    QTest::newRow("another cause") << "Exported Markdown notes: /tmp/x.md"
                                   << QStringList{QStringLiteral("Meeting could not be saved: disk full")} << true;
}

void ChatTest::statusFooter()
{
    QFETCH(QString, status);
    QFETCH(QStringList, saidElsewhere);
    QFETCH(bool, shown);
    // The three flags are off and there is no last message, which leaves the status text and the
    // list of texts said elsewhere to decide.
    QCOMPARE(StatusBannerRules::showsStatusFooter({status, false, false, false, std::nullopt, saidElsewhere}), shown);
}

// The inputs are filled by position: a flag that must be on for a notice at all, two texts, two
// more flags, and the texts already said elsewhere.
void ChatTest::interviewNotices()
{
    using Rules = StatusBannerRules::InterviewNoticeInputs;
    // The first flag is off, so nothing shows in spite of the text and both later flags. The next
    // check has the flag on but no cause, and that gives no notice either.
    QVERIFY(!StatusBannerRules::interviewNotice(Rules{false, QStringLiteral("disk full"), {}, true, true}));
    QVERIFY(!StatusBannerRules::interviewNotice(Rules{true, {}, {}, false, false}));
    // The text and the fourth field both ask for the line. The text wins with a red tone, and the
    // offer to end comes along whichever line was chosen.
    const auto both = StatusBannerRules::interviewNotice(Rules{true, QStringLiteral("disk full"), {}, true, true});
    QCOMPARE(both->line, "disk full");
    QCOMPARE(both->tone, StatusBannerRules::InterviewNotice::Tone::red);
    QVERIFY(both->offersEnd);
    const auto silence = StatusBannerRules::interviewNotice(Rules{true, {}, {}, true, false});
    QCOMPARE(silence->line, "No meeting audio detected. Check your audio settings.");
    // A notice can exist without a line. With the offer to end as its only cause the line stays
    // empty, so a caller has to test it before use.
    const auto endOnly = StatusBannerRules::interviewNotice(Rules{true, {}, {}, false, true});
    QVERIFY(!endOnly->line && endOnly->offersEnd);
    // A warning that the banner on screen says is left out, and with nothing else the notice goes.
    const QString refusal = QStringLiteral("Listen needs the sound server’s output monitor to hear the meeting.");
    QVERIFY(!StatusBannerRules::interviewNotice(Rules{true, {}, refusal, false, false, {refusal}}));
    // The same warning is left out here too, but the offer to end keeps the notice alive, now
    // without a line.
    const auto saidAndEnd = StatusBannerRules::interviewNotice(Rules{true, {}, refusal, false, true, {refusal}});
    QVERIFY(!saidAndEnd->line && saidAndEnd->offersEnd);
    // A different text said elsewhere leaves the warning in place, so it is the content of the
    // list that matters and not whether it is empty.
    QCOMPARE(StatusBannerRules::interviewNotice(Rules{true, {}, refusal, false, false, {"Another text."}})->line,
             refusal);

    // The steps below change this one value in turn, so their order matters: each check relies on
    // the fields left by the one before.
    StatusBannerRules::FooterInputs footer{"Error occurred", false, false, false,
                                           QStringLiteral("Error: Error occurred")};
    QVERIFY(!StatusBannerRules::showsStatusFooter(footer)); // not repeated under its own chat entry
    // Without the last message the repetition rule no longer applies. Loading is then the reason
    // the footer stays hidden, until the standalone loading row turns it on again.
    footer.lastMessageText.reset();
    footer.isLoading = true;
    QVERIFY(!StatusBannerRules::showsStatusFooter(footer));
    footer.showsStandaloneLoadingRow = true;
    QVERIFY(StatusBannerRules::showsStatusFooter(footer));
}

// The spacer is the view height minus the distance from the question's top to the end of the chat,
// never below zero and never above one view. It lets the latest question be scrolled to the top
// even when its answer is short.
void ChatTest::bottomSpacer_data()
{
    QTest::addColumn<qreal>("viewport");
    QTest::addColumn<qreal>("endBottom");
    QTest::addColumn<qreal>("questionTop");
    QTest::addColumn<bool>("hasQuestion");
    QTest::addColumn<qreal>("spacer");
    // The distance is 160 - 40 = 120, and 300 - 120 leaves 180.
    QTest::newRow("short answer fills up to one view") << 300.0 << 160.0 << 40.0 << true << 180.0;
    // Scrolling by 200 moves both positions together: -40 - (-160) is again 120, so the spacer
    // stays at 180 and does not change while the user scrolls.
    QTest::newRow("scrolled: only the difference counts") << 300.0 << -40.0 << -160.0 << true << 180.0;
    QTest::newRow("answer taller than the view") << 300.0 << 700.0 << 40.0 << true << 0.0;
    QTest::newRow("exactly one view") << 300.0 << 340.0 << 40.0 << true << 0.0;
    // Here the end lies above the question, a distance of -100. Used as it is, that would give
    // 400; the distance counts as zero instead and the spacer stops at one view, 300.
    QTest::newRow("stale question top below the end") << 300.0 << 100.0 << 200.0 << true << 300.0;
    QTest::newRow("no question to pin") << 300.0 << 160.0 << 40.0 << false << 0.0;
    QTest::newRow("not measured yet") << 0.0 << 160.0 << 40.0 << true << 0.0;
}

void ChatTest::bottomSpacer()
{
    QFETCH(qreal, viewport);
    QFETCH(qreal, endBottom);
    QFETCH(qreal, questionTop);
    QFETCH(bool, hasQuestion);
    QFETCH(qreal, spacer);
    QCOMPARE(ChatColumnRules::bottomSpacerHeight(viewport, endBottom, questionTop, hasQuestion), spacer);
}

// The end may lie up to 24 below the view before the button shows. With a view of 300, 324 still
// counts as in sight and 324.5 does not.
void ChatTest::scrollToLatestThreshold_data()
{
    QTest::addColumn<qreal>("viewport");
    QTest::addColumn<qreal>("endBottom");
    QTest::addColumn<std::optional<bool>>("shown");
    QTest::newRow("end in sight") << 300.0 << 280.0 << std::optional<bool>(false);
    QTest::newRow("exactly 24 below") << 300.0 << 324.0 << std::optional<bool>(false);
    QTest::newRow("just beyond 24") << 300.0 << 324.5 << std::optional<bool>(true);
    QTest::newRow("far below") << 300.0 << 900.0 << std::optional<bool>(true);
    // An empty result is neither yes nor no. A view of height zero has not been laid out yet, so
    // the caller keeps the flag it has.
    QTest::newRow("viewport unmeasured keeps the flag") << 0.0 << 900.0 << std::optional<bool>();
}

void ChatTest::scrollToLatestThreshold()
{
    QFETCH(qreal, viewport);
    QFETCH(qreal, endBottom);
    QFETCH(std::optional<bool>, shown);
    QCOMPARE(ChatColumnRules::showsScrollToLatest(viewport, endBottom), shown);
}

// The limit is the largest of zero, the content height minus the view of 300, and the position of
// the pinned question.
void ChatTest::furthestScroll_data()
{
    QTest::addColumn<qreal>("contentHeight");
    QTest::addColumn<std::optional<qreal>>("questionY");
    QTest::addColumn<qreal>("limit");
    const std::optional<qreal> none;
    // 1000 - 300 gives 700, which is beyond the question at 300, so the question has no effect.
    QTest::newRow("the end of a long chat") << 1000.0 << std::optional<qreal>(300) << 700.0;
    QTest::newRow("shorter than the view") << 200.0 << none << 0.0;
    // The content alone allows 500 - 300 = 200. The question at 400 has to reach the top before
    // the spacer below it has grown, so the limit is raised to 400.
    QTest::newRow("a pinned question before its spacer grows") << 500.0 << std::optional<qreal>(400) << 400.0;
}

void ChatTest::furthestScroll()
{
    QFETCH(qreal, contentHeight);
    QFETCH(std::optional<qreal>, questionY);
    QFETCH(qreal, limit);
    // The view height is fixed at 300 for the whole table.
    QCOMPARE(ChatColumnRules::maxContentY(contentHeight, 300, questionY), limit);
}

// When the view becomes shorter, the chat scrolls just far enough to keep its end visible. This
// happens only if the end was visible before, and it must not push the question out at the top.
void ChatTest::shorterViewKeepsTheEnd_data()
{
    QTest::addColumn<qreal>("endMarkerBottom");
    QTest::addColumn<qreal>("oldHeight");
    QTest::addColumn<std::optional<qreal>>("questionTop");
    QTest::addColumn<qreal>("scroll");
    const std::optional<qreal> none;
    // The view goes from `oldHeight` to 260.
    QTest::newRow("the end was in sight: it stays") << 290.0 << 300.0 << none << 30.0;
    // The end at 200 also fits into the new height of 260, so there is nothing to make up for.
    QTest::newRow("still in sight") << 200.0 << 300.0 << none << 0.0;
    QTest::newRow("out of sight before: left alone") << 400.0 << 300.0 << none << 0.0;
    QTest::newRow("a taller view") << 290.0 << 200.0 << none << 0.0;
    // The end at 290 overshoots 260 by 30. The question has 100 of room above it, so the full 30
    // is scrolled.
    QTest::newRow("the question well below the top") << 290.0 << 300.0 << std::optional<qreal>(100) << 30.0;
    QTest::newRow("a question pinned at the top stays whole") << 290.0 << 300.0 << std::optional<qreal>(0) << 0.0;
    // The wanted scroll is again 30, but after 12 the question touches the top, and the scroll
    // stops there.
    QTest::newRow("the question goes no further than the top") << 290.0 << 300.0 << std::optional<qreal>(12) << 12.0;
    // A question that is already above the top has nothing left to protect. Taking -40 as a limit
    // would scroll the wrong way, so it is ignored.
    QTest::newRow("a question above the view moves nothing") << 290.0 << 300.0 << std::optional<qreal>(-40) << 30.0;
}

void ChatTest::shorterViewKeepsTheEnd()
{
    QFETCH(qreal, endMarkerBottom);
    QFETCH(qreal, oldHeight);
    QFETCH(std::optional<qreal>, questionTop);
    QFETCH(qreal, scroll);
    QCOMPARE(ChatColumnRules::scrollToKeepEndInSight(endMarkerBottom, oldHeight, 260, questionTop), scroll);
}

// In focus mode the list starts at the second message from the end or at the latest question,
// whichever comes first. The expected value is an index into the full list, so it also equals the
// number of messages left out.
void ChatTest::meetingFocusListsTheLastTwo_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("latestQuestion");
    QTest::addColumn<bool>("focus");
    QTest::addColumn<bool>("showFull");
    QTest::addColumn<int>("first");
    QTest::newRow("three messages") << 3 << 1 << true << false << 1;
    QTest::newRow("seven messages") << 7 << 5 << true << false << 5;
    QTest::newRow("two messages") << 2 << 0 << true << false << 0;
    // The question is the last message, at index 5. Starting at 6 - 2 = 4 keeps the previous
    // answer visible until the new one begins.
    QTest::newRow("a question asked, its answer not begun") << 6 << 5 << true << false << 4;
    // Two from the end would be index 6 and would cut off the question. The start moves back to 5,
    // so question, answer and error are shown together.
    QTest::newRow("an error said under the last answer") << 8 << 5 << true << false << 5;
    // An index of -1 means no question was found. It must not be taken for a position, so the
    // plain rule applies: 4 - 2 = 2.
    QTest::newRow("no question at all") << 4 << -1 << true << false << 2;
    QTest::newRow("\"Show earlier\" pressed") << 7 << 5 << true << true << 0;
    QTest::newRow("outside meeting focus mode") << 7 << 5 << false << false << 0;
}

void ChatTest::meetingFocusListsTheLastTwo()
{
    QFETCH(int, count);
    QFETCH(int, latestQuestion);
    QFETCH(bool, focus);
    QFETCH(bool, showFull);
    QFETCH(int, first);
    QCOMPARE(ChatColumnRules::firstVisibleIndex(count, latestQuestion, focus, showFull), first);
}

void ChatTest::showEarlierCountsTheHiddenMessages()
{
    // One message needs the singular; the next check covers the plural.
    QCOMPARE(ChatColumnRules::showEarlierLabel(1), "Show 1 earlier message");
    QCOMPARE(ChatColumnRules::showEarlierLabel(4), "Show 4 earlier messages");
}

// Bubbles are made for rows within 200 of the view on either side, both edges included. With the
// view at 1000 to 1300 that is the range from 800 to 1500.
void ChatTest::bubblesNearTheView_data()
{
    QTest::addColumn<qreal>("rowTop");
    QTest::addColumn<qreal>("rowHeight");
    QTest::addColumn<bool>("made");
    // The view shows 1000 to 1300 of the content.
    QTest::newRow("in sight") << 1100.0 << 50.0 << true;
    // Both ends of this row are far outside the range, yet it covers the view. Testing whether an
    // end lies inside would miss it, so the rule has to test for overlap.
    QTest::newRow("across the whole view") << 0.0 << 5000.0 << true;
    // 700 + 100 ends exactly at 800 and is made; 600 + 199 in the next row ends at 799 and is not.
    QTest::newRow("ending 200 above") << 700.0 << 100.0 << true;
    QTest::newRow("ending further above") << 600.0 << 199.0 << false;
    QTest::newRow("starting 200 below") << 1500.0 << 100.0 << true;
    QTest::newRow("starting further below") << 1501.0 << 100.0 << false;
}

void ChatTest::bubblesNearTheView()
{
    QFETCH(qreal, rowTop);
    QFETCH(qreal, rowHeight);
    QFETCH(bool, made);
    QCOMPARE(ChatColumnRules::makesBubble(rowTop, rowHeight, 1000, 300), made);
}

// The phase moves on once every 350 and runs through 0, 1 and 2. It is computed from the time
// alone, so no counter has to be kept.
void ChatTest::loadingDots()
{
    QCOMPARE(ChatColumnRules::loadingDotsPhase(0), 0);
    QCOMPARE(ChatColumnRules::loadingDotsPhase(349), 0);
    QCOMPARE(ChatColumnRules::loadingDotsPhase(350), 1);
    QCOMPARE(ChatColumnRules::loadingDotsPhase(700), 2);
    QCOMPARE(ChatColumnRules::loadingDotsPhase(1050), 0); // wraps after three steps
    // Neither this time nor its quotient fits into 32 bits: dividing by 350 gives 4954285715,
    // which leaves 2 when divided by 3. The result may be narrowed to int only after the remainder
    // is taken.
    QCOMPARE(ChatColumnRules::loadingDotsPhase(1'734'000'000'350), int((1'734'000'000'350 / 350) % 3));
}

// The separate loading row fills the gap in which no bubble shows progress. It needs loading
// without streaming, and a last message that is not an empty answer.
void ChatTest::standaloneLoadingRow_data()
{
    QTest::addColumn<bool>("isLoading");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<bool>("hasMessages");
    QTest::addColumn<bool>("lastIsAssistant");
    QTest::addColumn<bool>("lastHasText");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty chat, loading") << true << false << false << false << false << true;
    QTest::newRow("question just asked") << true << false << true << false << true << true;
    // An answer without text already draws a loading row inside its own bubble, as the bubble
    // content table shows. A second one below it would be a duplicate.
    QTest::newRow("answer placeholder of white space") << true << false << true << true << false << false;
    // The last answer has text, so it belongs to an earlier question and shows no progress. The
    // separate row is needed again.
    QTest::newRow("previous answer has text") << true << false << true << true << true << true;
    QTest::newRow("streaming into its bubble") << true << true << true << true << false << false;
    QTest::newRow("not loading") << false << false << true << false << true << false;
}

void ChatTest::standaloneLoadingRow()
{
    QFETCH(bool, isLoading);
    QFETCH(bool, streaming);
    QFETCH(bool, hasMessages);
    QFETCH(bool, lastIsAssistant);
    QFETCH(bool, lastHasText);
    QFETCH(bool, shown);
    QCOMPARE(
        ChatColumnRules::showsStandaloneLoadingRow(isLoading, streaming, hasMessages, lastIsAssistant, lastHasText),
        shown);
}

// The summary follows a list model through its signals. Signal counts are checked as well as
// values, because a summary that announced a change for every streamed piece would pass a test of
// values alone.
void ChatTest::messagesSummaryFollowsTheModel()
{
    QStandardItemModel model;
    // A standard Qt model with these role names takes the part of the chat's message list.
    model.setItemRoleNames({{Qt::UserRole + 1, "messageId"}, {Qt::UserRole + 2, "isUser"}, {Qt::UserRole + 3, "text"}});
    // The three values are set before the row is appended, so the summary meets a finished row and
    // the filling causes no change signals. The model owns the item from then on.
    const auto add = [&model](const QString &id, bool isUser, const QString &text) {
        auto *item = new QStandardItem;
        item->setData(id, Qt::UserRole + 1);
        item->setData(isUser, Qt::UserRole + 2);
        item->setData(text, Qt::UserRole + 3);
        model.appendRow(item);
    };
    // Being declared after the model, the summary is destroyed before it.
    ChatMessagesSummary summary;
    summary.setModel(&model);
    QCOMPARE(summary.count(), 0);
    // An empty chat has no question, which is reported as row -1. The start index for the message
    // list accepts the same value as meaning none.
    QCOMPARE(summary.latestQuestionRow(), -1);

    add("Q1", true, "first?");
    add("A1", false, "one");
    add("Q2", true, "second?");
    // The spy starts after three messages, so it counts the fourth one only.
    QSignalSpy counts(&summary, &ChatMessagesSummary::countChanged);
    add("A2", false, "");
    QCOMPARE(counts.size(), 1);
    QCOMPARE(summary.count(), 4);
    // Rows count from zero: Q1, A1, Q2, A2, so the latest question is in row 2 and its answer in
    // row 3.
    QCOMPARE(summary.latestQuestionRow(), 2);
    QCOMPARE(summary.latestQuestionId(), "Q2");
    QCOMPARE(summary.latestAnswerId(), "A2");
    QVERIFY(summary.lastIsAssistant());
    QVERIFY(!summary.lastHasText());

    // Streamed text changes the last message in place: the summary changes with its first text only.
    QSignalSpy changes(&summary, &ChatMessagesSummary::summaryChanged);
    // White space is not text yet, so this change must stay silent.
    model.item(3)->setData(" \n", Qt::UserRole + 3);
    QCOMPARE(changes.size(), 0);
    // This is the step from no text to some text, and it is the one that gives a signal. The
    // longer text after it leaves the answer unchanged, so the count stays at 1.
    model.item(3)->setData(" \ntwo", Qt::UserRole + 3);
    QCOMPARE(changes.size(), 1);
    QVERIFY(summary.lastHasText());
    model.item(3)->setData(" \ntwo and more", Qt::UserRole + 3);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(summary.lastErrorText(), "");
    QCOMPARE(counts.size(), 1);
    add("E", false, "Error: offline");
    QCOMPARE(summary.lastErrorText(), "Error: offline");

    // The end of the chat moves when a message comes or goes there, not for an entry further up.
    QSignalSpy ends(&summary, &ChatMessagesSummary::lastMessageIdChanged);
    // This entry is given no text at all, so the summary also has to cope with a row that lacks
    // that role.
    auto *error = new QStandardItem;
    error->setData("E1", Qt::UserRole + 1);
    error->setData(false, Qt::UserRole + 2);
    model.insertRow(2, error);
    // The three insertions since the spy was made are A2, E and E1.
    QCOMPARE(counts.size(), 3);
    QCOMPARE(ends.size(), 0);
    // The last row is the offline error. Removing it makes A2 the end of the chat again, while the
    // entry inserted further up plays no part.
    model.removeRow(model.rowCount() - 1);
    QCOMPARE(ends.size(), 1);
    QCOMPARE(summary.lastMessageId(), "A2");

    // Clearing announces a reset of the whole model rather than the removal of rows, so the
    // summary has to handle that signal as well.
    model.clear();
    QCOMPARE(summary.count(), 0);
    QCOMPARE(summary.latestQuestionId(), QString());
}

// The first matching case decides: question, then waiting without text, then streaming, then
// finished. The facts are filled by position, so a new field in their middle would silently shift
// these rows.
void ChatTest::bubbleContent_data()
{
    using C = MessageBubbleRules::Content;
    QTest::addColumn<MessageBubbleRules::Facts>("facts");
    QTest::addColumn<C>("content");
    // isUser, response, isLoading, isStreaming, hasPayload, payloadHasSegments
    QTest::newRow("question") << MessageBubbleRules::Facts{true, "Why?", true, false, false, false} << C::questionPill;
    // Loading with no text gives the loading row whether or not the stream has begun; the next row
    // differs only in that flag.
    QTest::newRow("created, stream not begun")
        << MessageBubbleRules::Facts{false, "", true, false, false, false} << C::loadingRow;
    QTest::newRow("streaming, nothing yet")
        << MessageBubbleRules::Facts{false, "", true, true, false, false} << C::loadingRow;
    QTest::newRow("streaming text") << MessageBubbleRules::Facts{false, "Bec", true, true, false, false}
                                    << C::streamingText;
    // A payload without segments has nothing structured to draw yet, so the raw text is shown
    // until the first segment arrives.
    QTest::newRow("streaming code, no segments yet")
        << MessageBubbleRules::Facts{false, "```", true, true, true, false} << C::streamingText;
    QTest::newRow("streaming code with segments")
        << MessageBubbleRules::Facts{false, "```py", true, true, true, true} << C::structuredStreaming;
    // Once the answer is finished the payload alone decides. Unlike during streaming, missing
    // segments no longer fall back to the text.
    QTest::newRow("finished code, empty segments")
        << MessageBubbleRules::Facts{false, "", false, false, true, false} << C::structured;
    // Loading is on, but this answer has text and is not streaming. It stays as it is while
    // another answer is on its way.
    QTest::newRow("finished answer while another loads")
        << MessageBubbleRules::Facts{false, "Because.", true, false, false, false} << C::markdown;
    // Without loading, an empty answer must not show a loading row, since that would never go
    // away.
    QTest::newRow("finished empty answer")
        << MessageBubbleRules::Facts{false, "", false, false, false, false} << C::markdown;
}

void ChatTest::bubbleContent()
{
    QFETCH(MessageBubbleRules::Facts, facts);
    QFETCH(MessageBubbleRules::Content, content);
    QCOMPARE(MessageBubbleRules::content(facts), content);
}

// These rules decide what stands under an answer. The values in a call are given by position, and
// successive calls mostly change one or two of them to show which one matters.
void ChatTest::answerActions()
{
    using namespace MessageBubbleRules;
    QVERIFY(showsActionRow(Content::markdown, "Because."));
    QVERIFY(!showsActionRow(Content::markdown, "Error: the service is busy"));
    QVERIFY(showsActionRow(Content::markdown, "error: lower case is an answer")); // the prefix is case-sensitive
    QVERIFY(!showsActionRow(Content::structured, "Because."));
    QVERIFY(!showsActionRow(Content::streamingText, "Because."));

    // Retry for a cut-off answer whatever the service offers; Fix code only with the revision capability.
    const QString regenerate = QStringLiteral("regenerate");
    QCOMPARE(recovery(Content::markdown, true, {}, false, false, false), (Recovery{true, regenerate, false}));
    // The answer is cut off and can also be repaired, so both offers stand side by side. The next
    // two calls withhold the code fix: one lacks the revision capability in the last place, the
    // other has the fifth value switched on.
    QCOMPARE(recovery(Content::structured, true, {}, true, false, true), (Recovery{true, regenerate, true}));
    QCOMPARE(recovery(Content::structured, false, {}, true, false, false), Recovery{});
    QCOMPARE(recovery(Content::structured, false, {}, true, true, true), Recovery{});
    // As long as text is still arriving, or has not begun to, there is no finished answer to
    // recover, so the same facts offer nothing.
    QCOMPARE(recovery(Content::streamingText, true, {}, true, false, true), Recovery{});
    QCOMPARE(recovery(Content::loadingRow, true, {}, false, false, true), Recovery{});
    // An answer whose revision failed is offered that revision again, and is not said to be cut off.
    QCOMPARE(recovery(Content::markdown, false, "longer", false, false, false), (Recovery{false, "longer", false}));
    // Both causes hold. The failed revision replaces "regenerate" as what is tried again, and the
    // answer is still said to be cut off.
    QCOMPARE(recovery(Content::markdown, true, "shorter", false, false, false), (Recovery{true, "shorter", false}));
    QCOMPARE(recovery(Content::streamingText, false, "longer", false, false, false), Recovery{});

    // The line needs the first value off and the other three on. Each call after this one flips a
    // single value.
    QVERIFY(showsViewedScreen(false, true, true, true));
    QVERIFY(!showsViewedScreen(false, true, true, false)); // only the newest answer
    QVERIFY(!showsViewedScreen(false, false, true, true)); // screen use turned off
    QVERIFY(!showsViewedScreen(true, true, true, true));
}

// The capture phase is looked at before the chat itself, so its texts win even when there are
// messages.
void ChatTest::composerPlaceholder_data()
{
    using P = ComposerRules::CapturePhase;
    QTest::addColumn<P>("phase");
    QTest::addColumn<std::optional<QString>>("captureError");
    QTest::addColumn<bool>("hasMessages");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QString>("placeholder");
    const std::optional<QString> none;
    QTest::newRow("reading") << P::reading << none << true << false << QString::fromUtf8("Reading your screen…");
    QTest::newRow("picker open") << P::capturing << none << false << false
                                 << QString::fromUtf8("Drag over the question · Esc to cancel");
    // The error text itself becomes the placeholder. The row named "empty" has the same phase
    // without an error and gets the general wording.
    QTest::newRow("empty with error") << P::empty << std::optional<QString>("No text found on screen.") << true << false
                                      << "No text found on screen.";
    QTest::newRow("empty") << P::empty << none << true << false
                           << QString::fromUtf8("No question found — type here or capture again");
    QTest::newRow("follow-up") << P::solving << none << true << false << "Ask follow-up";
    // Messages exist, but collapsed they are out of sight, so asking for a follow-up would make no
    // sense and the first-question wording returns.
    QTest::newRow("collapsed with messages") << P::idle << none << true << true << "Ask anything";
    QTest::newRow("first question") << P::detected << none << false << false << "Ask anything";
}

void ChatTest::composerPlaceholder()
{
    QFETCH(ComposerRules::CapturePhase, phase);
    QFETCH(std::optional<QString>, captureError);
    QFETCH(bool, hasMessages);
    QFETCH(bool, collapsed);
    QFETCH(QString, placeholder);
    QCOMPARE(ComposerRules::placeholder(phase, captureError, hasMessages, collapsed), placeholder);
}

// Two answers are tested for one input: whether the button looks usable and whether a submission
// goes through. They differ in a single row, the one with a running screen capture.
void ChatTest::composerSending_data()
{
    using P = ComposerRules::CapturePhase;
    QTest::addColumn<P>("phase");
    QTest::addColumn<bool>("isLoading");
    QTest::addColumn<bool>("capturingScreen");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("submits");
    QTest::newRow("question") << P::idle << false << false << "Why?" << true << true;
    // Spaces, tabs and line breaks alone count as an empty input.
    QTest::newRow("white space only") << P::idle << false << false << " \n\t " << false << false;
    QTest::newRow("loading") << P::idle << true << false << "Why?" << false << false;
    QTest::newRow("reading the screen") << P::reading << false << false << "Why?" << false << false;
    QTest::newRow("screen capture running") << P::idle << false << true << "Why?" << true << false;
    // A capture that found nothing is over, so it does not block a typed question the way reading
    // does.
    QTest::newRow("after an empty capture") << P::empty << false << false << "Why?" << true << true;
}

void ChatTest::composerSending()
{
    QFETCH(ComposerRules::CapturePhase, phase);
    QFETCH(bool, isLoading);
    QFETCH(bool, capturingScreen);
    QFETCH(QString, input);
    QFETCH(bool, enabled);
    QFETCH(bool, submits);
    QCOMPARE(ComposerRules::sendEnabled(phase, isLoading, input), enabled);
    QCOMPARE(ComposerRules::submitAllowed(phase, isLoading, capturingScreen, input), submits);
    // These two checks do not use the row; they simply run again with each one. With the same
    // first value, quick actions appear only once there is a question to act on.
    QVERIFY(!ComposerRules::showsQuickActions(true, ""));
    QVERIFY(ComposerRules::showsQuickActions(true, "What is a closure?"));
}

// Starting from an ended meeting without chat, which wants the compact layout, each row adds a
// reason against it. Copying the base keeps the other fields equal.
void ChatTest::homeCompact_data()
{
    using In = OverlayLayoutRules::HomeCompactInputs;
    QTest::addColumn<In>("inputs");
    QTest::addColumn<bool>("compact");
    // Both named fields are spelled out so that the base does not rest on their defaults. Fields
    // left out keep the defaults of the struct.
    In ended{.hasMessages = false, .presentsDashboard = false};
    QTest::newRow("ended meeting, no chat") << ended << true;
    In dashboard = ended;
    dashboard.presentsDashboard = true;
    QTest::newRow("dashboard") << dashboard << false;
    In chat = ended;
    chat.hasMessages = true;
    QTest::newRow("with chat") << chat << false;
    // A live meeting alone does not prevent the compact layout, but a paused one does. The next
    // input takes back the pause and nothing else, which separates the two facts.
    In pausedLive = ended;
    pausedLive.meetingLive = true;
    pausedLive.paused = true;
    QTest::newRow("live meeting paused") << pausedLive << false;
    In runningLive = pausedLive;
    runningLive.paused = false;
    QTest::newRow("live meeting running") << runningLive << true;
    In listening = ended;
    listening.meetingMode = true;
    QTest::newRow("meeting mode") << listening << false;
    In notes = ended;
    notes.showNotesPanel = true;
    QTest::newRow("notes pane") << notes << false;
    In loading = ended;
    loading.showsStandaloneLoadingRow = true;
    QTest::newRow("loading row") << loading << false;
}

void ChatTest::homeCompact()
{
    QFETCH(OverlayLayoutRules::HomeCompactInputs, inputs);
    QFETCH(bool, compact);
    QCOMPARE(OverlayLayoutRules::wantsHomeCompact(inputs), compact);
}

// The result says what the collapsed setting should become, and an empty result means to leave it
// alone. A plain bool could not say that, and the user's own choice would be overwritten.
void ChatTest::collapsedFollowsHomeCompact()
{
    using OverlayLayoutRules::collapsedAfterHomeCompactChange;
    QCOMPARE(collapsedAfterHomeCompactChange(true, true, false, true), std::optional<bool>(true));
    // Leaving the compact layout opens the panel only when the chat is empty. The next call
    // differs just in having messages and changes nothing.
    QCOMPARE(collapsedAfterHomeCompactChange(false, true, false, false), std::optional<bool>(false));
    QCOMPARE(collapsedAfterHomeCompactChange(false, true, false, true), std::optional<bool>());  // chat kept
    QCOMPARE(collapsedAfterHomeCompactChange(true, false, false, false), std::optional<bool>()); // workspace
    QCOMPARE(collapsedAfterHomeCompactChange(true, true, true, false), std::optional<bool>());   // restoring
}

// The same setting is written by the controller and by the user. The steps build on each other, so
// their order is part of the test.
void ChatTest::rootControllerKeepsTheCollapsedSettingInStep()
{
    AccountFixture account;
    // The store belongs to the fixture. The controller is declared later and is therefore
    // destroyed before the settings it points to.
    SettingsStore &settings = *account.settings;
    settings.setOverlayCollapsed(false);
    OverlayRootController root;
    root.setSettings(&settings);

    root.setHasMessages(true);
    // Entering the home layout collapses the panel even though there are messages; it is only
    // leaving it that depends on them.
    root.setWantsHomeCompact(true);
    QVERIFY(settings.overlayCollapsed());
    root.setOverlayCollapsed(false); // the user opened the chat again
    root.setWantsHomeCompact(false);
    QVERIFY(!settings.overlayCollapsed());
    root.setWantsHomeCompact(true);
    // Here the user's choice arrives through the settings store and not through the controller.
    // Both ways have to be respected when the layout is left.
    settings.setOverlayCollapsed(false);
    root.setWantsHomeCompact(false); // with a chat, leaving the home layout keeps what the user chose
    QVERIFY(!settings.overlayCollapsed());

    // The chat emptied: the panel takes the home layout's choice.
    root.setWantsHomeCompact(true);
    settings.setOverlayCollapsed(false);
    // The wish for the home layout has not changed since it was set above. Losing the last message
    // has to apply it again by itself, otherwise the panel would stay open with nothing in it.
    root.setHasMessages(false);
    QVERIFY(settings.overlayCollapsed());
    // With no chat left there is no choice to protect, so leaving the home layout opens the panel
    // again.
    root.setWantsHomeCompact(false);
    QVERIFY(!settings.overlayCollapsed());

    // Without a window the measured chrome is only remembered.
    root.dockHeightMeasured(96);
    QCOMPARE(root.chromeHeight(), 96.0);
}

void ChatTest::listeningLabels()
{
    using namespace OverlayLayoutRules;
    // Unset is not the same as false. With the first two values on, false gives "Start listening"
    // and unset gives "Resume listening", so the two must not be merged.
    const std::optional<bool> unset;
    QCOMPARE(listenActionLabel(false, true, false), "Pause listening");
    QCOMPARE(listenActionLabel(true, false, unset), "Resume listening");
    QCOMPARE(listenActionLabel(true, true, false), "Start listening");
    QCOMPARE(listenActionLabel(true, true, unset), "Resume listening");
    // When the first value is off the meeting is over, and neither listening nor pausing matters
    // any more.
    QCOMPARE(meetingStateLabel(false, false, true), (MeetingStateLabel{"Saved to History", "checkmark.circle"}));
    QCOMPARE(meetingStateLabel(true, false, true).text, "Listening off"); // wins over paused
    // With listening unset the pause decides the text. The call above passes false instead, and
    // there the pause is not mentioned.
    QCOMPARE(meetingStateLabel(true, unset, true).text, "Listening paused");
    QCOMPARE(meetingStateLabel(true, true, false).text, "Listening");
    QVERIFY(meetingFocusMode(true, true));
    QVERIFY(!meetingFocusMode(true, false));
}

// All rows of the column are compared in one value, so a case also fails when something shows that
// should not.
void ChatTest::columnRows_data()
{
    using In = OverlayLayoutRules::ColumnInputs;
    using Rows = OverlayLayoutRules::ColumnRows;
    QTest::addColumn<In>("inputs");
    QTest::addColumn<Rows>("rows");
    // meetingLive, presentsDashboard, meetingHomeAvailable, overlayCollapsed, hasStatusBanner
    QTest::newRow("live meeting") << In{true, false, true, false, true} << Rows{true, true, true, false, true, false};
    QTest::newRow("ended meeting: no composer")
        << In{false, false, true, false, false} << Rows{false, true, false, false, false, false};
    // The inputs are those of the live meeting with the collapsed flag added. The first output
    // stays, the sixth comes on and the others go, the banner's cause notwithstanding.
    QTest::newRow("collapsed: chrome rows only")
        << In{true, false, true, true, true} << Rows{true, false, false, false, false, true};
    QTest::newRow("dashboard with the meeting home")
        << In{false, true, true, false, false} << Rows{false, true, false, true, false, false};
    // Only the third input differs from the row above. Without the meeting home the first output
    // takes the place of the fourth.
    QTest::newRow("dashboard before the meeting home exists")
        << In{false, true, false, false, false} << Rows{true, true, false, false, false, false};
}

void ChatTest::columnRows()
{
    QFETCH(OverlayLayoutRules::ColumnInputs, inputs);
    QFETCH(OverlayLayoutRules::ColumnRows, rows);
    QCOMPARE(OverlayLayoutRules::columnRows(inputs), rows);
}

void ChatTest::transcriptTexts()
{
    using namespace TranscriptPaneRules;
    QCOMPARE(pageSubtitle(true), "Listening paused");
    QCOMPARE(pageSubtitle(false), "Live meeting audio");
    // The placeholder text needs both no finished lines and no line in progress. Two later calls
    // supply one of these each, and either is enough to remove it.
    QCOMPARE(pageEmptyText(0, "", false),
             QString::fromUtf8("Waiting for speech from meeting audio. Your microphone is not captured."));
    QCOMPARE(pageEmptyText(0, "", true),
             QString::fromUtf8("No speech was transcribed. Resume listening to capture meeting audio."));
    QCOMPARE(pageEmptyText(0, "Remote: hello", false), std::nullopt);
    QCOMPARE(pageEmptyText(2, "", false), std::nullopt);
    QCOMPARE(miniTranscriptLine(""), QString::fromUtf8("Press Listen — then speak or wait for meeting audio"));
    // The one-line version keeps the speaker's prefix, while the pending line below strips it.
    QCOMPARE(miniTranscriptLine("Remote: hi"), "Remote: hi");
    // Listening off: no pending line even with text.
    QCOMPARE(pagePendingLine(false, "Remote: hello", std::nullopt), std::nullopt);
    QCOMPARE(pagePendingLine(true, "Remote: hello", std::nullopt), std::optional<QString>("hello"));
}

// The line in progress is trimmed, freed of one "Remote:" prefix and then compared with the last
// committed line treated the same way. If they are equal there is nothing pending, so a sentence
// is not shown twice.
void ChatTest::pendingLine_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<std::optional<QString>>("committed");
    QTest::addColumn<std::optional<QString>>("pending");
    const std::optional<QString> none;
    QTest::newRow("new line") << "  Remote: tell me more \n" << none << std::optional<QString>("tell me more");
    // After trimming and removing the prefix both sides read "so, about React". The double space
    // after the prefix and the space at the end of the committed line must not make them differ.
    QTest::newRow("repeats the committed line")
        << "Remote:  so, about React" << std::optional<QString>("so, about React ") << none;
    QTest::newRow("committed with prefix") << "so" << std::optional<QString>("Remote: so") << none;
    // What follows the first prefix is taken as spoken text, even when it looks like another
    // prefix.
    QTest::newRow("only one prefix removed") << "Remote: Remote: x" << none << std::optional<QString>("Remote: x");
    QTest::newRow("empty") << " \n " << none << none;
    // "You:" is not a prefix to strip, so "You: hi" and "hi" are different lines and the pending
    // one stays, prefix included.
    QTest::newRow("other speaker kept") << "You: hi" << std::optional<QString>("hi")
                                        << std::optional<QString>("You: hi");
}

void ChatTest::pendingLine()
{
    QFETCH(QString, latest);
    QFETCH(std::optional<QString>, committed);
    QFETCH(std::optional<QString>, pending);
    QCOMPARE(TranscriptPaneRules::pagePendingLine(true, latest, committed), pending);
}

namespace {
// Builds a meeting that ended after 1800 seconds, half an hour. A test that needs one still
// running has to clear the end itself; fields not set here keep their defaults.
HistoryRecord record(const QString &id, const QString &owner, const QDateTime &createdAt)
{
    HistoryRecord r;
    r.id = id;
    r.ownerID = owner;
    r.createdAt = createdAt;
    r.endedAt = createdAt.addSecs(1800);
    r.displayTitle = "Meeting · " + id;
    return r;
}
} // namespace

namespace {

// Sets the named properties; a misspelt name fails instead of adding a dynamic property.
bool assign(QObject &object, const QVariantMap &values)
{
    // A QVariantMap is walked in key order, not in the order it was written, so a test must not
    // count on one property being set before another. The walk stops at the first failure and
    // leaves the earlier values in place.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (object.metaObject()->indexOfProperty(it.key().toLatin1().constData()) < 0) return false;
        // Setting also fails when the value cannot be converted to the property's type, which
        // catches a wrong type in a table and not only a wrong name.
        if (!object.setProperty(it.key().toLatin1().constData(), it.value())) return false;
    }
    return true;
}

} // namespace

// The inputs are property names with values, in the form a view would bind them. The issue and the
// audio state are given as strings here, while the rules above take the issue as an enum.
void ChatTest::statusBannerModel_data()
{
    using Kind = StatusBannerModel::Kind;
    QTest::addColumn<QVariantMap>("inputs");
    QTest::addColumn<StatusBannerModel::Kind>("kind");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    const QString warning = "exclamationmark.triangle.fill";
    const QString info = "info.circle.fill";
    // Without a banner the accent still has a defined value and the texts are empty, so a view
    // bound to them never reads something undefined.
    QTest::newRow("nothing") << QVariantMap{} << Kind::None << "accentBlue"
                             << ""
                             << ""
                             << "";
    QTest::newRow("sound server problem")
        << QVariantMap{{"meetingMode", true}, {"meetingPermissionIssue", "screenRecordingDenied"}}
        << Kind::MeetingPermission << "orange" << warning << "Open Settings"
        << "Retry";
    QTest::newRow("permission hint") << QVariantMap{{"meetingMode", true},
                                                    {"usesScreen", true},
                                                    {"permissionHint", "Allow the screen."}}
                                     << Kind::PermissionHint << "brandMist" << info << "Permissions"
                                     << "Dismiss";
    // Only the dismissal differs from the row above, and everything returns to the values of a
    // model without a banner.
    QTest::newRow("dismissed hint") << QVariantMap{{"meetingMode", true},
                                                   {"usesScreen", true},
                                                   {"permissionHint", "Allow the screen."},
                                                   {"permissionBannerDismissed", true}}
                                    << Kind::None << "accentBlue"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("listening problem") << QVariantMap{{"meetingMode", true},
                                                      {"meetingStatusMessage", "Listening error: no device"}}
                                       << Kind::ListeningProblem << "orange" << warning << "Retry"
                                       << "Stop";
    // This row and the next differ in the audio state alone. The kind stays the same, but the
    // first button changes from "Open Settings" to "Settings".
    QTest::newRow("audio nudge needing the screen") << QVariantMap{{"showMeetingAudioNudge", true},
                                                                   {"meetingAudioBannerMessage", "No audio yet."},
                                                                   {"meetingAudioState", "needsScreenRecording"}}
                                                    << Kind::MeetingAudio << "accentBlue" << info << "Open Settings"
                                                    << "Dismiss";
    QTest::newRow("audio nudge") << QVariantMap{{"showMeetingAudioNudge", true},
                                                {"meetingAudioBannerMessage", "No audio yet."},
                                                {"meetingAudioState", "ready"}}
                                 << Kind::MeetingAudio << "accentBlue" << info << "Settings"
                                 << "Dismiss";
    // An id that matches no mode yields no name to suggest, so it gives no banner rather than one
    // with a gap in its sentence.
    QTest::newRow("unknown suggested mode")
        << QVariantMap{{"suggestedModeId", "no-such-mode"}} << Kind::None << "accentBlue"
        << ""
        << ""
        << "";
    QTest::newRow("export with notes") << QVariantMap{{"showExportPrompt", true}, {"hasNotes", true}}
                                       << Kind::ExportPrompt << "accentBlue" << info << "Export notes"
                                       << "View notes";
    QTest::newRow("screen hint") << QVariantMap{{"captureSystemAudio", true},
                                                {"meetingMode", true},
                                                {"needsScreenRecording", true},
                                                {"screenRecordingHint", "Grant the screen."}}
                                 << Kind::ScreenRecordingHint << "accentBlue" << info << "Open Settings"
                                 << "Dismiss";
}

void ChatTest::statusBannerModel()
{
    QFETCH(QVariantMap, inputs);
    QFETCH(StatusBannerModel::Kind, kind);
    QFETCH(QString, accent);
    QFETCH(QString, symbol);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    StatusBannerModel model;
    QVERIFY(assign(model, inputs));
    QCOMPARE(model.kind(), kind);
    QCOMPARE(model.shown(), kind != StatusBannerModel::Kind::None);
    // The table names the accent and the model returns a colour, so the name goes through the same
    // lookup before the two are compared.
    QCOMPARE(model.accent(), ChatRules::accentColor(accent));
    QCOMPARE(model.symbol(), symbol);
    QCOMPARE(model.primaryTitle(), primary);
    QCOMPARE(model.secondaryTitle(), secondary);
    // The view sees exactly what the rule decides from the same facts.
    const auto banner = StatusBannerRules::banner(model.inputs());
    // The model must not word anything on its own. Where the rule gives no banner, its message has
    // to be empty.
    QCOMPARE(model.message(), banner ? banner->message : QString());
}

// The signal is tied to what the banner shows and not to the setters. This spares the view updates
// for facts that make no difference.
void ChatTest::statusBannerModelNotifiesOnlyChanges()
{
    StatusBannerModel model;
    QSignalSpy changed(&model, &StatusBannerModel::changed);
    model.setProperty("usesScreen", true); // no banner either way
    QCOMPARE(changed.count(), 0);
    model.setProperty("showExportPrompt", true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.message(), "Session ended — save meeting notes?");
    // The kind stays the same and only the wording changes, so comparing kinds alone would miss
    // this update.
    model.setProperty("hasNotes", true);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.message(), "Meeting ended — your notes are ready.");
    model.setProperty("showExportPrompt", false);
    QCOMPARE(changed.count(), 3);
    QVERIFY(!model.shown());
}

// Both models depend on a coordinator they do not own. The test covers the time before there is
// one, while it lives, and after it has been destroyed.
void ChatTest::layoutModelReadsTheInterview()
{
    AccountFixture account;
    OverlayLayoutModel layout;
    InterviewNoticeModel notice;
    QVERIFY(assign(layout, {{"meetingMode", true}, {"meetingListening", true}, {"messageCount", 2}}));
    // Without a coordinator no meeting is presented: the dashboard, nothing live, the listen label's default.
    QVERIFY(layout.presentsDashboard());
    QVERIFY(!layout.meetingLive());
    // Focus mode follows from the properties set above and needs no coordinator.
    QVERIFY(layout.meetingFocusMode());
    QCOMPARE(layout.listenActionLabel(), OverlayLayoutRules::listenActionLabel(false, false, std::nullopt));
    // The five values describe a dashboard whose meeting home does not exist yet, the last case in
    // the table of column rows.
    QCOMPARE(layout.composerRow(), OverlayLayoutRules::columnRows({false, true, false, false, false}).composer);
    QVERIFY(!notice.shown());

    {
        // The coordinator lives in this inner block so that it is destroyed at the closing brace
        // while both models are still in use.
        auto interview = std::make_unique<InterviewCoordinator>(*account.auth, account.clock);
        layout.setInterview(interview.get());
        notice.setInterview(interview.get());
        // With a coordinator the third value becomes true, where it was unset before. That is the
        // difference the label has to pick up.
        QCOMPARE(layout.listenActionLabel(), OverlayLayoutRules::listenActionLabel(false, false, true));
        QCOMPARE(layout.meetingStateText(), OverlayLayoutRules::meetingStateLabel(false, true, false).text);
        QVERIFY(layout.presentsDashboard());
        QVERIFY(!layout.hasStoppedInterview());
        QVERIFY(!notice.showEndConfirmation());
        QSignalSpy asked(&notice, &InterviewNoticeModel::changed);
        // The notice has to follow a change made on the coordinator itself, without being told
        // separately, and announce it once.
        interview->setShowEndConfirmation(true);
        QCOMPARE(asked.count(), 1);
        QVERIFY(notice.showEndConfirmation());
    }
    // The coordinator went first (as at quit): the models fall back to no meeting.
    QTRY_VERIFY(!notice.showEndConfirmation());
    // The model must have let go of the destroyed object. A pointer kept here would be used by the
    // next read of a label.
    QCOMPARE(layout.interview(), nullptr);
    QCOMPARE(layout.listenActionLabel(), OverlayLayoutRules::listenActionLabel(false, false, std::nullopt));

    // Each group notifies on its own: the collapsed setting moves the rows, never wantsHomeCompact (which
    // drives that setting).
    QSignalSpy rows(&layout, &OverlayLayoutModel::rowsChanged);
    QSignalSpy compact(&layout, &OverlayLayoutModel::wantsHomeCompactChanged);
    QSignalSpy meeting(&layout, &OverlayLayoutModel::meetingChanged);
    // This counts as a change of the rows alone; the two other spies, checked at the end, must
    // stay at zero.
    layout.setProperty("hasStatusBanner", true);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(layout.bannerRow(), OverlayLayoutRules::columnRows({false, true, false, false, true}).banner);
    layout.setProperty("overlayCollapsed", true);
    QCOMPARE(rows.count(), 2);
    // This fact has no bearing on the rows, so their count must remain at 2.
    layout.setProperty("lastHasText", true);
    QCOMPARE(rows.count(), 2);
    QCOMPARE(compact.count(), 0);
    QCOMPARE(meeting.count(), 0);
}

// The same decisions as in the composer tables above, now reached through properties. The capture
// phase comes in as the enum of the capture state, so the rows also check its translation into the
// one the rules use.
void ChatTest::composerModel_data()
{
    QTest::addColumn<QVariantMap>("inputs");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("sendEnabled");
    QTest::addColumn<bool>("submitAllowed");
    QTest::newRow("empty") << QVariantMap{} << "Ask anything" << false << false;
    QTest::newRow("typed") << QVariantMap{{"input", "Why?"}} << "Ask anything" << true << true;
    QTest::newRow("follow-up") << QVariantMap{{"input", "Why?"}, {"hasMessages", true}} << "Ask follow-up" << true
                               << true;
    QTest::newRow("reading the screen")
        << QVariantMap{{"input", "Why?"},
                       {"capturePhase", QVariant::fromValue(CaptureSolveState::CaptureSolvePhase::Reading)}}
        << QString::fromUtf8("Reading your screen…") << false << false;
    // Sending is off here because nothing was typed. The empty phase itself does not block it, as
    // the sending table shows.
    QTest::newRow("nothing found, with its error")
        << QVariantMap{{"capturePhase", QVariant::fromValue(CaptureSolveState::CaptureSolvePhase::Empty)},
                       {"captureError", "The capture failed."}}
        << "The capture failed." << false << false;
    // The wording stays at "Ask anything" because the row sets no messages; loading affects
    // sending and not the placeholder.
    QTest::newRow("answering") << QVariantMap{{"input", "Why?"}, {"isLoading", true}} << "Ask anything" << false
                               << false;
    QTest::newRow("grabbing the screen blocks only the submission")
        << QVariantMap{{"input", "Why?"}, {"isCapturingScreen", true}} << "Ask anything" << true << false;
}

void ChatTest::composerModel()
{
    QFETCH(QVariantMap, inputs);
    QFETCH(QString, placeholder);
    QFETCH(bool, sendEnabled);
    QFETCH(bool, submitAllowed);
    ComposerModel model;
    QVERIFY(assign(model, inputs));
    QCOMPARE(model.placeholder(), placeholder);
    QCOMPARE(model.sendEnabled(), sendEnabled);
    QCOMPARE(model.submitAllowed(), submitAllowed);
}

// The response text is listed with the properties for convenience but is taken out and delivered
// separately by the test function.
void ChatTest::bubbleModel_data()
{
    using Content = MessageBubbleModel::Content;
    QTest::addColumn<QVariantMap>("inputs");
    QTest::addColumn<MessageBubbleModel::Content>("content");
    QTest::addColumn<bool>("actionRow");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("fixCode");
    QTest::newRow("question") << QVariantMap{{"isUser", true}, {"responseText", "Why?"}} << Content::QuestionPill
                              << false << false << false;
    QTest::newRow("waiting") << QVariantMap{{"isLoading", true}, {"isStreaming", true}} << Content::LoadingRow << false
                             << false << false;
    QTest::newRow("streaming") << QVariantMap{{"isLoading", true}, {"isStreaming", true}, {"responseText", "Par"}}
                               << Content::StreamingText << false << false << false;
    QTest::newRow("finished") << QVariantMap{{"responseText", "Done."}} << Content::Markdown << true << false << false;
    QTest::newRow("cut off") << QVariantMap{{"responseText", "Done."}, {"incomplete", true}, {"isLatestAnswer", true}}
                             << Content::Markdown << true << true << false;
    // The code fix needs both a repair and support for revisions. A later row leaves out the
    // support and loses the offer.
    QTest::newRow("repairable") << QVariantMap{{"responseText", "Done."},
                                               {"repairAvailable", true},
                                               {"supportsRevision", true},
                                               {"isLatestAnswer", true}}
                                << Content::Markdown << true << false << true;
    // A revision takes the place of the answer it revises: an older answer keeps its recovery row too.
    QTest::newRow("older answer cut off and repairable") << QVariantMap{{"responseText", "Done."},
                                                                        {"incomplete", true},
                                                                        {"repairAvailable", true},
                                                                        {"supportsRevision", true}}
                                                         << Content::Markdown << true << true << true;
    // The answer is not marked incomplete, yet retry is offered: the failed revision is reason
    // enough.
    QTest::newRow("revision failed") << QVariantMap{{"responseText", "Done."}, {"failedRevision", "shorter"}}
                                     << Content::Markdown << true << true << false;
    QTest::newRow("repairable without revisions") << QVariantMap{{"responseText", "Done."}, {"repairAvailable", true}}
                                                  << Content::Markdown << true << false << false;
    // The text is drawn like an answer, but its "Error:" prefix removes the actions below it.
    QTest::newRow("error as an answer") << QVariantMap{{"responseText", "Error: offline"}} << Content::Markdown << false
                                        << false << false;
}

void ChatTest::bubbleModel()
{
    QFETCH(QVariantMap, inputs);
    QFETCH(MessageBubbleModel::Content, content);
    QFETCH(bool, actionRow);
    QFETCH(bool, retry);
    QFETCH(bool, fixCode);
    MessageBubbleModel model;
    MessageTextSource response;
    // Taking the entry removes it from the map, so that assign() afterwards meets property names
    // only. A row without a text yields an empty string.
    response.setText(inputs.take(QStringLiteral("responseText")).toString());
    model.setResponseSource(&response);
    QVERIFY(assign(model, inputs));
    QCOMPARE(model.content(), content);
    QCOMPARE(model.showsActionRow(), actionRow);
    QCOMPARE(model.offersRetry(), retry);
    QCOMPARE(model.offersFixCode(), fixCode);
    // The recovery row shows exactly when it has something to offer, so an empty row or a hidden
    // offer would fail here.
    QCOMPARE(model.showsRecovery(), retry || fixCode);
}

// Ownership is checked in two places, in the list and again when a meeting is opened. An id that
// stays selected after the account changed must not open a foreign meeting.
void ChatTest::historyVisibleAndOpen()
{
    using namespace HistoryPaneRules;
    HistoryRecord scheduled = record("S", "me", utc(2026, 12, 15));
    scheduled.isScheduled = true;
    const QList<HistoryRecord> records{record("old", "me", utc(2026, 12, 1)),
                                       record("theirs", "them", utc(2026, 12, 14)),
                                       record("new", "me", utc(2026, 12, 14)), scheduled};
    QStringList ids;
    for (const HistoryRecord &r : visibleRecords(records, QStringLiteral("me")))
        ids << r.id;
    // Four records go in and two come out: one has another owner and one is only scheduled. The
    // rest is turned round to newest first.
    QCOMPARE(ids, (QStringList{"new", "old"}));
    QVERIFY(visibleRecords(records, std::nullopt).isEmpty()); // signed out

    QCOMPARE(openRecord(records, QStringLiteral("new"), QStringLiteral("me"))->id, "new");
    QVERIFY(!openRecord(records, QStringLiteral("theirs"), QStringLiteral("me")));  // another account
    QVERIFY(!openRecord(records, QStringLiteral("new"), std::nullopt));             // signed out
    QVERIFY(!openRecord(records, QStringLiteral("deleted"), QStringLiteral("me"))); // gone
    QVERIFY(!openRecord(records, std::nullopt, QStringLiteral("me")));

    // This record has content to export but no details. The row in the list can export it and the
    // detail view cannot, so the two rules must not be merged.
    HistoryRecord summary = record("sum", "me", utc(2026, 12, 1));
    summary.hasDetails = false;
    summary.hasExportableContent = true;
    QVERIFY(rowCanExport(summary));
    QVERIFY(!detailCanExport(summary));
    QVERIFY(!detailHasTranscript(summary));
    // Exportable content does not imply a transcript. This record can be exported while the
    // transcript's own action has nothing to work with.
    HistoryRecord answersOnly = record("a", "me", utc(2026, 12, 1));
    answersOnly.hasExportableContent = true;
    QVERIFY(detailCanExport(answersOnly));
    QVERIFY(!detailHasTranscript(answersOnly));
    QCOMPARE(copyTranscriptHelp(false), "No transcript to copy");
    QCOMPARE(exportHelp(false), "Nothing to export yet");
    QVERIFY(rowCanDelete(std::nullopt));
    // The rule gets the live meeting's id and no row id, so while a meeting is live it blocks
    // deletion for the whole list.
    QVERIFY(!rowCanDelete(QStringLiteral("live")));
}

void ChatTest::historyRowTexts()
{
    using namespace HistoryPaneRules;
    HistoryRecord live = record("live", "me", utc(2026, 12, 14, 9, 5));
    // The helper gives every record an end, and a meeting without one is needed for the two
    // unfinished states.
    live.endedAt.reset();
    const std::optional<HistoryMode> coding = HistoryMode{"Coding", "chevron.left.forwardslash.chevron.right"};
    // A missing end alone does not tell whether a meeting is running. It is in progress if its id
    // is the live one, and otherwise counts as unfinished.
    QCOMPARE(rowStatus(live, QStringLiteral("live")), std::optional<QString>("In progress"));
    QCOMPARE(rowStatus(live, std::nullopt), std::optional<QString>("Unfinished"));
    QCOMPARE(rowStatus(record("done", "me", utc(2026, 12, 14)), std::nullopt), std::nullopt);

    // ICU puts a narrow no-break space before the day period.
    QCOMPARE(rowSubtitle(live, coding, QStringLiteral("live"), utcEnglish),
             QString::fromUtf8("Coding · 9:05\u202FAM · In progress"));
    // Without a mode the word "Meeting" takes its place, and a finished meeting adds no status, so
    // two parts remain instead of three.
    QCOMPARE(rowSubtitle(record("done", "me", utc(2026, 12, 14, 17, 30)), std::nullopt, std::nullopt, utcEnglish),
             QString::fromUtf8("Meeting · 5:30\u202FPM"));
    QCOMPARE(modeIcon(std::nullopt), "person.2");
    // The detail view writes the full date, since no day heading stands above it, and leaves out
    // the status even for this unfinished meeting.
    QCOMPARE(detailSubtitle(live, coding, utcEnglish), QString::fromUtf8("Coding · December 14, 2026 · 9:05\u202FAM"));
}

void ChatTest::historyListModel()
{
    // The records as the coordinator publishes them.
    const auto meeting = [](const QString &id, const QString &owner, const QDateTime &createdAt) {
        // The nested lists and maps match what the model has to read: lines of transcript as
        // strings, messages as maps with a role and a text.
        return QVariantMap{{"id", id},
                           {"ownerID", owner},
                           {"createdAt", createdAt},
                           {"modeID", "interview"},
                           {"endedAt", createdAt.addSecs(1800)},
                           {"isScheduled", false},
                           {"hasDetails", true},
                           {"hasExportableContent", true},
                           {"transcript", QStringList{"Remote: Hello", "Remote: Why Qt?"}},
                           {"messages", QVariantList{QVariantMap{{"role", "You"}, {"text", "Why Qt?"}},
                                                     QVariantMap{{"role", "Assistant"}, {"text", "Bindings."}}}},
                           {"title", "Meeting " + id}};
    };
    QVariantMap scheduled = meeting("later", "me", utc(2026, 12, 20));
    scheduled["isScheduled"] = true;
    HistoryListModel model;
    // Key order sets the records before the account, so the model has to filter again when the
    // account arrives. The records are given out of order and mixed with a foreign and a scheduled
    // one.
    QVERIFY(assign(model, {{"records", QVariantList{meeting("older", "me", utc(2026, 11, 20)),
                                                    meeting("early", "me", utc(2026, 12, 1, 12, 0)),
                                                    meeting("theirs", "them", utc(2026, 12, 1, 12, 10)),
                                                    meeting("late", "me", utc(2026, 12, 1, 12, 30)), scheduled}},
                           {"userID", "me"}}));

    // Reads one role from top to bottom, so a whole column can be compared at once.
    const auto column = [&model](HistoryListModel::Role role) {
        QVariantList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row), role);
        return values;
    };
    // The account's meetings by day, newest first; the heading shows above each day's first row.
    QCOMPARE(model.count(), 3);
    // Of five records one belongs to another account and one is scheduled. The remaining three
    // come out newest first.
    QCOMPARE(column(HistoryListModel::IdRole), (QVariantList{"late", "early", "older"}));
    // The first two share December 1, so only the upper one starts a day; the November meeting
    // starts the next.
    QCOMPARE(column(HistoryListModel::StartsDayRole), (QVariantList{true, false, true}));
    const QVariantList days = column(HistoryListModel::DayTitleRole);
    QCOMPARE(days.at(0), days.at(1));
    QVERIFY(days.at(0) != days.at(2));
    QCOMPARE(column(HistoryListModel::CanDeleteRole), (QVariantList{true, true, true}));
    // The name for assistive technology joins title and subtitle, so a change to the subtitle
    // reaches it too.
    QCOMPARE(model.data(model.index(0), HistoryListModel::AccessibleNameRole).toString(),
             "Meeting late, " + model.data(model.index(0), HistoryListModel::SubtitleRole).toString());
    QVERIFY(!model.detail().shown);

    // A meeting goes live: the same rows change in place, the view keeps its delegates.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The live id alters status and deletion without altering which rows exist. A reset would be
    // correct in its values but would make a view rebuild its rows.
    QVERIFY(assign(model, {{"liveID", "late"}}));
    QCOMPARE(resets.size(), 0);
    // Every row reports a change, since deletion is blocked for all three and not just for the
    // live one.
    QCOMPARE(changes.size(), 3);
    QCOMPARE(column(HistoryListModel::CanDeleteRole), (QVariantList{false, false, false}));
    QVERIFY(model.data(model.index(0), HistoryListModel::SubtitleRole).toString().endsWith("In progress"));

    // The open meeting, typed for the detail view.
    QSignalSpy details(&model, &HistoryListModel::detailChanged);
    QVERIFY(assign(model, {{"selection", "early"}}));
    QCOMPARE(details.size(), 1);
    const HistoryDetail detail = model.detail();
    QVERIFY(detail.shown);
    QCOMPARE(detail.id, "early");
    QCOMPARE(detail.title, "Meeting early");
    QCOMPARE(detail.lines, (QStringList{"Remote: Hello", "Remote: Why Qt?"}));
    // The same lines as above, joined with line breaks and without one at the end.
    QCOMPARE(detail.transcript, "Remote: Hello\nRemote: Why Qt?");
    QVERIFY(detail.hasTranscript && detail.canExport && detail.hasDetails);
    QVERIFY(!detail.canResume); // another meeting is live

    // Another account's meeting never opens; a new account's list starts empty.
    QVERIFY(assign(model, {{"selection", "theirs"}}));
    QVERIFY(!model.detail().shown);
    QVERIFY(assign(model, {{"userID", "someone else"}}));
    // Neither record belongs to this account. The live id and the records are still set, so the
    // filter alone has to empty the list.
    QCOMPARE(model.count(), 0);
    // The change of account is the only reset since the spy was made; going live and both
    // selections got by without one.
    QCOMPARE(resets.size(), 1);
}

void ChatTest::toolbarMenus()
{
    const auto ids = [](const QList<ActionMenuItem> &items) {
        QStringList list;
        for (const ActionMenuItem &item : items)
            list << item.id;
        return list;
    };
    const QList<AssistMode> presets = AssistMode::builtInPresets();
    // The second preset is chosen so that a menu that always marks the first entry would fail. It
    // needs at least two built-in presets.
    const QList<ActionMenuItem> modes = ToolbarMenus::modeItems(presets, presets.at(1).id);
    QCOMPARE(modes.size(), presets.size());
    QCOMPARE(modes.at(1), (ActionMenuItem{.id = presets.at(1).id,
                                          .title = presets.at(1).name,
                                          .symbol = presets.at(1).icon,
                                          .selected = true,
                                          .help = presets.at(1).description}));
    // Comparing one entry does not show whether others are marked as well, so the marks are
    // counted over the whole menu.
    QCOMPARE(std::count_if(modes.begin(), modes.end(), [](const ActionMenuItem &item) { return item.selected; }), 1);
}

// Deletion takes two steps, request and confirm, and the id is held in between. The object only
// asks for the deletion through a signal; the listener does the work.
void ChatTest::deletionDeletesTheChosenMeeting()
{
    HistoryDeletion deletion;
    QStringList deleted;
    // The starting value differs from an empty string, so the later check can tell a cleared id
    // from a handler that never ran.
    QString pendingWhenAsked = "unset";
    // Sender and receiver live in the same thread, so the handler runs inside confirm() and sees
    // the state at that very moment.
    connect(&deletion, &HistoryDeletion::deleteRequested, &deletion, [&](const QString &id) {
        deleted << id;
        pendingWhenAsked = deletion.pendingId();
    });
    deletion.request("A");
    QVERIFY(deletion.confirming());
    deletion.confirm();
    // The chosen id reaches the deletion although the confirmation was cleared first.
    QCOMPARE(deleted, QStringList{"A"});
    // The pending id was already empty when the signal came, so a listener has to use the signal's
    // argument and not read the id back from the object.
    QCOMPARE(pendingWhenAsked, QString());
    QVERIFY(!deletion.confirming());

    deletion.request("B");
    deletion.cancel();
    // Confirming without a pending id has to do nothing. Otherwise a late confirmation would ask
    // for a deletion after the user cancelled.
    deletion.confirm(); // nothing chosen any more
    QCOMPARE(deleted, QStringList{"A"});
}

// The guiless main creates a core application without a window system, so the tests run without a
// display. The class is declared in a source file, so its generated meta object code has to be
// included at the end.
QTEST_GUILESS_MAIN(ChatTest)
#include "tst_chat.moc"
