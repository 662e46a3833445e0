#include "rendering/ProseMarkdownRenderer.h"

#include "support/Graphemes.h"
#include "support/Text.h"

#include <array>

namespace ProseMarkdownRenderer {

namespace {

constexpr int maxListDepth = 2;

const std::array<QString, 3> &bulletMarkers()
{
    static const std::array<QString, 3> markers{QStringLiteral("- "), QStringLiteral("* "),
                                                QString::fromUtf16(u"\u2022 ")};
    return markers;
}

// The marker and its space are two whole characters: a combining mark on the space makes it another one.
bool startsWithMarker(const QString &trimmedLine)
{
    const auto &markers = bulletMarkers();
    return std::any_of(markers.cbegin(), markers.cend(),
                       [&trimmedLine](const QString &marker) { return trimmedLine.startsWith(marker); }) &&
           Graphemes::isWholeRun(trimmedLine, 0, 2);
}

// The first "**" at or after `from`, or -1.
qsizetype boldCloser(const Graphemes &line, qsizetype from)
{
    for (qsizetype i = from; i + 1 < line.size(); ++i) {
        if (line.is(i, u'*') && line.is(i + 1, u'*')) return i;
    }
    return -1;
}

} // namespace

bool isBullet(const QString &line)
{
    return startsWithMarker(Text::trimmed(line, Text::Trim::whitespaces));
}

int bulletListDepth(const QString &line)
{
    int indent = 0;
    for (const QChar c : line) {
        if (c == u' ') {
            indent += 1;
        } else if (c == u'\t') {
            indent += 2;
        } else {
            break;
        }
    }
    return std::min(indent / 2, maxListDepth);
}

QString bulletBody(const QString &line)
{
    const QString trimmedLine = Text::trimmed(line, Text::Trim::whitespaces);
    return startsWithMarker(trimmedLine) ? trimmedLine.sliced(2) : trimmedLine;
}

InlineRead readInline(QStringView text)
{
    InlineRead read;
    const Graphemes line(text.toString());
    const qsizetype last = line.size() - 1; // the last character may yet take a combining mark
    StyledText pending;
    bool waiting = false; // a backtick or "**" found no closer: one appended later would close it
    const auto settle = [&](qsizetype at) {
        if (waiting || at > last) return;
        read.settled.append(pending);
        pending = {};
        read.settledLength = line.offset(at);
    };
    qsizetype cursor = 0;
    while (cursor < line.size()) {
        if (line.is(cursor, u'`')) {
            const qsizetype close = line.indexOf(u'`', cursor + 1);
            if (close >= 0) {
                pending.append(line.mid(cursor + 1, close), TextRole::inlineCode);
                cursor = close + 1;
                settle(cursor);
                continue;
            }
            waiting = true;
        }
        if (line.is(cursor, u'*') && cursor + 1 < line.size() && line.is(cursor + 1, u'*')) {
            const qsizetype close = boldCloser(line, cursor + 2);
            if (close >= 0) {
                pending.append(line.mid(cursor + 2, close), TextRole::bold);
                cursor = close + 2;
                settle(cursor);
                continue;
            }
            waiting = true;
        }
        if (line.is(cursor, u'`') || line.is(cursor, u'*')) {
            pending.append(line.at(cursor), TextRole::prose);
            ++cursor;
            settle(cursor);
            continue;
        }
        qsizetype end = cursor + 1;
        while (end < line.size() && !line.is(end, u'`') && !line.is(end, u'*'))
            ++end;
        // Plain text runs on alike whatever follows it: settle it up to the last character.
        if (cursor < last && last < end) {
            pending.append(line.mid(cursor, last), TextRole::prose);
            settle(last);
            cursor = last;
        }
        pending.append(line.mid(cursor, end), TextRole::prose);
        cursor = end;
        settle(cursor);
    }
    read.rest = std::move(pending);
    return read;
}

StyledText inlineAttributed(const QString &text)
{
    InlineRead read = readInline(text);
    read.settled.append(read.rest);
    return std::move(read.settled);
}

ProseLines proseLines(const QString &text)
{
    return linesFrom(text).lines;
}

ProseTail linesFrom(QStringView text, const ProseCursor &from)
{
    // The text is read as if trimmed of whitespace and line breaks at both ends.
    const auto isSpace = [](QChar c) { return Text::isTrimmed(c.unicode(), Text::Trim::whitespacesAndNewlines); };
    const auto isBlank = [](QChar c) { return Text::isTrimmed(c.unicode(), Text::Trim::whitespaces); };
    qsizetype end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    qsizetype cursor = from.offset;
    if (cursor == 0 && !from.open) {
        while (cursor < end && isSpace(text[cursor]))
            ++cursor;
    }

    ProseTail tail{{}, from, 0};
    bool hasLines = from.hasLines;
    std::optional<ProseLine> open = from.open; // the paragraph or bullet item being read
    bool midLine = from.midLine;
    const auto lastIsBullet = [&] { return tail.lines.isEmpty() ? from.lastIsBullet : tail.lines.last().isBullet; };
    const auto finishOpen = [&] {
        if (!open) return;
        tail.lines.append(*std::move(open));
        open.reset();
        hasLines = true;
    };
    const auto settleAt = [&](qsizetype offset, bool insideLine) {
        tail.settled = {offset, hasLines, lastIsBullet(), open, insideLine};
        tail.settledLines = tail.lines.size();
    };

    while (cursor < end) {
        const qsizetype lineFeed = text.indexOf(u'\n', cursor);
        const bool brokenBeforeEnd = lineFeed >= 0 && lineFeed < end;
        qsizetype lineEnd = brokenBeforeEnd ? lineFeed : end;
        while (lineEnd > cursor && isBlank(text[lineEnd - 1]))
            --lineEnd;
        // What of this line is read inline, and from where: the rest of a line read in part before, or
        // the line trimmed, less a bullet's marker.
        qsizetype start = cursor;
        bool readsInline = true;
        if (!midLine) {
            while (start < lineEnd && isBlank(text[start]))
                ++start;
            const QString raw = text.sliced(cursor, (brokenBeforeEnd ? lineFeed : end) - cursor).toString();
            if (start == lineEnd) {
                finishOpen();
                readsInline = false;
            } else if (isBullet(raw)) {
                finishOpen();
                ProseLine line;
                line.isBullet = true;
                line.listDepth = bulletListDepth(raw);
                line.gapBefore = !hasLines        ? ProseGapBefore::none
                                 : lastIsBullet() ? ProseGapBefore::listItem
                                                  : ProseGapBefore::preList;
                open = std::move(line);
                start += 2;
            } else if (open) {
                open->attributed.append(u"\n", TextRole::unstyled);
            } else {
                ProseLine line;
                line.gapBefore = hasLines ? ProseGapBefore::paragraph : ProseGapBefore::none;
                open = std::move(line);
            }
        }
        if (readsInline) {
            InlineRead read = readInline(text.sliced(start, lineEnd - start));
            open->attributed.append(read.settled);
            // Whether the last line is a bullet is read from its first three characters: settle inside
            // it only once they are there.
            const qsizetype lineStart = midLine ? 0 : start - (open->isBullet ? 2 : 0);
            if (!brokenBeforeEnd && (midLine || lineEnd - lineStart >= 3) && read.settledLength > 0)
                settleAt(start + read.settledLength, true);
            open->attributed.append(read.rest);
            if (open->isBullet && brokenBeforeEnd) finishOpen();
        }
        if (!brokenBeforeEnd) break;
        cursor = lineFeed + 1;
        midLine = false;
        // A whole line before the end: nothing appended can change what came so far.
        settleAt(cursor, false);
    }
    finishOpen();
    return tail;
}

} // namespace ProseMarkdownRenderer
