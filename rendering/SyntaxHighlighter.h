#pragma once

#include "rendering/StyledText.h"

#include <QHash>
#include <QSet>
#include <QString>

// Colours code line by line and token by token with fixed keyword tables for five languages (every other
// tag uses the "javascript" table). It parses nothing: words are classed by the table and by what stands
// around them (a dot before, a parenthesis after, a capital first letter). Pure; safe on any thread.
namespace SyntaxHighlighter {

// Normalised language name to its keywords, matched case-sensitively.
const QHash<QString, QSet<QString>> &keywords();
// Control-flow words, drawn in their own colour when they are also keywords of the line's language.
const QSet<QString> &controlKeywords();

// "javascript", "typescript", "python", "swift" or "java"; the tag is lower-cased but not trimmed.
QString normalizedLanguage(const QString &tag);

// The whole code; the line feeds between lines are unstyled and empty lines survive.
StyledText highlight(const QString &code, const QString &language);
// One line without line feeds.
StyledText highlightLine(const QString &line, const QSet<QString> &keywords);

} // namespace SyntaxHighlighter
