#pragma once

#include "rendering/ProseLine.h"

#include <QString>

#include <optional>

// Turns the text of one prose segment into rendered lines: paragraphs, bullet items ("- ", "* ", "• ")
// with a list depth from their indentation, inline code between single backticks and bold between
// "**" pairs. Everything else (headings, numbered lists, links, tables) stays literal text. Pure; safe
// on any thread.
namespace ProseMarkdownRenderer {

ProseLines proseLines(const QString &text); // empty when the text is blank

// Where reading a prose text that grows at its end can resume: the start of a line, or a point inside
// the last paragraph or bullet item, with what the lines before it decide about the next one's gap.
struct ProseCursor {
    qsizetype offset = 0;
    bool hasLines = false;
    bool lastIsBullet = false;
    // The paragraph or bullet item still open at `offset`, as far as it is read (its gap and kind are
    // final), and whether `offset` lies inside one of its lines rather than at a line start.
    std::optional<ProseLine> open;
    bool midLine = false;
};
struct ProseTail {
    ProseLines lines;           // the lines from the cursor on; the first continues `open` if it was set
    ProseCursor settled;        // the last cursor reached: appended text changes nothing before it
    qsizetype settledLines = 0; // how many of `lines` are finished before `settled`
};
// The lines proseLines() gives for `text` after those before `from`: the start of the text, or a
// cursor that an earlier call returned for a text this one extends. Reads only the text after `from`,
// so a paragraph that grows without a line break is read from where it last settled, not its start.
ProseTail linesFrom(QStringView text, const ProseCursor &from = {});

// The inline styling of a line, split where appended text can no longer change it: `settled` holds
// the styling of its first `settledLength` characters, which stays as it is however the line goes on
// (no backtick or "**" before it waits for a closer, and the last character, which a combining mark
// could change, is not in it). Reading the line again from that point gives `rest` and what follows.
struct InlineRead {
    StyledText settled;
    StyledText rest;
    qsizetype settledLength = 0;
};
InlineRead readInline(QStringView line);
StyledText inlineAttributed(const QString &line);
bool isBullet(const QString &line);
int bulletListDepth(const QString &line);
QString bulletBody(const QString &line);

} // namespace ProseMarkdownRenderer
