/*
 * Supplies the substrings that mark a coding question, read from a JSON resource built into the
 * program, with a short built-in list for when that resource can't be opened or holds no usable
 * list.
 */
#include "assist/QuestionDetectionService.h"

#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList builtInPatterns = {
    "write a function", "write a program", "write code", "implement",      "return the", "find the",         "given an",
    "given a",          "reverse string",  "palindrome", "remove element", "sum array",  "show me the code",
};

} // namespace

namespace QuestionDetectionService {

QStringList patternsFromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // On a document that isn't an object, object() gives an empty one, so this lookup is harmless
    // before the check below.
    const auto patterns = JsonCoding::stringArray(document.object().value("substring_patterns"));
    if (!document.isObject() || !patterns || patterns->isEmpty()) return builtInPatterns;
    QStringList lowered;
    for (const QString &pattern : *patterns)
        lowered.append(Text::lowercased(pattern));
    return lowered;
}

const QStringList &codingPatterns()
{
    // The lambda runs once, on the first call, so the returned reference stays valid.
    static const QStringList patterns = [] {
        QFile file(QStringLiteral(":/coding-intent-patterns.json"));
        return file.open(QIODevice::ReadOnly) ? patternsFromJson(file.readAll()) : builtInPatterns;
    }();
    return patterns;
}

} // namespace QuestionDetectionService
