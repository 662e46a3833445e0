/*
 * Turns a JSON rule file into an ordered list of regex corrections. decodeEntries() checks the
 * whole shape and flattens the groups, then fixesFromJson() trims and filters the entries, builds
 * each pattern with regexPattern() and sorts the result. supplementalFixes() does this once for
 * the bundled resource and keeps the list for the life of the process.
 */
#include "transcription/STTHomophoneRules.h"

#include "support/IcuRegex.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <optional>

namespace {

struct Entry {
    QString heard;
    QString fix;
};

bool isOptionalString(const QJsonValue &value)
{
    return JsonCoding::isAbsent(value) || value.isString();
}

// Nothing here is used for the corrections, but a wrong type in it still rejects the file. Unknown
// keys are ignored.
bool isValidMeta(const QJsonValue &value)
{
    if (JsonCoding::isAbsent(value)) return true;
    if (!value.isObject()) return false;
    const QJsonObject meta = value.toObject();
    return isOptionalString(meta.value("description")) && isOptionalString(meta.value("engine")) &&
           isOptionalString(meta.value("domain")) &&
           (JsonCoding::isAbsent(meta.value("stack")) || JsonCoding::stringArray(meta.value("stack")));
}

// Every entry of every group in file order, or nothing when any part of the file has the wrong shape.
std::optional<QList<Entry>> decodeEntries(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that is not JSON parses to a null document, which is no object either, so both cases
    // leave here.
    if (!document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    if (!isValidMeta(root.value("meta")) || !root.value("rules").isArray()) return std::nullopt;
    QList<Entry> entries;
    for (const QJsonValue &groupValue : root.value("rules").toArray()) {
        if (!groupValue.isObject()) return std::nullopt;
        const QJsonObject group = groupValue.toObject();
        if (!isOptionalString(group.value("category")) || !group.value("entries").isArray()) return std::nullopt;
        for (const QJsonValue &entryValue : group.value("entries").toArray()) {
            if (!entryValue.isObject()) return std::nullopt;
            const QJsonObject entry = entryValue.toObject();
            // Both members are required. Returning here also discards the entries gathered so far,
            // so a file is taken whole or not at all.
            if (!entry.value("heard").isString() || !entry.value("fix").isString()) return std::nullopt;
            entries.append({entry.value("heard").toString(), entry.value("fix").toString()});
        }
    }
    return entries;
}

} // namespace

namespace STTHomophoneRules {

QString regexPattern(const QString &heard)
{
    // Runs of spaces yield no empty pieces, so "use effect" gives (?i)\buse\s+effect\b however
    // many spaces stand between the words.
    const QStringList pieces = heard.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return {};
    QStringList escaped;
    for (const QString &piece : pieces)
        escaped.append(IcuRegex::escaped(piece));
    return QStringLiteral("(?i)\\b") + escaped.join(QStringLiteral("\\s+")) + QStringLiteral("\\b");
}

QList<HomophoneFix> fixesFromJson(const QByteArray &json)
{
    const auto entries = decodeEntries(json);
    if (!entries) return {};
    QList<HomophoneFix> fixes;
    QSet<QString> seenPatterns;
    for (const Entry &entry : *entries) {
        const QString heard = entry.heard.trimmed();
        const QString fix = entry.fix.trimmed();
        if (heard.isEmpty() || fix.isEmpty()) continue;
        // The comparison ignores case, so an entry that would change only the case, such as "json"
        // to "JSON", is left out too.
        if (Text::lowercased(heard) == Text::lowercased(fix)) continue; // rewriting a phrase to itself
        // The pattern serves as the key for duplicates, so phrases that differ only in the number
        // of spaces count as one.
        const QString pattern = regexPattern(heard);
        if (pattern.isEmpty() || seenPatterns.contains(pattern)) continue; // the first rule for a phrase wins
        seenPatterns.insert(pattern);
        fixes.append({pattern, fix});
    }
    // Puts a phrase ahead of a shorter one it contains. It runs after the duplicate check, which
    // depends on file order.
    sortLongestPatternFirst(fixes);
    return fixes;
}

const QList<HomophoneFix> &supplementalFixes()
{
    // Initialized once, even when several threads call first together. A resource that cannot be
    // opened leaves an empty list, and it is not tried again.
    static const QList<HomophoneFix> fixes = [] {
        QFile file(QStringLiteral(":/stt-homophones-react-fintech.json"));
        if (!file.open(QIODevice::ReadOnly)) return QList<HomophoneFix>();
        return fixesFromJson(file.readAll());
    }();
    return fixes;
}

} // namespace STTHomophoneRules
