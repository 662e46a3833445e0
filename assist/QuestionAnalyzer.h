#pragma once

#include "assist/SpokenQuestion.h"

#include <QList>
#include <QStringList>

#include <optional>

// Rule-based detection of the spoken questions in one committed transcript line: the line is split into
// sentences and run-on clauses, each clause is cleaned of fillers and tag questions and scored by its
// opener, question mark, embedded ask phrases, coding intent, length and topic.
namespace QuestionAnalyzer {

// The clauses scoring 2 or more, in line order, without repeats.
QList<SpokenQuestion> analyze(const QString &finalLine);

QStringList segments(const QString &text);
QStringList resegmentRunOn(const QString &text);
std::optional<SpokenQuestion> score(const QString &clause);
QString clean(const QString &text, bool interrogative);
QString stripLeadingFillers(const QString &text);
QString stripTrailingTagQuestion(const QString &text);
QString collapseImmediateRepeats(const QString &text);
QString normalizedKey(const QString &text);
QString normalizedToken(const QString &word);
bool isRhetoricalOrBackchannel(const QString &text);

} // namespace QuestionAnalyzer
