#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QStringList>

#include <optional>

// The day cells of one month, seven to a row, starting on the locale's first weekday.
namespace MeetingMonthGrid {

// The month holding `anyDay` in reading order: blank cells (no date) before the first day, then every day,
// then blanks that fill only the last row. Four to six rows; empty for an invalid date.
QList<std::optional<QDate>> dates(QDate anyDay, Qt::DayOfWeek firstDay);
// The very short stand-alone weekday names, starting at `firstDay`.
QStringList weekdayLabels(const QLocale &locale, Qt::DayOfWeek firstDay);
// The month's full name and year in the locale's order, such as "December 2026".
QString monthTitle(QDate anyDay, const QLocale &locale);

} // namespace MeetingMonthGrid
