/*
 * Splits a coding answer into a language, one code block and its prose, and turns the result into
 * display segments or stored JSON. fromJson() and fromMarkdown() gather the parts and hand them to
 * sanitized(), which strips echoed instructions from the code and then looks for a prose tail to
 * move into the explanation. toJson() and decode() bypass that cleaning, so a stored payload comes
 * back as it was written.
 */
#include "rendering/CodingPayload.h"

#include "rendering/MessageMarkdownParser.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

#include <QJsonValue>

#include <array>

namespace {

const QString defaultLanguage = QStringLiteral("javascript");

QString trimmedAll(const QString &text)
{
    return Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
}

// Each pass drops one trailing instruction line ("explain this", "walk me through the code"), so stacked
// echoes all go; an instruction with no line break before it is the code itself.
QString stripUserEchoFromCode(const QString &code)
{
    QString text = trimmedAll(code);
    if (text.isEmpty()) return {};
    // The loose first branch takes x, l and p in that order only, so it catches "expain" but not
    // "explain", which needs its own branch. The end anchor keeps a longer line such as "explain
    // this bug" in the code.
    static const IcuRegex echo = IcuRegex::fromLiteral(
        QStringLiteral(
            R"(\n+\s*(?:e+x*l*p*ain|explain|describe|walk\s+me\s+through)(?:\s+(?:as\s+well|this|it|the\s+code))?\s*$)"),
        IcuRegex::CaseInsensitive);
    // A pass that finds an echo shortens the text, so the loop ends. With "explain this" and then
    // "explain" as the last two lines, the first pass drops "explain", which brings "explain this"
    // to the end for the second.
    while (true) {
        const QString next = trimmedAll(echo.replaceAll(text, QString()));
        if (next == text) return text;
        text = next;
    }
}

struct TailPattern {
    IcuRegex regex;
    bool dropsMatch;   // the split skips the matched text (a fence line) instead of starting the tail
    bool headOnly;     // only the head has to be non-empty
    bool finishedOnly; // not tried while the text streams
};

const std::array<TailPattern, 8> &tailPatterns()
{
    using R = IcuRegex;
    // Order matters: the finishedOnly patterns must stay last, because the search stops at the
    // first of them while streaming. The second pattern is case-sensitive and wants a capitalised
    // word with at least three more words on its line: "This adds two numbers." after a blank line
    // matches, "return a + b" does not.
    static const std::array<TailPattern, 8> patterns{{
        {R::fromLiteral(QStringLiteral(R"(\n[ \t]*```[a-zA-Z]*[ \t]*(\n|$))")), true, true, false},
        {R::fromLiteral(
             QString::fromUtf8(R"(\n\n+(?=[A-Z][a-z]+(?:[ \t]+[A-Za-z][\w'’,()-]*){3,}[.!?:]?[ \t]*(\n|$)))")),
         false, false, false},
        {R::fromLiteral(QStringLiteral(R"(\n\n+(?=I\s+(?:see|think|would|also)\b))"), R::CaseInsensitive), false, false,
         false},
        {R::fromLiteral(QStringLiteral(R"(</(?=I\s))"), R::CaseInsensitive), false, false, false},
        {R::fromLiteral(QStringLiteral(R"(\n\n+(?=The\s+(?:main|issue|fix)\b))"), R::CaseInsensitive), false, false,
         true},
        {R::fromLiteral(QStringLiteral(R"(\n\n+(?=Here(?:'s| is)\s+(?:the\s+)?(?:fix|complete|updated)\b))"),
                        R::CaseInsensitive),
         false, false, true},
        {R::fromLiteral(QStringLiteral(R"(\n\n+(?=To\s+(?:create|fix|implement|address)\b))"), R::CaseInsensitive),
         false, false, true},
        {R::fromLiteral(QStringLiteral(R"(\n\n+(?=Let\s+me\s+explain\b))"), R::CaseInsensitive), false, false, true},
    }};
    return patterns;
}

// (code, tail): the first pattern whose split leaves usable parts decides.
std::pair<QString, QString> splitProseFromCodeTail(const QString &code, bool streaming)
{
    const QString cleaned = stripUserEchoFromCode(code);
    if (cleaned.isEmpty()) return {};
    for (const TailPattern &pattern : tailPatterns()) {
        if (pattern.finishedOnly && streaming) break;
        // Only a pattern's first match is tried; if its split is unusable, the next pattern gets
        // its turn. For "f();", a fence line and "It adds.", the head is "f();" and the tail "It
        // adds."; with nothing after the fence, headOnly still accepts the split, and the fence
        // goes.
        const auto match = pattern.regex.firstMatch(cleaned);
        if (!match) continue;
        const QString head = trimmedAll(cleaned.left(match->start()));
        const QString tail = trimmedAll(cleaned.sliced(pattern.dropsMatch ? match->end() : match->start()));
        if (!head.isEmpty() && (pattern.headOnly || !tail.isEmpty())) return {head, tail};
    }
    return {cleaned, QString()};
}

} // namespace

QString CodingPayloadDecodeError::description() const
{
    return QStringLiteral("The coding answer could not be read: “%1” is missing or not text.").arg(member);
}

std::optional<CodingPayload> CodingPayload::fromJson(const QJsonObject &object)
{
    // Only the code is required: a language that is missing or not text becomes the default, and
    // such a prose becomes empty.
    const QJsonValue code = object.value(QStringLiteral("code"));
    if (!code.isString() || Text::isBlank(code.toString())) return std::nullopt;
    const QJsonValue language = object.value(QStringLiteral("language"));
    const QJsonValue prose = object.value(QStringLiteral("prose"));
    return sanitized({language.isString() ? Text::lowercased(language.toString()) : defaultLanguage, code.toString(),
                      prose.isString() ? prose.toString() : QString()},
                     false);
}

std::optional<CodingPayload> CodingPayload::fromMarkdown(const QString &text)
{
    const MessageSegments segments = MessageMarkdownParser::segmentsCodeFirst(text);
    const auto code = std::ranges::find_if(segments, &MessageSegment::isCode);
    // A lone fence pair with nothing inside still arrives as a code segment, so finding one is not
    // enough.
    if (code == segments.cend() || Text::isBlank(code->body)) return std::nullopt;
    QStringList prose;
    // Code blocks after the first go into neither the code nor the prose.
    for (const MessageSegment &segment : segments) {
        if (!segment.isCode()) prose.append(segment.text);
    }
    return sanitized(
        {code->language.isEmpty() ? defaultLanguage : code->language, code->body, prose.join(QStringLiteral("\n\n"))},
        false);
}

// With "Here's the fix" after a blank line, the text stays in the code while streaming and moves
// to the prose once finished, so the same code can split differently in the last call.
CodingPayload CodingPayload::sanitized(const CodingPayload &payload, bool streaming)
{
    const auto [code, tail] = splitProseFromCodeTail(payload.code, streaming);
    if (Text::isBlank(code)) return payload;
    QString prose = trimmedAll(payload.prose);
    // The tail goes after the explanation already there, as a paragraph of its own.
    if (!tail.isEmpty()) prose = prose.isEmpty() ? tail : prose + QStringLiteral("\n\n") + tail;
    return {payload.language, code, prose};
}

MessageSegments CodingPayload::segments() const
{
    MessageSegments result;
    const bool hasCode = !Text::isBlank(code);
    if (hasCode) result.append(MessageSegment::code(language, code));
    const QString trimmedProse = trimmedAll(prose);
    if (!trimmedProse.isEmpty()) {
        // Passing the code lets the parser drop longer paragraphs that repeat its beginning. That
        // can leave nothing, hence the second emptiness check; the prose member itself stays
        // unchanged.
        const QString cleaned =
            MessageMarkdownParser::sanitizeProseAfterCode(trimmedProse, hasCode ? QStringList{code} : QStringList{});
        if (!cleaned.isEmpty()) result.append(MessageSegment::prose(cleaned));
    }
    return result;
}

QJsonObject CodingPayload::toJson() const
{
    return {{QStringLiteral("language"), language}, {QStringLiteral("code"), code}, {QStringLiteral("prose"), prose}};
}

std::expected<CodingPayload, CodingPayloadDecodeError> CodingPayload::decode(const QJsonObject &object)
{
    CodingPayload payload;
    // Members are read in this order and the first bad one is reported. An empty string is
    // accepted, unlike in fromJson(), and no default language is filled in.
    for (auto [name, field] : {std::pair{QStringLiteral("language"), &CodingPayload::language},
                               std::pair{QStringLiteral("code"), &CodingPayload::code},
                               std::pair{QStringLiteral("prose"), &CodingPayload::prose}}) {
        const QJsonValue value = object.value(name);
        if (!value.isString()) return std::unexpected(CodingPayloadDecodeError{name});
        payload.*field = value.toString();
    }
    return payload;
}

bool operator==(const CodingPayload &a, const CodingPayload &b)
{
    return Text::canonicallyEqual(a.language, b.language) && Text::canonicallyEqual(a.code, b.code) &&
           Text::canonicallyEqual(a.prose, b.prose);
}
