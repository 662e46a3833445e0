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
    ProseLines result;
    const QString trimmedText = Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
    if (trimmedText.isEmpty()) return result;

    QStringList paragraph;
    const auto flushParagraph = [&] {
        if (paragraph.isEmpty()) return;
        ProseLine line;
        line.gapBefore = result.isEmpty() ? ProseGapBefore::none : ProseGapBefore::paragraph;
        for (qsizetype i = 0; i < paragraph.size(); ++i) {
            if (i > 0) line.attributed.append(u"\n", TextRole::unstyled);
            line.attributed.append(inlineAttributed(paragraph.at(i)));
        }
        result.append(std::move(line));
        paragraph.clear();
    };

    for (const QString &raw : trimmedText.split(u'\n')) {
        const QString trimmedLine = Text::trimmed(raw, Text::Trim::whitespaces);
        if (trimmedLine.isEmpty()) {
            flushParagraph();
            continue;
        }
        if (isBullet(raw)) {
            flushParagraph();
            ProseLine line;
            line.isBullet = true;
            line.listDepth = bulletListDepth(raw);
            line.gapBefore = result.isEmpty()         ? ProseGapBefore::none
                             : result.last().isBullet ? ProseGapBefore::listItem
                                                      : ProseGapBefore::preList;
            line.attributed = inlineAttributed(bulletBody(raw));
            result.append(std::move(line));
            continue;
        }
        paragraph.append(trimmedLine);
    }
    flushParagraph();
    return result;
}

} // namespace ProseMarkdownRenderer
