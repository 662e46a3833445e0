#include "rendering/MessageMarkdownParser.h"

#include "support/Graphemes.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

namespace MessageMarkdownParser {

namespace {

const QString fence = QStringLiteral("```");
constexpr qsizetype fenceLength = 3;
constexpr int minimumRepeatCharacters = 24;

QString nfc(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// `prefix` begins `text` and ends on one of its character boundaries.
bool beginsWithCharacters(const QString &text, const QString &prefix)
{
    const QString whole = nfc(text);
    const QString start = nfc(prefix);
    return whole.startsWith(start) && Graphemes(whole).isBoundary(start.size());
}

// U+1FEF GREEK VARIA is canonically the same character as the backtick.
bool isBacktick(QChar c)
{
    return c == u'`' || c == u'\u1FEF';
}

// The first fence at or after `from`, or -1: three backtick characters, the last of which carries no
// combining mark (that would make it another character).
qsizetype findFence(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i + fenceLength <= text.size(); ++i) {
        if (isBacktick(text[i]) && isBacktick(text[i + 1]) && isBacktick(text[i + 2]) &&
            Graphemes::isWholeRun(text, i, i + fenceLength))
            return i;
    }
    return -1;
}

bool isFenceLine(const QString &line)
{
    const QString trimmed = Text::trimmed(line, Text::Trim::whitespaces);
    return trimmed.size() == fenceLength && nfc(trimmed) == fence;
}

bool isWhitespace(QChar c)
{
    return Text::isTrimmed(c.unicode(), Text::Trim::whitespaces);
}

bool isBlankCharacter(QChar c)
{
    return Text::isTrimmed(c.unicode(), Text::Trim::whitespacesAndNewlines);
}

// The end of `text` less its trailing blanks, looking back no further than `from` (-1 when all of it
// from there is blank).
qsizetype contentEnd(QStringView text, qsizetype from)
{
    qsizetype end = text.size();
    while (end > from && isBlankCharacter(text[end - 1]))
        --end;
    return end > from ? end : -1;
}

} // namespace

const QSet<QString> &knownLanguageTags()
{
    static const QSet<QString> tags{
        QStringLiteral("javascript"), QStringLiteral("js"),    QStringLiteral("jsx"),    QStringLiteral("typescript"),
        QStringLiteral("ts"),         QStringLiteral("tsx"),   QStringLiteral("python"), QStringLiteral("py"),
        QStringLiteral("swift"),      QStringLiteral("java"),  QStringLiteral("kotlin"), QStringLiteral("go"),
        QStringLiteral("rust"),       QStringLiteral("ruby"),  QStringLiteral("php"),    QStringLiteral("sql"),
        QStringLiteral("bash"),       QStringLiteral("shell"), QStringLiteral("json"),   QStringLiteral("html"),
        QStringLiteral("css"),        QStringLiteral("c"),     QStringLiteral("cpp"),    QStringLiteral("csharp"),
        QStringLiteral("cs"),
    };
    return tags;
}

bool isLanguageTag(const QString &word)
{
    if (knownLanguageTags().contains(Text::lowercased(word))) return true;
    const Graphemes characters(word);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QStringView character = characters.at(i);
        if (!Graphemes::isLetter(character) && !Graphemes::isNumeral(character) && !characters.is(i, u'-') &&
            !characters.is(i, u'_'))
            return false;
    }
    return true;
}

std::pair<QString, QString> splitLanguage(const QString &raw)
{
    const QString text = Text::trimmed(raw, Text::Trim::whitespacesAndNewlines);
    if (text.isEmpty()) return {};
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed >= 0) {
        const QString firstLine = Text::trimmed(text.left(lineFeed), Text::Trim::whitespaces);
        const QString rest = Text::trimmed(text.sliced(lineFeed + 1), Text::Trim::newlines);
        if (!firstLine.isEmpty() && !firstLine.contains(u' ') && isLanguageTag(firstLine))
            return {Text::lowercased(firstLine), rest};
        const qsizetype space = firstLine.indexOf(u' ');
        if (space >= 0) {
            const QString word = firstLine.left(space);
            if (isLanguageTag(word)) {
                QString body = firstLine.sliced(space + 1);
                if (!rest.isEmpty()) body += u'\n' + rest;
                return {Text::lowercased(word), body};
            }
        }
        return {QString(), text};
    }
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0) {
        const QString word = text.left(space);
        if (isLanguageTag(word)) return {Text::lowercased(word), text.sliced(space + 1)};
    }
    return {QString(), text};
}

QString cleanCodeBody(const QString &body)
{
    const QStringList lines = body.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isFenceLine(lines.at(i))) return lines.first(i).join(u'\n');
    }
    return body;
}

bool fenceIsReopener(const QString &text, qsizetype closingFenceStart)
{
    // The piece up to the line end must be one known tag between blanks. Reading stops as soon as it
    // cannot be, so a long line holding many fences is not read to its end once per fence.
    constexpr qsizetype longestTag = 10;
    qsizetype i = closingFenceStart + fenceLength;
    while (i < text.size() && isWhitespace(text[i]))
        ++i;
    const qsizetype wordStart = i;
    while (i < text.size() && text[i] != u'\n' && !isWhitespace(text[i])) {
        if (i - wordStart == longestTag) return false;
        ++i;
    }
    const QString word = text.sliced(wordStart, i - wordStart);
    while (i < text.size() && isWhitespace(text[i]))
        ++i;
    if (i < text.size() && text[i] != u'\n') return false;
    return !word.isEmpty() && knownLanguageTags().contains(Text::lowercased(word));
}

namespace {

// The shape of a block left open at the end of `text`, once its first line is complete and something
// follows it: the language that splitLanguage() takes from it and where the body lies. Text appended
// without a fence only moves the body's end, so the block need not be split again. The text after the
// last fence holds no line that is only a fence (such a line holds one), so cleaning changes nothing.
std::optional<GrowingSegments::OpenCode> openBlockShape(const QString &text, qsizetype afterFence, QString &language)
{
    qsizetype start = afterFence;
    while (start < text.size() && isBlankCharacter(text[start]))
        ++start;
    const qsizetype lineFeed = text.indexOf(u'\n', start);
    if (lineFeed < 0) return std::nullopt;
    const qsizetype end = contentEnd(text, lineFeed + 1);
    if (end < 0) return std::nullopt;
    qsizetype rest = lineFeed + 1; // as splitLanguage() trims newlines (not spaces) off the rest
    while (rest < end && Text::isTrimmed(text[rest].unicode(), Text::Trim::newlines))
        ++rest;
    const QString firstLine = Text::trimmed(text.sliced(start, lineFeed - start), Text::Trim::whitespaces);
    if (!firstLine.contains(u' ') && isLanguageTag(firstLine)) {
        language = Text::lowercased(firstLine);
        return GrowingSegments::OpenCode{afterFence, lineFeed, QString(), rest, end};
    }
    if (const qsizetype space = firstLine.indexOf(u' '); space >= 0 && isLanguageTag(firstLine.left(space))) {
        language = Text::lowercased(firstLine.left(space));
        return GrowingSegments::OpenCode{afterFence, lineFeed, firstLine.sliced(space + 1) + u'\n', rest, end};
    }
    language.clear();
    return GrowingSegments::OpenCode{afterFence, lineFeed, QString(), start, end};
}

QString openBody(const QString &text, const GrowingSegments::OpenCode &open)
{
    return open.head + text.sliced(open.bodyStart, open.bodyEnd - open.bodyStart);
}

// Where a parse resumes: at `cursor`, after the segments `output` of the text before it, of which the
// first `settledSegments` are settled up to `settledLength`. `closeEnd`, when set, is the end of the
// closing fence of the last of them.
struct ParseStart {
    qsizetype cursor = 0;
    MessageSegments output;
    qsizetype settledLength = 0;
    qsizetype settledSegments = 0;
    qsizetype closeEnd = -1;
};

GrowingSegments parseFrom(const QString &text, ParseStart start)
{
    GrowingSegments result{{}, start.settledLength, start.settledSegments, text.size(), false};
    qsizetype cursor = start.cursor;
    MessageSegments output = std::move(start.output);
    // A closed block is settled once a line feed follows its closing fence: nothing appended can then
    // change the fence (a combining mark would) or whether it reopens (read up to its line end).
    const qsizetype lastLineFeed = text.lastIndexOf(u'\n');
    qsizetype lastClose = start.closeEnd; // the end of the last closing fence
    if (lastClose >= 0 && lastClose <= lastLineFeed) {
        result.settledLength = cursor;
        result.settledSegments = output.size();
    }
    while (true) {
        const qsizetype open = findFence(text, cursor);
        if (open < 0) break;
        const QString before = text.sliced(cursor, open - cursor);
        if (!Text::isBlank(before)) output.append(MessageSegment::prose(before));

        const qsizetype afterOpen = open + fenceLength;
        const qsizetype close = findFence(text, afterOpen);
        if (close >= 0) {
            auto [language, body] = splitLanguage(text.sliced(afterOpen, close - afterOpen));
            output.append(MessageSegment::code(std::move(language), cleanCodeBody(body)));
            // A fence that carries a known tag closes this block and is read again as the next opening.
            cursor = fenceIsReopener(text, close) ? close : close + fenceLength;
            lastClose = close + fenceLength;
            if (close + fenceLength <= lastLineFeed) {
                result.settledLength = cursor;
                result.settledSegments = output.size();
            }
            continue;
        }

        // Unclosed: the answer is still streaming.
        cursor = text.size();
        QString openLanguage;
        if (auto open = openBlockShape(text, afterOpen, openLanguage)) {
            // What precedes the fence no longer changes: the next parse resumes at the fence itself.
            result.settledLength = open->afterFence - fenceLength;
            result.settledSegments = output.size();
            output.append(MessageSegment::code(std::move(openLanguage), openBody(text, *open)));
            result.openCode = std::move(open);
            break;
        }
        const QString rest = text.sliced(afterOpen);
        if (Text::isBlank(rest)) break;
        const QString trimmedRest = Text::trimmed(rest, Text::Trim::whitespacesAndNewlines);
        if (!trimmedRest.contains(u'\n') && !trimmedRest.contains(u' ') && isLanguageTag(trimmedRest))
            break; // only the tag, or its beginning, has arrived
        auto [language, body] = splitLanguage(rest);
        if (!Text::isBlank(body)) output.append(MessageSegment::code(std::move(language), cleanCodeBody(body)));
        break;
    }
    const QString tail = text.sliced(cursor);
    if (!Text::isBlank(tail)) {
        output.append(MessageSegment::prose(tail));
        // Whether the last closing fence also opened a block is read up to its line end: until a line
        // feed follows it, appended text may still change that.
        result.endsInProse = lastClose <= lastLineFeed;
    }
    if (output.isEmpty()) output.append(MessageSegment::prose(text));
    result.segments = std::move(output);
    return result;
}

} // namespace

MessageSegments segments(const QString &text)
{
    return parseFrom(text, {}).segments;
}

GrowingSegments segmentsAfter(const QString &text, GrowingSegments previous)
{
    if (previous.parsedLength > text.size()) return parseFrom(text, {});
    // Text after prose: without a new fence it only lengthens the last segment. A fence may begin in the
    // last two characters read before, completed by the appended ones.
    if (previous.endsInProse && findFence(text, std::max<qsizetype>(previous.parsedLength - 2, 0)) < 0) {
        previous.segments.last().text.append(QStringView(text).sliced(previous.parsedLength));
        previous.parsedLength = text.size();
        return previous;
    }
    if (previous.openCode) {
        GrowingSegments::OpenCode &open = *previous.openCode;
        QString &body = previous.segments.last().body;
        const qsizetype close = findFence(text, std::max(previous.parsedLength - 2, open.afterFence));
        // Text inside a code block still open: without a fence it only lengthens the block's body.
        if (close < 0) {
            if (const qsizetype end = contentEnd(text, previous.parsedLength); end > 0) {
                body.append(QStringView(text).sliced(open.bodyEnd, end - open.bodyEnd));
                open.bodyEnd = end;
            }
            previous.parsedLength = text.size();
            return previous;
        }
        // The block closes with something after its language line: that line reads as it did, and the
        // body runs on to the fence. Reading resumes after the block.
        if (const qsizetype end = contentEnd(QStringView(text).first(close), open.languageLineEnd + 1); end > 0) {
            if (end < open.bodyEnd) body.truncate(open.head.size() + end - open.bodyStart);
            if (end > open.bodyEnd) body.append(QStringView(text).sliced(open.bodyEnd, end - open.bodyEnd));
            const qsizetype closeEnd = close + fenceLength;
            previous.openCode.reset();
            return parseFrom(text, {fenceIsReopener(text, close) ? close : closeEnd, std::move(previous.segments),
                                    previous.settledLength, previous.settledSegments, closeEnd});
        }
    }
    if (previous.settledLength == 0) return parseFrom(text, {});
    previous.segments.resize(previous.settledSegments);
    return parseFrom(
        text, {previous.settledLength, std::move(previous.segments), previous.settledLength, previous.settledSegments});
}

MessageSegments orderedSegments(const QString &text)
{
    return segments(text);
}

QString codeKey(const QString &body)
{
    static const IcuRegex trailingBlanks = IcuRegex::fromLiteral(QStringLiteral("[ \\t\\r]+$"));
    QStringList lines = body.split(u'\n');
    for (QString &line : lines)
        line = trailingBlanks.replaceAll(line, QString());
    return Text::trimmed(lines.join(u'\n'), Text::Trim::newlines);
}

MessageSegments dedupeCodeSegments(const MessageSegments &segments)
{
    if (segments.size() < 2) return segments;
    QSet<QString> seen;
    MessageSegments kept;
    for (const MessageSegment &segment : segments) {
        if (!segment.isCode()) continue;
        const QString key = codeKey(segment.body);
        if (key.isEmpty()) continue;
        const QString comparable = nfc(key);
        if (seen.contains(comparable)) continue;
        seen.insert(comparable);
        kept.append(segment);
    }
    if (kept.isEmpty()) return {segments.first()};
    return kept;
}

QString normalizeForCompare(const QString &text)
{
    const QString lower = Text::lowercased(text);
    QStringList pieces;
    QString piece;
    for (const QChar c : lower) {
        if (Text::isTrimmed(c.unicode(), Text::Trim::whitespacesAndNewlines)) {
            if (!piece.isEmpty()) pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    return pieces.join(u' ');
}

QString stripFencedRegions(const QString &text)
{
    // Each region runs from a fence to the next one, line breaks included.
    QString outside;
    qsizetype cursor = 0;
    for (;;) {
        const qsizetype open = findFence(text, cursor);
        const qsizetype close = open < 0 ? -1 : findFence(text, open + fenceLength);
        if (close < 0) break;
        outside += QStringView(text).sliced(cursor, open - cursor);
        cursor = close + fenceLength;
    }
    outside += QStringView(text).sliced(cursor);
    QStringList lines = outside.split(u'\n');
    lines.removeIf(isFenceLine);
    QString result = lines.join(u'\n');
    const qsizetype unpaired = findFence(result, 0);
    if (unpaired >= 0) result.truncate(unpaired);
    return Text::trimmed(result, Text::Trim::whitespacesAndNewlines);
}

QString sanitizeProseAfterCode(const QString &prose, const QStringList &codeBodies)
{
    QStringList lines = stripFencedRegions(prose).split(u'\n');
    lines.removeIf([](const QString &line) {
        return knownLanguageTags().contains(Text::lowercased(Text::trimmed(line, Text::Trim::whitespaces)));
    });
    QString result = lines.join(u'\n');

    QStringList codeForms;
    for (const QString &body : codeBodies) {
        QString form = normalizeForCompare(body);
        if (!form.isEmpty()) codeForms.append(std::move(form));
    }
    if (!codeForms.isEmpty()) {
        QStringList kept;
        for (const QString &paragraph : result.split(QStringLiteral("\n\n"))) {
            const QString form = normalizeForCompare(paragraph);
            // Short paragraphs stay even when they match: a line like "def add(a, b):" is worth keeping.
            const bool repeatsCode = Text::graphemeCount(form) >= minimumRepeatCharacters &&
                                     std::any_of(codeForms.cbegin(), codeForms.cend(), [&form](const QString &code) {
                                         return beginsWithCharacters(code, form);
                                     });
            if (!repeatsCode) kept.append(paragraph);
        }
        result = kept.join(QStringLiteral("\n\n"));
    }
    return Text::trimmed(result, Text::Trim::whitespacesAndNewlines);
}

MessageSegments segmentsCodeFirst(const QString &text)
{
    const MessageSegments parsed = segments(text);
    MessageSegments codes;
    QStringList proseParts;
    for (const MessageSegment &segment : parsed) {
        if (segment.isCode()) {
            codes.append(segment);
        } else {
            QString part = Text::trimmed(segment.text, Text::Trim::whitespacesAndNewlines);
            if (!part.isEmpty()) proseParts.append(std::move(part));
        }
    }
    MessageSegments result = dedupeCodeSegments(codes);
    if (result.isEmpty()) return parsed;
    if (!proseParts.isEmpty()) {
        QStringList bodies;
        for (const MessageSegment &code : result)
            bodies.append(code.body);
        const QString prose = sanitizeProseAfterCode(proseParts.join(QStringLiteral("\n\n")), bodies);
        if (!prose.isEmpty()) result.append(MessageSegment::prose(prose));
    }
    return result;
}

} // namespace MessageMarkdownParser
