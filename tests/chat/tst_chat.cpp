#include "chat/HistoryDayGroup.h"
#include "chat/StatusBanner.h"

#include <QTest>

namespace {
struct Record {
    QString name;
    QDateTime createdAt;
};
QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}
QList<HistoryDayGroup<Record>> grouped(const QList<Record> &records, const QDateTime &now,
                                       const HistoryCalendar &calendar)
{
    return HistoryDays::group(records, now, calendar, [](const Record &record) { return record.createdAt; });
}
const HistoryCalendar utcEnglish{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
} // namespace

Q_DECLARE_METATYPE(StatusBannerInputs)

class ChatTest : public QObject {
    Q_OBJECT
private slots:
    void historyGrouping();
    void historyTitles_data();
    void historyTitles();
    void historyTimeZoneMovesDayBoundaries();

    void bannerPrecedence_data();
    void bannerPrecedence();
    void statusFooter_data();
    void statusFooter();
    void interviewNotices();
};

void ChatTest::historyGrouping()
{
    QVERIFY(grouped({}, utc(2026, 12, 14), utcEnglish).isEmpty());
    const QList<Record> records{
        {"morning", utc(2026, 12, 14, 9)},    {"evening", utc(2026, 12, 14, 17, 30)},
        {"first-tie", utc(2026, 12, 12, 10)}, {"second-tie", utc(2026, 12, 12, 10)},
        {"midnight", utc(2026, 12, 13, 0)},   {"just-before", utc(2026, 12, 12, 23, 59, 59, 999)},
        {"future", utc(2026, 12, 20)}};
    const auto groups = grouped(records, utc(2026, 12, 14, 18), utcEnglish);
    QStringList layout;
    for (const auto &group : groups) {
        QStringList names;
        for (const Record &record : group.records)
            names << record.name;
        layout << group.title + ": " + names.join(',');
    }
    QCOMPARE(layout, (QStringList{QString::fromUtf8("December 20: future"),
                                  QString::fromUtf8("Today · December 14: evening,morning"),
                                  QString::fromUtf8("Yesterday · December 13: midnight"),
                                  QString::fromUtf8("December 12: just-before,first-tie,second-tie")}));
    QCOMPARE(groups.at(1).day, utc(2026, 12, 14, 0));
}

void ChatTest::historyTitles_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("title");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("other year") << utc(2025, 3, 4) << utc(2026, 12, 14) << english << "March 4, 2025";
    QTest::newRow("yesterday across the year")
        << utc(2026, 12, 31) << utc(2027, 1, 1) << english << QString::fromUtf8("Yesterday · December 31, 2026");
    QTest::newRow("german order") << utc(2026, 12, 12) << utc(2026, 12, 14)
                                  << QLocale(QLocale::German, QLocale::Germany) << "12. Dezember";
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

void ChatTest::historyTimeZoneMovesDayBoundaries()
{
    const HistoryCalendar twoHoursAhead{QTimeZone(7200), QLocale(QLocale::English, QLocale::UnitedStates)};
    const auto groups = grouped({{"late", utc(2026, 12, 12, 23, 30)}}, utc(2026, 12, 14, 10), twoHoursAhead);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().title, QString::fromUtf8("Yesterday · December 13"));
    QCOMPARE(groups.first().day, QDateTime(QDate(2026, 12, 13), QTime(0, 0), QTimeZone(7200)));
}

void ChatTest::bannerPrecedence_data()
{
    using In = StatusBannerInputs;
    using Kind = StatusBanner::Kind;
    QTest::addColumn<StatusBannerInputs>("inputs");
    QTest::addColumn<int>("kind"); // -1: no banner
    QTest::addColumn<QString>("message");

    In issueAndExport;
    issueAndExport.meetingMode = true;
    issueAndExport.meetingPermissionIssue = In::MeetingIssue::screenRecordingDenied;
    issueAndExport.showExportPrompt = true;
    QTest::newRow("issue before export") << issueAndExport << int(Kind::meetingPermission)
                                         << StatusBannerRules::meetingIssueText(
                                                In::MeetingIssue::screenRecordingDenied);
    In exportOnly = issueAndExport;
    exportOnly.meetingPermissionIssue = In::MeetingIssue::none;
    QTest::newRow("export without notes")
        << exportOnly << int(Kind::exportPrompt) << "Session ended — save meeting notes?";

    In hintScreenOff;
    hintScreenOff.meetingMode = true;
    hintScreenOff.permissionHint = QStringLiteral("Allow screen capture.");
    QTest::newRow("hint with screen use off") << hintScreenOff << -1 << QString();
    In hintScreenOffExport = hintScreenOff;
    hintScreenOffExport.showExportPrompt = true;
    hintScreenOffExport.hasNotes = true;
    // One rule decides both whether the slot shows and what is in it.
    QTest::newRow("hint skipped, export shown")
        << hintScreenOffExport << int(Kind::exportPrompt) << "Meeting ended — your notes are ready.";
    In hintShown = hintScreenOff;
    hintShown.usesScreen = true;
    QTest::newRow("hint with screen use") << hintShown << int(Kind::permissionHint) << "Allow screen capture.";
    In hintDismissed = hintShown;
    hintDismissed.permissionBannerDismissed = true;
    QTest::newRow("hint dismissed") << hintDismissed << -1 << QString();

    In listening;
    listening.meetingMode = true;
    listening.meetingStatusMessage = QStringLiteral("Audio ERROR — Reconnecting…");
    QTest::newRow("reconnecting error") << listening << -1 << QString();
    listening.meetingStatusMessage = QStringLiteral("Enable a sound output to listen.");
    QTest::newRow("enable") << listening << int(Kind::listeningProblem) << "Enable a sound output to listen.";
    In listeningOn = listening;
    listeningOn.meetingListening = true;
    QTest::newRow("while listening") << listeningOn << -1 << QString();

    In suggestion;
    suggestion.suggestedModeName = QStringLiteral("Coding");
    QTest::newRow("mode suggestion") << suggestion << int(Kind::modeSuggestion)
                                     << "Sounds like coding — switch mode for better answers?";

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
    const auto banner = StatusBannerRules::banner(inputs);
    QCOMPARE(banner.has_value(), kind >= 0);
    if (!banner) return;
    QCOMPARE(int(banner->kind), kind);
    QCOMPARE(banner->message, message);
}

void ChatTest::statusFooter_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("listening progress") << "Listening to the meeting…" << false;
    QTest::newRow("hearing") << "Hearing the meeting" << false;
    QTest::newRow("listening cancelled") << "Listening cancelled." << true;
    QTest::newRow("answering") << "Answering: what is React?" << false;
    QTest::newRow("ready") << "Ready — Quillet Cloud (cloud). Type below and press Enter." << false;
    QTest::newRow("already") << "You are already signed in on this device." << true;
    QTest::newRow("ready with error") << "Ready, but an error occurred" << true;
    QTest::newRow("sign in") << "Sign in to Quillet Cloud (Settings → Account)." << true;
    QTest::newRow("open settings") << "Open Settings (Ctrl+,) and sign in to Quillet Cloud." << false;
    QTest::newRow("export") << "Exported Markdown notes: /tmp/x.md" << true;
}

void ChatTest::statusFooter()
{
    QFETCH(QString, status);
    QFETCH(bool, shown);
    QCOMPARE(StatusBannerRules::showsStatusFooter({status, false, false, false, std::nullopt}), shown);
}

void ChatTest::interviewNotices()
{
    using Rules = StatusBannerRules::InterviewNoticeInputs;
    QVERIFY(!StatusBannerRules::interviewNotice(Rules{false, QStringLiteral("disk full"), {}, true, true}));
    QVERIFY(!StatusBannerRules::interviewNotice(Rules{true, {}, {}, false, false}));
    const auto both = StatusBannerRules::interviewNotice(Rules{true, QStringLiteral("disk full"), {}, true, true});
    QCOMPARE(both->line, "disk full");
    QCOMPARE(both->tone, StatusBannerRules::InterviewNotice::Tone::red);
    QVERIFY(both->offersEnd);
    const auto silence = StatusBannerRules::interviewNotice(Rules{true, {}, {}, true, false});
    QCOMPARE(silence->line, "No meeting audio detected. Check your audio settings.");
    const auto endOnly = StatusBannerRules::interviewNotice(Rules{true, {}, {}, false, true});
    QVERIFY(!endOnly->line && endOnly->offersEnd);

    StatusBannerRules::FooterInputs footer{"Error occurred", false, false, false,
                                           QStringLiteral("Error: Error occurred")};
    QVERIFY(!StatusBannerRules::showsStatusFooter(footer)); // not repeated under its own chat entry
    footer.lastMessageText.reset();
    footer.isLoading = true;
    QVERIFY(!StatusBannerRules::showsStatusFooter(footer));
    footer.showsStandaloneLoadingRow = true;
    QVERIFY(StatusBannerRules::showsStatusFooter(footer));
}

QTEST_GUILESS_MAIN(ChatTest)
#include "tst_chat.moc"
