/*
 * Converts dates, UUIDs and string lists between Qt types and their JSON forms. Readers return
 * nothing for input of the wrong shape instead of a default, and referenceDate reads through
 * exactReferenceDate, so both accept the same values.
 */
#include "support/JsonCoding.h"

#include <QJsonArray>

#include <cmath>

namespace {

const QDateTime &referenceEpoch()
{
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

namespace JsonCoding {

double referenceSeconds(const QDateTime &date)
{
    return double(referenceEpoch().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds because a product may land just below a whole millisecond, which a plain cast would
    // cut off.
    return referenceEpoch().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

std::optional<QDateTime> referenceDate(const QJsonValue &value)
{
    const auto exact = exactReferenceDate(value);
    return exact ? std::optional(exact->toDateTime()) : std::nullopt;
}

std::optional<ReferenceDate> exactReferenceDate(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return ReferenceDate{value.toDouble()};
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray()) return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        // One wrong element rejects the whole list: ["a", 1] gives nothing, while [] gives an
        // empty list.
        if (!element.isString()) return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString newUuidText()
{
    return uuidText(QUuid::createUuid());
}

std::optional<QUuid> uuidFromText(const QString &text)
{
    // Only the dashed form without braces has 36 characters; fromString would take the braced form
    // too.
    if (text.size() != 36) return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString returns the null UUID for malformed text, so a null result counts only when the
    // text spells it out.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return uuid;
}

QString iso8601(const QDateTime &date, bool fractionalSeconds)
{
    return date.toUTC().toString(fractionalSeconds ? Qt::ISODateWithMs : Qt::ISODate);
}

} // namespace JsonCoding
