/*
 * Writes a screen-context package as one JSON object and reads it back strictly. Writing joins
 * members spelled out by hand. Reading parses the bytes, then fromJson takes the fields in turn
 * through a Reader, which remembers the first fault and makes later reads do nothing. Each block
 * gets a Reader of its own, whose fault ends decoding at once. The scene and role tables serve
 * both directions, so a value is written and read with the same spelling.
 */
#include "screen/ScreenContextPackage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// These strings are part of the JSON form: changing one makes packages encoded earlier unreadable.
// A new enum value needs a row here, or it is written as "" and then refused on reading.
constexpr std::array scenes{std::pair{ScreenScene::codingPlatform, "codingPlatform"},
                            std::pair{ScreenScene::ideEditor, "ideEditor"},
                            std::pair{ScreenScene::terminalError, "terminalError"},
                            std::pair{ScreenScene::slides, "slides"},
                            std::pair{ScreenScene::spreadsheet, "spreadsheet"},
                            std::pair{ScreenScene::browser, "browser"},
                            std::pair{ScreenScene::unknown, "unknown"}};
constexpr std::array roles{std::pair{ScreenOCRBlockRole::problem, "problem"},
                           std::pair{ScreenOCRBlockRole::example, "example"},
                           std::pair{ScreenOCRBlockRole::code, "code"}, std::pair{ScreenOCRBlockRole::error, "error"},
                           std::pair{ScreenOCRBlockRole::prose, "prose"}};

template <typename Enum, std::size_t N>
QString rawOf(const std::array<std::pair<Enum, const char *>, N> &table, Enum value)
{
    for (const auto &[entry, raw] : table)
        if (entry == value) return QLatin1String(raw);
    return {};
}

// Compares the whole string with case, and reports an unknown spelling as nothing so that the
// caller decides what it means.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::pair<Enum, const char *>, N> &table, const QString &raw)
{
    for (const auto &[entry, text] : table)
        if (raw == QLatin1String(text)) return entry;
    return std::nullopt;
}

// Shared by quality() and Reader::number(), which must agree on the spelling.
const QString notANumber = QStringLiteral("NaN");
const QString positiveInfinity = QStringLiteral("Infinity");
const QString negativeInfinity = QStringLiteral("-Infinity");

// A JSON scalar as the compact writer spells it (strings escaped, numbers in their shortest exact form).
QByteArray scalar(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object at the top, so the value is wrapped in an
    // array and the brackets are cut off: ["a"] becomes "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The key is not escaped, so it must be a plain literal without quotes or backslashes.
QByteArray member(const char *key, const QByteArray &json)
{
    return '"' + QByteArray(key) + "\":" + json;
}

QByteArray quality(double value)
{
    // Qt would write a number that is not finite as null, which Reader::number() refuses.
    if (std::isnan(value)) return scalar(notANumber);
    if (std::isinf(value)) return scalar(value > 0 ? positiveInfinity : negativeInfinity);
    return scalar(value);
}

using Failure = std::unexpected<ScreenContextDecodeError>;

Failure fault(const QString &key, const QString &problem)
{
    return Failure(ScreenContextDecodeError{key, problem});
}

// Reads the members of one object in order; the first fault is kept and every later read is skipped.
class Reader {
public:
    // The prefix goes in front of the key in a fault: "ocrBlocks[2]." and "role" give
    // "ocrBlocks[2].role".
    Reader(const QJsonObject &object, QString prefix = {})
        : m_object(object)
        , m_prefix(std::move(prefix))
    {
    }

    std::optional<ScreenContextDecodeError> error;

    // After a fault, take() hands back a null value, so this returns "" and the caller can read on
    // and test `error` once at the end.
    QString string(const char *key)
    {
        const QJsonValue value = take(key);
        if (!error && !value.isString()) fail(key, QStringLiteral("expected a string"));
        return value.toString();
    }
    bool boolean(const char *key)
    {
        const QJsonValue value = take(key);
        if (!error && !value.isBool()) fail(key, QStringLiteral("expected true or false"));
        return value.toBool();
    }
    qint64 integer(const char *key)
    {
        const QJsonValue value = take(key);
        if (error) return 0;
        const double number = value.toDouble();
        // Beyond ±2^63 a double has no qint64; 2^63 itself is out of range.
        if (!value.isDouble() || std::trunc(number) != number || std::abs(number) >= 9223372036854775808.0)
            fail(key, QStringLiteral("expected a whole number"));
        // The checks above ensure an exact conversion: 3.0 gives 3, while 12.5 has failed because
        // truncation gives 12.
        return value.toInteger();
    }
    // Besides JSON numbers, only the three strings that quality() writes are accepted; "1.5" in
    // quotes is a fault.
    double number(const char *key)
    {
        const QJsonValue value = take(key);
        if (error) return 0;
        if (value.isDouble()) return value.toDouble();
        const QString text = value.toString();
        if (value.isString() && text == notANumber) return std::numeric_limits<double>::quiet_NaN();
        if (value.isString() && text == positiveInfinity) return std::numeric_limits<double>::infinity();
        if (value.isString() && text == negativeInfinity) return -std::numeric_limits<double>::infinity();
        fail(key, QStringLiteral("expected a number"));
        return 0;
    }
    // The fallback merely gives the function something to return. An unknown value also records a
    // fault, so it does not silently turn into the fallback in a decoded package.
    template <typename Enum>
    Enum raw(const char *key, std::optional<Enum> (*fromRawValue)(const QString &), Enum fallback)
    {
        const QString text = string(key);
        if (error) return fallback;
        const std::optional<Enum> parsed = fromRawValue(text);
        if (!parsed) fail(key, QStringLiteral("unknown value \"%1\"").arg(text));
        return parsed.value_or(fallback);
    }
    std::optional<QString> optionalString(const char *key)
    {
        // Does not use take(), which would report the absent key as a fault. An explicit null also
        // counts as no hint, while "" is kept as one.
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (error || value.isUndefined() || value.isNull()) return std::nullopt;
        if (!value.isString()) {
            fail(key, QStringLiteral("expected a string"));
            return std::nullopt;
        }
        return value.toString();
    }
    QJsonValue take(const char *key)
    {
        if (error) return {};
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Only an absent key is reported here; a null that is present goes through and fails the
        // caller's type check.
        if (value.isUndefined()) fail(key, QStringLiteral("missing"));
        return value;
    }
    void fail(const char *key, const QString &problem)
    {
        // Later faults are often consequences of the first, so they do not replace it.
        if (!error) error = ScreenContextDecodeError{m_prefix + QLatin1String(key), problem};
    }

private:
    QJsonObject m_object;
    QString m_prefix;
};

} // namespace

namespace ScreenScenes {
QString rawValue(ScreenScene scene)
{
    return rawOf(scenes, scene);
}
std::optional<ScreenScene> fromRawValue(const QString &raw)
{
    return fromRaw(scenes, raw);
}
} // namespace ScreenScenes

namespace ScreenOCRBlockRoles {
QString rawValue(ScreenOCRBlockRole role)
{
    return rawOf(roles, role);
}
std::optional<ScreenOCRBlockRole> fromRawValue(const QString &raw)
{
    return fromRaw(roles, raw);
}
} // namespace ScreenOCRBlockRoles

QString ScreenContextDecodeError::description() const
{
    // A role "title" in the second block reads: Screen context: "ocrBlocks[1].role": unknown value
    // "title".
    return key.isEmpty() ? QStringLiteral("Screen context: %1").arg(problem)
                         : QStringLiteral("Screen context: \"%1\": %2").arg(key, problem);
}

// Joined by hand because QJsonObject sorts its keys and would lose the field order.
QByteArray ScreenContextPackage::encoded() const
{
    // An empty list joins to nothing and is written as [], so the key that decoding requires is
    // still there.
    QByteArrayList blocks;
    for (const ScreenOCRBlock &block : ocrBlocks)
        blocks << '{' + member("role", scalar(ScreenOCRBlockRoles::rawValue(block.role))) + ',' +
                      member("text", scalar(block.text)) + '}';
    QByteArrayList members{
        member("scene", scalar(ScreenScenes::rawValue(scene))),
        member("windowTitle", scalar(windowTitle)),
        member("captureScope", scalar(ScreenCaptureScopes::rawValue(captureScope))),
        member("captureMethod", scalar(captureMethod)),
        member("ocrBlocks", '[' + blocks.join(',') + ']'),
        member("ocrText", scalar(ocrText)),
        member("ocrQuality", quality(ocrQuality)),
        member("imageAttached", imageAttached ? "true" : "false"),
        member("captureMs", QByteArray::number(captureMs)),
        member("ocrMs", QByteArray::number(ocrMs)),
        member("contentHash", scalar(contentHash)),
        member("screenChanged", screenChanged ? "true" : "false"),
    };
    if (accessibilityHint) members << member("accessibilityHint", scalar(*accessibilityHint));
    return '{' + members.join(',') + '}';
}

std::expected<ScreenContextPackage, ScreenContextDecodeError> ScreenContextPackage::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The empty key marks a fault of the document as a whole rather than of one member.
    if (parseError.error != QJsonParseError::NoError) return fault({}, parseError.errorString());
    if (!document.isObject()) return fault({}, QStringLiteral("expected an object"));
    return fromJson(document.object());
}

std::expected<ScreenContextPackage, ScreenContextDecodeError> ScreenContextPackage::fromJson(const QJsonValue &value)
{
    if (!value.isObject()) return fault({}, QStringLiteral("expected an object"));
    // Keys that are not asked for below are ignored. The order of the reads decides which of
    // several faults is reported.
    Reader read(value.toObject());
    ScreenContextPackage package;
    package.scene = read.raw("scene", &ScreenScenes::fromRawValue, ScreenScene::unknown);
    package.windowTitle = read.string("windowTitle");
    package.captureScope =
        read.raw("captureScope", &ScreenCaptureScopes::fromRawValue, ScreenCaptureScope::fullDisplay);
    package.captureMethod = read.string("captureMethod");
    const QJsonValue blocks = read.take("ocrBlocks");
    if (!read.error && !blocks.isArray()) read.fail("ocrBlocks", QStringLiteral("expected an array"));
    // Block faults return directly, so the loop must not run after an earlier fault, or a bad
    // block would be reported in its place.
    if (!read.error) {
        const QJsonArray array = blocks.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString prefix = QStringLiteral("ocrBlocks[%1]").arg(i);
            if (!array.at(i).isObject()) return fault(prefix, QStringLiteral("expected an object"));
            Reader block(array.at(i).toObject(), prefix + QLatin1Char('.'));
            ScreenOCRBlock parsed;
            parsed.role = block.raw("role", &ScreenOCRBlockRoles::fromRawValue, ScreenOCRBlockRole::prose);
            parsed.text = block.string("text");
            // Must be tested for each block, because this Reader and its fault are gone at the
            // next turn.
            if (block.error) return Failure(*block.error);
            package.ocrBlocks << parsed;
        }
    }
    package.ocrText = read.string("ocrText");
    package.ocrQuality = read.number("ocrQuality");
    package.imageAttached = read.boolean("imageAttached");
    package.captureMs = read.integer("captureMs");
    package.ocrMs = read.integer("ocrMs");
    package.contentHash = read.string("contentHash");
    package.screenChanged = read.boolean("screenChanged");
    package.accessibilityHint = read.optionalString("accessibilityHint");
    // The one check for all the top-level reads; a package partly filled with defaults is dropped
    // here.
    if (read.error) return Failure(*read.error);
    return package;
}
