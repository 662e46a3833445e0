#pragma once

#include "rendering/ProseLine.h"

#include <QString>

// Turns the text of one prose segment into rendered lines: paragraphs, bullet items ("- ", "* ", "• ")
// with a list depth from their indentation, inline code between single backticks and bold between
// "**" pairs. Everything else (headings, numbered lists, links, tables) stays literal text. Pure; safe
// on any thread.
namespace ProseMarkdownRenderer {

ProseLines proseLines(const QString &text); // empty when the text is blank
StyledText inlineAttributed(const QString &line);
bool isBullet(const QString &line);
int bulletListDepth(const QString &line);
QString bulletBody(const QString &line);

} // namespace ProseMarkdownRenderer
