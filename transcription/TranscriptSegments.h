#pragma once

#include "support/IcuRegex.h"
#include "transcription/FocusTranscriptLines.h"
#include "transcription/HomophoneFix.h"

#include <QList>
#include <QStringList>

#include <optional>

// Stateless text rules over the live transcript: lines of "You:", "Remote:" or "Interviewer:" followed
// by what was said. Safe to call from any thread.
namespace TranscriptSegments {

// A correction ready to apply: every match of `regex` becomes the template `replacement`.
struct CompiledFix {
    IcuRegex regex;
    QString replacement;
};

QString stripSpeakerPrefix(const QString &line);
QStringList utterances(const QString &text);
QStringList questionSegments(const QString &text);
QString latestQuestion(const QString &text);
QString compressRepeatingPhrases(const QString &text);

// Patterns that do not compile are left out; the order is kept.
QList<CompiledFix> compileFixes(const QList<HomophoneFix> &fixes);
// Applies `fixes` in order, or the built-in technical-term rules when there are none.
QString normalizeTechnicalTerms(const QString &text, const QList<CompiledFix> &fixes);
// With the catalog's corrections, compiled once per process.
QString normalizeTechnicalTerms(const QString &text);

QString latestUtterance(const QString &text);
bool isCodingRelevant(const QString &text);
bool isLikelyOffTopic(const QString &text);
bool looksLikeQuestion(const QString &text);
bool isLikelyFiller(const QString &text);
FocusTranscriptLines focusPanel(const QString &transcript, const QString &latestLine, int maxLinesPerSection);
QString bestAssistLine(const QString &transcript, const QString &latestLine, const QString &modeId);
std::optional<QString> suggestedModeId(const QString &transcript, const QString &latestLine,
                                       const QString &currentModeId);

} // namespace TranscriptSegments
