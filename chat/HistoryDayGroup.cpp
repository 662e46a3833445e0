/*
 * Turns instants into calendar days and headings for one time zone and locale. startOfDay gives
 * the key that the group template sorts records under, and title words the heading by comparing
 * local dates. Both headings and other date texts go through formatted, which asks ICU for the
 * locale's pattern and falls back to Qt's long date.
 */
#include "chat/HistoryDayGroup.h"

#include "support/IcuString.h"

#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace {

// The zone decides the date: 23:30 UTC on 4 May is already 5 May at UTC+2.
QDate localDate(const QDateTime &date, const HistoryCalendar &calendar)
{
    return date.toTimeZone(calendar.timeZone).date();
}

} // namespace

namespace HistoryDays {

QString formatted(const QDateTime &date, const char *skeleton, const HistoryCalendar &calendar)
{
    const QLocale locale = calendar.locale.value_or(QLocale());
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status)) return locale.toString(date.toTimeZone(calendar.timeZone).date(), QLocale::LongFormat);
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    // ICU wants the zone offset in milliseconds where Qt gives seconds, so UTC+2 becomes 7200 *
    // 1000 = 7200000. The formatter takes ownership of the zone object.
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    // The calendar's offset at that instant: Qt's fixed-offset zones have ids ICU does not know.
    format.adoptTimeZone(new icu::SimpleTimeZone(calendar.timeZone.offsetFromUtc(date) * 1000, "calendar"));
    icu::UnicodeString text;
    format.format(UDate(date.toMSecsSinceEpoch()), text, status);
    // ICU calls do nothing once `status` holds a failure, so this one check covers the pattern,
    // the formatter and the formatting.
    if (U_FAILURE(status)) return locale.toString(date.toTimeZone(calendar.timeZone).date(), QLocale::LongFormat);
    return IcuString::toQString(text);
}

QDateTime startOfDay(const QDateTime &date, const HistoryCalendar &calendar)
{
    return localDate(date, calendar).startOfDay(calendar.timeZone);
}

QString title(const QDateTime &date, const QDateTime &now, const HistoryCalendar &calendar)
{
    const QDate day = localDate(date, calendar);
    const QDate today = localDate(now, calendar);
    // The year test is separate from the day test: on 1 January, yesterday's heading carries the
    // old year.
    const QString dateText = formatted(date, day.year() == today.year() ? "dMMMM" : "dMMMMyyyy", calendar);
    if (day == today) return QStringLiteral("Today · ") + dateText;
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday · ") + dateText;
    return dateText;
}

} // namespace HistoryDays
