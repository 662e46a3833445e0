/*
 * Makes the texts for meeting times and the list of time zones that can be searched. Dates are
 * formatted through ICU's C functions, which hand one status value from call to call; a failure
 * leaves the text empty, and Qt's own short format then takes over. dateLabel and matchingZones
 * share offset, so a search looks through the same offset text that a label shows.
 */
#include "records/MeetingTimeLabels.h"

#include "support/Text.h"

#include <QHash>
#include <QLocale>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace MeetingTimeLabels {

namespace {

const QChar minusSign(0x2212);

QString plural(qint64 n, const char *unit)
{
    return u"In %1 %2"_s.arg(n).arg(QLatin1String(unit)) + (n == 1 ? QString() : u"s"_s);
}

// An empty or unknown id gives an invalid zone, so callers must test isValid() and choose their
// own fallback: dateLabel takes the system's zone, matchingZones a zero offset.
QTimeZone zoneNamed(const QString &identifier)
{
    if (identifier.isEmpty()) return QTimeZone();
    const QTimeZone zone(identifier.toUtf8());
    return zone.isValid() ? zone : QTimeZone();
}

} // namespace

QString countdown(const QDateTime &until, const QDateTime &now)
{
    // Dividing as a double keeps fractions, so half a second left is still "In less than a
    // minute". The spans are tested from the longest down and the casts drop the remainder: 7199 s
    // gives "In 1 hour", 172799 s "Tomorrow" and 172800 s "In 2 days".
    const double x = double(now.msecsTo(until)) / 1000.0;
    if (x <= 0) return u"Starting now"_s;
    if (x >= 172800) return u"In %1 days"_s.arg(qint64(x / 86400));
    if (x >= 86400) return u"Tomorrow"_s;
    if (x >= 3600) return plural(qint64(x / 3600), "hour");
    if (x >= 60) return plural(qint64(x / 60), "minute");
    return u"In less than a minute"_s;
}

QString offset(const QTimeZone &zone, const QDateTime &date)
{
    const int seconds = zone.offsetFromUtc(date);
    // A negative offset of less than a minute gets the plus sign, so zero minutes never show a
    // minus. Dividing by -60 makes the minutes positive: -12600 s becomes 210, shown as 03:30
    // behind the minus.
    const bool negative = seconds <= -60;
    const int minutes = negative ? seconds / -60 : seconds / 60;
    return u"GMT"_s + (negative ? QString(minusSign) : u"+"_s) +
           u"%1:%2"_s.arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString dateLabel(const QDateTime &date, const QString &timeZoneID)
{
    QTimeZone zone = zoneNamed(timeZoneID);
    if (!zone.isValid()) zone = QTimeZone::systemTimeZone();
    const QString zoneID = QString::fromUtf8(zone.id());
    const QByteArray locale = QLocale().name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style first and the date style second.
    UDateFormat *format =
        udat_open(UDAT_SHORT, UDAT_MEDIUM, locale.constData(), reinterpret_cast<const UChar *>(zoneID.utf16()),
                  int32_t(zoneID.size()), nullptr, 0, &status);
    QString text;
    if (U_SUCCESS(status)) {
        UChar buffer[256];
        // A text too long for the buffer sets a failing status, so a cut-off text is never used.
        // UChar and QChar are both 16 bits wide, which the cast relies on, and QString copies the
        // characters out of the buffer.
        const int32_t length = udat_format(format, UDate(date.toMSecsSinceEpoch()), buffer, 256, nullptr, &status);
        if (U_SUCCESS(status)) text = QString(reinterpret_cast<const QChar *>(buffer), std::min(length, 256));
    }
    if (format) udat_close(format);
    if (text.isEmpty()) text = QLocale().toString(date.toTimeZone(zone), QLocale::ShortFormat);
    return text + u" \u00B7 "_s + offset(zone, date);
}

QString numericDateTime(const QDateTime &date, const QLocale &locale)
{
    // The locale's own order and separators for a numeric year, month and day and its hours and minutes, as
    // its pattern generator builds them: Qt's short formats are not numeric in every locale (not in "C").
    const QByteArray name = locale.name().toUtf8();
    const QString zoneID = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // The skeleton only names the wanted fields; their order and separators come from the
    // generator. The "j" asks for the locale's preferred hour form, 12 or 24 hours.
    const QString skeleton = u"yMdjmm"_s;
    UErrorCode status = U_ZERO_ERROR;
    QString text;
    UDateTimePatternGenerator *generator = udatpg_open(name.constData(), &status);
    UChar pattern[128];
    const int32_t patternLength =
        U_SUCCESS(status) ? udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()),
                                                  int32_t(skeleton.size()), pattern, 128, &status)
                          : 0;
    if (generator) udatpg_close(generator);
    // Opened only with a complete pattern that fits the buffer. A null zone with length -1 makes
    // ICU use its default zone.
    UDateFormat *format =
        U_SUCCESS(status) && patternLength < 128
            ? udat_open(UDAT_PATTERN, UDAT_PATTERN, name.constData(),
                        zoneID.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(zoneID.utf16()),
                        zoneID.isEmpty() ? -1 : int32_t(zoneID.size()), pattern, patternLength, &status)
            : nullptr;
    if (format && U_SUCCESS(status)) {
        UChar buffer[256];
        const int32_t length = udat_format(format, UDate(date.toMSecsSinceEpoch()), buffer, 256, nullptr, &status);
        if (U_SUCCESS(status)) text = QString(reinterpret_cast<const QChar *>(buffer), std::min(length, 256));
    }
    if (format) udat_close(format);
    // An ICU failure at any step above ends here, because each leaves the text empty.
    if (text.isEmpty()) text = locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    return text;
}

QString canonicalZone(const QString &identifier)
{
    static const QHash<QString, QString> aliases{
        {u"Asia/Calcutta"_s, u"Asia/Kolkata"_s},     {u"Asia/Katmandu"_s, u"Asia/Kathmandu"_s},
        {u"Europe/Kiev"_s, u"Europe/Kyiv"_s},        {u"America/Godthab"_s, u"America/Nuuk"_s},
        {u"Asia/Rangoon"_s, u"Asia/Yangon"_s},       {u"Pacific/Truk"_s, u"Pacific/Chuuk"_s},
        {u"Pacific/Ponape"_s, u"Pacific/Pohnpei"_s}, {u"Pacific/Enderbury"_s, u"Pacific/Kanton"_s}};
    return aliases.value(identifier, identifier);
}

const QStringList &zoneIdentifiers()
{
    // The lambda runs once, on the first call, and the list lives as long as the process, so the
    // returned reference stays valid.
    static const QStringList identifiers = [] {
        // ICU's canonical location zones: one id per place, without the old country-style aliases.
        QStringList ids;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration *zones =
            ucal_openTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, &status);
        if (U_SUCCESS(status)) {
            int32_t length = 0;
            // The enumeration ends with a null pointer. It owns the characters behind each id, so
            // they are copied into a QString before the next step.
            while (const UChar *id = uenum_unext(zones, &length, &status)) {
                if (U_FAILURE(status)) break;
                ids.append(canonicalZone(QString(reinterpret_cast<const QChar *>(id), length)));
            }
        }
        if (zones) uenum_close(zones);
        // Qt's own list is used when ICU gives no ids.
        if (ids.isEmpty())
            for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
                ids.append(canonicalZone(QString::fromUtf8(id)));
        // Folding can make two ids equal when the source lists both an old and a current name, so
        // duplicates are removed after it.
        ids.removeDuplicates();
        std::sort(ids.begin(), ids.end(), Text::codePointLess);
        return ids;
    }();
    return identifiers;
}

QStringList matchingZones(const QString &query, const QDateTime &date)
{
    QString q = Text::trimmed(query, Text::Trim::whitespacesAndNewlines);
    // The query and the searched text both get the plain hyphen, because offset writes U+2212 and
    // a keyboard usually does not.
    q.replace(minusSign, u'-');
    if (q.isEmpty()) return zoneIdentifiers();
    QStringList matches;
    for (const QString &identifier : zoneIdentifiers()) {
        QTimeZone zone = zoneNamed(identifier);
        // An id that Qt does not know can still be found by its name; it is given the zero offset.
        if (!zone.isValid()) zone = QTimeZone(0);
        // The changes are made to a copy, and the match returns the id itself: "new york" finds
        // America/New_York, and "+05:30" finds Asia/Kolkata.
        QString text = QString(identifier).replace(u'_', u' ') + u' ' + offset(zone, date);
        text.replace(minusSign, u'-');
        if (text.contains(q, Qt::CaseInsensitive)) matches.append(identifier);
    }
    return matches;
}

} // namespace MeetingTimeLabels
