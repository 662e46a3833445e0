#pragma once

#include "rendering/ProseLine.h"

#include <QString>

// Turns the text of one prose segment into rendered lines: paragraphs, bullet items ("- ", "* ", "• ")
// with a list depth from their indentation, inline code between single backticks and bold between
// "**" pairs. Everything else (headings, numbered lists, links, tables) stays literal text. Pure; safe
// on any thread.
namespace ProseMarkdownRenderer {

ProseLines proseLines(const QString &text); // empty when the text is blank

// Where reading a prose text that grows at its end can resume: the start of a line after a blank or a
// bullet line (no paragraph open), with what the lines before it decide about the next one's gap.
struct ProseCursor {
    qsizetype offset = 0;
    bool hasLines = false;
    bool lastIsBullet = false;
};
struct ProseTail {
    ProseLines lines;           // the lines from the cursor on
    ProseCursor settled;        // the last cursor reached: appended text changes no line before it
    qsizetype settledLines = 0; // how many of `lines` lie before `settled`
};
// The lines proseLines() gives for `text` after those before `from`: the start of the text, or a
// cursor that an earlier call returned for a text this one extends. Reads only the text after `from`.
ProseTail linesFrom(QStringView text, ProseCursor from = {});
StyledText inlineAttributed(const QString &line);
bool isBullet(const QString &line);
int bulletListDepth(const QString &line);
QString bulletBody(const QString &line);

} // namespace ProseMarkdownRenderer
