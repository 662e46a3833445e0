/*
 * Splits an answer by looking only at the text passed in, so a longer version of the same answer
 * is simply split afresh.
 */
#include "records/ContextNoteText.h"

namespace ContextNoteText {

Split split(const QString &text)
{
    static const QString opening = QStringLiteral("<context_note>");
    static const QString closing = QStringLiteral("</context_note>");
    const QString trimmed = text.trimmed();
    // Even a lone "<" is held back, since it may still grow into the opening tag.
    if (!trimmed.isEmpty() && opening.startsWith(trimmed)) return {std::nullopt, QString()};
    if (!trimmed.startsWith(opening)) return {std::nullopt, trimmed};
    const qsizetype end = trimmed.indexOf(closing, opening.size());
    if (end < 0) return {std::nullopt, QString()};
    const QString note = trimmed.mid(opening.size(), end - opening.size()).trimmed();
    const QString response = trimmed.mid(end + closing.size()).trimmed();
    if (note.isEmpty()) return {std::nullopt, response};
    return {note, response};
}

} // namespace ContextNoteText
