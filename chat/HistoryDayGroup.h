#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <optional>

// The calendar the history list is drawn in: the user's time zone and locale.
struct HistoryCalendar {
    QTimeZone timeZone;
    std::optional<QLocale> locale; // none: the user's current locale

    static HistoryCalendar current() { return {QTimeZone::systemTimeZone(), std::nullopt}; }
};

// One day of the history list: its first instant, its heading, and its records newest first.
template <typename Record> struct HistoryDayGroup {
    QDateTime day;
    QString title;
    QList<Record> records;
};

namespace HistoryDays {

QDateTime startOfDay(const QDateTime &date, const HistoryCalendar &calendar);
// The locale's own pattern for an ICU date skeleton ("dMMMMyyyy", "jmm"), in the calendar's time zone.
QString formatted(const QDateTime &date, const char *skeleton, const HistoryCalendar &calendar);
// The localized day and month ("dMMMM", with the year "dMMMMyyyy" in another year), prefixed
// "Today · " or "Yesterday · ".
QString title(const QDateTime &date, const QDateTime &now, const HistoryCalendar &calendar);

// Groups records by the day of `createdAt(record)` in `calendar`, newest day first; within a day, newest
// first with equal times in input order.
template <typename Record, typename CreatedAt>
QList<HistoryDayGroup<Record>> group(const QList<Record> &records, const QDateTime &now,
                                     const HistoryCalendar &calendar, CreatedAt createdAt)
{
    std::map<QDateTime, QList<Record>, std::greater<>> buckets;
    for (const Record &record : records)
        buckets[startOfDay(createdAt(record), calendar)].append(record);
    QList<HistoryDayGroup<Record>> groups;
    for (auto &[day, bucket] : buckets) {
        std::stable_sort(bucket.begin(), bucket.end(),
                         [&createdAt](const Record &a, const Record &b) { return createdAt(a) > createdAt(b); });
        groups.append({day, title(day, now, calendar), bucket});
    }
    return groups;
}

} // namespace HistoryDays
