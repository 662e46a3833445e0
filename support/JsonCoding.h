#pragma once

#include "support/ReferenceDate.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// How stored and exchanged JSON writes dates and identifiers.
namespace JsonCoding {

// Dates as seconds since 2001-01-01 00:00:00 UTC, fractional.
double referenceSeconds(const QDateTime &date);
QDateTime fromReferenceSeconds(double seconds);
// A JSON number read as such a date; anything else gives nothing.
std::optional<QDateTime> referenceDate(const QJsonValue &value);
// The same, keeping the number exactly as read.
std::optional<ReferenceDate> exactReferenceDate(const QJsonValue &value);

// A member that is missing or null: how an optional key reads when it is not given.
bool isAbsent(const QJsonValue &value);
// An array whose every element is a string; any other value (null, a mixed array) gives nothing.
std::optional<QStringList> stringArray(const QJsonValue &value);

// UUIDs as upper-case text without braces, as other copies of the app write them.
QString uuidText(const QUuid &uuid);
QString newUuidText();
// Accepts either letter case; a malformed text gives nothing.
std::optional<QUuid> uuidFromText(const QString &text);

// ISO 8601 in UTC with a "Z", with or without milliseconds.
QString iso8601(const QDateTime &date, bool fractionalSeconds = false);

} // namespace JsonCoding
