#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// Strict reading of stored values: a required member that is missing, null or mistyped, and an optional
// member present with the wrong type, make the whole value unreadable (`ok` turns false). Dates are seconds
// since 2001-01-01 UTC; UUIDs upper-case text.
namespace RecordJson {

class Reader {
public:
    explicit Reader(const QJsonObject &object)
        : m_object(object)
    {
    }
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString string(QLatin1StringView key);
    std::optional<QString> optionalString(QLatin1StringView key);
    QDateTime date(QLatin1StringView key);
    std::optional<QDateTime> optionalDate(QLatin1StringView key);
    qint64 integer(QLatin1StringView key);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    std::optional<bool> optionalBool(QLatin1StringView key);
    QUuid uuid(QLatin1StringView key);
    QJsonArray array(QLatin1StringView key);
    std::optional<QJsonArray> optionalArray(QLatin1StringView key);
    QJsonObject object(QLatin1StringView key);
    std::optional<QJsonObject> optionalObject(QLatin1StringView key);

private:
    // The member when present and not null; marks a required one that is absent.
    std::optional<QJsonValue> member(QLatin1StringView key, bool required);

    const QJsonObject &m_object;
    bool m_ok = true;
};

// A JSON number that is a whole number within 53 bits.
std::optional<qint64> integerValue(const QJsonValue &value);
// Every element decoded by `decode` (a function giving an optional), or nothing when one fails.
template <typename T, typename Decode> std::optional<QList<T>> list(const QJsonArray &array, Decode decode)
{
    QList<T> values;
    values.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject()) return std::nullopt;
        std::optional<T> value = decode(element.toObject());
        if (!value) return std::nullopt;
        values.append(std::move(*value));
    }
    return values;
}
template <typename T> QJsonArray array(const QList<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(value.toJson());
    return array;
}

QJsonValue date(const QDateTime &date);
QJsonValue uuid(const QUuid &uuid);
template <typename T> void putOptional(QJsonObject &object, QLatin1StringView key, const std::optional<T> &value)
{
    if (value) object.insert(key, QJsonValue(*value));
}
void putOptionalDate(QJsonObject &object, QLatin1StringView key, const std::optional<QDateTime> &value);
void putOptionalInteger(QJsonObject &object, QLatin1StringView key, const std::optional<qint64> &value);

} // namespace RecordJson
