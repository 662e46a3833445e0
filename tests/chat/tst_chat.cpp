#include "chat/HistoryDayGroup.h"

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

class ChatTest : public QObject {
    Q_OBJECT
private slots:
    void historyGrouping();
    void historyTitles_data();
    void historyTitles();
    void historyTimeZoneMovesDayBoundaries();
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

QTEST_GUILESS_MAIN(ChatTest)
#include "tst_chat.moc"
