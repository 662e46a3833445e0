/*
 * Reads typed members from a JSON object and writes the value forms that need converting. Every
 * Reader getter goes through member; a failure lowers one shared flag, which no later success
 * raises again. A caller can therefore read all its members in a row, but must test ok() before it
 * trusts them. Reader keeps only a reference to the object, which has to outlive it.
 */
#include "records/RecordJson.h"

#include "support/JsonCoding.h"

#include <cmath>

namespace RecordJson {

std::optional<QJsonValue> Reader::member(QLatin1StringView key, bool required)
{
    const QJsonValue value = m_object.value(key);
    if (JsonCoding::isAbsent(value)) {
        if (required) m_ok = false;
        return std::nullopt;
    }
    return value;
}

QString Reader::string(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (value && !value->isString()) m_ok = false;
    // A mistyped value comes back as an empty string, just like a stored empty one; only ok()
    // tells them apart.
    return value ? value->toString() : QString();
}

std::optional<QString> Reader::optionalString(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    // An absent member and a mistyped one both give nothing, but only the mistyped one lowers the
    // flag.
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

QDateTime Reader::date(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (!value) return {};
    const auto date = JsonCoding::referenceDate(*value);
    if (!date) m_ok = false;
    return date.value_or(QDateTime());
}

std::optional<QDateTime> Reader::optionalDate(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    const auto date = JsonCoding::referenceDate(*value);
    // A present value that is no valid date returns nothing and also fails the whole reading,
    // unlike a missing member.
    if (!date) m_ok = false;
    return date;
}

qint64 Reader::integer(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (!value) return 0;
    const auto number = integerValue(*value);
    if (!number) m_ok = false;
    return number.value_or(0);
}

std::optional<qint64> Reader::optionalInteger(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    const auto number = integerValue(*value);
    if (!number) m_ok = false;
    return number;
}

std::optional<bool> Reader::optionalBool(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toBool();
}

QUuid Reader::uuid(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (!value) return {};
    // A value that is not text and a text that is no UUID end the same way: the flag falls and a
    // null UUID is returned.
    const auto uuid = value->isString() ? JsonCoding::uuidFromText(value->toString()) : std::nullopt;
    if (!uuid) m_ok = false;
    return uuid.value_or(QUuid());
}

QJsonArray Reader::array(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (value && !value->isArray()) m_ok = false;
    // toArray gives an empty array for another type, so callers can loop over the result before
    // they test ok().
    return value ? value->toArray() : QJsonArray();
}

std::optional<QJsonArray> Reader::optionalArray(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->isArray()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toArray();
}

QJsonObject Reader::object(QLatin1StringView key)
{
    const auto value = member(key, true);
    if (value && !value->isObject()) m_ok = false;
    return value ? value->toObject() : QJsonObject();
}

std::optional<QJsonObject> Reader::optionalObject(QLatin1StringView key)
{
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toObject();
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    constexpr double limit = 9007199254740992.0; // 2^53: beyond it a double no longer holds every integer
    // The checks must come before the cast, which is undefined for a double outside the range of
    // qint64. 3.0 passes as 3, while 3.5 and 1e300 are refused; 2^53 itself still passes.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > limit) return std::nullopt;
    return qint64(number);
}

QJsonValue date(const QDateTime &date)
{
    return JsonCoding::referenceSeconds(date);
}

QJsonValue uuid(const QUuid &uuid)
{
    return JsonCoding::uuidText(uuid);
}

void putOptionalDate(QJsonObject &object, QLatin1StringView key, const std::optional<QDateTime> &value)
{
    // Without a value no key is written at all, which optionalDate reads back as nothing without
    // failing.
    if (value) object.insert(key, date(*value));
}

void putOptionalInteger(QJsonObject &object, QLatin1StringView key, const std::optional<qint64> &value)
{
    // Stored as a double, which is exact up to 2^53 on either side of zero, the same range that
    // integerValue accepts.
    if (value) object.insert(key, double(*value));
}

} // namespace RecordJson
