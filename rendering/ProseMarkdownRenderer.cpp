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

StyledText inlineAttributed(const QString &text)
{
    StyledText result;
    const Graphemes line(text);
    qsizetype cursor = 0;
    while (cursor < line.size()) {
        if (line.is(cursor, u'`')) {
            const qsizetype close = line.indexOf(u'`', cursor + 1);
            if (close >= 0) {
                result.append(line.mid(cursor + 1, close), TextRole::inlineCode);
                cursor = close + 1;
                continue;
            }
        }
        if (line.is(cursor, u'*') && cursor + 1 < line.size() && line.is(cursor + 1, u'*')) {
            const qsizetype close = boldCloser(line, cursor + 2);
            if (close >= 0) {
                result.append(line.mid(cursor + 2, close), TextRole::bold);
                cursor = close + 2;
                continue;
            }
        }
        if (line.is(cursor, u'`') || line.is(cursor, u'*')) {
            result.append(line.at(cursor), TextRole::prose);
            ++cursor;
            continue;
        }
        qsizetype end = cursor + 1;
        while (end < line.size() && !line.is(end, u'`') && !line.is(end, u'*'))
            ++end;
        result.append(line.mid(cursor, end), TextRole::prose);
        cursor = end;
    }
    return result;
}

ProseLines proseLines(const QString &text)
{
    return linesFrom(text).lines;
}

ProseTail linesFrom(QStringView text, ProseCursor from)
{
    // The text is read as if trimmed of whitespace and line breaks at both ends.
    const auto isSpace = [](QChar c) { return Text::isTrimmed(c.unicode(), Text::Trim::whitespacesAndNewlines); };
    qsizetype end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    qsizetype cursor = from.offset;
    if (cursor == 0) {
        while (cursor < end && isSpace(text[cursor]))
            ++cursor;
    }

    ProseTail tail{{}, from, 0};
    bool hasLines = from.hasLines;
    QStringList paragraph;
    const auto flushParagraph = [&] {
        if (paragraph.isEmpty()) return;
        ProseLine line;
        line.gapBefore = hasLines ? ProseGapBefore::paragraph : ProseGapBefore::none;
        for (qsizetype i = 0; i < paragraph.size(); ++i) {
            if (i > 0) line.attributed.append(u"\n", TextRole::unstyled);
            line.attributed.append(inlineAttributed(paragraph.at(i)));
        }
        tail.lines.append(std::move(line));
        hasLines = true;
        paragraph.clear();
    };
    const auto lastIsBullet = [&] { return tail.lines.isEmpty() ? from.lastIsBullet : tail.lines.last().isBullet; };

    while (cursor < end) {
        const qsizetype lineFeed = text.indexOf(u'\n', cursor);
        const bool brokenBeforeEnd = lineFeed >= 0 && lineFeed < end;
        const qsizetype lineEnd = brokenBeforeEnd ? lineFeed : end;
        const QString raw = text.sliced(cursor, lineEnd - cursor).toString();
        const QString trimmedLine = Text::trimmed(raw, Text::Trim::whitespaces);
        if (trimmedLine.isEmpty()) {
            flushParagraph();
        } else if (isBullet(raw)) {
            flushParagraph();
            ProseLine line;
            line.isBullet = true;
            line.listDepth = bulletListDepth(raw);
            line.gapBefore = !hasLines        ? ProseGapBefore::none
                             : lastIsBullet() ? ProseGapBefore::listItem
                                              : ProseGapBefore::preList;
            line.attributed = inlineAttributed(bulletBody(raw));
            tail.lines.append(std::move(line));
            hasLines = true;
        } else {
            paragraph.append(trimmedLine);
        }
        if (!brokenBeforeEnd) break;
        cursor = lineFeed + 1;
        // A whole line before the end, and no paragraph open: nothing appended can change what came so far.
        if (paragraph.isEmpty()) {
            tail.settled = {cursor, hasLines, lastIsBullet()};
            tail.settledLines = tail.lines.size();
        }
    }
    flushParagraph();
    return tail;
}

} // namespace ProseMarkdownRenderer
