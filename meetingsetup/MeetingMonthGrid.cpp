/*
 * Works out the contents of a month calendar: a flat list of day cells, the seven column headings
 * and a localized title. The functions share no state. Cells and headings line up only when both
 * calls get the same first weekday, as each counts its columns from that argument.
 */
#include "meetingsetup/MeetingMonthGrid.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <algorithm>

namespace MeetingMonthGrid {

QList<std::optional<QDate>> dates(QDate anyDay, Qt::DayOfWeek firstDay)
{
    if (!anyDay.isValid()) return {};
    const QDate first(anyDay.year(), anyDay.month(), 1);
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday); only the distance from the first weekday matters.
    const int leading = (first.dayOfWeek() - int(firstDay) + 7) % 7;
    const int days = first.daysInMonth();
    // Rounds up to whole weeks: 2 blanks and 31 days give 39 / 7 * 7 = 35 cells, in integer
    // division.
    const int total = (leading + days + 6) / 7 * 7;
    QList<std::optional<QDate>> cells;
    cells.reserve(total);
    for (int i = 0; i < total; ++i) {
        const int d = i - leading;
        cells.append(d >= 0 && d < days ? std::optional(first.addDays(d)) : std::nullopt);
    }
    return cells;
}

QStringList weekdayLabels(const QLocale &locale, Qt::DayOfWeek firstDay)
{
    QStringList labels;
    for (int i = 0; i < 7; ++i) {
        // Shifts to a zero base so the remainder wraps, then back to Qt's 1 to 7: from Sunday, 7
        // is followed by 1.
        const int day = (int(firstDay) - 1 + i) % 7 + 1;
        labels.append(locale.standaloneDayName(day, QLocale::NarrowFormat));
    }
    return labels;
}

QString monthTitle(QDate anyDay, const QLocale &locale)
{
    if (!anyDay.isValid()) return {};
    // ICU's best pattern for month and year in the locale ("MMMM y" in English, "y年M月" in Japanese).
    const QByteArray name = locale.name().toUtf8();
    const QString skeleton = QStringLiteral("MMMMy");
    const QString utc = QStringLiteral("UTC");
    UErrorCode status = U_ZERO_ERROR;
    UChar pattern[64];
    int32_t length = 0;
    UDateTimePatternGenerator *generator = udatpg_open(name.constData(), &status);
    if (U_SUCCESS(status))
        length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()),
                                       int32_t(skeleton.size()), pattern, 64, &status);
    // Closed whether or not the pattern lookup succeeded; the pattern has already been copied into
    // the local array.
    if (generator) udatpg_close(generator);
    QString text;
    if (U_SUCCESS(status) && length > 0) {
        UDateFormat *format =
            udat_open(UDAT_PATTERN, UDAT_PATTERN, name.constData(), reinterpret_cast<const UChar *>(utc.utf16()),
                      int32_t(utc.size()), pattern, length, &status);
        if (U_SUCCESS(status)) {
            UChar buffer[128];
            // Noon UTC, formatted by a UTC formatter, so the machine's own zone cannot move the
            // date into a neighbouring month.
            const UDate noon = UDate(QDateTime(anyDay, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
            const int32_t written = udat_format(format, noon, buffer, 128, nullptr, &status);
            // The length is passed explicitly because a text that exactly fills the buffer has no
            // terminating null.
            if (U_SUCCESS(status)) text = QString(reinterpret_cast<const QChar *>(buffer), std::min(written, 128));
        }
        if (format) udat_close(format);
    }
    return text.isEmpty() ? locale.toString(anyDay, QStringLiteral("MMMM yyyy")) : text;
}

} // namespace MeetingMonthGrid
