#pragma once

#include <QByteArray>
#include <QStringList>

// The coding-intent substrings that raise a spoken question's score.
namespace QuestionDetectionService {

// The lower-cased "substring_patterns" of a patterns file, or the built-in list when the file is not a
// JSON object with a non-empty array of strings there.
QStringList patternsFromJson(const QByteArray &json);

// From the bundled resource, read once on first use.
const QStringList &codingPatterns();

} // namespace QuestionDetectionService
